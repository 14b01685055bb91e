// X Window Dump files, file version 7 (the X Window System's window dump
// format): a 100-byte big-endian header of 25 words, the window name with its
// zero byte, 12-byte colour entries and the stored rows as they are.
#include "zevimg.h"
#include "zevgks.h"

#include "core/files.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

constexpr M_type LEV_ERR = 192;
constexpr M_type LEV_TRACE = 0xF0000000;

// Header words.
enum Word {
    // Each enumerator is the index of a 32-bit word in the file, so the order is part of the
    // format. W_COUNT comes out as 25.
    W_HEADER_SIZE, W_FILE_VERSION, W_PIXMAP_FORMAT, W_PIXMAP_DEPTH, W_PIXMAP_WIDTH, W_PIXMAP_HEIGHT, W_XOFFSET,
    W_BYTE_ORDER, W_BITMAP_UNIT, W_BITMAP_BIT_ORDER, W_BITMAP_PAD, W_BITS_PER_PIXEL, W_BYTES_PER_LINE,
    W_VISUAL_CLASS, W_RED_MASK, W_GREEN_MASK, W_BLUE_MASK, W_BITS_PER_RGB, W_COLORMAP_ENTRIES, W_NCOLORS,
    W_WINDOW_WIDTH, W_WINDOW_HEIGHT, W_WINDOW_X, W_WINDOW_Y, W_WINDOW_BDRWIDTH, W_COUNT
};
constexpr int HEADER_BYTES = 4 * W_COUNT;  // 100
// Four bytes of pixel value, two each for red, green and blue, one of flags and one of padding.
constexpr int COLOR_BYTES = 12;
constexpr unsigned int VERSION = 7;
constexpr unsigned int ZPIXMAP = 2;
constexpr unsigned int PSEUDO_COLOR = 3;
constexpr unsigned int TRUE_COLOR = 4;
constexpr unsigned int MAX_NAME = 1u << 16;  // longest window name read

using FilePtr = FILE_ptr;

unsigned int get_be32(const unsigned char *p)
{
    // The casts come before the shifts because a byte promotes to signed int, where 0x80 << 24
    // does not fit.
    return static_cast<unsigned int>(p[0]) << 24 | static_cast<unsigned int>(p[1]) << 16 |
           static_cast<unsigned int>(p[2]) << 8 | p[3];
}

void put_be32(unsigned char *p, unsigned int v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

unsigned short unit16(float v)
{
    // Written as a negation so that NaN also ends up as 0. Values from 1.0 up are clamped, and the
    // rest are truncated: 0.5 gives 32767.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 65535;
    return static_cast<unsigned short>(v * 65535.0f);
}

// Bytes left after the current position of a regular file; -1 when unknown.
long long bytes_left(FILE *f)
{
    struct stat sb;
    if (fstat(fileno(f), &sb) != 0 || !S_ISREG(sb.st_mode)) return -1;
    long pos = std::ftell(f);
    if (pos < 0) return -1;
    return static_cast<long long>(sb.st_size) - pos;
}

// An unknown length passes, which leaves the fread counts to detect a short pipe or device.
bool fits(long long need, long long left) { return left < 0 || need <= left; }

} // namespace

// On entry image->depth is the greatest depth the caller accepts; on success it holds the depth of
// the file. Returns 1 on success and 0 on failure. The colour table and pixels are allocated here
// and belong to the caller, also when a later step fails after they were allocated.
int XWD_read(const char *filename, IMG_report *image, int)
{
    // Cleared before the first possible failure, so an early return leaves no old pixel pointer
    // behind.
    image->data = nullptr;
    FilePtr f(std::fopen(filename, "rb"));
    if (!f) {
        MESS_print(LEV_ERR, "Unable to open dump file\n");
        return 0;
    }
    unsigned char raw[HEADER_BYTES];
    if (std::fread(raw, 1, HEADER_BYTES, f.get()) != HEADER_BYTES) {
        MESS_print(LEV_ERR, "Unable to read dump file header\n");
        return 0;
    }
    unsigned int h[W_COUNT];
    for (int i = 0; i < W_COUNT; i++) h[i] = get_be32(raw + 4 * i);

    if (h[W_FILE_VERSION] != VERSION) {
        MESS_print(LEV_ERR, "XWD file format version mismatch\n");
        return 0;
    }
    // Also keeps the subtraction for the name length below from wrapping around.
    if (h[W_HEADER_SIZE] < HEADER_BYTES) {
        MESS_print(LEV_ERR, "XWD header size is too small.\n");
        return 0;
    }
    // Held in a wide signed type so that a huge unsigned depth in the file is still seen as too
    // large.
    const long long max_depth = image->depth;
    if (static_cast<long long>(h[W_PIXMAP_DEPTH]) > max_depth) {
        MESS_print(LEV_ERR, "Incorrect depth: %d > %d\n", static_cast<int>(h[W_PIXMAP_DEPTH]),
                   static_cast<int>(max_depth));
        return 0;
    }

    // Window name: keep what fits in info, skip the rest.
    const unsigned int name_len = h[W_HEADER_SIZE] - HEADER_BYTES;
    // Checked before the string is allocated, so a false header size cannot demand gigabytes.
    if (name_len > MAX_NAME || !fits(name_len, bytes_left(f.get()))) {
        MESS_print(LEV_ERR, "Unable to read window name from dump file.\n");
        return 0;
    }
    std::string name(name_len, '\0');
    if (name_len && std::fread(name.data(), 1, name_len, f.get()) != name_len) {
        MESS_print(LEV_ERR, "Unable to read window name from dump file.\n");
        return 0;
    }
    // The text ends at its first zero byte, or at the end of the string if the file has none, and
    // is cut to leave room for the terminator in info.
    const size_t text_len = std::min({std::strlen(name.c_str()), sizeof image->info - 1});
    std::memcpy(image->info, name.data(), text_len);
    image->info[text_len] = '\0';

    // The geometry must describe the rows that follow.
    const unsigned int width = h[W_PIXMAP_WIDTH], height = h[W_PIXMAP_HEIGHT];
    const unsigned int depth = h[W_PIXMAP_DEPTH], bpp = h[W_BITS_PER_PIXEL], bpl = h[W_BYTES_PER_LINE];
    if (h[W_PIXMAP_FORMAT] != ZPIXMAP) {
        MESS_print(LEV_ERR, "XWD_read: Unsupported pixmap format: %u\n", h[W_PIXMAP_FORMAT]);
        return 0;
    }
    // The upper bound of 2^20 per side also keeps both sizes within int for the fields set later.
    if (width == 0 || height == 0 || width > (1u << 20) || height > (1u << 20) || depth == 0) {
        MESS_print(LEV_ERR, "XWD_read: Invalid image size: %ux%u, depth %u\n", width, height, depth);
        return 0;
    }
    // A row may be longer than its pixels but not shorter: 10 pixels of 24 bits are 240 bits, so
    // 30 or 32 bytes pass and 28 fail. The products are 64-bit so that they cannot wrap.
    if ((bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) || bpp < depth ||
        static_cast<unsigned long long>(bpl) * 8 < static_cast<unsigned long long>(width) * bpp) {
        MESS_print(LEV_ERR, "XWD_read: Invalid row layout: %u bytes per line for %u pixels of %u bits\n", bpl,
                   width, bpp);
        return 0;
    }
    // Counts whole stored rows with their padding, since that is how they are read and kept.
    const long long pixel_bytes = static_cast<long long>(bpl) * height;
    if (pixel_bytes > IMG_MAX_BYTES) {
        MESS_print(LEV_ERR, "Unable to allocate data buffer.\n");
        return 0;
    }

    // From here the image describes the file; the depth limit of the caller is overwritten, which
    // is why it was compared earlier.
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->byte_order = static_cast<int>(h[W_BYTE_ORDER]);
    image->depth = static_cast<int>(depth);
    image->bytes_line = static_cast<int>(bpl);
    image->bits_pixel = static_cast<int>(bpp);
    // True colour takes its channels from the masks. Every other visual class is treated as
    // indexes into the colour table, and the masks are left unset here.
    if (h[W_VISUAL_CLASS] == TRUE_COLOR) {
        image->color_type = 0;
        image->red = h[W_RED_MASK];
        image->grn = h[W_GREEN_MASK];
        image->blu = h[W_BLUE_MASK];
    } else {
        image->color_type = 1;
    }
    MESS_print(LEV_TRACE, "width: %d\n", image->width);
    MESS_print(LEV_TRACE, "height: %d\n", image->height);
    MESS_print(LEV_TRACE, "byte_order: %d\n", image->byte_order);
    MESS_print(LEV_TRACE, "depth: %d\n", image->depth);
    MESS_print(LEV_TRACE, "bytes_per_line: %d\n", image->bytes_line);
    MESS_print(LEV_TRACE, "bits_per_pixel: %d\n", image->bits_pixel);
    MESS_print(LEV_TRACE, "color type: %d\n", image->color_type);
    MESS_print(LEV_TRACE, "num_colors: %u\n", h[W_NCOLORS]);

    image->colors = nullptr;
    image->num_colors = 0;
    const unsigned int ncolors = h[W_NCOLORS];
    if (ncolors) {
        // The size is checked against the rest of the file before allocating; 256 entries need
        // 3072 bytes.
        if (ncolors > (1u << 24) || !fits(static_cast<long long>(ncolors) * COLOR_BYTES, bytes_left(f.get()))) {
            MESS_print(LEV_ERR, "Unable to read color map from dump file.\n");
            return 0;
        }
        // Zeroed memory leaves indexes that no entry names black.
        image->colors = static_cast<IMG_color *>(std::calloc(ncolors, sizeof(IMG_color)));
        if (!image->colors) {
            MESS_print(LEV_ERR, "Unable to allocate data buffer.\n");
            return 0;
        }
        image->num_colors = static_cast<int>(ncolors);
        unsigned char e[COLOR_BYTES];
        for (unsigned int i = 0; i < ncolors; i++) {
            if (std::fread(e, 1, COLOR_BYTES, f.get()) != COLOR_BYTES) {
                MESS_print(LEV_ERR, "Unable to read color map from dump file.\n");
                return 0;
            }
            unsigned int pixel = get_be32(e);
            // Each entry names its own slot, so entries may come in any order and a repeated one
            // overwrites the earlier. One that points past the table, such as pixel 300 of 256, is
            // skipped.
            if (pixel >= ncolors) continue;
            // Channels are big-endian 16-bit values scaled to 0 to 1: bytes 0x80 0x00 give 32768 /
            // 65535, about 0.5.
            image->colors[pixel].r = static_cast<float>(e[4] << 8 | e[5]) / 65535.0f;
            image->colors[pixel].g = static_cast<float>(e[6] << 8 | e[7]) / 65535.0f;
            image->colors[pixel].b = static_cast<float>(e[8] << 8 | e[9]) / 65535.0f;
        }
    }

    // A regular file that is too short is refused before the pixel buffer is allocated.
    if (!fits(pixel_bytes, bytes_left(f.get()))) {
        MESS_print(LEV_ERR, "Unable to read pixmap from dump file.\n");
        return 0;
    }
    image->data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(pixel_bytes)));
    if (!image->data) {
        MESS_print(LEV_ERR, "Unable to allocate data buffer.\n");
        return 0;
    }
    // Rows are kept byte for byte; multi-byte pixels stay in the order given by image->byte_order.
    if (std::fread(image->data, 1, static_cast<size_t>(pixel_bytes), f.get()) != static_cast<size_t>(pixel_bytes)) {
        MESS_print(LEV_ERR, "Unable to read pixmap from dump file.\n");
        return 0;
    }
    return 1;
}

// Writes the parts in the order XWD_read expects: header, name, colour entries, rows. info must be
// zero-terminated, and data must hold bytes_line * height bytes. The image stays with the caller.
int XWD_write(const char *filename, IMG_report *image)
{
    if (!image->data || image->width <= 0 || image->height <= 0 || image->bytes_line <= 0) {
        MESS_print(LEV_ERR, "XWD_write: Invalid image: %dx%d, %d bytes per line\n", image->width, image->height,
                   image->bytes_line);
        return 0;
    }
    FilePtr f(std::fopen(filename, "wb"));
    if (!f) {
        MESS_print(LEV_ERR, "Unable to open dump file\n");
        return 0;
    }
    // The zero byte is part of the stored name, so a name of three letters gives a header size of
    // 104.
    const size_t name_len = std::strlen(image->info) + 1;
    // Without a table or with a count of zero or less, no entries are written and both colour
    // counts in the header are 0.
    const unsigned int ncolors = image->colors && image->num_colors > 0 ? image->num_colors : 0;
    unsigned int h[W_COUNT] = {};
    h[W_HEADER_SIZE] = static_cast<unsigned int>(HEADER_BYTES + name_len);
    h[W_FILE_VERSION] = VERSION;
    h[W_PIXMAP_FORMAT] = ZPIXMAP;
    h[W_PIXMAP_DEPTH] = image->depth;
    h[W_PIXMAP_WIDTH] = image->width;
    h[W_PIXMAP_HEIGHT] = image->height;
    h[W_BYTE_ORDER] = image->byte_order;
    h[W_BITMAP_UNIT] = 32;
    h[W_BITMAP_BIT_ORDER] = image->byte_order;
    h[W_BITMAP_PAD] = 32;
    h[W_BITS_PER_PIXEL] = image->bits_pixel;
    h[W_BYTES_PER_LINE] = image->bytes_line;
    h[W_VISUAL_CLASS] = image->color_type ? PSEUDO_COLOR : TRUE_COLOR;
    h[W_RED_MASK] = image->red;
    h[W_GREEN_MASK] = image->grn;
    h[W_BLUE_MASK] = image->blu;
    h[W_BITS_PER_RGB] = 8;
    h[W_COLORMAP_ENTRIES] = ncolors;
    h[W_NCOLORS] = ncolors;
    h[W_WINDOW_WIDTH] = image->width;
    h[W_WINDOW_HEIGHT] = image->height;
    unsigned char raw[HEADER_BYTES];
    // The header is big-endian on every host; W_BYTE_ORDER describes only the pixel data.
    for (int i = 0; i < W_COUNT; i++) put_be32(raw + 4 * i, h[i]);
    if (std::fwrite(raw, 1, HEADER_BYTES, f.get()) != HEADER_BYTES) {
        MESS_print(LEV_ERR, "Unable to write dump file header\n");
        return 0;
    }
    MESS_print(LEV_TRACE, "width: %d\n", image->width);
    MESS_print(LEV_TRACE, "height: %d\n", image->height);
    MESS_print(LEV_TRACE, "byte_order: %d\n", image->byte_order);
    MESS_print(LEV_TRACE, "bits_pixel: %d\n", image->bits_pixel);
    MESS_print(LEV_TRACE, "depth: %d\n", image->depth);
    MESS_print(LEV_TRACE, "bytes_per_line: %d\n", image->bytes_line);
    MESS_print(LEV_TRACE, "num colors: %d\n", static_cast<int>(ncolors));

    if (std::fwrite(image->info, 1, name_len, f.get()) != name_len) {
        MESS_print(LEV_ERR, "Unable to write window name to dump file.\n");
        return 0;
    }
    for (unsigned int i = 0; i < ncolors; i++) {
        unsigned char e[COLOR_BYTES] = {};
        // The index is stored as the pixel value, which puts the colour back in the same slot on
        // reading.
        put_be32(e, i);
        const unsigned short c[3] = {unit16(image->colors[i].r), unit16(image->colors[i].g),
                                     unit16(image->colors[i].b)};
        for (int k = 0; k < 3; k++) {
            // Red, green and blue land at bytes 4, 6 and 8, high byte first.
            e[4 + 2 * k] = static_cast<unsigned char>(c[k] >> 8);
            e[5 + 2 * k] = static_cast<unsigned char>(c[k]);
        }
        // Flag bits for red, green and blue together (1 + 2 + 4), marking all three channels as
        // valid.
        e[10] = 7;
        if (std::fwrite(e, 1, COLOR_BYTES, f.get()) != COLOR_BYTES) {
            MESS_print(LEV_ERR, "Unable to write color map to dump file.\n");
            return 0;
        }
    }
    // Multiplied as size_t because the product of two ints may not fit in an int.
    const size_t n = static_cast<size_t>(image->bytes_line) * static_cast<size_t>(image->height);
    bool ok = std::fwrite(image->data, 1, n, f.get()) == n;
    // Buffered output may fail only when it is flushed or closed, so both results count towards
    // success.
    if (std::fflush(f.get()) != 0) ok = false;
    // release() gives up ownership first, so the file is not closed a second time when f goes out
    // of scope.
    if (FILE_close(f.release()) != 0) ok = false;
    if (!ok) {
        MESS_print(LEV_ERR, "Unable to write to XWD file.\n");
        return 0;
    }
    return 1;
}

// Captures the display with gget_image and writes it. The image is freed whether or not the write
// succeeded, and 1 is returned only if it did.
int XWD_dump(const char *filename)
{
    IMG_report image{};
    if (!gget_image(&image)) return 0;
    int ok = XWD_write(filename, &image);
    IMG_free(&image);
    return ok ? 1 : 0;
}
