// Polymarkers: a fixed figure of line segments around each point, sized in
// device units, drawn with the marker's own graphics context on the X
// devices and as paths on PostScript and HP-GL.  Markers share the
// drop-shadow count of text.
#include "graphics/gks_mark.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/gks_ws.h"

namespace {

GKS_marker_state &ms() { return gks_ws().marker; }

// The attribute setters below write a record when this holds. With the binary metafile open it is
// false, so their changes go to the display list instead.
bool is_text_meta() { return gtype_is_META() && gmeta_get_type() == 0; }

// True only once ginit_marker(0) has made the marker context and a drawing target is set; until
// then the X branches draw nothing, though calls are still recorded.
bool x_target()
{
    const GKS_ws &ws = gks_ws();
    return gtype_is_WIN_PIX() && ws.display && ws.draw_window && ws.marker.mark_gc;
}

// Drawn size per unit of marker size on each device.
constexpr float X_SCALE = 10.0f;
// The factors multiply the marker size to give the full width of a figure, which draw_marker then
// halves. A size of 10 gives 100 units on X, 72 on PostScript and 1015 on HP-GL.
constexpr float PS_SCALE = 10.0f * 0.72f;
constexpr float HPGL_SCALE = 10.0f * 10.15f;

}  // namespace

// Converts each point to device units and leaves the figure to draw_marker. A metafile gets the
// points as they came and returns before the display list; the other devices record the call
// first, then draw.
Gint gpolymarker(Gint num_pt, const Gpt *array_pt)
{
    if (!gchk_graphics()) {
        gerr_printf("gpolymarker", "GKS not opened\n");
        return -1;
    }
    // A null array or negative count becomes an empty list, so the loops below never touch the
    // pointer.
    if (!array_pt || num_pt < 0) num_pt = 0;
    const GKS_marker_state &m = ms();
    gks_trace("gpolymarker", num_pt, array_pt, nullptr, static_cast<int>(m.marker_color));
    if (gtype_is_META()) {
        // The binary metafile gets no output for markers.
        if (gmeta_get_type() != 0) return 0;
        gmeta_printf("PM %d ", num_pt);
        for (int i = 0; i < num_pt; ++i) {
            gmeta_printf("%f,%f ", array_pt[i].x, array_pt[i].y);
            // Four points go on a line. With 4 points this break already ends the record; with 6
            // it falls after the fourth, and the line after the loop adds the final newline.
            if ((i + 1) % 4 == 0) gmeta_printf("\n   ");
        }
        if (num_pt % 4 != 0) gmeta_printf("\n");
        return 0;
    }
    // The list copies the points, so the caller's array need not outlive the call. The count
    // travels as the node's value and comes back as num_pt when kind 40 is replayed.
    gnew_obj(40, num_pt, static_cast<Gint>(num_pt * sizeof(Gpt)), num_pt ? array_pt : nullptr);

    const int color = static_cast<int>(m.marker_color);
    if (gtype_is_PS()) {
        gps_printf("%%%%PM:%d\n", num_pt);
        gps_set_width(color, m.marker_width);
        gps_set_color(color);
        gps_set_type(1);
        const float size = PS_SCALE * m.marker_height;
        for (int i = 0; i < num_pt; ++i) draw_marker(xW_ps(array_pt[i].x), yW_ps(array_pt[i].y), size);
        return 0;
    }
    if (gtype_is_HPGL()) {
        ghpgl_set_width(color, m.marker_width);
        ghpgl_set_color(color);
        ghpgl_set_type(1);
        const float size = HPGL_SCALE * m.marker_height;
        for (int i = 0; i < num_pt; ++i) draw_marker(xW_ps(array_pt[i].x), yW_ps(array_pt[i].y), size);
        return 0;
    }
    if (!x_target()) return 0;
    const GKS_ws &ws = gks_ws();
    const float size = X_SCALE * m.marker_height;
    const int shadow = gget_font_drop();
    for (int i = 0; i < num_pt; ++i) {
        // mark_draw floors its coordinates, so the added half rounds to the nearest pixel: 12.6
        // becomes 13.1 and lands on 13.
        const float x = xW_p(array_pt[i].x) + 0.5f;
        const float y = yW_p(array_pt[i].y) + 0.5f;
        if (shadow > 0) {
            // The black copies go first so that the marker covers them: a shadow of 2 draws them
            // at offsets 0 and 1. The context keeps its foreground between calls, so the marker
            // colour must be put back before the real figure and for later markers.
            XSetForeground(ws.display, m.mark_gc, BlackPixel(ws.display, ws.screen));
            for (int j = 0; j < shadow; ++j) draw_marker(x + j, y + j, size);
            XSetForeground(ws.display, m.mark_gc, static_cast<unsigned long>(gget_color_ind(color)));
        }
        draw_marker(x, y, size);
    }
    return 0;
}

// Takes a centre already in device units and builds the figure of the current marker type from
// strokes passed to mark_draw, which picks the device. A type outside 1 to 9 draws nothing.
int draw_marker(float x, float y, float size)
{
    // Half the size in whole units; an absurd size is held where it stays
    // off the page rather than overflowing the conversion.
    const float s = std::trunc(std::min(size / 2.0f, 1.0e6f));
    auto path = [](std::initializer_list<Gpt> pts) {
        std::vector<Gpt> v(pts);
        mark_draw(static_cast<int>(v.size()), v.data());
    };
    switch (ms().marker_type) {
    case 1:
        // A dot one unit square; the marker size has no effect on it.
        path({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}});
        break;
    case 2:
        path({{x - s, y}, {x + s, y}});
        path({{x, y + s}, {x, y - s}});
        break;
    case 3:
        path({{x - s, y}, {x + s, y}});
        path({{x - s, y - s}, {x + s, y + s}});
        path({{x, y + s}, {x, y - s}});
        path({{x + s, y - s}, {x - s, y + s}});
        break;
    case 4: {
        // 13 points 30 degrees apart, from the left round through the top
        // (in device y) and back to the left.
        static const float cs[13][2] = {{-1, 0},         {-0.866f, 0.5f}, {-0.5f, 0.866f}, {0, 1},
                                        {0.5f, 0.866f},  {0.866f, 0.5f},  {1, 0},          {0.866f, -0.5f},
                                        {0.5f, -0.866f}, {0, -1},         {-0.5f, -0.866f}, {-0.866f, -0.5f},
                                        {-1, 0}};
        Gpt pts[13];
        // The last point repeats the first, so the 12 chords close the circle.
        for (int i = 0; i < 13; ++i) pts[i] = {x + cs[i][0] * s, y + cs[i][1] * s};
        mark_draw(13, pts);
        break;
    }
    case 5:
        path({{x - s, y - s}, {x + s, y + s}});
        path({{x + s, y - s}, {x - s, y + s}});
        break;
    case 6:
        path({{x - s, y + s}, {x + s, y + s}, {x + s, y - s}, {x - s, y - s}, {x - s, y + s}});
        break;
    case 7:
        // The apex lies at the smaller y, which is upward in an X window; type 9 is the same
        // triangle turned over.
        path({{x - s, y + s}, {x + s, y + s}, {x, y - s}, {x - s, y + s}});
        break;
    case 8:
        path({{x, y}});
        break;
    case 9:
        path({{x - s, y - s}, {x + s, y - s}, {x, y + s}, {x - s, y - s}});
        break;
    default:
        break;
    }
    return 0;
}

// Strokes one connected path in device units on the open device. Separate strokes of a figure need
// separate calls, since consecutive points are always joined.
int mark_draw(int npt, const Gpt *pts)
{
    if (npt < 1 || !pts) return 0;
    if (gtype_is_PS()) {
        gps_printf("np\n");
        gps_move_abs(pts[0].x, pts[0].y);
        for (int i = 1; i < npt; ++i) gps_line_abs(pts[i].x, pts[i].y);
        gps_printf("stroke\n");
        return 0;
    }
    if (gtype_is_HPGL()) {
        ghpgl_move_abs(pts[0].x, pts[0].y);
        for (int i = 1; i < npt; ++i) ghpgl_line_abs(pts[i].x, pts[i].y);
        ghpgl_printf("\n");
        return 0;
    }
    if (!x_target()) return 0;
    const GKS_ws &ws = gks_ws();
    std::vector<XPoint> xp(static_cast<size_t>(npt));
    for (int i = 0; i < npt; ++i)
        xp[i] = {gdev_pixel(std::floor(pts[i].x)), gdev_pixel(std::floor(pts[i].y))};
    // A single point has no segment to draw, so it goes out as a point.
    if (npt == 1) XDrawPoint(ws.display, ws.draw_window, ws.marker.mark_gc, xp[0].x, xp[0].y);
    else XDrawLines(ws.display, ws.draw_window, ws.marker.mark_gc, xp.data(), npt, CoordModeOrigin);
    return 0;
}

// Colour lives both in the state and in the X context, so a change must reach both; size and type
// are read from the state at each draw.
Gint gset_marker_colr_ind(Gint marker_colr_ind)
{
    marker_colr_ind = gcolr_setter_index("gset_marker_colr_ind", marker_colr_ind);
    // The index helper answers -2 for a refused index; the state is then left alone.
    if (marker_colr_ind == -2) return -1;
    GKS_marker_state &m = ms();
    // An unchanged value returns early, which keeps repeated settings out of the metafile and the
    // display list. The other setters do the same.
    if (static_cast<Gint>(m.marker_color) == marker_colr_ind) return 0;
    m.marker_color = static_cast<unsigned int>(marker_colr_ind);
    if (is_text_meta()) {
        gmeta_printf("PM_CLR %d\n", marker_colr_ind);
        return 0;
    }
    // The kind numbers used by these setters must match the cases of gobj_redraw_funcs, which
    // calls the same setter again on replay.
    gnew_obj(45, marker_colr_ind, 0, nullptr);
    if (x_target())
        XSetForeground(gks_ws().display, m.mark_gc, static_cast<unsigned long>(gget_color_ind(marker_colr_ind)));
    return 0;
}

Gint gset_marker_size(Gfloat marker_size)
{
    if (!gchk_graphics()) {
        gerr_printf("gset_marker_size", "GKS not opened\n");
        return -1;
    }
    // Zero is accepted: the sized figures then shrink to their centre.
    if (marker_size < 0.0f) {
        gerr_printf("gset_marker_size", "invalid marker size: %f\n", marker_size);
        return -1;
    }
    GKS_marker_state &m = ms();
    if (marker_size == m.marker_height) return 0;
    m.marker_height = marker_size;
    if (is_text_meta()) gmeta_printf("PM_SIZE %f\n", marker_size);
    else gnew_obj(44, 1, sizeof marker_size, &marker_size);
    return 0;
}

// Any integer is stored and recorded without a range check; draw_marker decides what it draws.
Gint gset_marker_type(Gint markertype)
{
    if (!gchk_graphics()) {
        gerr_printf("gset_marker_type", "GKS not opened\n");
        return -1;
    }
    GKS_marker_state &m = ms();
    if (markertype == m.marker_type) return 0;
    m.marker_type = markertype;
    if (is_text_meta()) gmeta_printf("PM_TYPE %d\n", markertype);
    else gnew_obj(43, markertype, 0, nullptr);
    return 0;
}

Gint gset_marker_width(Gfloat markwidth)
{
    if (!gchk_graphics()) {
        gerr_printf("gset_marker_width", "GKS not opened\n");
        return -1;
    }
    if (markwidth < 0.0f) {
        gerr_printf("gset_marker_width", "invalid marker width: %f\n", markwidth);
        return -1;
    }
    GKS_marker_state &m = ms();
    if (markwidth == m.marker_width) return 0;
    // Replaced before it is stored, so the state and the recorded call both hold 1 on PostScript.
    // On X a width of 0 stays and selects the server's thin line.
    if (gtype_is_PS() && markwidth == 0.0f) markwidth = 1.0f;
    m.marker_width = markwidth;
    if (is_text_meta()) {
        gmeta_printf("PM_WDTH %f\n", markwidth);
        return 0;
    }
    gnew_obj(46, 1, sizeof markwidth, &markwidth);
    if (x_target()) {
        XGCValues values;
        // X line widths are whole numbers: 2.7 draws 2 wide, while the state keeps 2.7 for the
        // other devices.
        values.line_width = static_cast<int>(markwidth);
        XChangeGC(gks_ws().display, m.mark_gc, GCLineWidth, &values);
    }
    return 0;
}

Gcolr_ind gget_marker_colr() { return static_cast<Gcolr_ind>(ms().marker_color); }

GC gget_marker_gc() { return ms().mark_gc; }

// Type 0 creates the context and then sets it up; type 1 only repeats the setup on the existing
// one. Other types, or no display, do nothing, and the result is 0 either way.
int ginit_marker(Gint type)
{
    GKS_ws &ws = gks_ws();
    if ((type != 0 && type != 1) || !ws.display) return 0;
    if (type == 0) {
        if (!ws.base_window) return 0;
        ws.marker.mark_gc = XCreateGC(ws.display, ws.base_window, 0, nullptr);
    }
    GC gc = ws.marker.mark_gc;
    if (!gc) return 0;
    XRectangle rect;
    gget_xviewport(&rect);
    // The server cuts figures at the viewport edge, so the drawing code does no clipping of its
    // own. The rectangle is copied into the context, so a changed viewport needs this call again.
    XSetClipRectangles(ws.display, gc, 0, 0, &rect, 1, Unsorted);
    XSetForeground(ws.display, gc, WhitePixel(ws.display, ws.screen));
    XSetBackground(ws.display, gc, BlackPixel(ws.display, ws.screen));
    return 0;
}

// Writes the state directly: nothing is recorded and the X context is not touched. The default
// type is the fixed dot, so the default size of 10 shows only after another type is chosen.
int greset_marker()
{
    GKS_marker_state &m = ms();
    m.marker_color = 1;
    m.marker_type = 1;
    m.marker_width = 1.0f;
    m.marker_height = 10.0f;
    return 0;
}
