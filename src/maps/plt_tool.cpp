// The plot driver: the one workstation of the process, the plot viewport
// and its margins, the window-dump request and the callbacks the held
// window calls back into.
#include "maps/plt_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/flag.h"
#include "core/system.h"
#include "display/cont.h"
#include "graphics/gks_evnt.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"

namespace {

constexpr int PLOT_TYPE_NONE = 99;
constexpr size_t DUMP_FILE_LEN = 160;
constexpr size_t MESS_LEN = 80;

struct State {
    Gint work_id = 0;
    Gws_type wk_type = 0;
    Glim dis_view = {0.0f, 0.0f, 0.0f, 0.0f};
    Glim view_off = {0.0f, 0.0f, 0.04f, 0.04f};  // left, right, bottom, top
    float view_offset = 0.0f;
    int border = 1;
    int full_lab = 0;
    int dump = 0;
    char dump_file[DUMP_FILE_LEN] = "";
    int bar = 0;
    int zoom = 0;
    std::vector<Glim> placed;  // page boxes of the labels on the plot
    // Page boxes kept for labels drawn later (PLT_reserve_label): no other
    // label stands on them, and the label that matches one takes it.
    struct Kept {
        Glim box;
        std::string text;
    };
    std::vector<Kept> reserved;
};
State st;

void forget_labels()
{
    st.placed.clear();
    st.reserved.clear();
}

// Whole inside the viewport of the current transformation.
bool inside_view(const Glim &box)
{
    Gint err = 0, cur = 0;
    Gtran tran{};
    ginq_cur_norm_tran_num(&err, &cur);
    if (ginq_norm_tran(cur, &err, &tran) != 0) return false;
    // A rounding error on an edge does not cut a label placed against it.
    const float eps = 1e-6f;
    return box.x_min >= tran.vp.x_min - eps && box.x_max <= tran.vp.x_max + eps && box.y_min >= tran.vp.y_min - eps &&
           box.y_max <= tran.vp.y_max + eps;
}

bool overlaps(const Glim &box, const Glim &o)
{
    return box.x_min < o.x_max && o.x_min < box.x_max && box.y_min < o.y_max && o.y_min < box.y_max;
}

bool overlaps_any(const Glim &box, const std::vector<Glim> &boxes)
{
    return std::any_of(boxes.begin(), boxes.end(), [&box](const Glim &o) { return overlaps(box, o); });
}

bool overlaps_kept(const Glim &box)
{
    return std::any_of(st.reserved.begin(), st.reserved.end(), [&box](const State::Kept &k) { return overlaps(box, k.box); });
}

bool valid_box(const Glim *box) { return box && box->x_min <= box->x_max && box->y_min <= box->y_max; }

// The page box of `str` drawn at (x, y) with the current text attributes.
bool label_box(float x, float y, const char *str, Glim *box)
{
    if (!str || !*str) return false;
    const Gpt at{x, y};
    Glim w{};
    if (gget_text_box(&at, str, &w) != 0) return false;
    const Glim page{xW_NDC(w.x_min), xW_NDC(w.x_max), yW_NDC(w.y_min), yW_NDC(w.y_max)};
    // A window that runs backwards turns the box round.
    *box = {std::min(page.x_min, page.x_max), std::max(page.x_min, page.x_max), std::min(page.y_min, page.y_max),
            std::max(page.y_min, page.y_max)};
    return true;
}

// Nothing is drawn with draw switch 12 off or plot type 99.
bool nothing_to_draw()
{
    return FLAG_getplot(DRAW_ANY) == 0 || FLAG_get(FLAG_PLOT_TYPE) == PLOT_TYPE_NONE;
}

// Places `box` of the label `text` (null for a mark): whole inside the
// viewport, clear of the labels placed and of the places kept, except the
// place kept for this label (the same text at the same place), which it
// takes.
int place(const Glim *box, const char *text)
{
    if (!valid_box(box) || !inside_view(*box)) return 0;
    // A place kept for the label: the same text with its box's middle
    // within a small fraction of the page of the kept one's.
    const float tol = 1e-4f;
    const auto same = [box, text, tol](const State::Kept &k) {
        return text && k.text == text &&
               std::fabs((box->x_min + box->x_max) - (k.box.x_min + k.box.x_max)) <= 2 * tol &&
               std::fabs((box->y_min + box->y_max) - (k.box.y_min + k.box.y_max)) <= 2 * tol;
    };
    const auto kept = std::find_if(st.reserved.begin(), st.reserved.end(), same);
    if (kept != st.reserved.end()) {
        st.reserved.erase(kept);
    } else if (overlaps_kept(*box)) {
        return 0;
    }
    if (overlaps_any(*box, st.placed)) return 0;
    st.placed.push_back(*box);
    return 1;
}

}  // namespace

// The functions the window events end in (plt_zoom.cpp).
namespace plt_detail {
PLT_event_fn callback = nullptr;
PLT_plot_fn zoom_func = nullptr;
PLT_plot_fn resize_func = nullptr;
PLT_plot_fn refresh_func = nullptr;
void reset_zoom_state();
void start_plot();
}  // namespace plt_detail

int PLT_open(float aspect)
{
    PLT_param_decode();
    plt_detail::start_plot();
    forget_labels();
    st.dis_view = st.view_off;
    if (nothing_to_draw()) return -1;
    GPH_setup(&st.work_id, &st.wk_type, aspect, &st.dis_view);
    return 0;
}

int PLT_reset(float aspect)
{
    plt_detail::start_plot();
    forget_labels();
    st.dis_view = st.view_off;
    const int type = PLT_get_label_type();
    if (type < 0) PLT_set_label_type(-1);
    else if (type > 0) PLT_set_label_type(1);
    if (nothing_to_draw()) return -1;
    GPH_reset(&st.work_id, &st.wk_type, aspect, &st.dis_view);
    return 0;
}

int PLT_panel(float aspect)
{
    if (aspect == 0.0f) {
        const float h = st.dis_view.y_max - st.dis_view.y_min;
        if (h != 0.0f) aspect = (st.dis_view.x_max - st.dis_view.x_min) / h;
    }
    st.dis_view = st.view_off;
    forget_labels();
    GPH_panel(&st.work_id, &st.wk_type, aspect, &st.dis_view);
    return 0;
}

namespace {
// The colour-bar settings a plot's parameters made end with the plot: the
// next plot draws a bar, and gives up its lower labels for one, only when
// its own parameters ask for it.
void end_plot_settings()
{
    CONT_set_bar(0);
    CONT_set_bar_range(MISSING_F, MISSING_F);
    PLT_set_label_bar(0);
}
}  // namespace

int PLT_close()
{
    // A batch run that failed to make an output it was asked for ends here
    // with that failure's status; the others move into the background.
    if (FLAG_batch() && ZEV_get_run_status() != 0) PLT_exit(ZEV_get_run_status());
    if (FLAG_batch() && !ZEV_back_proc()) ZEV_exit(ZEV_EXIT_FAILURE);
    if (FLAG_get(FLAG_PLOT_TYPE) == PLOT_TYPE_NONE) {
        end_plot_settings();
        return -1;
    }
    gsel_norm_tran(2);
    if (st.dump == 0) GPH_hold(st.work_id);
    gclear_ws(st.work_id, GALWAYS);
    GPH_end(st.work_id);
    PLT_init_labels();
    end_plot_settings();
    forget_labels();
    return 0;
}

int PLT_place_box(const Glim *box) { return place(box, nullptr); }

int PLT_place_label(float x, float y, const char *str)
{
    Glim box{};
    return label_box(x, y, str, &box) ? place(&box, str) : 0;
}

int PLT_reserve_label(float x, float y, const char *str)
{
    Glim box{};
    if (!label_box(x, y, str, &box) || !inside_view(box)) return 0;
    if (overlaps_any(box, st.placed) || overlaps_kept(box)) return 0;
    st.reserved.push_back({box, str});
    return 1;
}

int PLT_box_in_view(const Glim *box) { return box && inside_view(*box) ? 1 : 0; }

int PLT_clear_placed()
{
    forget_labels();
    return 0;
}

void PLT_exit(int val)
{
    if (gchk_graphics()) GPH_end(st.work_id);
    ZEV_exit(val);
}

int PLT_mess(const char *format, ...)
{
    // Map passes post whole map items and full paths: the text is cut to
    // what the message buffer holds.
    char text[MESS_LEN];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    gmessage(st.work_id, text);
    return 0;
}

int PLT_border(int val)
{
    st.border = val;
    return 0;
}

int PLT_get_border() { return st.border; }

int PLT_set_callback(PLT_event_fn func)
{
    plt_detail::callback = func;
    if (func) gset_mouse_callback(func);
    return 0;
}

int PLT_set_zoom_func(PLT_plot_fn func)
{
    plt_detail::zoom_func = func;
    return 0;
}

int PLT_set_resize_func(PLT_plot_fn func)
{
    plt_detail::resize_func = func;
    return 0;
}

int PLT_set_refresh_func(int sec, PLT_plot_fn func)
{
    plt_detail::refresh_func = func;
    gset_refresh_callback(sec, PLT_plot_refresh);
    return 0;
}

int PLT_set_view_offset(float offset)
{
    st.view_offset = offset;
    st.view_off = {0.0f, 0.0f, offset, offset};
    return 0;
}

int PLT_set_view_offsets(float xn, float xx, float yn, float yx)
{
    st.view_off = {xn, xx, yn, yx};
    return 0;
}

float PLT_get_view_offset() { return st.view_offset; }

int PLT_get_view_offsets(Glim *view)
{
    if (view) *view = st.view_off;
    return 0;
}

int PLT_get_view(Glim *view)
{
    if (view) *view = st.dis_view;
    return 0;
}

int PLT_get_work_type() { return st.wk_type; }

void PLT_set_view(const Glim *view)
{
    if (view) st.dis_view = *view;
}

int PLT_set_bar(int val)
{
    st.bar = val;
    return 0;
}

int PLT_bar()
{
    if (st.bar == 0 && CONT_get_bar() > 0) {
        st.bar++;
        return 1;
    }
    return 0;
}

int PLT_set_zoom(int val)
{
    st.zoom = val;
    return 0;
}

int PLT_get_zoom() { return st.zoom; }

int PLT_set_full_lab(int val)
{
    st.full_lab = val;
    return 0;
}

int PLT_get_full_lab() { return st.full_lab; }

int PLT_set_dump(int type, const char *filename)
{
    st.dump = type;
    const char *name = filename;
    if (!name || !*name) name = type == 2 ? "zev.gif" : type == 4 ? "zev.png" : "zev.xwd";
    std::snprintf(st.dump_file, sizeof st.dump_file, "%s", name);
    return 0;
}

int PLT_get_dump(char *filename)
{
    if (filename) std::snprintf(filename, DUMP_FILE_LEN, "%s", st.dump_file);
    return st.dump;
}

void PLT_reset_state()
{
    st = State{};
    plt_detail::callback = nullptr;
    plt_detail::zoom_func = nullptr;
    plt_detail::resize_func = nullptr;
    plt_detail::refresh_func = nullptr;
    plt_detail::reset_zoom_state();
}
