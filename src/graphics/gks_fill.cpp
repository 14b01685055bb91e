// Filled polygons and the fill attributes (colour, interior style, pattern,
// print-solid switch), and the 20 built-in 8 x 8 fill patterns, used as X
// stipples and, through gfill_test, pixel by pixel by image colouring.
#include <X11/Xlib.h>

#include "graphics/gks_fill.h"

#include <memory>
#include <new>

#include "graphics/gks_ws.h"

namespace {

// Keeps the current fill attributes in the workstation's fill record and passes changes and
// polygons on to the open device: X window or pixmap, text metafile, PostScript or HP-GL. The
// colour, style and pattern setters return early on an unchanged value; otherwise they store it,
// then write metafile text or record an object and update the X graphics context. gfill_area draws
// with what they stored. On X, ginit_fill with type 0 has to create the context and the stipples
// first; until then x_gc is false and the drawing and attribute calls to X are skipped.
constexpr int NUM_PAT = 20;
// Polygons of up to this many points are converted on the stack; larger ones take a heap array.
constexpr int FIXED_POINTS = 10;

// One byte a row, row 0 at the top; bit k is pixel column k (the least
// significant bit is the leftmost pixel), the order of X bitmap data.
constexpr unsigned char BITMAP[NUM_PAT][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  //  0 solid
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},  //  1 checkerboard
    {0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00},  //  2 every other pixel of every other row
    {0x24, 0x11, 0x82, 0x48, 0x42, 0x11, 0x28, 0x84},  //  3 scattered dots
    {0x33, 0x33, 0x00, 0x00, 0xCC, 0xCC, 0x00, 0x00},  //  4 staggered 2 x 2 blocks
    {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33},  //  5 vertical stripes
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  //  6 diagonals upper left to lower right
    {0x81, 0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03},  //  7 diagonals upper right to lower left
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  //  8 horizontal stripes
    {0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0x81},  //  9 cross-hatch
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 10 empty
    {0x40, 0x10, 0x20, 0x01, 0x00, 0x04, 0x08, 0x02},  // 11 to 19 denser and denser
    {0x08, 0xA0, 0x44, 0x11, 0x22, 0x10, 0x81, 0x44},
    {0x45, 0x28, 0x94, 0x43, 0x50, 0x09, 0x52, 0xA8},
    {0x19, 0xCA, 0x34, 0x1A, 0xE1, 0x32, 0xA5, 0xCC},
    {0x55, 0xDC, 0x3B, 0xE2, 0x97, 0xAA, 0x65, 0x3E},
    {0x7A, 0xE5, 0x5F, 0xAB, 0xF5, 0xEB, 0x5E, 0xB5},
    {0xFE, 0xBB, 0xF5, 0x6F, 0xFE, 0xD7, 0xBD, 0xEB},
    {0xFD, 0xFF, 0xEF, 0x7F, 0xDF, 0xFE, 0xF7, 0xAF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};

GKS_fill_state &fs() { return gks_ws().fill; }

bool x_gc() { return gtype_is_WIN_PIX() && gks_ws().display && fs().fill_gc; }

// Only metafile type 0 receives text from this code; for other metafile types the attributes are
// stored but nothing is written.
bool text_meta() { return gtype_is_META() && gmeta_get_type() == 0; }

bool check_open(const char *func)
{
    if (gchk_graphics()) return true;
    gerr_printf(func, "GKS not opened\n");
    return false;
}

// The context keeps its old stipple when the index is out of range or its bitmap does not exist,
// because X rejects a stipple that is not a valid pixmap.
void set_stipple(int ind)
{
    GKS_fill_state &f = fs();
    if (x_gc() && ind >= 0 && ind < NUM_PAT && f.fill_pat[ind]) XSetStipple(gget_display(), f.fill_gc, f.fill_pat[ind]);
}

}  // namespace

// Returns -1 on an error, 1 for a metafile and 0 otherwise, including the cases where nothing is
// drawn.
Gint gfill_area(Gint num_pt, Gpt *array_pt)
{
    if (!check_open("gfill_area")) return -1;
    if (num_pt < 2 || !array_pt) {
        gerr_printf("gfill_area", "invalid number of points: %d\n", num_pt);
        return -1;
    }
    // A polygon that fails the window test is neither traced, recorded nor drawn, yet counts as
    // success.
    if (!gpts_in_win(num_pt, array_pt)) return 0;
    GKS_fill_state &f = fs();
    gks_trace("gfill_area", num_pt, array_pt, nullptr, f.fill_color);

    if (gtype_is_META()) {
        if (text_meta()) {
            gmeta_printf("FA %d ", num_pt);
            for (int i = 0; i < num_pt; ++i) {
                gmeta_printf("%f,%f ", array_pt[i].x, array_pt[i].y);
                if ((i + 1) % 4 == 0) gmeta_printf("\n   ");
            }
            // The loop breaks the line after each fourth point. With 6 points the last two still
            // need this newline; with 8 the loop has already written it.
            if (num_pt % 4 != 0) gmeta_printf("\n");
        }
        return 1;
    }
    // Recording comes before the device checks, so a polygon is recorded even when there is no
    // window or PostScript skips its style.
    gnew_obj(70, num_pt, static_cast<Gint>(num_pt * sizeof(Gpt)), array_pt);
    if (gtype_is_WIN_PIX()) {
        if (!x_gc() || !gget_draw_window()) return 0;
        XPoint fixed[FIXED_POINTS];
        std::unique_ptr<XPoint[]> heap;
        XPoint *px = fixed;
        if (num_pt > FIXED_POINTS) {
            // The nothrow form gives null on failure, so the error below can be reported; the
            // unique_ptr frees the array on each way out.
            heap.reset(new (std::nothrow) XPoint[static_cast<size_t>(num_pt)]);
            if (!heap) {
                gerr_printf("gfill_area", "malloc error\n");
                return -1;
            }
            px = heap.get();
        }
        for (int i = 0; i < num_pt; ++i) {
            // Adding 0.5 before the cut rounds positions from 0 up to the nearest pixel: 12.6
            // becomes 13.1, then 13. XPoint holds 16-bit coordinates, hence the short.
            px[i].x = static_cast<short>(static_cast<int>(xW_p(array_pt[i].x) + 0.5f));
            px[i].y = static_cast<short>(static_cast<int>(yW_p(array_pt[i].y) + 0.5f));
        }
        // The outline, drawn with the same context, has the fill's colour and
        // pattern; it also keeps thin areas from vanishing.
        XFillPolygon(gget_display(), gget_draw_window(), f.fill_gc, px, num_pt, Complex, CoordModeOrigin);
        XDrawLines(gget_display(), gget_draw_window(), f.fill_gc, px, num_pt, CoordModeOrigin);
    } else if (gtype_is_PS()) {
        // PostScript output has solid fills only; a polygon in another style leaves no trace in
        // the file.
        if (f.fill_inter_style != GSOLID) return 0;
        // The four percent signs print as two, which makes the line a PostScript comment.
        gps_printf("%%%%FA:%d\n", num_pt);
        gps_printf("np\n");
        gps_move(array_pt[0].x, array_pt[0].y);
        for (int i = 1; i < num_pt; ++i) gps_line(array_pt[i].x, array_pt[i].y);
        gps_printf("cp\n");
        gps_set_fill_color(f.fill_color);
        gps_printf("fill\n");
    } else if (gtype_is_HPGL()) {
        ghpgl_set_fill_color(f.fill_color);
        ghpgl_move(array_pt[0].x, array_pt[0].y);
        // PM0 starts the polygon at the pen position, so the move to the first point must come
        // before it. PM1 closes the shape, PM2 ends polygon mode and FP fills it.
        ghpgl_printf("PM0;");
        for (int i = 1; i < num_pt; ++i) ghpgl_line(array_pt[i].x, array_pt[i].y);
        ghpgl_printf("PM1;PM2;FP;\n");
    }
    return 0;
}

Gint gset_fill_colr_ind(Gint fill_colr_ind)
{
    GKS_fill_state &f = fs();
    if (fill_colr_ind == f.fill_color) return 0;
    const int ind = gcolr_setter_index("gset_fill_colr_ind", fill_colr_ind);
    if (ind == -2) return -1;
    // The index returned may differ from the one passed in, so it is compared again; otherwise an
    // unchanged colour would be recorded and sent once more. -2 is the refusal.
    if (ind == f.fill_color) return 0;
    f.fill_color = ind;
    if (text_meta()) {
        gmeta_printf("FA_CLR %d\n", ind);
    } else if (!gtype_is_META()) {
        gnew_obj(75, ind, 0, nullptr);
        if (x_gc()) XSetForeground(gget_display(), f.fill_gc, static_cast<unsigned long>(gget_color_ind(ind)));
    }
    return 0;
}

Gint gset_fill_int_style(Gfill_int_style fill_int_style)
{
    GKS_fill_state &f = fs();
    if (fill_int_style == f.fill_inter_style) return 0;
    if (!check_open("gset_fill_int_style")) return -1;
    f.fill_inter_style = fill_int_style;
    if (text_meta()) {
        gmeta_printf("FA_INT %d\n", fill_int_style);
    } else if (!gtype_is_META()) {
        gnew_obj(73, fill_int_style, 0, nullptr);
        // Hollow and hatched areas keep the X fill style they find.
        if (x_gc() && fill_int_style == GSOLID) {
            XSetFillStyle(gget_display(), f.fill_gc, FillSolid);
        } else if (x_gc() && fill_int_style == GPAT) {
            // The stored index may come from greset_fill, which does not touch the context, so the
            // stipple is sent before stippling is switched on.
            set_stipple(f.fill_inter_index);
            XSetFillStyle(gget_display(), f.fill_gc, FillStippled);
        }
    }
    return 0;
}

Gint gset_fill_style_ind(Gint fill_style_ind)
{
    GKS_fill_state &f = fs();
    if (fill_style_ind == f.fill_inter_index) return 0;
    if (!check_open("gset_fill_style_ind")) return -1;
    if (fill_style_ind < 0 || fill_style_ind >= NUM_PAT) {
        gerr_printf("gset_fill_style_ind", "invalid style index: %d\n", fill_style_ind);
        return -1;
    }
    f.fill_inter_index = fill_style_ind;
    if (text_meta()) {
        gmeta_printf("FA_ST %d\n", fill_style_ind);
    } else if (!gtype_is_META()) {
        gnew_obj(74, fill_style_ind, 0, nullptr);
        // The stipple is sent whatever the style, but X uses it only once the fill style is
        // stippled.
        set_stipple(fill_style_ind);
    }
    return 0;
}

// Unlike the other setters it makes no comparison, so a repeated value is recorded again.
int gset_fill_print_solid(int val)
{
    fs().print_solid = val;
    gnew_obj(76, val, 0, nullptr);
    return 0;
}

int gget_fill_print_solid() { return fs().print_solid; }

int gfill_test(int pat, int x, int y)
{
    if (pat < 0 || pat >= NUM_PAT) return 0;
    // The pattern repeats every 8 pixels, also to the left of and above 0.
    const int col = ((x % 8) + 8) % 8, row = ((y % 8) + 8) % 8;
    // The result is the bit itself, not 1: pattern 1 at x 1, y 0 tests 0xAA with bit 1 and gives
    // 2. For x -1 the column is 7, which gives 128.
    return BITMAP[pat][row] & (1u << col);
}

int gget_fill_colr() { return fs().fill_color; }

GC gget_fill_gc() { return fs().fill_gc; }

// Type 0 builds the context and stipples anew, type 1 only resets an existing context, and other
// types do nothing.
int ginit_fill(Gint type)
{
    GKS_ws &ws = gks_ws();
    GKS_fill_state &f = ws.fill;
    if (!ws.display || (type != 0 && type != 1)) return 0;
    if (type == 0) {
        // The old context and bitmaps are freed first, so repeated set-up does not leak X
        // resources.
        if (f.fill_gc) XFreeGC(ws.display, f.fill_gc);
        gdel_fill_pat();
        f.fill_gc = XCreateGC(ws.display, ws.root_window, 0, nullptr);
        for (int i = 0; i < NUM_PAT; ++i) {
            f.fill_pat[i] = XCreateBitmapFromData(ws.display, ws.root_window,
                                                  reinterpret_cast<const char *>(BITMAP[i]), 8, 8);
        }
    }
    if (!f.fill_gc) return 0;
    XRectangle clip{};
    gget_xviewport(&clip);
    XSetClipRectangles(ws.display, f.fill_gc, 0, 0, &clip, 1, Unsorted);
    XSetFillStyle(ws.display, f.fill_gc, FillSolid);
    XSetForeground(ws.display, f.fill_gc, WhitePixel(ws.display, ws.screen));
    XSetBackground(ws.display, f.fill_gc, BlackPixel(ws.display, ws.screen));
    return 0;
}

// Resets the stored values only; the X context keeps its settings until ginit_fill or a later
// setter changes them.
int greset_fill()
{
    GKS_fill_state &f = fs();
    f.fill_inter_style = GSOLID;
    f.fill_inter_index = 1;
    f.fill_color = 1;
    return 0;
}

int gdel_fill_pat()
{
    GKS_ws &ws = gks_ws();
    for (Pixmap &p : ws.fill.fill_pat) {
        if (p && ws.display) XFreePixmap(ws.display, p);
        // Zeroing the entry prevents a second free and makes set_stipple skip it.
        p = 0;
    }
    return 0;
}
