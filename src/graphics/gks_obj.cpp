// The display list: the drawing calls made on the workstation, recorded in
// order while recording is on, so that the picture can be drawn again into
// the window, copied to a PostScript file or to a text metafile, or cut by
// segment.  Every drawing call is counted here too, and pending X events are
// let through every 500 calls so that the window stays responsive during
// long plots.
#include "graphics/gks_obj.h"

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>
#include <vector>

#include "core/mess.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_evnt.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_line.h"
#include "graphics/gks_mark.h"
#include "graphics/gks_meta.h"
#include "graphics/gks_ps.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "graphics/gks_x11.h"

namespace {

constexpr int EVENT_CHECK_CALLS = 500;
constexpr int KIND_FUNC = 999;
constexpr int KIND_SEG_OPEN = 81;
constexpr int KIND_SEG_CLOSE = 82;
constexpr int PRINT_WIDTH = 757;   // window size the PostScript copy is drawn at
constexpr int PRINT_HEIGHT = 577;
constexpr int BELL_VOLUME = 50;

// The list with its cursor: `root.next` is the first recorded call, `last`
// the node the next call is appended to (NULL after an allocation failure,
// which stops recording until the list is cleared), `prev` the node before it.
struct ObjState {
    drawobj root{};
    drawobj *last = &root;
    drawobj *prev = nullptr;
};
ObjState st;

GKS_obj_state &sw() { return gks_ws().obj; }

// A node and its data are one allocation: the data follow the node, at an
// offset that keeps them aligned for any recorded value.
constexpr size_t NODE_SIZE = (sizeof(drawobj) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                             alignof(std::max_align_t);

// Frees one node with its data; a function node also frees the data handed
// over with it.
void free_node(drawobj *node)
{
    if (node->type == KIND_FUNC && node->data) {
        redraw_func rf{};
        std::memcpy(&rf, node->data, sizeof rf);
        std::free(rf.data);
    }
    std::free(node);
}

template <class T> T load(const drawobj *node)
{
    T v{};
    if (node->data) std::memcpy(&v, node->data, sizeof v);
    return v;
}

// Replays every node in order with recording and event handling off, as
// long as `stop` stays 0 (the window redraw ends early when an event asks
// for another redraw).
void replay_all(const int *stop)
{
    for (drawobj *node = st.root.next; node; node = node->next) {
        if (stop && *stop) break;
        sw().action = 0;
        sw().redraw = 0;
        gobj_redraw_funcs(node);
    }
}

// What a copy to a file saves of the window and puts back afterwards.
struct SavedDevice {
    int type;
    int redraw;
    int action;
    int width;
    int height;
    int cursor;
};

SavedDevice save_device()
{
    GKS_ws &ws = gks_ws();
    return {ws.win_type, sw().redraw, sw().action, ws.win_width, ws.win_height, gget_cursor_type()};
}

void restore_device(const SavedDevice &s)
{
    GKS_ws &ws = gks_ws();
    ws.win_type = s.type;
    gset_cursor_type(s.cursor);
    if (ws.win_width != s.width || ws.win_height != s.height) {
        // The copy drew at the printer's size: map the window again.
        ws.win_width = s.width;
        ws.win_height = s.height;
        ginit_tran(10);
    }
}

// The common end of a copy to a file: the list replayed into the open file
// (or the message when it is empty), the file closed, the window's device
// put back, pending events handled and the bell rung.
void copy_into_file(const SavedDevice &saved, const char *empty_message, int (*close_file)())
{
    sw().redraw = 0;
    if (!st.root.next) MESS_print(192, "%s", empty_message);
    replay_all(nullptr);
    close_file();
    restore_device(saved);
    sw().redraw = saved.redraw;
    sw().action = saved.action;
    gcheck_event();
    gbell(BELL_VOLUME);
    sw().redrawn = 1;
}

}  // namespace

int gset_cache(Gint val)
{
    sw().action = val;
    return 0;
}

int gget_cache() { return sw().action; }

int ginit_objs()
{
    // A list left from an earlier workstation (a file device never clears
    // it) would leak and be drawn again by the first replay.
    gclear_objs();
    sw().num_objects = 0;
    const char *val = std::getenv("zevredraw");
    Display *dpy = gks_ws().display;
    if (!val && dpy) val = XGetDefault(dpy, gget_prog_name(), "redraw");
    if (val && strcasecmp(val, "no") == 0) sw().redraw = 0;
    return 0;
}

int gset_redraw(Gint val)
{
    const int prev = sw().redraw;
    sw().redraw = val;
    return prev;
}

int gget_redraw() { return sw().redraw; }

char *gnew_obj(Gint type, Gint values, Gint size, const void *data)
{
    GKS_obj_state &obj = sw();
    if (++obj.num_objects % EVENT_CHECK_CALLS == 0) gcheck_event();
    if (!obj.redraw || !st.last) return nullptr;

    const size_t bytes = size > 0 ? NODE_SIZE + static_cast<size_t>(size) : sizeof(drawobj);
    auto *node = static_cast<drawobj *>(std::malloc(bytes));
    if (!node) {
        gerr_printf("newobj", "malloc error\n");
        st.last = nullptr;
        return nullptr;
    }
    node->type = type;
    node->values = values;
    node->next = nullptr;
    node->data = nullptr;
    st.last->next = node;
    st.prev = st.last;
    st.last = node;
    if (size <= 0) return nullptr;
    node->data = reinterpret_cast<char *>(node) + NODE_SIZE;
    if (data) std::memcpy(node->data, data, static_cast<size_t>(size));
    else std::memset(node->data, 0, static_cast<size_t>(size));
    return node->data;
}

int gset_redraw_func(void (*func)(char *), char *data)
{
    if (!sw().redraw || !st.last) return 0;
    const redraw_func rf{func, data};
    char *buf = gnew_obj(KIND_FUNC, 1, sizeof rf, &rf);
    // Without its buffer the node cannot hand the data back: it stays with
    // the caller's copy lost to the list, so free it here.
    if (!buf) std::free(data);
    return 0;
}

int gclear_objs()
{
    drawobj *node = st.root.next;
    while (node) {
        drawobj *next = node->next;
        free_node(node);
        node = next;
    }
    st.root.next = nullptr;
    st.last = &st.root;
    st.prev = nullptr;
    return 0;
}

int gdel_seg_objs(Gint seg_name)
{
    if (!sw().redraw) return -1;
    sw().action = 0;
    sw().redraw = 0;
    drawobj *before = &st.root;  // the node before the one looked at
    while (drawobj *node = before->next) {
        if (node->type != KIND_SEG_OPEN || node->values != seg_name) {
            before = node;
            continue;
        }
        // Unlink the stretch up to and including the matching close, or to
        // the end of the list.
        drawobj *cur = node;
        for (;;) {
            drawobj *next = cur->next;
            const bool end = cur != node && cur->type == KIND_SEG_CLOSE && cur->values == seg_name;
            free_node(cur);
            cur = next;
            if (end || !cur) break;
        }
        before->next = cur;
    }
    // The next call is appended after the last node left, so that nothing
    // points into the freed stretch.
    if (st.last) {
        drawobj *p = nullptr;
        drawobj *n = &st.root;
        while (n->next) {
            p = n;
            n = n->next;
        }
        st.last = n;
        st.prev = p;
    }
    sw().action = 1;
    sw().redraw = 1;
    return 0;
}

int gobj_redraw_funcs(drawobj *ptr)
{
    if (!ptr) return 0;
    const int v = ptr->values;
    auto *pts = reinterpret_cast<Gpt *>(ptr->data);
    switch (ptr->type) {
    case 5:
        gmessage(1, ptr->data ? ptr->data : "");
        break;
    case 10: {
        const Glim lim = load<Glim>(ptr);
        gset_ws_vp(1, &lim);
        break;
    }
    case 11: {
        const Glim lim = load<Glim>(ptr);
        gset_ws_win(1, &lim);
        break;
    }
    case 15:
        gsel_norm_tran(v);
        break;
    case 16: {
        const Glim lim = load<Glim>(ptr);
        gset_vp(v, &lim);
        break;
    }
    case 17: {
        const Glim lim = load<Glim>(ptr);
        gset_win(v, &lim);
        break;
    }
    case 20: {
        const Gcolr_rep rep = load<Gcolr_rep>(ptr);
        gset_colr_rep(1, v, &rep);
        break;
    }
    case 25: {
        const Glim lim = load<Glim>(ptr);
        gclear_region(&lim);
        break;
    }
    case 30:
        if (pts) gpolyline(v, pts);
        break;
    case 33:
        gset_linetype(v);
        break;
    case 34:
        gset_linewidth(load<float>(ptr));
        break;
    case 35:
        gset_line_colr_ind(v);
        break;
    case 36:
        gset_line_print_bold(v);
        break;
    case 40:
        if (pts) gpolymarker(v, pts);
        break;
    case 43:
        gset_marker_type(v);
        break;
    case 44:
        gset_marker_size(load<float>(ptr));
        break;
    case 45:
        gset_marker_colr_ind(v);
        break;
    case 46:
        gset_marker_width(load<float>(ptr));
        break;
    case 50:
        if (ptr->data) {
            const Gpt pos = load<Gpt>(ptr);
            gtext(&pos, ptr->data + sizeof(Gpt));
        }
        break;
    case 53:
        gset_space(load<float>(ptr));
        break;
    case 54:
        gset_char_space(load<float>(ptr));
        break;
    case 55:
        gset_expan(load<float>(ptr));
        break;
    case 56:
        gset_text_colr_ind(v);
        break;
    case 57:
        gset_char_ht(load<float>(ptr));
        break;
    case 58: {
        const Gpt up = load<Gpt>(ptr);
        gset_char_up_vec(&up);
        break;
    }
    case 59: {
        const Gfontprec fp = load<Gfontprec>(ptr);
        gset_fontprec(&fp);
        break;
    }
    case 60: {
        const Gtext_align al = load<Gtext_align>(ptr);
        gset_text_align(&al);
        break;
    }
    case 61:
        gset_text_width(load<float>(ptr));
        break;
    case 70:
        if (pts) gfill_area(v, pts);
        break;
    case 73:
        gset_fill_int_style(static_cast<Gfill_int_style>(v));
        break;
    case 74:
        gset_fill_style_ind(v);
        break;
    case 75:
        gset_fill_colr_ind(v);
        break;
    case 76:
        gset_fill_print_solid(v);
        break;
    case KIND_FUNC: {
        const redraw_func rf = load<redraw_func>(ptr);
        if (rf.func) rf.func(rf.data);
        break;
    }
    default:  // segment marks and unknown kinds draw nothing
        break;
    }
    return 0;
}

int gobj_redraw_plot()
{
    if (!sw().redraw) return -1;
    gresize_window(0, 0);
    const int cursor = gset_cursor_type(GCURSOR_WAIT);
    ginit_plot(1);
    sw().redrawn = 0;
    replay_all(&sw().redrawn);
    sw().action = 1;
    sw().redraw = 1;
    gset_cursor_type(cursor);
    gcheck_event();
    sw().redrawn = 1;
    return 0;
}

int gobj_print_plot()
{
    const SavedDevice saved = save_device();
    gset_cursor_type(GCURSOR_WAIT);
    gks_ws().win_type = GWS_PS;
    const char *name = std::getenv("zevps_print");
    if (!name) name = std::getenv("PSPRINT");
    if (!name) name = "zev.ps";
    if (!gps_open_file(name)) {
        gerr_printf("gprint_plot", "unable to open postscript file\n");
        restore_device(saved);
        return -1;
    }
    gps_init();
    gps_init_file();
    gks_ws().win_width = PRINT_WIDTH;
    gks_ws().win_height = PRINT_HEIGHT;
    ginit_plot(2);
    copy_into_file(saved, "gobj_print_plot: No redraw data to make Postscript file from\n", gps_close_file);
    return 0;
}

int gobj_print_meta()
{
    const SavedDevice saved = save_device();
    gset_cursor_type(GCURSOR_WAIT);
    gks_ws().win_type = GWS_META;
    const char *name = std::getenv("METAOUT");
    if (!name) name = "zev.meta";
    if (!gmeta_open_file(name)) {
        gerr_printf("gprint_meta", "unable to open metafile\n");
        restore_device(saved);
        return -1;
    }
    gmeta_init_file();
    copy_into_file(saved, "gobj_print_meta: No redraw data to make metafile from\n", gmeta_close_file);
    return 0;
}

const drawobj *gobj_first() { return st.root.next; }
