// Raster images on the display.  An indexed image becomes X pixels through
// a 256-entry table per call (colour set-up on indexed visuals, a pixel
// table on true-colour ones), rows are converted with table lookups into the
// layout the server keeps for the window's depth (so Xlib sends them without
// a conversion of its own), and the result is put into the drawing target,
// optionally through a one-bit clip mask of the non-transparent pixels.
#include "zevgks.h"
#include "zevimg.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/gks_ws.h"

namespace {

constexpr M_type LEV_ERR = 192;
constexpr M_type LEV_MASK = 0x40000000;
constexpr M_type LEV_XIMG = 0xF0000000;

// Bit k of a byte selects pixel k of a 1-bit row (bit 0 is the first pixel).
constexpr int two[9] = {1, 2, 4, 8, 16, 32, 64, 128, 256};

// Shorthand for the current workstation record, fetched anew on each call.
GKS_ws &ws() { return gks_ws(); }

// True when images can be put into an X drawing target.
bool have_target()
{
    const GKS_ws &w = ws();
    return w.display && w.draw_window && (w.win_type == GWS_X11 || w.win_type == GWS_PIX);
}

// One channel of a true-colour mask: position, bit count and largest value.
struct Channel {
    // A channel value is (pixel >> shift) & max. For the mask 0x7E0 this means shift 5, width 6
    // and max 63.
    int shift = 0;
    int width = 0;
    unsigned long max = 0;
};

Channel channel(unsigned long mask, int limit)
{
    Channel c;
    while (c.shift < limit && c.shift < 64 && !(mask & (1UL << c.shift))) c.shift++;
    while (c.shift + c.width < 64 && c.width < limit && (mask & (1UL << (c.shift + c.width)))) c.width++;
    // The full-width case is handled apart because shifting a 64-bit value by 64 is undefined. A
    // zero mask ends with width 0 and max 0, so users must not divide by max unchecked.
    c.max = c.width >= 64 ? ~0UL : (1UL << c.width) - 1;
    return c;
}

// Bits per pixel the server stores for pixmaps of `depth`.
int server_bpp(Display *dpy, int depth)
{
    // This estimate stands when there is no display or the server does not list the depth.
    // Otherwise the server's own figure replaces it; depth 24, for example, is commonly stored in
    // 32 bits.
    int bpp = depth > 16 ? 32 : depth > 8 ? 16 : depth;
    if (!dpy) return bpp;
    int n = 0;
    XPixmapFormatValues *fmt = XListPixmapFormats(dpy, &n);
    for (int i = 0; i < n; i++)
        if (fmt[i].depth == depth) bpp = fmt[i].bits_per_pixel;
    if (fmt) XFree(fmt);
    return bpp;
}

// Masks of the TrueColor visual of `depth` on the screen (conventional
// masks without a display).
void visual_masks(int depth, unsigned long *r, unsigned long *g, unsigned long *b)
{
    const GKS_ws &w = ws();
    XVisualInfo vi;
    // The server's TrueColor visual of this depth is preferred. Next comes the workstation's own
    // visual, if its depth agrees and it has masks, and the fixed layouts are the last resort.
    if (w.display && XMatchVisualInfo(w.display, w.screen, depth, TrueColor, &vi)) {
        *r = vi.red_mask;
        *g = vi.green_mask;
        *b = vi.blue_mask;
    } else if (w.visual && w.depth == depth && w.visual->red_mask) {
        *r = w.visual->red_mask;
        *g = w.visual->green_mask;
        *b = w.visual->blue_mask;
    } else if (depth == 15) {
        *r = 0x7C00, *g = 0x3E0, *b = 0x1F;
    } else if (depth == 16) {
        *r = 0xF800, *g = 0x7E0, *b = 0x1F;
    } else {
        *r = 0xFF0000, *g = 0xFF00, *b = 0xFF;
    }
}

// Bits of one stored pixel of an indexed image (1, 4 or 8).
int index_bits(const IMG_report *img)
{
    // The stored pixel size is believed first and the depth only when that size is not usable.
    // Whatever remains is read as one byte per pixel.
    if (img->bits_pixel == 1 || img->bits_pixel == 4 || img->bits_pixel == 8) return img->bits_pixel;
    if (img->depth == 1 || img->depth == 4) return img->depth;
    return 8;
}

// Unpacks `n` pixels of an indexed row into one byte each (nibbles high
// first, bits from bit 0).
void unpack_row(const unsigned char *src, int bits, int n, unsigned char *dst)
{
    if (bits == 8) {
        std::memcpy(dst, src, static_cast<size_t>(n));
    } else if (bits == 4) {
        // The byte 0xA3 gives the pixels 10 and 3. With an odd count the low nibble of the last
        // byte is not used.
        for (int i = 0; i < n; i++) dst[i] = (i & 1) ? (src[i >> 1] & 0x0F) : (src[i >> 1] >> 4);
    } else {
        // The byte 0x05 gives the pixels 1, 0, 1 and then five zeros.
        for (int i = 0; i < n; i++) dst[i] = (src[i >> 3] >> (i & 7)) & 1;
    }
}

// Stores one pixel of `bytes` bytes in the given byte order.
inline void put_pixel(unsigned char *p, uint32_t v, int bytes, int msb)
{
    // The value 0x123456 in three bytes is stored as 12 34 56 with msb set and as 56 34 12
    // without. Bits above the given size are lost.
    if (msb) {
        for (int k = bytes - 1; k >= 0; k--, v >>= 8) p[k] = static_cast<unsigned char>(v);
    } else {
        for (int k = 0; k < bytes; k++, v >>= 8) p[k] = static_cast<unsigned char>(v);
    }
}

// Reverses put_pixel: reading with the same size and order returns the value that was stored.
inline uint32_t get_pixel(const unsigned char *p, int bytes, int msb)
{
    uint32_t v = 0;
    if (msb) {
        for (int k = 0; k < bytes; k++) v = (v << 8) | p[k];
    } else {
        for (int k = bytes - 1; k >= 0; k--) v = (v << 8) | p[k];
    }
    return v;
}

// Converts indexed rows through a table of output pixels.  Specialised
// loops for the common 4- and 2-byte native layouts keep a 2000 x 2000 image
// within a few milliseconds.
void convert_indexed(const IMG_report *img, const uint32_t *lut, unsigned char *out, int out_bpl, int out_bpp,
                     int msb)
{
    // The table needs 256 entries because 8-bit rows may hold any byte value. The output must have
    // room for height rows of out_bpl bytes, and msb must be exactly 0 or 1 for the comparisons
    // with the native order below.
    const int w = img->width, bits = index_bits(img);
    std::vector<unsigned char> row(static_cast<size_t>(w));
    const int bytes = out_bpp / 8;
    constexpr bool native_le = std::endian::native == std::endian::little;
    for (int y = 0; y < img->height; y++) {
        const unsigned char *src = img->data + static_cast<size_t>(y) * static_cast<size_t>(img->bytes_line);
        unsigned char *dst = out + static_cast<size_t>(y) * static_cast<size_t>(out_bpl);
        const unsigned char *ind = src;
        if (bits != 8) {
            unpack_row(src, bits, w, row.data());
            ind = row.data();
        }
        // The test is true when the requested byte order is the machine's own: on a little-endian
        // host native_le is 1, so msb has to be 0. Table entries can then be copied as they are.
        // memcpy is used because the row need not be aligned for wider types.
        if (out_bpp == 32 && msb != native_le) {
            for (int x = 0; x < w; x++) std::memcpy(dst + 4 * x, &lut[ind[x]], 4);
        } else if (out_bpp == 16 && msb != native_le) {
            for (int x = 0; x < w; x++) {
                uint16_t v = static_cast<uint16_t>(lut[ind[x]]);
                std::memcpy(dst + 2 * x, &v, 2);
            }
        } else if (out_bpp == 8) {
            for (int x = 0; x < w; x++) dst[x] = static_cast<unsigned char>(lut[ind[x]]);
        } else if (out_bpp == 4) {
            // Pixels are merged in with OR, so the row must start at zero. Clearing the whole row
            // also gives the padding a defined value.
            std::memset(dst, 0, static_cast<size_t>(out_bpl));
            for (int x = 0; x < w; x++) dst[x >> 1] |= (lut[ind[x]] & 0x0F) << ((x & 1) ? 0 : 4);
        } else if (out_bpp == 1) {
            // As in the 4-bit case, bits are only ever set, so the row is cleared first. Just the
            // lowest bit of the table entry counts.
            std::memset(dst, 0, static_cast<size_t>(out_bpl));
            for (int x = 0; x < w; x++)
                if (lut[ind[x]] & 1) dst[x >> 3] |= static_cast<unsigned char>(two[x & 7]);
        } else {
            for (int x = 0; x < w; x++) put_pixel(dst + bytes * x, lut[ind[x]], bytes, msb);
        }
    }
}

// Converts true-colour rows from the image's masks and byte order to the
// output channels, through one table per channel.
bool convert_true(const IMG_report *img, const Channel out[3], unsigned char *dst_all, int out_bpl, int out_bpp,
                  int msb)
{
    unsigned long in_mask[3] = {img->red, img->grn, img->blu};
    // An image without masks is taken as eight bits per channel, with red in the highest of the
    // three bytes.
    if (!in_mask[0] && !in_mask[1] && !in_mask[2]) {
        in_mask[0] = 0xFF0000;
        in_mask[1] = 0xFF00;
        in_mask[2] = 0xFF;
    }
    const int in_bytes = img->bits_pixel == 32 ? 4 : img->bits_pixel == 16 ? 2 : 3;
    std::vector<uint32_t> table[3];
    Channel in[3];
    for (int k = 0; k < 3; k++) {
        in[k] = channel(in_mask[k], 32);
        if (in[k].width > 16) in[k].width = 16;  // keep the tables small
        in[k].max = (1UL << in[k].width) - 1;
        table[k].resize(static_cast<size_t>(in[k].max) + 1);
        for (unsigned long c = 0; c <= in[k].max; c++) {
            // Scales between channel sizes with rounding to the nearest value. From 5 to 8 bits
            // the value 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes 255. The tables
            // spare this division for each pixel. An empty channel gives 0 rather than a division
            // by zero.
            unsigned long v = in[k].max ? (c * out[k].max + in[k].max / 2) / in[k].max : 0;
            table[k][c] = static_cast<uint32_t>(v << out[k].shift);
        }
    }
    const int out_bytes = out_bpp / 8;
    // Rows too short for the width would be read past their end, so such a layout is refused
    // before any pixel is touched. The caller then still has to free the output buffer.
    if (out_bytes < 1 || img->bytes_line < img->width * in_bytes) return false;
    for (int y = 0; y < img->height; y++) {
        const unsigned char *src = img->data + static_cast<size_t>(y) * static_cast<size_t>(img->bytes_line);
        unsigned char *dst = dst_all + static_cast<size_t>(y) * static_cast<size_t>(out_bpl);
        for (int x = 0; x < img->width; x++) {
            uint32_t v = get_pixel(src + in_bytes * x, in_bytes, img->byte_order);
            uint32_t p = 0;
            // The table values are already shifted into place, so joining the three channels takes
            // no more than an OR.
            for (int k = 0; k < 3; k++) p |= table[k][(v >> in[k].shift) & in[k].max];
            put_pixel(dst + out_bytes * x, p, out_bytes, msb);
        }
    }
    return true;
}

// Output pixel of an image colour (index v already in range) on a
// true-colour window.
uint32_t true_pixel(float r, float g, float b, const Channel ch[3])
{
    const float comp[3] = {r, g, b};
    uint32_t p = 0;
    for (int k = 0; k < 3; k++) {
        // Components outside 0 to 1 are clamped so that none can spill into a neighbouring
        // channel. The product is cut, not rounded: on a 5-6-5 window (1, 0.5, 0) gives 31, 31 and
        // 0, which is the pixel 0xFBE0.
        float c = std::clamp(comp[k], 0.0f, 1.0f);
        p |= static_cast<uint32_t>(static_cast<unsigned long>(static_cast<float>(ch[k].max) * c) << ch[k].shift);
    }
    return p;
}

// Used for prepared images as well as grabbed ones, so the two traces can be compared line by
// line. The colour masks are logged by the callers.
void print_ximage(const XImage *x)
{
    MESS_print(LEV_XIMG, "width: %d\n", x->width);
    MESS_print(LEV_XIMG, "height: %d\n", x->height);
    MESS_print(LEV_XIMG, "xoffset: %d\n", x->xoffset);
    MESS_print(LEV_XIMG, "format: %d\n", x->format);
    MESS_print(LEV_XIMG, "byte_order: %d\n", x->byte_order);
    MESS_print(LEV_XIMG, "bitmap_unit: %d\n", x->bitmap_unit);
    MESS_print(LEV_XIMG, "bitmap_bit_order: %d\n", x->bitmap_bit_order);
    MESS_print(LEV_XIMG, "bitmap_pad: %d\n", x->bitmap_pad);
    MESS_print(LEV_XIMG, "depth: %d\n", x->depth);
    MESS_print(LEV_XIMG, "bits_per_pixel: %d\n", x->bits_per_pixel);
    MESS_print(LEV_XIMG, "bytes_per_line: %d\n", x->bytes_per_line);
}

// Builds the description of `img` for the window depth.  `trans` (X pixel
// or -1): image colours near it take exactly that pixel on true-colour
// windows, as the colour set-up does on indexed ones.
int describe(IMG_report *img, XImage *x, int trans)
{
    GKS_ws &w = ws();
    const int D = w.depth;
    // Clearing comes before the checks so that data is null on the early returns. The destructor
    // of Described relies on this to know that there is nothing to free.
    std::memset(x, 0, sizeof *x);
    if (!img || !img->data || img->width <= 0 || img->height <= 0 || img->bytes_line <= 0) return 0;
    x->width = img->width;
    x->height = img->height;
    x->xoffset = 0;
    x->format = ZPixmap;
    x->byte_order = img->byte_order ? MSBFirst : LSBFirst;
    x->bitmap_bit_order = x->byte_order;
    x->bitmap_unit = 32;
    x->bitmap_pad = 32;
    x->depth = D;
    // Placeholder masks, replaced below for true-colour depths. Indexed windows have no channels.
    x->red_mask = x->green_mask = x->blue_mask = 0xFFFF;
    const bool true_src = img->depth > 8;

    if (D == 1 || D == 4 || D == 8) {
        if (true_src) {
            MESS_print(LEV_ERR, "gset_ximage_params: Unable to show a %d-bit image on a %d-bit window\n", img->depth,
                       D);
            return 0;
        }
        // Nibbles go high first and bits from bit 0, whatever the image's
        // byte order says.
        if (D == 4) x->byte_order = x->bitmap_bit_order = MSBFirst;
        if (D == 1) {
            // Byte units: with both orders LSBFirst the unit size does not
            // change the layout, and Xlib then never reads past a short row.
            x->byte_order = x->bitmap_bit_order = LSBFirst;
            x->bitmap_unit = 8;
        }
        x->bits_per_pixel = D;
        const int bits = index_bits(img);
        // When the sizes agree the image's own buffer is borrowed instead of copied. Whoever
        // releases the XImage must therefore compare data with img->data before freeing it.
        if (bits == D) {
            x->bytes_per_line = img->bytes_line;
            x->data = reinterpret_cast<char *>(img->data);
        } else {
            // Partly filled bytes count in full: a row of 11 pixels takes 6 bytes at depth 4, and
            // a row of 10 pixels takes 2 bytes at depth 1.
            x->bytes_per_line = D == 8 ? img->width : D == 4 ? (img->width + 1) / 2 : (img->width + 7) / 8;
            size_t n = static_cast<size_t>(x->bytes_per_line) * static_cast<size_t>(img->height);
            auto *buf = static_cast<unsigned char *>(std::malloc(n));
            if (!buf) return 0;
            uint32_t lut[256];
            // The table maps each value to itself, since gsetup_image_colors has the task of
            // turning indices into X pixels on these depths. Here only the packing changes.
            for (int v = 0; v < 256; v++) lut[v] = static_cast<uint32_t>(v);
            convert_indexed(img, lut, buf, x->bytes_per_line, D, 1);
            x->data = reinterpret_cast<char *>(buf);
        }
    } else if (D == 15 || D == 16 || D == 24 || D == 32) {
        unsigned long mask[3];
        visual_masks(D, &mask[0], &mask[1], &mask[2]);
        Channel ch[3];
        for (int k = 0; k < 3; k++) ch[k] = channel(mask[k], D);
        if (D != 24) {
            MESS_print(LEV_MASK, "mask: %d-%d-%d %d-%d-%d %d-%d-%d\n", ch[0].shift, ch[0].width,
                       static_cast<int>(ch[0].max), ch[1].shift, ch[1].width, static_cast<int>(ch[1].max), ch[2].shift,
                       ch[2].width, static_cast<int>(ch[2].max));
        }
        x->red_mask = mask[0];
        x->green_mask = mask[1];
        x->blue_mask = mask[2];
        const int bpp = server_bpp(w.display, D);
        // With a display the server's byte order decides, not the image's, so that Xlib has no
        // bytes to swap when sending. Without one the image's order is kept.
        const int msb = w.display ? (ImageByteOrder(w.display) == MSBFirst) : (img->byte_order ? 1 : 0);
        x->bits_per_pixel = bpp;
        x->byte_order = x->bitmap_bit_order = msb ? MSBFirst : LSBFirst;
        // The buffer can be lent out only if pixel size, byte order and all three masks agree and
        // the rows are long enough. One difference sends the image through the conversion below.
        if (true_src && img->bits_pixel == bpp && (img->byte_order ? 1 : 0) == msb && img->red == mask[0] &&
            img->grn == mask[1] && img->blu == mask[2] && img->bytes_line >= img->width * bpp / 8) {
            // Already as the server keeps it (a window grab drawn back).
            x->bytes_per_line = img->bytes_line;
            x->data = reinterpret_cast<char *>(img->data);
        } else {
            // Rows are rounded up to a multiple of four bytes: 5 pixels of 16 bits need 10 bytes
            // and get 12.
            x->bytes_per_line = (img->width * bpp / 8 + 3) & ~3;
            size_t n = static_cast<size_t>(x->bytes_per_line) * static_cast<size_t>(img->height);
            auto *buf = static_cast<unsigned char *>(std::malloc(n));
            if (!buf) return 0;
            if (true_src) {
                if (!convert_true(img, ch, buf, x->bytes_per_line, bpp, msb)) {
                    std::free(buf);
                    MESS_print(LEV_ERR, "gset_ximage_params: Unknown image layout: %d bits per pixel, %d bytes per line\n",
                               img->bits_pixel, img->bytes_line);
                    return 0;
                }
            } else {
                // The whole table is filled before any row is read, so the per-pixel work is one
                // lookup. Without a colour table the index is taken as a grey level, with 255 as
                // white.
                uint32_t lut[256];
                const int nc = img->colors ? img->num_colors : 0;
                for (int v = 0; v < 256; v++) {
                    if (nc > 0 && v >= nc) {
                        lut[v] = lut[0];  // values beyond the table show colour 0
                    } else if (nc > 0) {
                        const IMG_color &c = img->colors[v];
                        if (trans >= 0 && gis_color_near(trans, c.r, c.g, c.b, 1))
                            lut[v] = static_cast<uint32_t>(trans);
                        else
                            lut[v] = true_pixel(c.r, c.g, c.b, ch);
                    } else {
                        float grey = static_cast<float>(v) / 255.0f;
                        lut[v] = true_pixel(grey, grey, grey, ch);
                    }
                }
                convert_indexed(img, lut, buf, x->bytes_per_line, bpp, msb);
            }
            x->data = reinterpret_cast<char *>(buf);
        }
    } else {
        // The file devices (depth 10) and no workstation: nothing to show.
        return 0;
    }
    // Rows of the image's own buffer need not be padded to 32 bits.
    x->bitmap_pad = x->bytes_per_line % 4 == 0 ? 32 : x->bytes_per_line % 2 == 0 ? 16 : 8;
    // XInitImage checks the layout and installs the image functions. If it refuses, a converted
    // buffer is freed here, and data is set to null so that the destructor of Described does not
    // free it again.
    if (!XInitImage(x)) {
        if (x->data && reinterpret_cast<unsigned char *>(x->data) != img->data) std::free(x->data);
        x->data = nullptr;
        return 0;
    }
    print_ximage(x);
    MESS_print(LEV_XIMG, "red_mask: %X\n", static_cast<unsigned>(x->red_mask));
    MESS_print(LEV_XIMG, "green_mask: %X\n", static_cast<unsigned>(x->green_mask));
    MESS_print(LEV_XIMG, "blue_mask: %X\n", static_cast<unsigned>(x->blue_mask));
    return 1;
}

// The description of one drawing, releasing a converted buffer at the end.
struct Described {
    XImage ximg{};
    IMG_report *img = nullptr;
    bool ok = false;
    // The image must outlive this object and keep its data pointer, because the destructor
    // compares against that pointer to tell a borrowed buffer from a converted one.
    Described(IMG_report *image, int trans) : img(image) { ok = describe(image, &ximg, trans) == 1; }
    ~Described()
    {
        if (ximg.data && reinterpret_cast<unsigned char *>(ximg.data) != img->data) std::free(ximg.data);
    }
    // A copy would hold the same buffer and free it a second time.
    Described(const Described &) = delete;
    Described &operator=(const Described &) = delete;
};

// Where the image goes and how much of it: the viewport in pixels, offsets
// from its top-left corner or (negative) from its right and bottom edges.
struct Placement {
    int x, y;
    unsigned w, h;
};

Placement place(const IMG_report *img, int x, int y)
{
    XRectangle vp;
    gget_xviewport(&vp);
    Placement p;
    // A negative offset leaves a gap at the right edge. With a viewport 800 wide starting at 0, an
    // image of 100 pixels and x = -10, the left edge is 0 + 800 - 10 - 100 = 690 and the image
    // ends 10 pixels before the edge.
    p.x = x >= 0 ? vp.x + x : vp.x + vp.width + x - img->width;
    p.y = y >= 0 ? vp.y + y : vp.y + vp.height + y - img->height;
    // An image larger than the viewport is cut to its size: of 1000 columns in an 800 pixel
    // viewport the first 800 are sent.
    p.w = static_cast<unsigned>(std::min<int>(img->width, vp.width));
    p.h = static_cast<unsigned>(std::min<int>(img->height, vp.height));
    return p;
}

void trace(const char *prim, const IMG_report *img, int x, int y)
{
    if (ws().win_type == GWS_X11 || ws().win_type == GWS_PIX) {
        Placement p = place(img, x, y);
        // The trace carries two opposite corners in world coordinates. The second is the last
        // pixel covered, hence the minus 1: an image placed at 50 and 100 wide spans 50 to 149.
        Gpt pts[2] = {{xp_W(static_cast<float>(p.x)), yp_W(static_cast<float>(p.y))},
                      {xp_W(static_cast<float>(p.x + static_cast<int>(p.w) - 1)),
                       yp_W(static_cast<float>(p.y + static_cast<int>(p.h) - 1))}};
        gks_trace(prim, 2, pts, nullptr, -1);
    } else {
        gks_trace(prim, 0, nullptr, nullptr, -1);
    }
}

// The common entry check of the drawing and colour functions. The code after it divides the buffer
// into rows without testing the sizes again.
bool usable(const IMG_report *img)
{
    return img && img->data && img->width > 0 && img->height > 0 && img->bytes_line > 0;
}

// One-bit mask of the converted pixels that differ from `trans`, rows of
// (width + 7) / 8 bytes, bit 0 first.
std::vector<unsigned char> make_mask(const XImage *x, unsigned long trans)
{
    // Rows are packed to whole bytes with bit 0 first, the layout XCreateBitmapFromData expects.
    // With a width of 10 a row has 2 bytes, and pixel 9 is bit 1 of the second.
    const int w = x->width, h = x->height, mbpl = (w + 7) / 8;
    std::vector<unsigned char> mask(static_cast<size_t>(mbpl) * static_cast<size_t>(h), 0);
    const int bpp = x->bits_per_pixel, msb = x->byte_order == MSBFirst;
    for (int y = 0; y < h; y++) {
        const auto *src = reinterpret_cast<const unsigned char *>(x->data) + static_cast<size_t>(y) * x->bytes_per_line;
        unsigned char *m = mask.data() + static_cast<size_t>(y) * mbpl;
        for (int i = 0; i < w; i++) {
            unsigned long v;
            switch (bpp) {
            case 1: v = (src[i >> 3] >> (i & 7)) & 1; break;
            case 4: v = (i & 1) ? (src[i >> 1] & 0x0F) : (src[i >> 1] >> 4); break;
            case 8: v = src[i]; break;
            default: v = get_pixel(src + (bpp / 8) * i, bpp / 8, msb); break;
            }
            // At 32 bits the pixel may carry bits that belong to no channel, for instance in a
            // borrowed buffer. They are removed so that they cannot make a transparent pixel look
            // different.
            if (bpp == 32) v &= (x->red_mask | x->green_mask | x->blue_mask);
            // A set bit lets the pixel through when the mask is used for clipping, so transparent
            // pixels keep their bit at 0.
            if (v != trans) m[i >> 3] |= static_cast<unsigned char>(two[i & 7]);
        }
    }
    return mask;
}

// X pixel of the overlay's transparent colour.
long transparent_pixel(const char *background)
{
    // Tries the cheapest source first: no name means the background, then the library's own colour
    // table is searched, and only then is the server asked.
    GKS_ws &w = ws();
    if (!background || !*background) return gget_color_ind(-1);
    int ind = CLR_get_ind(background);
    if (ind >= 0) return gget_color_ind(ind);
    // A colour the server knows by name joins the colour table, so that the
    // image's own colours near it are recognised as transparent.
    XColor c;
    if (XParseColor(w.display, gget_colormap(), background, &c)) {
        // The server reports channels from 0 to 65535, while galloc_colr is given them as 0 to 1.
        // A negative result falls through to the warning and the background pixel.
        const int pixel = galloc_colr(-1, c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f);
        if (pixel >= 0) return pixel;
    }
    // A name nobody knows: the window background stays transparent.
    MESS_print(LEV_ERR, "goverlay_image: Unknown color: %s\n", background);
    return gget_color_ind(-1);
}

}  // namespace

int gread_image_file(const char *filename, IMG_report *image) { return IMG_read(filename, image, 0); }

int gquery_image_file(const char *filename, IMG_report *image) { return IMG_read(filename, image, 1); }

// Replaces the indices in the image by X pixels, in place, so afterwards data no longer holds
// positions in the colour table. On windows other than depth 1, 4 or 8 it changes nothing, and
// describe does the translation in its own table instead.
int gsetup_image_colors(IMG_report *image, int trans)
{
    if (!usable(image) || image->num_colors <= 0 || !image->colors || image->depth > 8) return 0;
    const int D = ws().depth;
    if (D != 1 && D != 4 && D != 8) return 0;
    const int bits = index_bits(image), nc = image->num_colors;
    int map[256];
    // A value of -1 marks a colour not looked up yet. Colours are allocated on first use, so table
    // entries that no stored value refers to take no place in the colormap.
    std::fill(std::begin(map), std::end(map), -1);
    auto pixel_of = [&](int v) {
        // Values beyond the colour table fall back to colour 0, the same rule that describe
        // follows for true-colour windows.
        if (v >= nc) v = 0;
        if (map[v] < 0) {
            const IMG_color &c = image->colors[v];
            // A colour close to the transparent one takes exactly that pixel. make_mask compares
            // for equality, so a slightly different pixel would remain visible.
            if (trans >= 0 && gis_color_near(trans, c.r, c.g, c.b, 1))
                map[v] = trans;
            else
                map[v] = galloc_colr(-1, c.r, c.g, c.b);
        }
        return map[v];
    };
    // The count covers whole rows with their padding, so padding bytes go through the translation
    // too.
    const size_t n = static_cast<size_t>(image->height) * static_cast<size_t>(image->bytes_line);
    unsigned char *p = image->data;
    if (bits == 8) {
        for (size_t i = 0; i < n; i++) p[i] = static_cast<unsigned char>(pixel_of(p[i]));
    } else if (bits == 4) {
        for (size_t i = 0; i < n; i++)
            p[i] = static_cast<unsigned char>(((pixel_of(p[i] >> 4) & 0x0F) << 4) | (pixel_of(p[i] & 0x0F) & 0x0F));
    } else {
        for (size_t i = 0; i < n; i++) {
            unsigned char b = 0;
            for (int k = 0; k < 8; k++)
                if (pixel_of((p[i] >> k) & 1) & 1) b |= static_cast<unsigned char>(two[k]);
            p[i] = b;
        }
    }
    return 0;
}

// When the call succeeds and ximg->data differs from img->data, the buffer was allocated by
// describe and the caller has to free it.
int gset_ximage_params(IMG_report *img, XImage *ximg) { return describe(img, ximg, -1); }

int gload_image(IMG_report *image, int x, int y)
{
    if (!usable(image) || !gchk_graphics()) return 0;
    // The colours must be set before the image is described, because describe copies or borrows
    // the stored values unchanged on indexed windows.
    gsetup_image_colors(image, -1);
    trace("gload_image", image, x, y);
    GKS_ws &w = ws();
    if (w.win_type == GWS_X11 || w.win_type == GWS_PIX) {
        if (!have_target()) return 0;
        Placement p = place(image, x, y);
        // The object has to live until XPutImage returns, as it owns the converted pixels. Xlib
        // has taken them over by then, so releasing them at the end of the block is in order.
        Described d(image, -1);
        if (!d.ok) return 0;
        XPutImage(w.display, w.draw_window, w.root_gc, &d.ximg, 0, 0, p.x, p.y, p.w, p.h);
    } else if (w.win_type == GWS_PS) {
        gps_image(image, x, y);
    }
    return 0;
}

// The result tells whether the file was read, not whether something was drawn: 0 without an X
// target or on a read error, otherwise 1. The image is freed again in either drawing outcome.
int gload_image_file(const char *filename, int x, int y)
{
    if (!have_target()) return 0;
    IMG_report image{};
    if (!gread_image_file(filename, &image)) return 0;
    gload_image(&image, x, y);
    IMG_free(&image);
    return 1;
}

int goverlay_image(IMG_report *image, const char *background, int x, int y)
{
    if (!usable(image) || !gchk_graphics() || !have_target()) return 0;
    GKS_ws &w = ws();
    // The transparent pixel must be known before the colours are set up, because that step and
    // describe both pull nearby colours onto it.
    const long trans = transparent_pixel(background);
    gsetup_image_colors(image, static_cast<int>(trans));
    trace("goverlay_image", image, x, y);
    Described d(image, static_cast<int>(trans));
    if (!d.ok) return 0;
    // The mask is built from the converted pixels rather than the source, so it uses the same
    // values that are sent to the window.
    std::vector<unsigned char> mask = make_mask(&d.ximg, static_cast<unsigned long>(trans));
    Pixmap clip = XCreateBitmapFromData(w.display, w.root_window, reinterpret_cast<const char *>(mask.data()),
                                        static_cast<unsigned>(image->width), static_cast<unsigned>(image->height));
    Placement p = place(image, x, y);
    // The mask's origin is moved to the image's corner, since X places clip masks relative to the
    // drawable and not to the image. If the bitmap could not be made, clip is None and the image
    // is drawn without transparency.
    XSetClipMask(w.display, w.root_gc, clip);
    XSetClipOrigin(w.display, w.root_gc, p.x, p.y);
    XPutImage(w.display, w.draw_window, w.root_gc, &d.ximg, 0, 0, p.x, p.y, p.w, p.h);
    // The graphics context is shared with other drawing, so mask and origin are put back.
    // Otherwise later output would be cut to the shape of this image.
    XSetClipMask(w.display, w.root_gc, None);
    XSetClipOrigin(w.display, w.root_gc, 0, 0);
    if (clip) XFreePixmap(w.display, clip);
    return 0;
}

// Unlike gload_image_file this returns 0 in every case, so the result says nothing about success.
int goverlay_image_file(const char *filename, const char *background, int x, int y)
{
    if (!gchk_graphics() || !have_target()) return 0;
    IMG_report image{};
    if (!gread_image_file(filename, &image)) return 0;
    goverlay_image(&image, background, x, y);
    IMG_free(&image);
    return 0;
}

int gset_save_image_type(int val)
{
    ws().img.output_type = val;
    return 0;
}

int gget_save_image_type() { return ws().img.output_type; }

int gsave_image_file(const char *filename)
{
    // The grabbed copy belongs to this function and is freed after writing, whether or not the
    // writer succeeded. The result is the writer's own, or 0 when the grab failed.
    IMG_report image{};
    if (!gget_image(&image)) return 0;
    int ok;
    switch (ws().img.output_type) {
    case 56: ok = GIF_write(filename, &image); break;
    case 58: ok = PNG_write(filename, &image); break;
    default: ok = XWD_write(filename, &image); break;
    }
    IMG_free(&image);
    return ok;
}

// Returns 1 as soon as the pixels have been copied, even if the colour table could not be built
// afterwards. Callers that need colours have to look at num_colors and colors themselves.
int gget_image(IMG_report *image)
{
    if (!image) return 0;
    IMG_init(image);
    GKS_ws &w = ws();
    if (!have_target() || !w.root_window) return 0;
    Display *dpy = w.display;
    XWindowAttributes attr;
    // Size, title, visual and colormap come from the root_window of the workstation, while the
    // pixels are read from its drawing target.
    if (!XGetWindowAttributes(dpy, w.root_window, &attr)) {
        MESS_print(LEV_ERR, "gget_image: Can't get target window attributes\n");
        return 0;
    }
    image->width = attr.width;
    image->height = attr.height;
    char *name = nullptr;
    if (XFetchName(dpy, w.root_window, &name) && name) {
        std::snprintf(image->info, sizeof image->info, "%s", name);
        XFree(name);
    } else {
        std::snprintf(image->info, sizeof image->info, "xwdump");
    }
    XImage *xi = XGetImage(dpy, w.draw_window, 0, 0, static_cast<unsigned>(attr.width),
                           static_cast<unsigned>(attr.height), AllPlanes, ZPixmap);
    if (!xi) {
        MESS_print(LEV_ERR, "gget_image: Unable to get image at %dx%d+%d+%d\n", attr.width, attr.height, 0, 0);
        return 0;
    }
    image->bits_pixel = xi->bits_per_pixel;
    image->bytes_line = xi->bytes_per_line;
    image->byte_order = xi->byte_order == MSBFirst ? 1 : 0;
    image->depth = xi->depth;
    size_t n = static_cast<size_t>(xi->bytes_per_line) * static_cast<size_t>(xi->height);
    // At least one byte is requested, since malloc may return null for a size of zero and that
    // would be taken for a lack of memory.
    image->data = static_cast<unsigned char *>(std::malloc(n ? n : 1));
    if (!image->data) {
        MESS_print(LEV_ERR, "gget_image: Unable to allocate data buffer.\n");
        XDestroyImage(xi);
        return 0;
    }
    // The pixels are copied because XDestroyImage releases the buffer of xi along with the
    // structure. After that call only the copy in image may be used.
    std::memcpy(image->data, xi->data, n);
    image->red = static_cast<unsigned>(xi->red_mask);
    image->grn = static_cast<unsigned>(xi->green_mask);
    image->blu = static_cast<unsigned>(xi->blue_mask);
    print_ximage(xi);
    MESS_print(LEV_XIMG, "red_mask: %lX\n", xi->red_mask);
    MESS_print(LEV_XIMG, "green_mask: %lX\n", xi->green_mask);
    MESS_print(LEV_XIMG, "blue_mask: %lX\n", xi->blue_mask);
    XDestroyImage(xi);

    Visual *vis = attr.visual;
    MESS_print(LEV_XIMG, "num colors: %d\n", vis ? vis->map_entries : 0);
    if (vis) {
        MESS_print(LEV_XIMG, "red_mask: %lX\n", vis->red_mask);
        MESS_print(LEV_XIMG, "green_mask: %lX\n", vis->green_mask);
        MESS_print(LEV_XIMG, "blue_mask: %lX\n", vis->blue_mask);
    }
    if (!attr.colormap || !vis) {
        image->num_colors = 0;
    } else if (vis->c_class == TrueColor) {
        image->color_type = 0;
        image->num_colors = 0;
        // A grab from a pixmap comes without masks, as a pixmap has no visual. Those of the
        // window's visual are used then.
        if (!image->red) {
            image->red = static_cast<unsigned>(vis->red_mask);
            image->grn = static_cast<unsigned>(vis->green_mask);
            image->blu = static_cast<unsigned>(vis->blue_mask);
        }
    } else {
        image->color_type = 1;
        const int num = std::max(0, vis->map_entries);
        std::vector<XColor> xc;
        try {
            xc.resize(static_cast<size_t>(num));
        } catch (const std::bad_alloc &) {
            // The pixels are complete at this point, so running out of memory costs the colour
            // table and not the image.
            MESS_print(LEV_ERR, "gget_image: Unable to allocate memory for Xcolors\n");
            XFlush(dpy);
            return 1;
        }
        auto *colors = static_cast<IMG_color *>(std::calloc(static_cast<size_t>(num ? num : 1), sizeof(IMG_color)));
        if (!colors) {
            MESS_print(LEV_ERR, "gget_image: Unable to allocate memory for colors\n");
            XFlush(dpy);
            return 1;
        }
        if (vis->c_class == DirectColor) {
            // ANDing a mask with its two's complement leaves its lowest bit, which is the step
            // between neighbouring values of that channel: 0xFF00 gives 0x100.
            const unsigned long rinc = vis->red_mask & (~vis->red_mask + 1);
            const unsigned long ginc = vis->green_mask & (~vis->green_mask + 1);
            const unsigned long binc = vis->blue_mask & (~vis->blue_mask + 1);
            unsigned long r = 0, g = 0, b = 0;
            for (int i = 0; i < num; i++) {
                // On a DirectColor visual each channel has its own map, so entry i asks for value
                // i in all three at once. With 8-bit channels entry 2 is the pixel 0x020202.
                xc[static_cast<size_t>(i)].pixel = r | g | b;
                // A channel that steps past its mask starts again at 0, so a channel with fewer
                // values repeats them while a larger one goes on.
                if ((r += rinc) > vis->red_mask) r = 0;
                if ((g += ginc) > vis->green_mask) g = 0;
                if ((b += binc) > vis->blue_mask) b = 0;
            }
        } else {
            // On the remaining visuals a pixel is simply its position in the colormap.
            for (int i = 0; i < num; i++) xc[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
        }
        for (XColor &c : xc) c.flags = DoRed | DoGreen | DoBlue;
        if (num > 0) XQueryColors(dpy, attr.colormap, xc.data(), num);
        auto unit = [](unsigned short v) {
            float f = static_cast<float>(v) / 65535.0f;
            // Values just below full are raised to 1, so that a nearly white entry counts as pure
            // white: 65000 / 65535 = 0.992 becomes 1, while 0.98 stays as it is.
            return f > 0.99f ? 1.0f : f;
        };
        for (int i = 0; i < num; i++) {
            colors[i].r = unit(xc[static_cast<size_t>(i)].red);
            colors[i].g = unit(xc[static_cast<size_t>(i)].green);
            colors[i].b = unit(xc[static_cast<size_t>(i)].blue);
        }
        // The table is handed to the image once it is completely filled, and the image owns it
        // from here on.
        image->colors = colors;
        image->num_colors = num;
    }
    XFlush(dpy);
    return 1;
}
