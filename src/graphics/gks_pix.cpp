// Drawing into another program's X drawable (device 6).  The owner hands
// over its top window, the drawable, their size and a colormap in a window
// window text; the kernel draws straight into the drawable, handles no
// events and keeps no display list.  Before drawing it can ask the owner for
// a fresh frame (client message code 2, answered by a "+" after the owner's
// title while it works), and at closing it can end the owner's hold loop
// (code 9).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_evnt.h"
#include "graphics/gks_obj.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "graphics/gks_x11.h"

namespace {

constexpr int SPEC_LEN = 79;            // a window text keeps 79 characters
constexpr float HANDSHAKE_POLL = 0.2f;  // seconds between looks at the owner's title
constexpr int HANDSHAKE_POLLS = 100;    // 20 seconds in all
constexpr int DEFAULT_WIDTH = 640;
constexpr int DEFAULT_HEIGHT = 512;
constexpr int MAX_PANELS = 8;

std::string bounded(const char *text) { return std::string(text ? text : "").substr(0, SPEC_LEN); }

// The parsed window text.
struct PixSpec {
    long top = 0;
    long drawable = 0;
    int width = DEFAULT_WIDTH;
    int height = DEFAULT_HEIGHT;
    long cmap = 0;
    int read = 0;       // fields read
    bool has_top = false;
    bool has_cmap = false;
};

PixSpec parse_spec(const std::string &spec)
{
    PixSpec p;
    const char *s = spec.c_str();
    if (s[0] == '+') {
        p.has_top = true;
        p.read = std::sscanf(s + 1, "%ld:%ld:%dx%d:%ld", &p.top, &p.drawable, &p.width, &p.height, &p.cmap);
        p.has_cmap = p.read >= 5;
        if (p.read < 2) p.drawable = 0;
    } else {
        unsigned long hex = 0;
        if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            p.read = std::sscanf(s + 2, "%lx:%dx%d:%ld", &hex, &p.width, &p.height, &p.cmap);
            p.drawable = static_cast<long>(hex);
        } else {
            p.read = std::sscanf(s, "%ld:%dx%d:%ld", &p.drawable, &p.width, &p.height, &p.cmap);
        }
        p.has_cmap = p.read >= 4;
        if (p.read < 1) p.drawable = 0;
    }
    if (p.read < 0) p.read = 0;
    return p;
}

// The window text named by a file: its first word.  Empty with a message
// when the file cannot be opened.
bool spec_from_file(const std::string &text, std::string &spec)
{
    std::string file;
    if ((text[0] == 'w' || text[0] == 'W') && std::isdigit(static_cast<unsigned char>(text[1])))
        file = "zozodav." + std::to_string(std::atoi(text.c_str() + 1));
    else if (text[0] == 'w' || text[0] == 'W')
        file = "zozodav.win";
    else
        file = text;
    char path[FILE_NAME_LEN];
    FILE *f = nullptr;
    if (FILE_add_path(RES_get("file_path"), file.c_str(), path) && *path) f = std::fopen(path, "r");
    if (!f) {
        MESS_print(192, "gopen_ws: unable to open window id file\n");
        return false;
    }
    char word[SPEC_LEN + 1] = "";
    if (std::fscanf(f, "%79s", word) != 1) word[0] = '\0';
    std::fclose(f);
    spec = word;
    return true;
}

// The drawing area inside the drawable from a geometry text.
void pix_geometry(GKS_ws &ws, const char *geom, int W, int H)
{
    if (!geom || !*geom) return;
    if (geom[0] == 'P' || geom[0] == 'p') {
        float nx = 1, ny = 1, ox = 0, oy = 0;
        std::sscanf(geom + 1, "%fx%f+%f+%f", &nx, &ny, &ox, &oy);
        if (nx > 1) {
            nx = nx > MAX_PANELS ? MAX_PANELS : nx;
            ny = ny < 1 ? 1 : (ny > MAX_PANELS ? MAX_PANELS : ny);
            ws.win_x = static_cast<int>(ox / nx * static_cast<float>(W));
            ws.win_y = static_cast<int>(oy / ny * static_cast<float>(H));
            ws.win_width = static_cast<int>(static_cast<float>(W) / nx);
            ws.win_height = static_cast<int>(static_cast<float>(H) / ny);
        } else {
            ws.win_x = static_cast<int>(ox * static_cast<float>(W));
            ws.win_y = static_cast<int>(oy * static_cast<float>(H));
            ws.win_width = static_cast<int>(nx * static_cast<float>(W));
            ws.win_height = static_cast<int>(ny * static_cast<float>(H));
        }
        return;
    }
    int w = 0, h = 0, x = 0, y = 0;
    const int n = std::sscanf(geom, "%dx%d+%d+%d", &w, &h, &x, &y);
    if (n < 2) return;
    if (w > W) w = W;
    if (h > H) h = H;
    ws.win_width = w;
    ws.win_height = h;
    if (n == 4) {
        ws.win_x = x;
        ws.win_y = y;
    }
}

}  // namespace

int gset_pix_mode(int mode)
{
    gks_ws().pix_mode = mode;
    return 0;
}

int gopen_pix(int num_items, char **items)
{
    GKS_ws &ws = gks_ws();
    Display *dpy = ws.display;
    ws.win_type = GWS_PIX;
    gset_cache(0);
    gset_redraw(0);

    std::string spec;
    if (num_items > 1 && items[1]) spec = bounded(items[1]);
    else if (const char *env = std::getenv("zevwindow")) spec = bounded(env);
    else if (const char *win = std::getenv("WINDOW")) spec = bounded(win);
    else {
        MESS_print(192, "gopen_ws: window parameters not specified\n");
        return -1;
    }
    if (spec.empty()) {
        MESS_print(192, "gopen_ws: window id not specified\n");
        return -1;
    }
    ws.win_width = DEFAULT_WIDTH;
    ws.win_height = DEFAULT_HEIGHT;
    if (!std::isdigit(static_cast<unsigned char>(spec[0])) && spec[0] != '+') {
        if (!spec_from_file(spec, spec)) return -1;
    }

    const PixSpec p = parse_spec(spec);
    if (p.read == 0 || p.drawable == 0) {
        MESS_print(192, "gopen_ws: window id not specified\n");
        return -1;
    }
    ws.root_width = p.width;
    ws.root_height = p.height;
    ws.base_window = ws.draw_window = static_cast<Drawable>(p.drawable);
    ws.root_window = static_cast<Window>(p.has_top && p.top ? p.top : p.drawable);
    if (p.has_cmap) gset_user_cmap(static_cast<Colormap>(p.cmap));

    // The owner's title without its frame number.
    ws.Xerror_print = 0;
    char *name = nullptr;
    if (XFetchName(dpy, ws.root_window, &name) && name) {
        std::string title = name;
        XFree(name);
        if (const size_t cut = title.find(" ["); cut != std::string::npos) title.resize(cut);
        std::snprintf(ws.win_title, sizeof ws.win_title, "%s", title.c_str());
    }
    XSync(dpy, False);
    ws.Xerror_print = 1;

    ws.root_gc = XCreateGC(dpy, ws.root_window, 0, nullptr);
    if (gget_inverse()) {
        ws.back_colr = WhitePixel(dpy, ws.screen);
        ws.fore_colr = BlackPixel(dpy, ws.screen);
    } else {
        ws.back_colr = BlackPixel(dpy, ws.screen);
        ws.fore_colr = WhitePixel(dpy, ws.screen);
    }

    if (ws.pix_mode == GPIX_NEW_FRAME) {
        gsend_pix_message(GPIX_NEW_FRAME);
        // The owner shows "+" after its title while it makes the frame; an
        // owner that never clears it is not waited for beyond 20 seconds.
        char extra[80];
        int polls = 0;
        do {
            gks_sleep(HANDSHAKE_POLL);
            gget_win_title_extra(extra);
        } while (extra[0] == '+' && ++polls < HANDSHAKE_POLLS);
        if (extra[0] == '+') MESS_print(192, "gopen_ws: window owner not responding\n");
    }

    ginit_xcolr();

    ws.win_x = ws.win_y = 0;
    ws.win_width = p.width;
    ws.win_height = p.height;
    const char *geom = ws.geometry[0] ? ws.geometry : RES_get("geometry");
    pix_geometry(ws, geom, p.width, p.height);
    return 0;
}

int gsend_pix_message(int code)
{
    GKS_ws &ws = gks_ws();
    if (!ws.display || !ws.root_window) return -1;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = ws.display;
    e.xclient.window = ws.root_window;
    e.xclient.message_type = XA_NOTICE;
    e.xclient.format = 8;
    e.xclient.data.b[0] = static_cast<char>(code);
    XSendEvent(ws.display, ws.root_window, True, 0, &e);
    XSync(ws.display, False);
    return 0;
}
