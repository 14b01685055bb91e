// PNG files through libpng 1.6: every colour type is read as the library
// delivers its rows; images are written as 8-bit palette PNGs.
#include "zevimg.h"
#include "zevgks.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr M_type LEV_ERR = 192;
constexpr M_type LEV_TRACE = 0xF0000000;
constexpr const char *SOFTWARE = "ZEV - Kestrav v5.0";

// Used for the trace output of the read only; the branches in read_body compare the numeric type,
// so the names carry no logic.
const char *color_type_name(int ct)
{
    switch (ct) {
    case PNG_COLOR_TYPE_GRAY: return "GRAY";
    case PNG_COLOR_TYPE_PALETTE: return "PALETTE";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGB_ALPHA";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "GRAY_ALPHA";
    default: return "UNKNOWN";
    }
}

// libpng reports its own errors and warnings on stderr; route them through
// the message levels instead, then unwind to the setjmp of the caller.
void png_error_fn(png_structp png, png_const_charp msg)
{
    MESS_print(LEV_ERR, "libpng: %s\n", msg);
    // libpng requires an error handler not to return. The value 1 makes setjmp in read_body or
    // write_body return nonzero, and that function then gives 0.
    png_longjmp(png, 1);
}

void png_warning_fn(png_structp, png_const_charp msg) { MESS_print(0xF0000000, "libpng warning: %s\n", msg); }

// Everything a read owns; released by the destructor whatever the path.
struct ReadCtx {
    FILE *f = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    // Row pointers handed to libpng. They are kept here, not in a local of read_body, so that the
    // destructor still finds them after a longjmp.
    png_bytep *rows = nullptr;
    ~ReadCtx()
    {
        std::free(rows);
        // An info struct that was never created is passed as null, so this also works when
        // PNG_read gives up halfway through its setup.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
        if (f) std::fclose(f);
    }
};

// The part of the read that libpng may leave by longjmp: no objects with
// destructors live in this frame.
int read_body(ReadCtx *c, IMG_report *image, int type)
{
    // Each libpng error from here on lands on this line and ends the read with 0. Buffers already
    // hung on `image` stay there for the caller to release, while the file, the structs and the
    // rows belong to `c`.
    if (setjmp(png_jmpbuf(c->png))) return 0;
    png_init_io(c->png, c->f);
    // PNG_read has already consumed the 8 signature bytes, so libpng must be told not to expect
    // them at the current file position.
    png_set_sig_bytes(c->png, 8);
    png_read_info(c->png, c->info);
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, ctype = 0, interlace = 0, compression = 0, filter = 0;
    png_get_IHDR(c->png, c->info, &width, &height, &bit_depth, &ctype, &interlace, &compression, &filter);
    MESS_print(LEV_TRACE, "%d %d %d - %d %d - %d %d\n", static_cast<int>(width), static_cast<int>(height), bit_depth,
               ctype, interlace, compression, filter);
    const png_size_t rowbytes = png_get_rowbytes(c->png, c->info);
    // The product is formed in 64 bits and checked before anything is allocated. A 20000 x 20000
    // RGB image needs 1,200,000,000 bytes, more than the 1,073,741,824 allowed, and is refused.
    // The last test keeps the row length within the int `bytes_line`.
    if (width == 0 || height == 0 || rowbytes == 0 ||
        static_cast<long long>(rowbytes) * height > IMG_MAX_BYTES || rowbytes > 0x7FFFFFFF) {
        MESS_print(LEV_ERR, "PNG_read: Invalid image size: %ux%u\n", static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
        return 0;
    }
    std::snprintf(image->info, sizeof image->info, "PNG");
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->bytes_line = static_cast<int>(rowbytes);
    image->byte_order = 1;
    if (ctype == PNG_COLOR_TYPE_GRAY || ctype == PNG_COLOR_TYPE_PALETTE) {
        // Samples under 8 bits stay packed as in the file: 10 pixels of 1 bit give bits_pixel 1
        // and a 2-byte row.
        image->depth = bit_depth;
        image->bits_pixel = bit_depth;
    } else {
        image->depth = 3 * bit_depth;
        // Derived from the row length, so an alpha channel is counted: 100 pixels of 8-bit RGB
        // take 300 bytes and give 24, with alpha 400 bytes and 32.
        image->bits_pixel = 8 * (image->bytes_line / image->width);
    }
    MESS_print(LEV_TRACE, "type: %s\n", color_type_name(ctype));
    MESS_print(LEV_TRACE, "width: %d\n", image->width);
    MESS_print(LEV_TRACE, "height: %d\n", image->height);
    MESS_print(LEV_TRACE, "depth: %d\n", image->depth);
    MESS_print(LEV_TRACE, "bytes_per_line: %d\n", image->bytes_line);
    // A header-only read ends before the colour type, masks, colour table and pixel buffer are
    // touched; these keep whatever the caller had in them.
    if (type == 1) return 1;

    image->color_type = 0;
    image->red = image->grn = image->blu = 0;
    if (ctype == PNG_COLOR_TYPE_PALETTE) {
        png_colorp pal = nullptr;
        int npal = 0;
        image->color_type = 1;
        if (png_get_PLTE(c->png, c->info, &pal, &npal) && npal > 0) {
            MESS_print(LEV_TRACE, "color table size: %d\n", npal);
            image->colors = static_cast<IMG_color *>(std::calloc(static_cast<size_t>(npal), sizeof(IMG_color)));
            if (!image->colors) {
                MESS_print(LEV_ERR, "Unable to allocate data buffer.\n");
                return 0;
            }
            image->num_colors = npal;
            for (int i = 0; i < npal; i++) {
                // Palette bytes 0..255 become fractions 0..1, for example 51 becomes 0.2.
                image->colors[i].r = pal[i].red / 255.0f;
                image->colors[i].g = pal[i].green / 255.0f;
                image->colors[i].b = pal[i].blue / 255.0f;
            }
        }
    } else if (ctype == PNG_COLOR_TYPE_RGB || ctype == PNG_COLOR_TYPE_RGB_ALPHA) {
        image->red = 0xFF0000;
        image->grn = 0xFF00;
        image->blu = 0xFF;
    }

    // Cannot overflow, since the size check above bounds this product by IMG_MAX_BYTES.
    const size_t total = rowbytes * height;
    // Stored in the record at once, so the buffer is not lost if libpng jumps out during decoding.
    // It comes from malloc because IMG_free releases it as such.
    image->data = static_cast<unsigned char *>(std::malloc(total));
    c->rows = static_cast<png_bytep *>(std::malloc(height * sizeof(png_bytep)));
    if (!image->data || !c->rows) {
        MESS_print(LEV_ERR, "Unable to allocate data buffer.\n");
        return 0;
    }
    // The rows lie back to back in the one buffer, exactly `bytes_line` apart, with no padding.
    for (png_uint_32 y = 0; y < height; y++) c->rows[y] = image->data + y * rowbytes;
    // Has to come before png_read_update_info, so that png_read_image runs every pass of an
    // interlaced file. No other transformation is requested, hence the row length measured earlier
    // still fits the buffer.
    png_set_interlace_handling(c->png);
    png_read_update_info(c->png, c->info);
    png_read_image(c->png, c->rows);
    if (ctype == PNG_COLOR_TYPE_RGB_ALPHA && bit_depth == 8) {
        // (R, G, B, A) becomes (R, R, G, B): read high byte first through the
        // masks, the 32-bit pixel gives R, G and B.
        for (size_t i = 0; i + 3 < total; i += 4) {
            unsigned char *p = image->data + i;
            // Copies from the highest byte down, since each step overwrites the source of the one
            // before; the other way round R would spread over the whole pixel. (10, 20, 30, 255)
            // ends as (10, 10, 20, 30), and the alpha value is dropped.
            p[3] = p[2];
            p[2] = p[1];
            p[1] = p[0];
        }
    }
    // Reads the chunks after the pixels. An error here still makes the whole read fail, although
    // the pixels are already decoded.
    png_read_end(c->png, c->end);
    return 1;
}

// Counterpart of ReadCtx for writing. PNG_write closes `f` itself on the normal path to see the
// result, so the destructor closes it only on early returns.
struct WriteCtx {
    FILE *f = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep *rows = nullptr;
    ~WriteCtx()
    {
        std::free(rows);
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (f) std::fclose(f);
    }
};

// Keeps to plain arrays and structs, because a libpng error leaves it by longjmp; the palette and
// the index vector therefore live in PNG_write. `index` holds one byte per pixel, without row
// padding.
int write_body(WriteCtx *c, IMG_report *image, const IMG_palette *pal, unsigned char *index)
{
    if (setjmp(png_jmpbuf(c->png))) return 0;
    png_init_io(c->png, c->f);
    png_set_IHDR(c->png, c->info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    // The file always gets 256 entries; those from pal->num upward are black. With 3 colours,
    // entries 3 to 255 are (0, 0, 0).
    for (int i = 0; i < 256; i++) {
        colors[i].red = i < pal->num ? pal->r[i] : 0;
        colors[i].green = i < pal->num ? pal->g[i] : 0;
        colors[i].blue = i < pal->num ? pal->b[i] : 0;
    }
    png_set_PLTE(c->png, c->info, colors, 256);

    char stamp[64] = "";
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%d %b %Y %H:%M:%S GMT", &utc);
    // Writable arrays, since the key and text members of png_text are non-const char pointers.
    char key_title[] = "Title", key_soft[] = "Software", key_time[] = "Creation Time";
    char soft[32];
    std::snprintf(soft, sizeof soft, "%s", SOFTWARE);
    const char *title = gget_win_title();
    char title_buf[64];
    // A missing title becomes an empty text, and a longer one is cut to 63 characters.
    std::snprintf(title_buf, sizeof title_buf, "%s", title ? title : "");
    png_text text[3] = {};
    text[0].compression = text[1].compression = text[2].compression = PNG_TEXT_COMPRESSION_NONE;
    text[0].key = key_title;
    text[0].text = title_buf;
    text[1].key = key_soft;
    text[1].text = soft;
    text[2].key = key_time;
    text[2].text = stamp;
    // Must precede png_write_info, which puts these texts ahead of the pixel data.
    png_set_text(c->png, c->info, text, 3);

    png_write_info(c->png, c->info);
    // Row y starts at y * width: with a width of 100, row 2 begins at byte 200.
    for (int y = 0; y < image->height; y++) c->rows[y] = index + static_cast<size_t>(y) * image->width;
    png_write_image(c->png, c->rows);
    png_write_end(c->png, c->info);
    return 1;
}

} // namespace

// Checks the signature, sets up libpng and leaves the decoding to read_body. `c` lives in this
// frame, outside the reach of the longjmp, so its destructor runs normally on each return. The
// pixel buffer and colour table are not released here on failure.
int PNG_read(const char *filename, IMG_report *image, int type)
{
    ReadCtx c;
    c.f = std::fopen(filename, "rb");
    if (!c.f) return 0;
    unsigned char sig[8];
    // A file shorter than 8 bytes is rejected like one with a wrong signature.
    if (std::fread(sig, 1, 8, c.f) != 8 || png_sig_cmp(sig, 0, 8) != 0) return 0;
    c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_fn, png_warning_fn);
    if (!c.png) return 0;
    c.info = png_create_info_struct(c.png);
    c.end = png_create_info_struct(c.png);
    if (!c.info || !c.end) return 0;
    return read_body(&c, image, type);
}

// Reduces the image to palette indexes first, then encodes those; `image` itself is only read for
// its size and handed to IMG_make_palette.
int PNG_write(const char *filename, IMG_report *image)
{
    MESS_print(LEV_TRACE, "width: %d\n", image->width);
    MESS_print(LEV_TRACE, "height: %d\n", image->height);
    MESS_print(LEV_TRACE, "depth: %d\n", image->depth);
    MESS_print(LEV_TRACE, "bytes_per_line: %d\n", image->bytes_line);
    // The limit applies to width x height because the index takes one byte per pixel, whatever the
    // depth of the source image.
    if (!image->data || image->width <= 0 || image->height <= 0 ||
        static_cast<long long>(image->width) * image->height > IMG_MAX_BYTES) {
        MESS_print(LEV_ERR, "PNG_write: Invalid image: %dx%d\n", image->width, image->height);
        return 0;
    }
    WriteCtx c;
    c.f = FILE_open(filename, "wb");
    if (!c.f) {
        MESS_print(LEV_ERR, "Unable to open PNG file\n");
        return 0;
    }
    IMG_palette pal;
    std::vector<unsigned char> index;
    try {
        index.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
    } catch (const std::bad_alloc &) {
        MESS_print(LEV_ERR, "Unable to allocate data buffer.\n");
        return 0;
    }
    // Fills both the palette and the index. It has to succeed before write_body, which takes its
    // pixels from the index alone.
    if (IMG_make_palette(image, &pal, index.data()) != 0) {
        MESS_print(LEV_ERR, "PNG_write: Unknown pixel layout: depth %d, %d bits per pixel\n", image->depth,
                   image->bits_pixel);
        return 0;
    }
    MESS_print(LEV_TRACE, "num_color: %d\n", pal.num);
    c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_fn, png_warning_fn);
    if (!c.png) return 0;
    c.info = png_create_info_struct(c.png);
    c.rows = static_cast<png_bytep *>(std::malloc(static_cast<size_t>(image->height) * sizeof(png_bytep)));
    if (!c.info || !c.rows) return 0;
    if (!write_body(&c, image, &pal, index.data())) return 0;
    // Buffered bytes may fail to reach the disk only at flush or close, for instance when it is
    // full, so both results count before success is reported.
    bool ok = std::fflush(c.f) == 0 && !std::ferror(c.f);
    if (std::fclose(c.f) != 0) ok = false;
    // Keeps the destructor of `c` from closing the same file a second time.
    c.f = nullptr;
    if (!ok) {
        MESS_print(LEV_ERR, "PNG_write: Unable to write: %s\n", filename);
        return 0;
    }
    return 1;
}

// The grabbed picture belongs to this function and is released after the write whether or not that
// succeeded.
int PNG_dump(const char *filename)
{
    IMG_report image{};
    if (!gget_image(&image)) return 0;
    int ok = PNG_write(filename, &image);
    IMG_free(&image);
    return ok ? 1 : 0;
}
