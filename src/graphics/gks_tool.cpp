// The one workstation of the process: kernel and workstation opening and
// closing, page re-initialisation, device-type tests, X error handlers,
// kernel error printing, program name, titles, messages and segments.
#include "graphics/gks_tool.h"

#include <X11/Xutil.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/mess.h"
#include "core/string.h"
#include "graphics/gks_ws.h"

namespace {

// The one instance behind gks_ws(). The transformation code in gks_tran.cpp keeps its state in the
// tran member, and the line, marker, fill and text GCs live here too, so a change made through any
// gks_ws() reference is seen everywhere at once.
GKS_ws ws;

// Errors reported before the process gives up.
constexpr int MAX_X_ERRORS = 25;

// Bounded copy into a fixed field (always terminated).
template <size_t N>
void copy_field(char (&dst)[N], const char *src)
{
    // N is deduced from the array, so the bound follows the field's declared size and one byte is
    // kept for the terminator. A null source empties the field.
    std::snprintf(dst, N, "%s", src ? src : "");
}

// The default window icon: a framed letter Z.
void make_icon(unsigned char *bits)
{
    std::memset(bits, 0, GKS_ICON_BYTES);
    // One bit per pixel with the lowest bit leftmost, as in X bitmaps. For x = 10, y = 0 the byte
    // index is 1 and the mask is 1 << 2.
    auto set = [bits](int x, int y) { bits[y * (GKS_ICON_SIZE / 8) + x / 8] |= 1u << (x % 8); };
    // The frame is two pixels thick. The literals 46 and 47 are the last two rows and columns only
    // for an icon of 48 pixels, so they must change together with GKS_ICON_SIZE.
    for (int i = 0; i < GKS_ICON_SIZE; i++) {
        set(i, 0), set(i, 1), set(i, 46), set(i, 47);
        set(0, i), set(1, i), set(46, i), set(47, i);
    }
    for (int x = 10; x < 38; x++) {
        for (int t = 0; t < 3; t++) set(x, 10 + t), set(x, 35 + t);
    }
    for (int y = 13; y < 35; y++) {
        // Integer slope from the right end of the top bar to the left end of the lower one: y = 13
        // gives x = 37, and y = 34 gives 37 - 25 = 12. The loop below widens each step to three
        // pixels.
        int x = 37 - (y - 13) * 27 / 22;
        for (int t = -1; t <= 1; t++) set(x + t, y);
    }
}


int Xerror_handler(Display *dpy, XErrorEvent *error)
{
    // Set before the print test, so code that has switched Xerror_print off can still find out
    // that a request failed. Silent errors are not counted towards MAX_X_ERRORS.
    ws.Xerror = 1;
    if (!ws.Xerror_print) return 0;
    char text[80] = "";
    XGetErrorText(dpy, error->error_code, text, sizeof text);
    char number[16];
    // Xlib's error database is keyed by the request code written as decimal text, hence the
    // conversion before the lookup.
    std::snprintf(number, sizeof number, "%d", error->request_code);
    char request[60] = "";
    XGetErrorDatabaseText(dpy, "XRequest", number, "", request, sizeof request);
    MESS_print(192, "X11 error: %s in %s\n", text, request);
    // The 25th printed error ends the process with status 4. Frames are deleted first only when
    // the program has its own X window.
    if (++ws.num_error >= MAX_X_ERRORS) {
        MESS_print(48, "X11 error: too many errors\n");
        if (ws.win_type == GWS_X11) gdelete_all_frames();
        std::exit(4);
    }
    return 0;
}

// The connection is gone: the server has already dropped every pixmap of
// ours, and any further Xlib call on the dead connection would come back
// here, so nothing is freed.
int XerrorIO_handler(Display *)
{
    MESS_print(48, "Fatal X11 Error\n");
    // Xlib does not expect an I/O error handler to return, so the process ends here.
    std::exit(4);
}

}  // namespace

GKS_ws &gks_ws() { return ws; }

void gks_ws_reset()
{
    // Overwrites every handle with its default and releases nothing, so whatever is open has to be
    // closed beforehand. The icon bits are wiped as well and must be drawn again.
    ws = GKS_ws{};
    make_icon(ws.icon_bits);
}

namespace {
// The icon is drawn once at start.
struct IconInit {
    // Relies on ws being defined earlier in this same source file: objects of one translation unit
    // are initialised in order of definition, so ws is complete before the icon is drawn into it.
    IconInit() { make_icon(ws.icon_bits); }
} icon_init;
}  // namespace

int gopen_gks(const Gchar *err_f, Gint)
{
    if (!err_f) {
        ws.err_file = stderr;
        ws.err_file_owned = false;
        return 0;
    }
    FILE *f = FILE_open(err_f, "w");
    if (!f) return 1;
    // The old file is closed only after the new one has opened, so a failed open returns 1 with
    // the previous error output still in place.
    if (ws.err_file_owned && ws.err_file) std::fclose(ws.err_file);
    ws.err_file = f;
    ws.err_file_owned = true;
    return 0;
}

int gclose_gks()
{
    // Only a file opened by gopen_gks is closed; stderr is left alone. The null pointer then makes
    // gerr_printf silent.
    if (ws.err_file_owned && ws.err_file && ws.err_file != stderr) {
        std::fclose(ws.err_file);
        ws.err_file = nullptr;
    }
    ws.err_file_owned = false;
    return 0;
}

int gemergency_close_gks() { return 0; }

int gopen_ws(Gint, const Gchar *conn_id, Gws_type ws_type)
{
    if (ws.open_graphics) {
        gerr_printf("gopen_ws", "workstation already open\n");
        return -1;
    }
    // The connection text is a comma-separated list. For the X types its first item names the
    // display; the pixmap, PostScript, HP-GL and metafile openers receive the whole list.
    ParsedList items(conn_id, ',');

    // The environment variable can turn a PostScript request into HP-GL. This has to come before
    // the device branches, since everything after it goes by ws_type.
    if (ws_type == GWS_PS) {
        const char *dev = std::getenv("zevprint");
        if (dev && stricmp(dev, "hpgl") == 0) ws_type = GWS_HPGL;
    }

    if (ws_type == GWS_X11 || ws_type == GWS_PIX) {
        // Installed before connecting, so that errors from the first requests already reach these
        // handlers. Both apply to the whole process, not to one display.
        XSetErrorHandler(Xerror_handler);
        XSetIOErrorHandler(XerrorIO_handler);
        const char *name = (items.argc > 0 ? items.argv[0] : nullptr);
        // XOpenDisplay falls back to the DISPLAY environment variable for a null name, so an empty
        // first item selects the default display.
        if (name && !*name) name = nullptr;
        // A connection left from an earlier workstation is not reused: the
        // new one may name another display.
        if (ws.display) XCloseDisplay(ws.display);
        ws.display = XOpenDisplay(name);
        if (!ws.display) {
            MESS_print(192, "gopen_ws: unable to connect to display\n");
            return -1;
        }
        ws.screen = DefaultScreen(ws.display);
        ws.depth = DefaultDepth(ws.display, ws.screen);
        ws.visual = DefaultVisual(ws.display, ws.screen);
        gset_def_cmap(DefaultColormap(ws.display, ws.screen));
    }

    // The argument for ginit_plot. It stays -1 for a type without a case below, and the page
    // initialisation is then skipped.
    int mode = -1;
    switch (ws_type) {
    case GWS_X11:
        if (gopen_xwin() != 0) return -1;
        mode = 0;
        break;
    case GWS_PIX:
        if (gopen_pix(items.argc, items.argv) != 0) return -1;
        mode = 0;
        break;
    case GWS_PS:
        if (gopen_ps(items.argc, items.argv) != 0) return -1;
        mode = 2;
        break;
    case GWS_HPGL:
        if (gopen_hpgl(items.argc, items.argv) != 0) return -1;
        mode = 3;
        break;
    case GWS_META:
        if (gopen_meta(items.argc, items.argv) != 0) return -1;
        mode = 4;
        break;
    default:
        break;
    }

    // Set only once the device has opened: the failure returns above leave it 0, so another
    // gopen_ws can be tried.
    ws.open_graphics = 1;
    ginit_objs();
    if (mode >= 0) ginit_plot(mode);
    gsetup_fonts();
    ginit_background();
    if (ws_type == GWS_PIX && ws.pix_mode == GPIX_CLEAR) gclear_frame(-3);
    if (ws_type == GWS_X11 || ws_type == GWS_PIX) {
        gsync();
        gcheck_event();
    }
    gset_cursor(GCURSOR_WAIT);
    return 0;
}

int gclose_ws(Gint)
{
    if (!ws.open_graphics) return -1;
    const int type = ws.win_type;
    if (type == GWS_X11) {
        gdelete_all_frames();
        if (ws.root_window) {
            XUnmapWindow(ws.display, ws.root_window);
            XDestroyWindow(ws.display, ws.root_window);
        }
        if (ws.base_window) XFreePixmap(ws.display, ws.base_window);
        if (ws.icon_pixmap) XFreePixmap(ws.display, ws.icon_pixmap);
        for (Cursor &c : ws.cursors) {
            if (c) XFreeCursor(ws.display, c);
            c = 0;
        }
        // The ids are cleared because the display connection outlives the workstation; tests such
        // as the one in gset_win_title would otherwise take a destroyed window for a live one.
        ws.icon_pixmap = 0;
        ws.root_window = 0;
        ws.base_window = 0;
        ws.draw_window = 0;
    }
    if (type == GWS_X11 || type == GWS_PIX) {
        // Iterates over pointers to the GC fields so that the fields themselves become null.
        // ginit_plot and clip_x_devices skip null GCs, which keeps them off freed ones.
        for (GC *gc : {&ws.line.line_gc, &ws.marker.mark_gc, &ws.fill.fill_gc, &ws.text.text_gc,
                       &ws.root_gc}) {
            if (*gc) XFreeGC(ws.display, *gc);
            *gc = nullptr;
        }
        gdel_fill_pat();
        if (type == GWS_X11) {
            Colormap cmap = gget_user_cmap();
            if (cmap) XFreeColormap(ws.display, cmap);
            ws.colr.user_colormap = 0;
        }
        // The connection stays open until the next X opening, so the queued free requests are sent
        // now and any errors they raise are handled here.
        XSync(ws.display, False);
    }
    if (type == GWS_PIX && ws.pix_mode == GPIX_END) gsend_pix_message(9);
    ws.win_width = 0;
    ws.win_height = 0;
    if (type == GWS_X11) gclear_objs();
    else if (type == GWS_PS) gps_close_file();
    else if (type == GWS_HPGL) ghpgl_close_file();
    else if (type == GWS_META) gmeta_close_file();
    ws.open_graphics = 0;
    return 0;
}

int gactivate_ws(Gint) { return 0; }
int gdeactivate_ws(Gint) { return 0; }

// The attributes go back to their start values before the modules are initialised for the device.
// ginit_tran derives the device area from win_width and win_height, so the device must have set
// its size before this call.
int ginit_plot(Gint type)
{
    if (type == -1) return -1;
    greset_text();
    greset_line();
    greset_marker();
    greset_fill();
    ginit_loop();
    ginit_tran(type);
    ginit_text(type);
    ginit_line(type);
    ginit_marker(type);
    ginit_fill(type);
    // A freshly opened drawable starts with no pending X error and with error printing on; a
    // resize (type 1) leaves both flags as they are.
    if (type == 0) {
        ws.Xerror = 0;
        ws.Xerror_print = 1;
        if (ws.win_type == GWS_PIX) gset_rw_colors(0);
    }
    if (type == 0 || type == 1) {
        ginit_event(type);
        if (ws.display) {
            for (GC gc : {ws.line.line_gc, ws.marker.mark_gc, ws.text.text_gc, ws.fill.fill_gc}) {
                // Line width 0 selects the server's own one-pixel line algorithm, which is usually
                // faster than width 1.
                if (gc) XSetLineAttributes(ws.display, gc, 0, LineSolid, CapButt, JoinBevel);
            }
            XSync(ws.display, False);
        }
    }
    return 0;
}

int gclear_ws(Gint, Gclear_flag)
{
    if (ws.win_type != GWS_X11 || !ws.base_window || !ws.root_gc) return 0;
    XSetForeground(ws.display, ws.root_gc, static_cast<unsigned long>(gget_color_ind(-1)));
    XFillRectangle(ws.display, ws.base_window, ws.root_gc, 0, 0,
                   static_cast<unsigned>(ws.win_width), static_cast<unsigned>(ws.win_height));
    // root_gc is only borrowed for the fill, so its normal foreground is put back for the next
    // user.
    XSetForeground(ws.display, ws.root_gc, ws.fore_colr);
    gclear_objs();
    return 0;
}

int gmessage(Gint ws_id, const Gchar *message)
{
    if (!message) message = "";
    gks_trace("gmessage", 0, nullptr, message, 0);
    // The length includes the terminator, so the recorded data is a complete C string. An empty
    // message is still recorded, with length 1.
    gnew_obj(5, ws_id, static_cast<Gint>(std::strlen(message) + 1), message);
    // The doubled percent signs in the PostScript branch come out as "%%Message:", a document
    // structuring comment that an interpreter skips.
    if (gtype_is_META()) gmeta_printf("ME %s\n", message);
    else if (gtype_is_PS()) gps_printf("%%%%Message: %s\n", message);
    return 0;
}

int gcreate_seg(Gint seg_name)
{
    if (gtype_is_META()) {
        gmeta_printf("SEG_CR %d\n", seg_name);
        return -1;
    }
    // Code 81 marks the start of a segment and gclose_seg adds 82 for its end, both carrying the
    // segment name.
    gnew_obj(81, seg_name, 0, nullptr);
    return 0;
}

int gclose_seg(Gint seg_name)
{
    if (gtype_is_META()) {
        gmeta_printf("SEG_CL %d\n", seg_name);
        return -1;
    }
    gnew_obj(82, seg_name, 0, nullptr);
    return 0;
}

int gdel_seg(Gint seg_name)
{
    if (gtype_is_META()) {
        gmeta_printf("SEG_DE %d\n", seg_name);
        return -1;
    }
    gdel_seg_objs(seg_name);
    return 0;
}

int gget_ws_id() { return 1; }

int gset_win_type(Gint val)
{
    ws.win_type = val;
    return 0;
}

int gget_win_type() { return ws.win_type; }

int gtype_is_WIN() { return ws.win_type == GWS_X11; }
int gtype_is_PIX() { return ws.win_type == GWS_PIX; }
int gtype_is_WIN_PIX() { return ws.win_type == GWS_X11 || ws.win_type == GWS_PIX; }
int gtype_is_PS() { return ws.win_type == GWS_PS; }
int gtype_is_HPGL() { return ws.win_type == GWS_HPGL; }
int gtype_is_META() { return ws.win_type == GWS_META; }

int gchk_graphics() { return ws.open_graphics; }

int gerr_printf(const char *func, const char *mess, ...)
{
    // err_file acts here as the on/off switch; the text itself goes out through MESS_print.
    if (!ws.err_file) return 0;
    char text[80];
    va_list ap;
    va_start(ap, mess);
    std::vsnprintf(text, sizeof text, mess ? mess : "", ap);
    va_end(ap);
    // The formatted text is passed as an argument of "%s", so a percent sign in it is not read as
    // a conversion a second time.
    MESS_print(192, "%s: ", func ? func : "");
    MESS_print(192, "%s\n", text);
    return 0;
}

int gset_prog_name(const Gchar *str)
{
    copy_field(ws.prog_name, str);
    return 0;
}

const Gchar *gget_prog_name() { return ws.prog_name; }

int gset_win_title(const Gchar *str)
{
    copy_field(ws.win_title, str);
    if (!ws.display || !ws.root_window) return -1;
    XStoreName(ws.display, ws.root_window, ws.win_title);
    XSetIconName(ws.display, ws.root_window, ws.win_title);
    XSync(ws.display, False);
    return 0;
}

const Gchar *gget_win_title() { return ws.win_title; }

int gset_win_title_extra(const Gchar *str)
{
    if (!ws.display || !ws.root_window) return -1;
    char name[80];
    // An empty or null extra puts the bare title back. Only the window name changes: ws.win_title
    // and the icon name keep the plain title.
    if (!str || !*str) std::snprintf(name, sizeof name, "%s", ws.win_title);
    else std::snprintf(name, sizeof name, "%s %s", ws.win_title, str);
    XStoreName(ws.display, ws.root_window, name);
    XSync(ws.display, False);
    return 0;
}

int gget_win_title_extra(Gchar *str)
{
    if (!str) return -1;
    str[0] = '\0';
    if (!ws.display || !ws.root_window) return -1;
    char *name = nullptr;
    if (!XFetchName(ws.display, ws.root_window, &name) || !name) return -1;
    // The inverse of gset_win_title_extra: it skips the title and one space. With the title "plot"
    // and the window name "plot north", 10 > 5 holds and "north" is copied from offset 5. A bare
    // title leaves `str` empty and still returns 0.
    const size_t len = std::strlen(ws.win_title);
    if (std::strlen(name) > len + 1) std::snprintf(str, 80, "%s", name + len + 1);
    XFree(name);
    return 0;
}

namespace {
// Kept outside GKS_ws, so gks_ws_reset does not remove an installed function.
GKS_trace_fn trace_fn = nullptr;
}  // namespace

GKS_trace_fn gset_trace(GKS_trace_fn fn)
{
    GKS_trace_fn old = trace_fn;
    trace_fn = fn;
    return old;
}

void gks_trace(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    if (trace_fn) trace_fn(prim, num, pts, text, color);
}
