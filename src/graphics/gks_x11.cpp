// The program's own X window: opening it with its hints, icon, backing
// pixmap and cursors; showing, clearing and resizing the picture; the
// requests made before opening; and the accessors of the X objects.
#include "graphics/gks_x11.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/gks_ws.h"

namespace {

// Fallback size, used when the stored window size is zero or negative; a geometry text can still
// replace it.
constexpr int DEFAULT_WIDTH = 640;
constexpr int DEFAULT_HEIGHT = 512;
constexpr int DEFAULT_POS = 100;
constexpr unsigned BORDER_WIDTH = 5;

// Cursor font glyph of each Gcursor_type.
constexpr unsigned CURSOR_GLYPH[GNUM_CURSOR] = {
    XC_X_cursor, XC_left_ptr, XC_fleur, XC_exchange, XC_dot,
    XC_pencil,   XC_tcross,   XC_xterm, XC_watch,
};

// StructureNotifyMask and ExposureMask must stay in this set, because gopen_xwin waits for an
// event of one of these two kinds after mapping the window. ButtonMotionMask reports pointer
// motion only while a button is held down.
constexpr long WINDOW_EVENTS = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                               EnterWindowMask | LeaveWindowMask | ButtonMotionMask | ExposureMask |
                               StructureNotifyMask | FocusChangeMask;

// Boolean resource text: no text, "true", "on", "yes" give 1; "false",
// "off", "no" give 0; anything else leaves `val`.
void read_bool(const char *text, int *val)
{
    // stricmp gives 0 on a match. An empty text counts as yes, so a resource named without a value
    // switches its option on. The text must not be null; the caller checks that.
    if (!*text || !stricmp(text, "true") || !stricmp(text, "on") || !stricmp(text, "yes")) *val = 1;
    else if (!stricmp(text, "false") || !stricmp(text, "off") || !stricmp(text, "no")) *val = 0;
}

// Position and size of the new window from the hints' defaults and a
// geometry text.
void apply_geometry(GKS_ws &ws, XSizeHints &hints)
{
    // The first text that is not empty wins: the one stored by gset_geometry, then the program's
    // own resource, then the X defaults under prog_name. With none of them the hints keep their
    // defaults.
    const char *geom = ws.geometry[0] ? ws.geometry : RES_get("geometry");
    if (!geom || !*geom) geom = XGetDefault(ws.display, ws.prog_name, "geometry");
    if (!geom || !*geom) return;
    int gx = 0, gy = 0;
    unsigned gw = 0, gh = 0;
    const int mask = XParseGeometry(geom, &gx, &gy, &gw, &gh);
    // The size is settled before the position because negative offsets below are measured with
    // hints.width and hints.height. Width and height count only as a pair, so "800" alone changes
    // nothing.
    if ((mask & WidthValue) && (mask & HeightValue) && gw > 0 && gh > 0) {
        hints.flags |= USSize;
        hints.width = static_cast<int>(gw);
        hints.height = static_cast<int>(gh);
    }
    if ((mask & XValue) && (mask & YValue)) {
        hints.flags |= USPosition;
        hints.x = gx;
        hints.y = gy;
        // A negative offset is counted from the right or bottom edge of the screen. With "-10" for
        // x, a screen 1280 wide and a window 640 wide, x becomes -10 + 1280 - 640 = 630. The flag
        // is tested and not the sign, since "-0" is also a right-edge position.
        if (mask & XNegative) hints.x += DisplayWidth(ws.display, ws.screen) - hints.width;
        if (mask & YNegative) hints.y += DisplayHeight(ws.display, ws.screen) - hints.height;
    }
}

// A pixmap of the window's size filled with the background.
Pixmap new_picture(GKS_ws &ws, int width, int height)
{
    // A new pixmap has undefined contents, hence the fill before it is returned. root_window,
    // root_gc and depth must already be set, and the caller becomes the owner of the pixmap.
    Pixmap pix = XCreatePixmap(ws.display, ws.root_window, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), static_cast<unsigned>(ws.depth));
    XSetForeground(ws.display, ws.root_gc, ws.back_colr);
    XFillRectangle(ws.display, pix, ws.root_gc, 0, 0, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    // root_gc is shared by copies, clears and fills, so its foreground goes back to fore_colr
    // after each use.
    XSetForeground(ws.display, ws.root_gc, ws.fore_colr);
    return pix;
}

// Makes `pix` the picture, copying the old one's top-left `width` x `height`.
void replace_picture(GKS_ws &ws, Pixmap pix, int width, int height)
{
    // The copy has to come before the old pixmap is freed. Where the requested area reaches beyond
    // the old picture nothing is copied, and the background laid down by new_picture stays.
    if (ws.base_window) {
        XCopyArea(ws.display, ws.base_window, pix, ws.root_gc, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), 0, 0);
        XFreePixmap(ws.display, ws.base_window);
    }
    // Both targets move together, because draw_window may still hold the id of the pixmap just
    // freed. A frame selected as drawing target is deselected by this.
    ws.base_window = pix;
    ws.draw_window = pix;
}

}  // namespace

// Opens the window on a connection made beforehand: display, screen, visual and depth must be set.
// Hints and colours come first because window creation uses them; the GC, icon and picture need
// the window to exist. The picture gets its final size only after mapping, when the granted size
// is known. Returns 0, or -1 when the window cannot be created.
int gopen_xwin()
{
    GKS_ws &ws = gks_ws();
    Display *dpy = ws.display;
    ws.win_type = GWS_X11;
    gset_cache(1);

    XSizeHints hints{};
    // These flags mark position and size as the program's choice. apply_geometry adds USPosition
    // and USSize when a geometry text supplies them, which tells the window manager that the user
    // asked.
    hints.flags = PPosition | PSize;
    hints.x = DEFAULT_POS;
    hints.y = DEFAULT_POS;
    hints.width = ws.win_width > 0 ? ws.win_width : DEFAULT_WIDTH;
    hints.height = ws.win_height > 0 ? ws.win_height : DEFAULT_HEIGHT;
    apply_geometry(ws, hints);
    // Equal minimum and maximum sizes ask the window manager to forbid resizing. This follows
    // apply_geometry so that the size being fixed is the final one.
    if (ws.fixed_size) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = hints.width;
        hints.min_height = hints.max_height = hints.height;
    }

    // The mere presence of the variable counts, even with an empty value. It is read before the
    // colours are picked, since inverse swaps black and white.
    if (std::getenv("zevinverse")) gset_inverse(1);
    if (gget_inverse()) {
        ws.back_colr = WhitePixel(dpy, ws.screen);
        ws.fore_colr = BlackPixel(dpy, ws.screen);
    } else {
        ws.back_colr = BlackPixel(dpy, ws.screen);
        ws.fore_colr = WhitePixel(dpy, ws.screen);
    }

    XSetWindowAttributes attr{};
    attr.background_pixel = ws.back_colr;
    attr.border_pixel = ws.fore_colr;
    attr.backing_store = Always;
    attr.colormap = DefaultColormap(dpy, ws.screen);
    attr.event_mask = WINDOW_EVENTS;
    // XCreateWindow returns an id at once, while a refusal by the server arrives later as an error
    // event. Xerror is therefore cleared first and tested only after XSync has brought in pending
    // errors; printing is off in between so that only the message below appears.
    ws.Xerror_print = 0;
    ws.Xerror = 0;
    Window win = XCreateWindow(dpy, RootWindow(dpy, ws.screen), hints.x, hints.y,
                               static_cast<unsigned>(hints.width), static_cast<unsigned>(hints.height),
                               BORDER_WIDTH, ws.depth, InputOutput, ws.visual,
                               CWBackPixel | CWBorderPixel | CWBackingStore | CWColormap | CWEventMask,
                               &attr);
    XSync(dpy, False);
    ws.Xerror_print = 1;
    if (ws.Xerror || !win) {
        MESS_print(192, "gopen_ws: unable to open window\n");
        return -1;
    }
    // Stored only after success: other functions here take a nonzero root_window as the sign that
    // there is a window to work on.
    ws.root_window = win;

    // The stored title is changed in place, so "V11_Arida" becomes "V11 Arida" from here on.
    std::replace(ws.win_title, ws.win_title + std::strlen(ws.win_title), '_', ' ');
    XSetStandardProperties(dpy, win, ws.win_title, ws.win_title, None, nullptr, 0, &hints);

    // The X default can only switch the icon start on. The program's resource is read after it and
    // can set either state, overriding gset_iconic too.
    const char *iconic = XGetDefault(dpy, ws.prog_name, "iconic");
    if (iconic && !stricmp(iconic, "on")) ws.icon = 1;
    if (const char *res = RES_get("icon")) read_bool(res, &ws.icon);
    XWMHints wm{};
    wm.flags = InputHint | StateHint | IconPixmapHint;
    wm.input = True;
    wm.initial_state = ws.icon ? IconicState : NormalState;
    ws.icon_pixmap = XCreatePixmapFromBitmapData(dpy, win, reinterpret_cast<char *>(ws.icon_bits),
                                                 GKS_ICON_SIZE, GKS_ICON_SIZE, WhitePixel(dpy, ws.screen),
                                                 BlackPixel(dpy, ws.screen), 1);
    wm.icon_pixmap = ws.icon_pixmap;
    XSetWMHints(dpy, win, &wm);

    ws.root_gc = XCreateGC(dpy, win, 0, nullptr);
    // A writable array, because XClassHint holds plain char pointers and a string literal is
    // const.
    char res_class[] = "Zev";
    XClassHint class_hint{ws.prog_name, res_class};
    XSetClassHint(dpy, win, &class_hint);

    ws.base_window = XCreatePixmap(dpy, win, static_cast<unsigned>(hints.width),
                                   static_cast<unsigned>(hints.height), static_cast<unsigned>(ws.depth));
    ws.draw_window = ws.base_window;

    XMapWindow(dpy, win);
    XSync(dpy, False);
    XEvent ev;
    // Blocks until the first expose or structure event of this window and takes that event off the
    // queue.
    XWindowEvent(dpy, win, ExposureMask | StructureNotifyMask, &ev);

    ginit_xcolr();

    XWindowAttributes actual{};
    XGetWindowAttributes(dpy, win, &actual);
    ws.win_width = ws.root_width = actual.width;
    ws.win_height = ws.root_height = actual.height;
    ws.red_mask = actual.visual->red_mask;
    ws.grn_mask = actual.visual->green_mask;
    ws.blu_mask = actual.visual->blue_mask;
    // The window manager may grant another size than asked for: the picture
    // follows the window, or parts of the drawing would be lost.
    if (actual.width != hints.width || actual.height != hints.height) {
        // The first pixmap is dropped without copying, since the picture is filled with the
        // background only further down.
        XFreePixmap(dpy, ws.base_window);
        ws.base_window = XCreatePixmap(dpy, win, static_cast<unsigned>(actual.width),
                                       static_cast<unsigned>(actual.height), static_cast<unsigned>(ws.depth));
        ws.draw_window = ws.base_window;
    }

    XClearWindow(dpy, win);
    XSetForeground(dpy, ws.root_gc, ws.back_colr);
    XFillRectangle(dpy, ws.base_window, ws.root_gc, 0, 0, static_cast<unsigned>(ws.win_width),
                   static_cast<unsigned>(ws.win_height));
    XSetForeground(dpy, ws.root_gc, ws.fore_colr);

    // Indexed by cursor code in the order of CURSOR_GLYPH; gset_cursor_type looks the cursors up
    // here.
    for (int i = 0; i < GNUM_CURSOR; i++) ws.cursors[i] = XCreateFontCursor(dpy, CURSOR_GLYPH[i]);
    XSync(dpy, False);
    return 0;
}

// Drawing goes to a pixmap and becomes visible only through this copy. The source is base_window,
// so a frame chosen with gset_draw_window is not what gets shown. Returns -1 while there is no
// window.
int gupdate_window()
{
    GKS_ws &ws = gks_ws();
    if (!ws.root_window || !ws.base_window || !ws.display) return -1;
    XCopyArea(ws.display, ws.base_window, ws.root_window, ws.root_gc, 0, 0,
              static_cast<unsigned>(ws.root_width), static_cast<unsigned>(ws.root_height), 0, 0);
    gsync();
    return 0;
}

// The limits are world coordinates. A metafile gets one text record and returns before the display
// list call; the other devices record the call first, even when nothing is then drawn.
int gclear_region(const Glim *lim)
{
    if (!lim) return -1;
    GKS_ws &ws = gks_ws();
    if (gtype_is_META()) {
        gmeta_printf("CLR_REG %f %f %f %f\n", lim->x_min, lim->y_min, lim->x_max, lim->y_max);
        return 0;
    }
    gnew_obj(25, 1, sizeof(Glim), lim);
    if (gtype_is_WIN_PIX()) {
        if (!ws.display || !ws.draw_window || !ws.root_gc) return 0;
        // Both edges are rounded to the nearest pixel, with the size measured from the rounded
        // start, so neighbouring regions meet without a gap. Edges at 10.6 and 20.4 give x = 11
        // and w = int(20.4 - 11 + 0.5) = 9, ending at 20. Pixel y grows downwards, so y_max
        // supplies the top.
        const int x = static_cast<int>(0.5f + xW_p(lim->x_min));
        const int y = static_cast<int>(0.5f + yW_p(lim->y_max));
        const int w = static_cast<int>(xW_p(lim->x_max) - static_cast<float>(x) + 0.5f);
        const int h = static_cast<int>(yW_p(lim->y_min) - static_cast<float>(y) + 0.5f);
        // A negative size would turn into a huge unsigned one in the fill call.
        if (w <= 0 || h <= 0) return 0;
        XSetForeground(ws.display, ws.root_gc, static_cast<unsigned long>(gget_color_ind(-1)));
        XFillRectangle(ws.display, ws.draw_window, ws.root_gc, x, y, static_cast<unsigned>(w),
                       static_cast<unsigned>(h));
        XSetForeground(ws.display, ws.root_gc, ws.fore_colr);
    } else if (gtype_is_PS()) {
        gps_printf("%%%%CLR\n");
        gps_printf("np\n");
        gps_move(lim->x_min, lim->y_min);
        gps_line(lim->x_min, lim->y_max);
        gps_line(lim->x_max, lim->y_max);
        gps_line(lim->x_max, lim->y_min);
        gps_line(lim->x_min, lim->y_min);
        gps_printf("cp\n");
        gps_set_fill_color(-1);
        gps_printf("fill\n");
    }
    return 0;
}

// A positive width sets the size of window and picture. Otherwise the size is read back from the
// window and height is ignored: -1 also rebuilds the picture at that size, while other values
// leave the pixmap as it is. Returns 1 when a resize was carried out, 0 when nothing was done.
int gresize_window(Gint width, Gint height)
{
    GKS_ws &ws = gks_ws();
    if (ws.win_type != GWS_X11 || !ws.display || !ws.root_window) return 0;
    if (width > 0) {
        if (height <= 0) return 0;
        XClearWindow(ws.display, ws.root_window);
        ws.win_width = ws.root_width = width;
        ws.win_height = ws.root_height = height;
        XResizeWindow(ws.display, ws.root_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        replace_picture(ws, new_picture(ws, width, height), width, height);
    } else {
        XWindowAttributes attr{};
        XGetWindowAttributes(ws.display, ws.root_window, &attr);
        // An unchanged size ends the call here, so zoom and frames survive notifications that
        // bring no new size.
        if (attr.width == ws.win_width && attr.height == ws.win_height) return 0;
        XClearWindow(ws.display, ws.root_window);
        if (width == -1) {
            // win_width and win_height still hold the old size here and limit the copy to the old
            // picture, so they must be updated afterwards.
            replace_picture(ws, new_picture(ws, attr.width, attr.height), ws.win_width, ws.win_height);
        }
        ws.win_width = ws.root_width = attr.width;
        ws.win_height = ws.root_height = attr.height;
    }
    greset_zoom();
    gdelete_all_frames();
    return 1;
}

// Changes the stored size and refits the device area, leaving the X window and the picture alone.
int gset_win_size(Gint width, Gint height)
{
    GKS_ws &ws = gks_ws();
    ws.win_width = width;
    ws.win_height = height;
    ginit_tran(10);
    return 0;
}

int gget_win_size(Gint *width, Gint *height)
{
    if (width) *width = gks_ws().win_width;
    if (height) *height = gks_ws().win_height;
    return 0;
}

int gget_root_size(Gint *width, Gint *height)
{
    if (width) *width = gks_ws().root_width;
    if (height) *height = gks_ws().root_height;
    return 0;
}

int gget_win_offset(Gint *x, Gint *y)
{
    if (x) *x = gks_ws().win_x;
    if (y) *y = gks_ws().win_y;
    return 0;
}

// Before opening, this only stores the size that gopen_xwin will ask for. With our window open it
// also requests the resize, but root size, picture and transformations are not touched here.
int gset_xsize(Gint x, Gint y)
{
    GKS_ws &ws = gks_ws();
    ws.win_width = x;
    ws.win_height = y;
    // Only our own window is resized, never another program's.
    if (ws.win_type == GWS_X11 && ws.display && ws.root_window && x > 0 && y > 0) {
        XResizeWindow(ws.display, ws.root_window, static_cast<unsigned>(x), static_cast<unsigned>(y));
        XSync(ws.display, False);
    }
    return 0;
}

int gset_xoff(Gint x, Gint y)
{
    gks_ws().win_x = x;
    gks_ws().win_y = y;
    return 0;
}

int gget_window_width() { return gks_ws().win_width; }
int gget_window_height() { return gks_ws().win_height; }
int gget_win_depth() { return gks_ws().depth; }

int gset_cursor(Gint type)
{
    if (!gtype_is_WIN_PIX()) return 0;
    const int prev = gset_cursor_type(type);
    gsync();
    return prev;
}

// The code is stored even if it is out of range or no cursor has been created yet, and the next
// call returns it as the previous one. Nothing is flushed here; gset_cursor adds the sync.
int gset_cursor_type(Gint type)
{
    GKS_ws &ws = gks_ws();
    const int prev = ws.cursor;
    if (type >= 0 && type < GNUM_CURSOR && ws.cursors[type] && ws.display && ws.root_window)
        XDefineCursor(ws.display, ws.root_window, ws.cursors[type]);
    ws.cursor = type;
    return prev;
}

int gget_cursor_type() { return gks_ws().cursor; }

// A text longer than 39 characters is cut. Null clears it, so that opening falls back to the
// resources.
int gset_geometry(const Gchar *geom)
{
    std::snprintf(gks_ws().geometry, sizeof gks_ws().geometry, "%s", geom ? geom : "");
    return 1;
}

int gset_iconic(Gint iconic)
{
    gks_ws().icon = iconic;
    return 1;
}

int gset_fixed_size()
{
    gks_ws().fixed_size = 1;
    return 1;
}

// The caller must supply 288 bytes: 48 rows of 6 bytes, one bit per pixel. They are copied and
// used at the next opening; null keeps the present icon.
int gset_icon_bitmap(const unsigned char *bits)
{
    if (bits) std::memcpy(gks_ws().icon_bits, bits, GKS_ICON_BYTES);
    return 0;
}

int gsync()
{
    GKS_ws &ws = gks_ws();
    // XSync waits until the server has handled all requests; False keeps the events already
    // queued.
    if (gtype_is_WIN_PIX() && ws.display) XSync(ws.display, False);
    return 0;
}

int gbell(Gint len)
{
    GKS_ws &ws = gks_ws();
    if (!gtype_is_WIN_PIX() || !ws.display) return 0;
    // XBell refuses volumes outside -100..100 with a protocol error.
    XBell(ws.display, std::clamp(len ? len : 50, -100, 100));
    XSync(ws.display, False);
    return 0;
}

Display *gget_display() { return gks_ws().display; }
int gget_screen() { return gks_ws().screen; }
Visual *gget_visual() { return gks_ws().visual; }
Window gget_root_window() { return gks_ws().root_window; }
Drawable gget_base_window() { return gks_ws().base_window; }
Drawable gget_draw_window() { return gks_ws().draw_window; }
GC gget_root_gc() { return gks_ws().root_gc; }
unsigned long gget_red_mask() { return gks_ws().red_mask; }
unsigned long gget_grn_mask() { return gks_ws().grn_mask; }
unsigned long gget_blu_mask() { return gks_ws().blu_mask; }

// Only the id is replaced: the former pixmap is not freed, and draw_window keeps its target until
// gset_draw_window is called.
int gset_base_window(Pixmap win)
{
    gks_ws().base_window = win;
    return 0;
}

int gset_draw_window(Drawable win)
{
    GKS_ws &ws = gks_ws();
    // Zero sends drawing back to the picture, as after the use of a frame.
    ws.draw_window = win ? win : ws.base_window;
    return 0;
}
