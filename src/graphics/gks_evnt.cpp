// Events of the program's own X window and the hold loop.  Window events
// become kernel actions (exposure, resize, frame keys and buttons, rubber
// bands, client messages of another program drawing into the window) and
// event texts for the program's callback: a key's text or "B1-P" ... "B3-R",
// followed by "-Alt", "-Shft", "-Cntrl" for the held modifiers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "graphics/gks_evnt.h"
#include "graphics/gks_xline.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/system.h"
#include "graphics/gif.h"
#include "graphics/gks_ws.h"
#include "graphics/xdump.h"

namespace {

constexpr int TEXT_SIZE = 80;          // event texts hold at most 79 characters
constexpr int MAX_BAND_POINTS = 5;
constexpr short UNSET = -9999;
constexpr int IDLE_POLLS = 50;         // polls without an event before slowing down
constexpr float FAST_POLL = 0.1f;
constexpr float SLOW_POLL = 0.5f;
constexpr int BELL_VOLUME = 50;
constexpr int CODE_NEW_FRAME = 2;
constexpr int CODE_END = 9;
constexpr int GC_COPY = 3;             // X drawing functions of the line context
constexpr int GC_XOR = 6;

GKS_now_fn now_fn = nullptr;
GKS_sleep_fn sleep_fn = nullptr;

GKS_event_state &ev_state() { return gks_ws().event; }

// Events are handled on the X window only, with event handling on.
bool events_on()
{
    const GKS_ws &ws = gks_ws();
    return ws.win_type == GWS_X11 && gget_cache() && ws.display && ws.root_window;
}

// Appends the modifier suffixes to an event text.
void add_modifiers(char *text, unsigned int state)
{
    const size_t len = std::strlen(text);
    std::snprintf(text + len, TEXT_SIZE - len, "%s%s%s", (state & Mod1Mask) ? "-Alt" : "",
                  (state & ShiftMask) ? "-Shft" : "", (state & ControlMask) ? "-Cntrl" : "");
}

// Window pixels (through the window zoom) to world units.
void pixel_to_world(int px, int py, float *x, float *y)
{
    *x = xp_W(xZ_p(static_cast<float>(px)));
    *y = yp_W(yZ_p(static_cast<float>(py)));
}

void call_back(int type, char *text, float x, float y)
{
    GKS_mouse_fn cb = ev_state().mouse_CB;
    if (!cb) return;
    const int prev = gset_cursor(GCURSOR_PTR);
    cb(type, text, x, y);
    gset_cursor(prev);
}

// Alt+'[' and button 1: a slower loop, or the previous frame.
void slower_or_previous()
{
    if (gget_looping()) ginc_loop_delay(gget_loop_delay() < 0.09f ? 0.05f : 0.1f);
    else gdisplay_frame(ginc_frame(-1));
}

// Alt+']' and button 3: a faster loop, or the next frame.
void faster_or_next()
{
    if (gget_looping()) ginc_loop_delay(gget_loop_delay() <= 0.11f ? -0.05f : -0.1f);
    else gdisplay_frame(ginc_frame(1));
}

// ---- rubber bands ----

XPoint limit_point(int x, int y)
{
    const GKS_event_state &st = ev_state();
    if (st.rubber_band_lim[0].x != UNSET) {
        const XPoint &lo = st.rubber_band_lim[0];
        const XPoint &hi = st.rubber_band_lim[1];
        if (x < lo.x) x = lo.x;
        if (x > hi.x) x = hi.x;
        if (y < lo.y) y = lo.y;
        if (y > hi.y) y = hi.y;
    }
    return {static_cast<short>(x), static_cast<short>(y)};
}

// Moves the band's free point: the far end of a line or rectangle, or the
// moving point of band 3 under its constraint.
void move_band(XPoint p)
{
    GKS_event_state &st = ev_state();
    if (st.rubber_band == 3) {
        if (st.rubber_band_con == 1) p.x = st.pts[0].x;
        else if (st.rubber_band_con == 2) p.y = st.pts[0].y;
        st.pts[0] = p;
    } else {
        st.pts[1] = p;
    }
}

void draw_band()
{
    GKS_event_state &st = ev_state();
    const Window win = gks_ws().root_window;
    switch (st.rubber_band) {
    case 1:
        gxline(win, &st.pts[0], &st.pts[1]);
        break;
    case 2:
        gxrect(win, &st.pts[0], &st.pts[1]);
        break;
    case 3:
        if (st.rubber_band_num >= 2) gxline(win, &st.pts[0], &st.pts[1]);
        if (st.rubber_band_num > 2) gxline(win, &st.pts[0], &st.pts[2]);
        break;
    default:
        return;
    }
    st.band_drawn = 1;
}

// Drawn in XOR, a band is taken off by drawing it once more.
void erase_band()
{
    GKS_event_state &st = ev_state();
    if (!st.band_drawn) return;
    draw_band();
    st.band_drawn = 0;
}

void band_motion(XMotionEvent &mev)
{
    GKS_event_state &st = ev_state();
    if (!st.rubber_band || !st.pt_ind) return;
    if (gget_line_gc_func() != GC_XOR) gset_line_gc_func(GC_XOR);
    erase_band();
    move_band(limit_point(mev.x, mev.y));
    draw_band();
}

// The final band, drawn once in copy mode; returns the position for the
// callback.
void band_release(XButtonEvent &bev, float *x, float *y)
{
    GKS_event_state &st = ev_state();
    erase_band();
    if (gget_line_gc_func() != GC_COPY) gset_line_gc_func(GC_COPY);
    move_band(limit_point(bev.x, bev.y));
    draw_band();
    if (st.rubber_band == 3) pixel_to_world(st.pts[0].x, st.pts[0].y, x, y);
    st.band_drawn = 0;
    st.rubber_band = 0;
    st.rubber_band_lim[0].x = UNSET;
}

// ---- window dumps (Alt+g, Alt+x) ----

struct DumpKind {
    const char *ext;    // "gif", "xwd"
    const char *name;   // "GIF", "XWD" in the messages
    int (*write)(const char *filename);
};

// The dump file of frame `frame` (-1: no frame number) named from the
// window title's first five characters, blanks as '_', along "image_path".
bool dump_name(const DumpKind &kind, int frame, char *path)
{
    char name[32];
    const char *title = gget_win_title();
    if (!title) title = "";
    if (frame < 0) std::snprintf(name, sizeof name, "%.5s.%s", title, kind.ext);
    else std::snprintf(name, sizeof name, "%.5s-%2.2d.%s", title, frame, kind.ext);
    for (char *c = name; *c; ++c)
        if (*c == ' ') *c = '_';
    return FILE_add_path(RES_get("image_path"), name, path) != nullptr;
}

// Writes the drawing target to `path` and reports it: "Created ... file"
// for a single file, the bare name as a line of a list of frames.
void write_dump(const DumpKind &kind, const char *path, bool list_line)
{
    if (kind.write(path)) {
        if (list_line) MESS_print(0xF00, "%s\n", path);
        else MESS_print(0xF00, "Created %s file: %s\n", kind.name, path);
    } else {
        MESS_print(192, "gprocess_x11_event: Unable to write %s file: %s\n", kind.name, path);
    }
}

// The window as dump files: one file for a single picture, one per frame
// while looping, the current frame when stopped.
void dump_window(const DumpKind &kind)
{
    const int prev = gset_cursor(GCURSOR_WAIT);
    const int n = gget_num_images();
    char path[FILE_NAME_LEN];
    if (n < 2) {
        if (dump_name(kind, -1, path)) write_dump(kind, path, false);
    } else if (gget_looping()) {
        MESS_print(0xF00, "Creating %s files:\n", kind.name);
        for (int i = 0; i < n; ++i) {
            gselect_frame(i);
            if (dump_name(kind, i, path)) write_dump(kind, path, true);
        }
    } else {
        const int cur = gget_cur_frame();
        gselect_frame(cur);
        if (dump_name(kind, cur, path)) write_dump(kind, path, false);
    }
    gset_cursor(prev);
}

const DumpKind GIF_KIND = {"gif", "GIF", GIF_dump};
const DumpKind XWD_KIND = {"xwd", "XWD", XWD_dump};

// ---- single events ----

void handle_key(XKeyEvent &kev)
{
    GKS_event_state &st = ev_state();
    if (st.input_mode != 1 && st.input_mode != 2) return;
    if (st.input_mode == 1) st.input_mode = 2;

    char text[TEXT_SIZE] = {};
    KeySym sym = NoSymbol;
    const int len = XLookupString(&kev, text, TEXT_SIZE - 1, &sym, nullptr);
    text[len > 0 && len < TEXT_SIZE ? len : 0] = '\0';
    const bool alt = (kev.state & Mod1Mask) != 0;
    if (sym == XK_Return) {
        st.input_mode = 3;
        std::snprintf(text, sizeof text, "Ret");
    } else if (alt) {
        switch (sym) {
        case XK_q:
            st.input_mode = 3;
            break;
        case XK_d:
            gdelete_frame(-2);
            break;
        case XK_l:
            gtoggle_loop(-1);
            break;
        case XK_bracketright:
            faster_or_next();
            break;
        case XK_bracketleft:
            slower_or_previous();
            break;
        case XK_g:
            dump_window(GIF_KIND);
            break;
        case XK_x:
            dump_window(XWD_KIND);
            break;
        case XK_z:
            gzoom(-2, kev.x, kev.y, -2, 0);
            break;
        case XK_u:
            // Undoing a zoom is the key's whole effect; unzoomed, the key
            // passes to the program (which may undo a map zoom).
            if (gget_zoom() > 1) {
                gunzoom();
                return;
            }
            gunzoom();
            break;
        case XK_m: {
            const int prev = gset_cursor_type(GCURSOR_WAIT);
            gobj_print_meta();
            gset_cursor_type(prev);
            break;
        }
        default:
            break;
        }
    }

    GKS_ws &ws = gks_ws();
    float x = 0.0f, y = 0.0f;
    if (ws.display && ws.root_window) {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(ws.display, ws.root_window, &root, &child, &rx, &ry, &wx, &wy, &mask);
        pixel_to_world(wx, wy, &x, &y);
    }
    add_modifiers(text, kev.state);
    call_back(2, text, x, y);
}

void handle_button_press(XButtonEvent &bev)
{
    GKS_event_state &st = ev_state();
    if (!(bev.state & Mod1Mask)) {
        if (bev.button == Button1) slower_or_previous();
        else if (bev.button == Button2) gtoggle_loop(-1);
        else if (bev.button == Button3) faster_or_next();
    }
    // The fixed points of band 3 stay; lines and rectangles start here.
    st.pts[0] = {static_cast<short>(bev.x), static_cast<short>(bev.y)};
    if (st.rubber_band != 3) st.pts[1] = {UNSET, UNSET};
    st.band_drawn = 0;
    st.pt_ind = 1;
    char text[TEXT_SIZE] = {};
    if (bev.button >= Button1 && bev.button <= Button3) std::snprintf(text, sizeof text, "B%u-P", bev.button);
    add_modifiers(text, bev.state);
    float x, y;
    pixel_to_world(bev.x, bev.y, &x, &y);
    call_back(3, text, x, y);
}

void handle_button_release(XButtonEvent &bev)
{
    GKS_event_state &st = ev_state();
    st.pt_ind = 1;
    char text[TEXT_SIZE] = {};
    if (bev.button >= Button1 && bev.button <= Button3) std::snprintf(text, sizeof text, "B%u-R", bev.button);
    add_modifiers(text, bev.state);
    float x, y;
    pixel_to_world(bev.x, bev.y, &x, &y);
    if (st.rubber_band) band_release(bev, &x, &y);
    call_back(3, text, x, y);
}

// Another program drawing into the window: code 2 asks for a fresh frame,
// code 9 ends the hold loop.
void handle_client_message(XClientMessageEvent &cev)
{
    if (cev.message_type != XA_NOTICE || cev.format != 8) return;
    const int code = cev.data.b[0];
    if (code == CODE_END) {
        ev_state().input_mode = 3;
    } else if (code == CODE_NEW_FRAME) {
        gset_win_title_extra("+");
        const int n = gget_num_images();
        if (n == 0) {
            gcreate_frame(0);
            gset_looping(1);
            gswitch_frame(0, -3);
        } else if (n < GKS_MAX_FRAMES) {
            // The drawable moves to the new last frame, cleared, and keeps a
            // copy of its picture in the frame before it.
            gcreate_frame(-1);
            gcopy_frame(n, n - 1);
            gswitch_frame(n, n - 1);
            gclear_frame(n);
        }
        gsync();
    }
    gset_win_title_extra("");
}

void handle_configure(XConfigureEvent &cev)
{
    GKS_ws &ws = gks_ws();
    if (cev.window != ws.root_window) return;
    if (gresize_window(-1, -1) != 1) return;
    ginit_plot(1);
    char text[TEXT_SIZE] = "size";
    call_back(2, text, static_cast<float>(ws.win_width), static_cast<float>(ws.win_height));
}

// Handles one event; true for a key press or a button release.
bool process(XEvent &event)
{
    GKS_event_state &st = ev_state();
    st.user_event = 0;
    if (event.type != Expose && event.type != ConfigureNotify) st.Expose_cnt = 0;
    bool user = false;
    switch (event.type) {
    case Expose:
        if (st.Expose_cnt == 0) {
            st.Expose_cnt = 1;
            gupdate_window();
        }
        break;
    case UnmapNotify:
        st.mapped = 0;
        break;
    case MapNotify:
        st.mapped = 1;
        break;
    case ConfigureNotify:
        handle_configure(event.xconfigure);
        break;
    case ClientMessage:
        handle_client_message(event.xclient);
        break;
    case KeyPress:
        st.user_event = 1;
        user = true;
        handle_key(event.xkey);
        break;
    case ButtonPress:
        handle_button_press(event.xbutton);
        break;
    case ButtonRelease:
        st.user_event = 1;
        user = true;
        handle_button_release(event.xbutton);
        break;
    case MotionNotify: {
        // Only the latest position counts.
        XMotionEvent mev = event.xmotion;
        XEvent next;
        while (XCheckTypedWindowEvent(gks_ws().display, mev.window, MotionNotify, &next)) mev = next.xmotion;
        band_motion(mev);
        break;
    }
    default:
        break;
    }
    // A callback may have handled events of its own meanwhile.
    st.user_event = user ? 1 : 0;
    return user;
}

// Looping step of the hold loop: the current frame's time, then the next
// frame.
void looping_step()
{
    gset_cursor(GCURSOR_LOOP);
    gloop_sleep();
    if (ev_state().mapped) gdisplay_frame(ginc_frame(0));
    ZEV_init_time();
    gcheck_event();
}

}  // namespace

void gset_event_clock(GKS_now_fn now, GKS_sleep_fn sleep)
{
    now_fn = now;
    sleep_fn = sleep;
}

long gks_now() { return now_fn ? now_fn() : static_cast<long>(std::time(nullptr)); }

int gks_sleep(float secs) { return sleep_fn ? sleep_fn(secs) : ZEV_sleep(secs); }

int gset_mouse_callback(GKS_mouse_fn func)
{
    ev_state().mouse_CB = func;
    return 1;
}

int ginit_event(Gint type)
{
    GKS_event_state &st = ev_state();
    st.rubber_band = 0;
    st.rubber_band_con = 0;
    st.rubber_band_num = 0;
    st.rubber_band_lim[0].x = UNSET;
    st.band_drawn = 0;
    st.pt_ind = 0;
    if (type == 0) {
        st.input_mode = 0;
        // The window's first map event is taken while it opens, so its state
        // is read here.
        GKS_ws &ws = gks_ws();
        if (ws.win_type == GWS_X11 && ws.display && ws.root_window) {
            XWindowAttributes attr{};
            if (XGetWindowAttributes(ws.display, ws.root_window, &attr))
                st.mapped = attr.map_state != IsUnmapped ? 1 : 0;
        }
    }
    return 1;
}

int gis_mapped() { return ev_state().mapped; }

int gset_input_mode(Gint val)
{
    ev_state().input_mode = val == 1 ? 1 : 0;
    return 0;
}

int gget_input_mode() { return ev_state().input_mode == 3 ? 0 : 1; }

int gset_rubber_band(Gint val)
{
    ev_state().rubber_band = val;
    return 1;
}

int gset_rubber_band_points(const Gpt *array_pt, Gint num_pt, Gint constraint)
{
    if (num_pt < 0 || num_pt > MAX_BAND_POINTS || (num_pt > 0 && !array_pt)) {
        gerr_printf("gset_rubber_band_points", "invalid number of points: %d", num_pt);
        return 0;
    }
    GKS_event_state &st = ev_state();
    for (int i = 0; i < num_pt; ++i) {
        st.pts[i].x = static_cast<short>(0.5f + xW_p(array_pt[i].x));
        st.pts[i].y = static_cast<short>(0.5f + yW_p(array_pt[i].y));
    }
    st.rubber_band_num = num_pt;
    st.rubber_band_con = constraint;
    return 1;
}

int gset_rubber_band_limits(const Gpt *array_pt)
{
    if (!array_pt) return 0;
    GKS_event_state &st = ev_state();
    const short x0 = static_cast<short>(0.5f + xW_p(array_pt[0].x));
    const short y0 = static_cast<short>(0.5f + yW_p(array_pt[0].y));
    const short x1 = static_cast<short>(0.5f + xW_p(array_pt[1].x));
    const short y1 = static_cast<short>(0.5f + yW_p(array_pt[1].y));
    // World y grows upwards and pixel y downwards: the corners are sorted
    // rather than trusted.
    st.rubber_band_lim[0] = {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1};
    st.rubber_band_lim[1] = {x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
    return 1;
}

int gcheck_event()
{
    int num = 0;
    while (events_on() && XPending(gks_ws().display)) {
        XEvent event;
        XNextEvent(gks_ws().display, &event);
        if (process(event)) num++;
    }
    return num;
}

int gwait_event()
{
    if (!events_on()) return 0;
    XEvent event;
    XNextEvent(gks_ws().display, &event);
    int num = process(event) ? 1 : 0;
    return num + gcheck_event();
}

int gprocess_x11_event(XEvent *event)
{
    if (event && events_on()) process(*event);
    return 0;
}

int ghold(Gint)
{
    if (!events_on()) return 0;
    GKS_ws &ws = gks_ws();
    gcheck_event();
    gsync();
    if (gget_looping()) ZEV_init_time();
    gset_input_mode(1);
    long deadline = gks_now() + ws.refresh;
    int idle = 0;
    while (gget_input_mode() == 1 && events_on()) {
        const int frames = gget_num_images();
        const bool looping = frames >= 2 && gget_looping();
        if (looping) {
            looping_step();
            idle = 0;
        } else {
            gset_cursor(frames < 2 ? GCURSOR_RECT : GCURSOR_STOP);
            if (ws.refresh) {
                if (idle >= IDLE_POLLS) {
                    gks_sleep(SLOW_POLL);
                } else {
                    gks_sleep(FAST_POLL);
                    idle++;
                }
                if (gcheck_event() > 0) idle = 0;
            } else {
                gwait_event();
            }
        }
        // One period per pass: a clock that jumped ahead catches up one call
        // at a time.
        if (ws.refresh && ws.refresh_CB && gks_now() > deadline) {
            ws.refresh_CB();
            deadline += ws.refresh;
        }
    }
    gset_input_mode(0);
    gbell(BELL_VOLUME);
    gset_cursor(GCURSOR_X);
    gsync();
    return 0;
}

int gset_refresh_callback(Gint val, void (*func)())
{
    GKS_ws &ws = gks_ws();
    ws.refresh = val;
    ws.refresh_CB = func;
    return 0;
}
