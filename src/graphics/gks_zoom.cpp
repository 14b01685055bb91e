// Window zoom: the picture in the X window is magnified by an integer factor
// without drawing it again.  A part of an unzoomed picture (the current
// animation frame, or the window's picture saved when it was first zoomed)
// is read from the server, each pixel is replicated into a block of
// factor x factor pixels, and the result is written back into the window's
// picture.  The stored centre is always in pixels of the unzoomed picture, so
// that pointer positions map back to world units at any zoom.
#include "graphics/gks_zoom.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mess.h"
#include "graphics/gks_loop.h"
#include "graphics/gks_ws.h"
#include "graphics/gks_x11.h"

namespace {

// Largest factor gzoom accepts; it tests the product in 64 bits before storing it back as an int.
constexpr int MAX_ZOOM = 1024;

GKS_zoom_state &zs() { return gks_ws().zoom; }

// gzoom and gunzoom leave at once when this is false, so they make no Xlib call without a display
// or without the picture pixmap.
bool on_window()
{
    const GKS_ws &ws = gks_ws();
    return ws.win_type == GWS_X11 && ws.display && ws.base_window;
}

// The pixmap lives in the X server, so forgetting its id without freeing it would leak it there.
// The id is zeroed afterwards, which makes a second call harmless.
void free_base_image()
{
    GKS_ws &ws = gks_ws();
    if (zs().base_image && ws.display) XFreePixmap(ws.display, zs().base_image);
    zs().base_image = 0;
}

// Pixel access for the packed depths.
inline unsigned nibble(const unsigned char *row, int x)
{
    // Two pixels share a byte: x = 5 is in byte 2, and being odd it takes the high half.
    const unsigned char b = row[x >> 1];
    return (x & 1) ? (b >> 4) & 0xFu : b & 0xFu;
}

inline void set_nibble(unsigned char *row, int x, unsigned v)
{
    // Replaces one half and keeps the neighbouring pixel in the other. v must be below 16, as
    // nibble() delivers it.
    unsigned char &b = row[x >> 1];
    if (x & 1) b = static_cast<unsigned char>((b & 0x0F) | (v << 4));
    else b = static_cast<unsigned char>((b & 0xF0) | v);
}

// For x = 10 this reads byte 1 and shifts by 7 - 2 = 5.
inline unsigned bit(const unsigned char *row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1u; }

inline void set_bit(unsigned char *row, int x, unsigned v)
{
    // Must select the same bit as bit(): for x = 10 the mask is 0x80 >> 2 = 0x20, which is bit 5.
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (x & 7));
    unsigned char &b = row[x >> 3];
    b = v ? static_cast<unsigned char>(b | mask) : static_cast<unsigned char>(b & ~mask);
}

}  // namespace

int gzoom_replicate(const unsigned char *src, unsigned char *dst, int width, int height, int bytes_line,
                    int bits_per_pixel, int x0, int y0, int z)
{
    // The argument checks come before the first write, so a refused call leaves dst as it was. x0
    // and y0 may lie beyond the picture; they are cut further down.
    if (!src || !dst || width <= 0 || height <= 0 || z < 1 || x0 < 0 || y0 < 0) return -1;
    const int bytes = bits_per_pixel / 8;
    const bool whole = bits_per_pixel == 32 || bits_per_pixel == 24 || bits_per_pixel == 16 || bits_per_pixel == 8;
    if (!whole && bits_per_pixel != 4 && bits_per_pixel != 1) return -1;
    // Shortest row that holds the pixels, rounded up to whole bytes: 10 pixels of 1 bit give 17 /
    // 8 = 2. The product is 64-bit so a large width cannot overflow it; longer, padded rows are
    // accepted.
    const int64_t need = static_cast<int64_t>(width) * (bits_per_pixel) + 7;
    if (bytes_line < need / 8) return -1;

    // Source column of every destination column, cut at the picture's edge.
    std::vector<int> col(static_cast<size_t>(width));
    for (int c = 0; c < width; c++) {
        // With width 10, x0 = 7 and z = 2, columns 0 to 5 take source columns 7, 7, 8, 8, 9, 9,
        // and the remaining four are held at 9.
        const int sx = x0 + c / z;
        col[static_cast<size_t>(c)] = sx < width ? sx : width - 1;
    }
    const unsigned char *prev_src = nullptr;
    const unsigned char *prev_dst = nullptr;
    for (int r = 0; r < height; r++) {
        int sy = y0 + r / z;
        if (sy >= height) sy = height - 1;
        const unsigned char *srow = src + static_cast<size_t>(sy) * static_cast<size_t>(bytes_line);
        unsigned char *drow = dst + static_cast<size_t>(r) * static_cast<size_t>(bytes_line);
        // Equal pointers mean the same source row, either within a block of z rows or because sy
        // was held at the last row. src and dst must not overlap, since source rows are still read
        // after destination rows have been written.
        if (srow == prev_src) {  // the rest of a block repeats the row above
            std::memcpy(drow, prev_dst, static_cast<size_t>(bytes_line));
            continue;
        }
        if (whole) {
            for (int c = 0; c < width; c++)
                std::memcpy(drow + c * bytes, srow + col[static_cast<size_t>(c)] * bytes, static_cast<size_t>(bytes));
        } else if (bits_per_pixel == 4) {
            for (int c = 0; c < width; c++) set_nibble(drow, c, nibble(srow, col[static_cast<size_t>(c)]));
        } else {
            for (int c = 0; c < width; c++) set_bit(drow, c, bit(srow, col[static_cast<size_t>(c)]));
        }
        prev_src = srow;
        prev_dst = drow;
    }
    return 0;
}

// Reads the unzoomed picture from the server, works out which part of it to show, magnifies that
// part in client memory and writes it back to the picture pixmap, which gupdate_window then shows.
// The zoom state stays unchanged until the image has been fetched.
int gzoom(Gint ind, Gint x, Gint y, Gint factor, Gint flag)
{
    GKS_ws &ws = gks_ws();
    GKS_zoom_state &st = zs();
    if (!on_window()) return 0;
    if (st.zoom == 1 && flag) return 0;
    if (factor == 0) return 0;
    int64_t new_zoom = st.zoom;
    // At zoom 4 a factor of -2 gives 8, while a factor of 3 gives 3. A factor of -1 matches
    // neither branch and so keeps the zoom.
    if (factor < -1) new_zoom = static_cast<int64_t>(st.zoom) * -static_cast<int64_t>(factor);
    else if (factor >= 1) new_zoom = factor;
    if (st.zoom == MAX_ZOOM || new_zoom > MAX_ZOOM) {
        MESS_print(192, "gzoom: Cannot zoom past 1024x\n");
        return 0;
    }

    const int W = ws.win_width, H = ws.win_height;
    if (W <= 0 || H <= 0) return 0;
    const bool frames = gget_num_images() > 0;
    // The source is always an unzoomed picture: the frame, the picture saved
    // at the first zoom, or the window's picture itself when unzoomed.
    Drawable source = ws.base_window;
    if (frames) {
        const Pixmap f = gget_frame_id(ind);
        // Without a pixmap for this frame the window's own picture stays the source.
        if (f) source = f;
    } else if (st.zoom > 1 && st.base_image) {
        source = st.base_image;
    }
    XImage *image = XGetImage(ws.display, source, 0, 0, static_cast<unsigned>(W), static_cast<unsigned>(H),
                              AllPlanes, ZPixmap);
    if (!image) return 0;

    // At the first zoom the window's picture is still unmagnified, and XPutImage below is about to
    // overwrite it. This copy is what later zooms read and what gunzoom restores; with frames the
    // frame pixmaps serve instead.
    if (!frames && st.zoom == 1 && !flag) {
        free_base_image();
        st.base_image = XCreatePixmap(ws.display, ws.root_window, static_cast<unsigned>(W),
                                      static_cast<unsigned>(H), static_cast<unsigned>(ws.depth));
        XCopyArea(ws.display, ws.base_window, st.base_image, ws.root_gc, 0, 0, static_cast<unsigned>(W),
                  static_cast<unsigned>(H), 0, 0);
    }

    int cx = x, cy = y;
    if (x == -1) {
        cx = st.zoom_x;
        cy = st.zoom_y;
    } else if (st.zoom != 1) {
        // Converts a window pixel to the unzoomed picture using the factor still on display, so it
        // must run before st.zoom is replaced. With W = 800, zoom 4 and stored centre 300, x = 600
        // gives 200 / 4 + 300 = 350.
        cx = (x - W / 2) / st.zoom + st.zoom_x;
        cy = (y - H / 2) / st.zoom + st.zoom_y;
    }
    const int z = static_cast<int>(new_zoom);
    st.zoom = z;

    const int w1 = W / z, h1 = H / z;
    // Keeps the part shown inside the picture. With W = 800, z = 3 and cx = 790, w1 is 266 and x0
    // starts at 657; that passes the right edge, so x0 becomes 800 - 801 / 3 = 533, and the last
    // window column shows 533 + 799 / 3 = 799.
    int x0 = cx - w1 / 2;
    if (x0 < 0) x0 = 0;
    if (x0 + w1 > W) x0 = W - (W + 1) / z;
    int y0 = cy - h1 / 2;
    if (y0 < 0) y0 = 0;
    if (y0 + h1 > H) y0 = H - (H + 1) / z;
    // The centre is taken from the corner after cutting, not from the requested point, so that
    // xZ_p, yZ_p and the next gzoom agree with what is on the screen.
    st.zoom_x = x0 + w1 / 2;
    st.zoom_y = y0 + h1 / 2;

    const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(H);
    // The image buffer receives the magnified rows, so the source must be a separate copy;
    // otherwise rows already overwritten would be read again.
    std::vector<unsigned char> copy(reinterpret_cast<unsigned char *>(image->data),
                                    reinterpret_cast<unsigned char *>(image->data) + size);
    gzoom_replicate(copy.data(), reinterpret_cast<unsigned char *>(image->data), W, H, image->bytes_per_line,
                    image->bits_per_pixel, x0, y0, z);
    XPutImage(ws.display, ws.base_window, ws.root_gc, image, 0, 0, 0, 0, static_cast<unsigned>(W),
              static_cast<unsigned>(H));
    XSync(ws.display, False);
    // Frees the pixel buffer together with the image structure.
    XDestroyImage(image);
    gupdate_window();
    return 1;
}

// Restores the saved picture if gzoom made one, else has the current frame shown again. The zoom
// is set to 1 first, so that a gzoom with flag 1 made while the frame is displayed would do
// nothing.
int gunzoom()
{
    GKS_ws &ws = gks_ws();
    GKS_zoom_state &st = zs();
    if (!on_window() || st.zoom == 1) return 0;
    st.zoom = 1;
    st.zoom_x = st.zoom_y = 0;
    if (st.base_image) {
        XCopyArea(ws.display, st.base_image, ws.base_window, ws.root_gc, 0, 0, static_cast<unsigned>(ws.win_width),
                  static_cast<unsigned>(ws.win_height), 0, 0);
        free_base_image();
        gupdate_window();
    } else {
        gdisplay_frame(-2);
    }
    st.base_image = 0;
    return 0;
}

// Draws nothing and does not restore the saved picture; putting a new picture on the screen is
// left to the caller.
int greset_zoom()
{
    GKS_zoom_state &st = zs();
    if (st.zoom > 1) {
        free_base_image();
        st.zoom = 1;
        st.zoom_x = st.zoom_y = 0;
    }
    return 0;
}

int gget_zoom() { return zs().zoom; }

// The inverse of the magnification: with width 800, zoom 4 and centre 300, column 600 gives 300 +
// 200 / 4 = 350. Unlike the integer arithmetic in gzoom it keeps fractions of a pixel.
float xZ_p(float x)
{
    const GKS_zoom_state &st = zs();
    if (st.zoom == 1) return x;
    return static_cast<float>(st.zoom_x) + (x - static_cast<float>(gks_ws().win_width / 2)) / static_cast<float>(st.zoom);
}

float yZ_p(float y)
{
    const GKS_zoom_state &st = zs();
    if (st.zoom == 1) return y;
    return static_cast<float>(st.zoom_y) + (y - static_cast<float>(gks_ws().win_height / 2)) / static_cast<float>(st.zoom);
}

int gget_zoom_centre(Gint *x, Gint *y)
{
    // Either pointer may be null. The values have a meaning only while zoomed: gunzoom and
    // greset_zoom set them to 0.
    if (x) *x = zs().zoom_x;
    if (y) *y = zs().zoom_y;
    return 0;
}
