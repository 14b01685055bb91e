// Polylines and the line attributes (colour, width, line type, print
// boldness), drawn on the X devices into the current drawing target, or
// handed to the PostScript, HP-GL and metafile writers; and the
// exclusive-or lines and rectangles of rubber-banding.
#include <X11/Xlib.h>

#include "graphics/gks_line.h"
#include "graphics/gks_xline.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "graphics/gks_ws.h"

namespace {

// Polylines of up to this many points convert without touching the heap, so short ones cannot fail
// for lack of memory.
constexpr int FIXED_POINTS = 10;

// Returns a reference into the workstation's own state, so a write through it is at once seen by
// the getters and the other setters here.
GKS_line_state &ls() { return gks_ws().line; }

// Gate for the GC calls of gpolyline and the attribute setters. The setters store their value
// before asking, so an attribute can be set with no display or line_gc yet.
bool x_gc() { return gtype_is_WIN_PIX() && gks_ws().display && ls().line_gc; }

// Only metafile type 0 takes the attribute records. For other metafile types the setters change
// the stored state alone, since their second branch excludes metafiles.
bool text_meta() { return gtype_is_META() && gmeta_get_type() == 0; }

// World points as pixels: up to 10 in a fixed array, more on the heap.
class PixelPoints {
public:
    // Returns false only when the heap array cannot be had. The points stay owned by the object,
    // so the pointer from data() must not outlive it.
    bool convert(int num, const Gpt *pts)
    {
        if (num > FIXED_POINTS) {
            heap_.reset(new (std::nothrow) XPoint[static_cast<size_t>(num)]);
            if (!heap_) return false;
        }
        XPoint *p = data();
        for (int i = 0; i < num; ++i) {
            // Adding 0.5 before the truncating cast rounds to the nearest pixel: 12.6 becomes 13.1
            // and then 13. The final cast is to short because XPoint's fields are shorts.
            p[i].x = static_cast<short>(static_cast<int>(xW_p(pts[i].x) + 0.5f));
            p[i].y = static_cast<short>(static_cast<int>(yW_p(pts[i].y) + 0.5f));
        }
        return true;
    }
    XPoint *data() { return heap_ ? heap_.get() : fixed_; }

private:
    XPoint fixed_[FIXED_POINTS] = {};
    std::unique_ptr<XPoint[]> heap_;
};

// The text metafile's point list: "\n   " after every fourth point but the
// last, "\n" at the end.
void meta_points(int num, const Gpt *pts)
{
    for (int i = 0; i < num; ++i) {
        gmeta_printf("%f,%f ", pts[i].x, pts[i].y);
        // The second condition avoids a break directly before the closing newline: 8 points break
        // once, after the fourth, while 9 break after the fourth and the eighth.
        if ((i + 1) % 4 == 0 && i + 1 < num) gmeta_printf("\n   ");
    }
    gmeta_printf("\n");
}

}  // namespace

// Checks the workstation and the arguments, skips what lies outside the window, then takes one
// device branch. The state is read at drawing time, so attributes must be set before the call.
Gint gpolyline(Gint num_pt, Gpt *array_pt)
{
    if (!gchk_graphics()) {
        gerr_printf("gpolyline", "GKS not opened\n");
        return -1;
    }
    if (num_pt < 2 || !array_pt) {
        gerr_printf("gpolyline", "invalid number of points: %d\n", num_pt);
        return -1;
    }
    // This comes before any output, so a skipped polyline leaves no metafile record and is not
    // passed to gnew_obj either.
    if (!gpts_in_win(num_pt, array_pt)) return 0;
    GKS_line_state &l = ls();
    gks_trace("gpolyline", num_pt, array_pt, nullptr, static_cast<int>(l.line_color));

    if (gtype_is_META()) {
        if (gmeta_get_type() == 1) {
            // CGM binary header: class 4, element 1 is a polyline, and 31 in the length field
            // announces that the real length follows. That length is 4 bytes a point, so 3 points
            // give 12, and it must match what the loop below writes.
            gcgm_control(4, 1, 31, 4 * num_pt);
            for (int i = 0; i < num_pt; ++i) gcgm_ps_point(xW_ps(array_pt[i].x), yW_ps(array_pt[i].y));
        } else {
            gmeta_printf("PL %d ", num_pt);
            meta_points(num_pt, array_pt);
        }
        return 1;
    }
    const int color = static_cast<int>(l.line_color);
    if (gtype_is_WIN_PIX()) {
        // Done before the drawable is checked, so gnew_obj receives the polyline even when there
        // is no context or window to draw into. It is given world points, not pixels.
        gnew_obj(30, num_pt, static_cast<Gint>(num_pt * sizeof(Gpt)), array_pt);
        if (!x_gc() || !gget_draw_window()) return 0;
        PixelPoints px;
        if (!px.convert(num_pt, array_pt)) {
            gerr_printf("gpolyline", "malloc error\n");
            return -1;
        }
        XDrawLines(gget_display(), gget_draw_window(), l.line_gc, px.data(), num_pt, CoordModeOrigin);
    } else if (gtype_is_PS()) {
        gps_printf("%%%%PL:%d\n", num_pt);
        // Width, colour and type go out with each polyline, ahead of the path. The width call
        // takes the colour as well as the width.
        gps_set_width(color, l.line_width);
        gps_set_color(color);
        gps_set_type(l.line_type);
        gps_printf("np\n");
        gps_move(array_pt[0].x, array_pt[0].y);
        for (int i = 1; i < num_pt; ++i) gps_line(array_pt[i].x, array_pt[i].y);
        gps_printf("stroke\n");
    } else if (gtype_is_HPGL()) {
        ghpgl_set_width(color, l.line_width);
        ghpgl_set_color(color);
        ghpgl_set_type(l.line_type);
        ghpgl_move(array_pt[0].x, array_pt[0].y);
        for (int i = 1; i < num_pt; ++i) {
            ghpgl_line(array_pt[i].x, array_pt[i].y);
            // Breaks the output after each tenth segment: 25 points make 24 segments, with breaks
            // after 10 and 20 and the closing one below.
            if (i % 10 == 0) ghpgl_printf("\n");
        }
        ghpgl_printf("\n");
    }
    return 0;
}

Gint gset_line_colr_ind(Gint line_colr_ind)
{
    // The index returned here, not the argument, is stored and used from here on, as the two may
    // differ; -2 means the colour was refused.
    const int ind = gcolr_setter_index("gset_line_colr_ind", line_colr_ind);
    if (ind == -2) return -1;
    GKS_line_state &l = ls();
    // An unchanged colour ends here, so no metafile record, gnew_obj call or X request is made for
    // it.
    if (ind == static_cast<int>(l.line_color)) return 0;
    l.line_color = static_cast<unsigned int>(ind);
    if (text_meta()) {
        gmeta_printf("PL_CLR %d\n", ind);
    } else if (!gtype_is_META()) {
        gnew_obj(35, ind, 0, nullptr);
        if (x_gc()) XSetForeground(gget_display(), l.line_gc, static_cast<unsigned long>(gget_color_ind(ind)));
    }
    return 0;
}

Gint gset_linewidth(Gfloat linewidth)
{
    if (!gchk_graphics()) {
        gerr_printf("gset_linewidth", "GKS not opened\n");
        return -1;
    }
    if (linewidth < 0.0f) {
        gerr_printf("gset_linewidth", "invalid line width: %f\n", linewidth);
        return -1;
    }
    GKS_line_state &l = ls();
    if (linewidth == l.line_width) return 0;
    // PostScript output gets 1.0 in place of 0. The replacement precedes the store, so line_width
    // holds 1.0 afterwards.
    if (gtype_is_PS() && linewidth == 0.0f) linewidth = 1.0f;
    l.line_width = linewidth;
    if (text_meta()) {
        gmeta_printf("PL_LW %f\n", linewidth);
    } else if (!gtype_is_META()) {
        gnew_obj(34, 1, sizeof(Gfloat), &linewidth);
        if (x_gc()) {
            XGCValues v{};
            // X widths are whole pixels, so the fraction is cut: 2.7 gives 2. Anything below 1
            // gives 0, which X draws as its thin line, while line_width keeps the exact value.
            v.line_width = static_cast<int>(linewidth);
            XChangeGC(gget_display(), l.line_gc, GCLineWidth, &v);
        }
    }
    return 0;
}

Gint gset_linetype(Gint linetype)
{
    if (!gchk_graphics()) {
        gerr_printf("gset_linetype", "GKS not opened\n");
        return -1;
    }
    if (linetype < 0) {
        gerr_printf("gset_linetype", "invalid line type: %d\n", linetype);
        return -1;
    }
    GKS_line_state &l = ls();
    if (linetype == l.line_type) return 0;
    l.line_type = linetype;
    if (text_meta()) {
        gmeta_printf("PL_TYPE %d\n", linetype);
    } else if (!gtype_is_META()) {
        gnew_obj(33, linetype, 0, nullptr);
        if (x_gc()) {
            XGCValues v{};
            // Type 0 and types above 5 are also dashed, but skip the XSetDashes call below.
            v.line_style = linetype == 1 ? LineSolid : LineOnOffDash;
            XChangeGC(gget_display(), l.line_gc, GCLineStyle, &v);
            if (linetype >= 2 && linetype <= 5) {
                const char *dash = l.dashes[linetype - 2];
                // X does not accept zero-length dashes, so a zero third byte marks a pattern of
                // two entries instead of four. Types 2 to 5 use dashes[0] to dashes[3].
                const int n = dash[2] ? 4 : 2;
                XSetDashes(gget_display(), l.line_gc, 0, dash, n);
            }
        }
    }
    return 0;
}

int gset_line_print_bold(int val)
{
    // Anything below 1 is stored as 1, and the stored value, not `val`, is passed on to gnew_obj.
    ls().print_bold = val > 0 ? val : 1;
    gnew_obj(36, ls().print_bold, 0, nullptr);
    return 0;
}

int gget_line_print_bold() { return ls().print_bold; }

unsigned int gget_line_colr() { return ls().line_color; }

// The context stays owned by this module. ginit_line(0) frees and replaces it, so a caller should
// fetch it anew rather than keep it.
GC gget_line_gc() { return ls().line_gc; }

// Mode 0 replaces the context, and mode 1 keeps it; both then set the clip, drawing function and
// colours afresh. The clip has to be renewed after a resize because the GC holds its own copy of
// the viewport rectangle.
int ginit_line(Gint type)
{
    GKS_ws &ws = gks_ws();
    GKS_line_state &l = ws.line;
    if (!ws.display || (type != 0 && type != 1)) return 0;
    if (type == 0) {
        if (l.line_gc) XFreeGC(ws.display, l.line_gc);
        l.line_gc = XCreateGC(ws.display, ws.root_window, 0, nullptr);
    }
    if (!l.line_gc) return 0;
    XRectangle clip{};
    gget_xviewport(&clip);
    XSetClipRectangles(ws.display, l.line_gc, 0, 0, &clip, 1, Unsorted);
    XSetFunction(ws.display, l.line_gc, GXcopy);
    l.line_gc_function = GXcopy;
    XSetForeground(ws.display, l.line_gc, WhitePixel(ws.display, ws.screen));
    XSetBackground(ws.display, l.line_gc, BlackPixel(ws.display, ws.screen));
    return 0;
}

int greset_line()
{
    // Only the stored attributes change; the X context keeps its colour, width and dashes.
    GKS_line_state &l = ls();
    l.line_color = 1;
    l.line_type = 1;
    l.line_width = 1.0f;
    return 0;
}

int gset_line_gc_func(int func)
{
    GKS_line_state &l = ls();
    // Stored even without a context, so gget_line_gc_func reports the last request. ginit_line
    // puts it back to GXcopy.
    l.line_gc_function = func;
    if (gks_ws().display && l.line_gc) XSetFunction(gks_ws().display, l.line_gc, func);
    return 0;
}

int gget_line_gc_func() { return ls().line_gc_function; }

int gxline(Window window, XPoint *pt1, XPoint *pt2)
{
    GKS_line_state &l = ls();
    if (!gks_ws().display || !l.line_gc || !pt1 || !pt2) return 0;
    // Takes pixels and draws with the context's current function. Under GXxor a second identical
    // call restores the pixels, which is how a rubber-band line is removed.
    XDrawLine(gks_ws().display, window, l.line_gc, pt1->x, pt1->y, pt2->x, pt2->y);
    return 0;
}

int gxrect(Window window, XPoint *pt1, XPoint *pt2)
{
    GKS_line_state &l = ls();
    if (!gks_ws().display || !l.line_gc || !pt1 || !pt2) return 0;
    // The two points may be any opposite corners: (10,40) and (30,20) give origin (10,20) and size
    // 20 by 20. X draws the outline through both corners.
    const int x = std::min(pt1->x, pt2->x), y = std::min(pt1->y, pt2->y);
    const int w = std::abs(pt1->x - pt2->x), h = std::abs(pt1->y - pt2->y);
    XDrawRectangle(gks_ws().display, window, l.line_gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    return 0;
}
