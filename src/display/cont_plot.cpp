// The contour plot: the words of a variable's plot format and of the plot
// parameters, the interval and type prompts, the set-up of one grid's
// contouring with its plot labels, and a whole plot of a grid with map,
// labels, colour bar and the window's event function.
#include "display/cont.h"
#include "display/cont_intern.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/system.h"
#include "core/var_tool.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_dump.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "zevgrd.h"

namespace {
constexpr int type_none = 99;
constexpr int type_values = 17;
constexpr M_type progress = 3840;
constexpr M_type prompt_level = 15;
constexpr M_type error_level = 192;
constexpr size_t label_room = 68;  // longest text a plot label takes
constexpr const char *save_name = "output.grd";

struct PlotModule {
    CONT_event_fn call = nullptr;  // event function of the current set-up
    GRD_report *grid = nullptr;    // grid of the current set-up
    GRD_report *shown = nullptr;   // grid of CONT_plot_grid while it runs
    // The interval the set-up's own sources gave (slot, "in=" items), which
    // a colour list with levels does not change.
    float own_intrvl = MISSING_F;
};
PlotModule pm;

constexpr double big_value = CONT_BIG_VALUE;
constexpr double max_scale = 100;    // text scale and grid-value offsets
constexpr long max_step = 10000;     // grid-value steps, label settings
constexpr long max_line_fact = 100000;

bool plot_none() { return FLAG_get(FLAG_PLOT_TYPE) == type_none; }

bool slot_ok(int ind) { return ind >= 0 && ind < CONT_VAR_SLOTS; }

bool key(const char *item, const char *k) { return strnicmp(item, k, static_cast<int>(std::strlen(k))) == 0; }

bool word(const char *item, const char *w) { return stricmp(item, w) == 0; }

// Holds back the warning classes of messages while it lives; they are
// enabled again as they were.
class HeldWarnings {
public:
    HeldWarnings() : was_(MESS_get() & warn_bits) { MESS_set(9, warn_bits); }
    ~HeldWarnings()
    {
        if (was_) MESS_set(11, was_);
    }
    HeldWarnings(const HeldWarnings &) = delete;
    HeldWarnings &operator=(const HeldWarnings &) = delete;

private:
    static constexpr M_type warn_bits = error_level;
    M_type was_;
};

// True when a level of the colour list lies within the data range.
bool levels_reach(const CONT_state &st, float max, float min)
{
    if (max == MISSING_F || min == MISSING_F) return true;
    for (int k = 0; k < std::min(st.num_cont, CONT_MAX_BANDS); ++k)
        if (st.cont_value[k] >= min && st.cont_value[k] <= max) return true;
    return false;
}

// True for an item of digits only.
bool bare_number(const char *item)
{
    if (!item || !*item) return false;
    for (const char *p = item; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Label settings from up to four numbers: one number n gives the label
// skip n/10 and the high/low radius n modulo 10; two give skip and radius;
// a third sets both label spacings, a fourth the row spacing.
void set_labels(int n, const int v[4])
{
    CONT_state &st = CONT_st();
    if (n <= 0) return;
    if (n == 1) {
        st.label_skip = v[0] / 10;
        st.ext_radius = v[0] % 10;
        return;
    }
    st.label_skip = v[0];
    st.ext_radius = v[1];
    if (n == 3) st.x_label_space = st.y_label_space = v[2];
    if (n >= 4) {
        st.x_label_space = v[2];
        st.y_label_space = v[3];
    }
}

// Up to four whole numbers separated by `sep`, read from the start of
// `text` as far as they go (the count read, as scanf counts); -1 when a
// number read lies outside 0..max_step.
int read_labels(const char *text, char sep, int v[4])
{
    int n = 0;
    const char *p = text;
    while (n < 4) {
        char *end = nullptr;
        errno = 0;
        const long x = std::strtol(p, &end, 10);
        if (end == p) break;
        if (errno == ERANGE || x < 0 || x > max_step) return -1;
        v[n++] = static_cast<int>(x);
        if (*end != sep) break;
        p = end + 1;
    }
    return n;
}

// Takes the word `ans` of the type prompt; false when it is none of the
// type words.
bool type_word(const char *ans, int *type)
{
    CONT_state &st = CONT_st();
    if (word(ans, "none")) *type = type_none;
    else if (word(ans, "value") || word(ans, "gvalue")) *type = type_values;
    else if (word(ans, "cf")) *type = 15;
    else if (word(ans, "lcf")) *type = 16;
    else if (word(ans, "ln")) *type = 12;
    else if (word(ans, "dln")) *type = 12, st.dash = 1;
    else if (word(ans, "ndln")) *type = 12, st.dash = -1;
    else return false;
    return true;
}

// "LEVELS: " and the explicit levels joined by ',', as many as the label
// takes.
std::string levels_label(const CONT_state &st)
{
    std::string text = "LEVELS: ";
    const int n = std::min(st.num_cont, CONT_MAX_BANDS);
    char num[SET_NUM_MAX + 1];
    for (int i = 0; i < n && st.cont_value[i] != MISSING_F; ++i) {
        std::string next;
        if (i > 0) next += ',';
        next += set_num(num, "1.1.1", st.cont_value[i]);
        if (text.size() + next.size() > label_room) break;
        text += next;
    }
    return text;
}

void post_labels(const CONT_state &st, const GRD_report *grid, float max, float min)
{
    PLT_label_up_left(grid->info);
    PLT_label_up_right(grid->datim);
    char lo[SET_NUM_MAX + 1], hi[SET_NUM_MAX + 1];
    const std::string range = std::string("LO: ") + set_num(lo, "5.3.1", min) + "  HI: " + set_num(hi, "5.3.1", max);
    PLT_label_low_right(range.c_str());
    if (st.has_levels()) {
        PLT_label_low_left(levels_label(st).c_str());
    } else if (FLAG_get(FLAG_PLOT_TYPE) != type_values) {
        char num[SET_NUM_MAX + 1];
        PLT_label_low_left((std::string("INTERVAL: ") + set_num(num, "5.1.1", st.intrvl)).c_str());
    } else {
        PLT_label_low_left("");
    }
}

// The grid the plot shows: the one handed to CONT_plot_grid while it
// runs, else the grid table's first entry.
GRD_report *shown_grid() { return pm.shown ? pm.shown : GRD_get_grid(0); }

// Saves the shown grid to "output.grd" as a text grid file, with a header
// that describes it (size and date label), so the file reads back.
void save_grid()
{
    GRD_report *grid = shown_grid();
    if (!grid || !grid->grid) {
        MESS_print(error_level, "CONT_callback: No grid to save\n");
        return;
    }
    GRD_info info;
    std::memset(&info, 0, sizeof info);
    GRD_set_info(&info, &grid->date, &grid->domain);
    std::snprintf(info.datim, sizeof info.datim, "%.*s", static_cast<int>(sizeof info.datim - 1), grid->datim);
    GRD_save_file(save_name, grid, &info, GRD_TEXT);
}
}  // namespace

int CONT_format_decode_type(const char *format)
{
    if (!format) return -1;
    CONT_state &st = CONT_st();
    const char *who = "CONT_format_decode_type";
    ParsedList items(format, ':');
    int type = MISSING;
    for (int i = 0; i < items.argc; ++i) {
        const char *it = items.argv[i];
        if (word(it, "value") || word(it, "gvalue")) type = type_values;
        else if (word(it, "cf")) type = 15;
        else if (word(it, "lcf")) type = 16;
        else if (word(it, "ln")) type = 12;
        else if (word(it, "dln")) type = 12, st.dash = 1;
        else if (word(it, "ndln")) type = 12, st.dash = -1;
        else if (word(it, "nolr")) FLAG_setplot(DRAW_LR, 0);
        else if (word(it, "bar")) st.plt_bar = 3;
        else if (word(it, "nobar")) st.plt_bar = -2;
        else if (key(it, "rlab")) st.rot_label = 1;
        else if (key(it, "hlab")) st.rot_label = 0;
        else if (key(it, "labs")) PLT_set_label_type(PLT_LAB_SIMPLE);
        else if (key(it, "in=")) {
            setting_number(who, it, it + 3, 0, big_value, MISSING_F, &st.intrvl);
            pm.own_intrvl = st.intrvl;
        }
        else if (key(it, "cb=")) setting_number(who, it, it + 3, -big_value, big_value, MISSING_F, &st.base);
        else if (key(it, "mn=")) setting_number(who, it, it + 3, -big_value, big_value, MISSING_F, &st.min_cut);
        else if (key(it, "mx=")) setting_number(who, it, it + 3, -big_value, big_value, MISSING_F, &st.max_cut);
        else if (key(it, "sc=")) setting_number(who, it, it + 3, 1e-3, max_scale, 1.0f, &st.scale);
        else if (key(it, "xy=")) {
            float x = 0, y = 0;
            char *end = nullptr;
            const double a = std::strtod(it + 3, &end);
            if (end != it + 3 && number_in_range(end, -max_scale, max_scale, &y) && std::fabs(a) <= max_scale) {
                x = static_cast<float>(a);
                CONT_set_plot_offset(x * 0.012f, y * 0.02f);
            } else {
                setting_invalid(who, it);
                CONT_set_plot_offset(0, 0);
            }
        } else if (key(it, "sk=")) {
            int x = 1;
            setting_int(who, it, it + 3, 1, max_step, 1, &x);
            CONT_set_skip(x, x);
        } else if (key(it, "cof=")) CONT_set_fill_colors(it + 4, 1);
        else if (key(it, "fi=")) setting_int(who, it, it + 3, 0, max_step, MISSING, &st.fill_pat);
        else if (it[0] == '%') {
            const size_t len = std::min(std::strlen(it), static_cast<size_t>(CONT_NUM_FORM_LEN));
            std::memcpy(st.num_form.data(), it, len);
            st.num_form[len] = '\0';
        } else if (key(it, "lab=")) {
            // The numbers of a format's label item are separated by '.':
            // ':' ends the item, so "lab=2:2:4:4" would read as "lab=2", no
            // labels at all.  Bare numbers following the item are refused
            // with it, and the label settings stay as they were.
            std::string whole = it;
            int j = i + 1;
            for (; j < items.argc && bare_number(items.argv[j]); ++j) whole += std::string(":") + items.argv[j];
            if (j > i + 1) {
                setting_invalid(who, whole.c_str());
                i = j - 1;
                continue;
            }
            int v[4] = {0, 0, 0, 0};
            const int n = read_labels(it + 4, '.', v);
            if (n < 0) setting_invalid(who, it);
            set_labels(n, v);
        }
    }
    if (type != MISSING) CONT_set_type(type);
    return 0;
}

int CONT_param_decode()
{
    CONT_state &st = CONT_st();
    const char *who = "CONT_param_decode";
    RES_each_value("plot_param", [&](const char *it) {
        const size_t len = std::strlen(it);
        if (key(it, "fill")) {
            if (len > 5) st.fill_pat = ATTR_parse_fill_pat(it + 5);
        } else if (key(it, "lab")) {
            int v[4] = {0, 0, 0, 0};
            const char *text = len > 4 ? it + 4 : "";
            int n = read_labels(text, ':', v);
            if (n == 1) n = read_labels(text, '.', v);
            if (n < 0) setting_invalid(who, it);
            set_labels(n, v);
        } else if (key(it, "rlab")) {
            st.rot_label = 1;
        } else if (key(it, "hlab")) {
            st.rot_label = 0;
        } else if (key(it, "maxl")) {
            if (len > 5) setting_int(who, it, it + 5, -max_line_fact, max_line_fact, 0, &st.max_line_fact);
        } else if (key(it, "conmin")) {
            if (len > 7) setting_number(who, it, it + 7, -big_value, big_value, MISSING_F, &st.min_cut);
        } else if (key(it, "conmax")) {
            if (len > 7) setting_number(who, it, it + 7, -big_value, big_value, MISSING_F, &st.max_cut);
        } else if (word(it, "grid")) {
            st.draw_grid = 1;
        } else if (word(it, "mapcon")) {
            st.mapcon = 1;
        } else if (word(it, "conmap")) {
            st.mapcon = 0;
        }
    });
    return 0;
}

int CONT_prompt_intrvl()
{
    float value = 0;
    if (!CONT_res_number("CONT_prompt_intrvl", "con_interval", -big_value, big_value, 0.0f, &value)) {
        value = FLAG_batch() ? 0.0f : ZEV_promptf("Enter the contour interval: ");
        if (!std::isfinite(value) || std::fabs(value) > big_value) {
            MESS_print(error_level, "CONT_prompt_intrvl: Invalid value: %g\n", value);
            value = 0;
        }
    }
    if (value < 0) value = 0;
    CONT_set_intrvl(value);
    return 0;
}

int CONT_prompt_type()
{
    CONT_state &st = CONT_st();
    if (st.cont_type != MISSING) return st.cont_type;
    const int flag = FLAG_get(FLAG_PLOT_TYPE);
    int type = 12;
    if (flag > 0) {
        type = flag;
        if (flag == 13) st.dash = 1;
        if (flag == 14) st.dash = -1;
        if (flag == 13 || flag == 14) type = 12;
    } else if (FLAG_batch()) {
        type = 15;
    } else {
        char ans[10] = "";
        ZEV_prompts("Color fill (C) or Line (L) contours: ", ans, sizeof ans - 1);
        if (!type_word(ans, &type)) type = std::strchr("cCyY", ans[0]) && ans[0] ? 15 : 12;
    }
    CONT_set_type(type);
    return st.cont_type;
}

int CONT_plot_setup(int plot, int ind, GRD_report *grid, Domain *, CONT_event_fn call)
{
    if (plot_none()) return 0;
    CONT_state &st = CONT_st();
    pm.call = call;
    pm.grid = grid;

    CONT_init();
    if (gchk_graphics()) GPH_text_font(nullptr);
    CONT_set_format(VAR_get_type(ind), VAR_get_format(ind));
    if (plot > 0 && slot_ok(ind)) {
        st.cont_type = st.cont_types[ind];
        st.intrvl = st.intrvls[ind];
        st.dash = st.dashs[ind];
        st.base = st.bases[ind];
    }
    pm.own_intrvl = st.intrvl;
    const std::string format = st.format.data();
    CONT_format_decode_type(format.c_str());
    CONT_param_decode();
    CONT_set_fill_colors(nullptr, 0);

    if (!grid || !grid->grid) return 0;
    MESS_print(progress, "Contouring data for %s\n\n", grid->info);

    float max = MISSING_F, min = MISSING_F;
    GRD_maxmin(grid, &max, &min);
    CONT_set_range(max, min);

    // The interval asked for, with the data range shown before the prompt.
    const auto ask_interval = [&] {
        if (!FLAG_batch() && !RES_get("con_interval")) {
            MESS_print(prompt_level, "Maximum value: %f\n", max);
            MESS_print(prompt_level, "Minimum value: %f\n\n", min);
        }
        CONT_prompt_intrvl();
    };
    if (FLAG_get(FLAG_PLOT_TYPE) != type_values && st.cont_type != type_values && st.intrvl == MISSING_F &&
        !st.has_levels())
        ask_interval();
    // The bar mode before explicit levels turn it on, and the one they set.
    const int own_bar = st.plt_bar;
    if (st.has_levels()) st.plt_bar = st.plt_bar == -2 ? 0 : 1;
    const int levels_bar = st.plt_bar;

    RES_each_value("con_base", [&](const char *it) {
        const float v = CONT_base_item("CONT_plot_setup", it);
        if (it[0] == '>') st.min_cut = st.base = v;
        else if (it[0] == '<') st.max_cut = v;
        else st.base = v;
    });
    float scale = 1.0f;
    if (CONT_res_number("CONT_plot_setup", "plot_scale", -max_scale, max_scale, 1.0f, &scale))
        st.scale = scale <= 0 ? 1.0f : scale;
    if (const char *pf = RES_get("plot_format")) {
        const std::string text = pf;
        CONT_format_decode_type(text.c_str());
    }

    CONT_prompt_type();
    // A colour list whose levels reach none of the data (an image
    // enhancement named by "color_fill") would draw no line, and paint one
    // band over the whole map: this is said, and the plot is drawn as
    // without the list, at its own interval, in the default bands (an
    // automatic interval counts them, not the list's), lines in the line
    // colour.  Line labels and bar are numbered by the levels drawn, not by
    // the list's level texts.  The entries of a level file that give no
    // band were said when the file was read.
    const bool fills = st.cont_type == 15 || st.cont_type == 16;
    if ((st.cont_type == 12 || fills) && st.has_levels() && !levels_reach(st, max, min)) {
        const float first = st.cont_value[0], last = st.cont_value[std::clamp(st.num_cont - 1, 0, CONT_MAX_BANDS - 1)];
        CONT_say_list_note();
        if (fills)
            MESS_print(error_level,
                       "CONT_plot_setup: The colour list's levels (%g to %g) give no band within the data (%g to %g): "
                       "bands are filled in the default colours\n",
                       first, last, min, max);
        else
            MESS_print(error_level,
                       "CONT_plot_setup: The colour list's levels (%g to %g) give no line within the data (%g to %g): "
                       "lines are drawn in the line colour\n",
                       first, last, min, max);
        CONT_drop_list_levels();
        st.intrvl = pm.own_intrvl;
        if (st.plt_bar == levels_bar) st.plt_bar = own_bar;
        CONT_set_range(max, min);
        if (st.intrvl == MISSING_F) ask_interval();
    }
    CONT_set_cont_ext(grid);
    MAP_fill_cont(st.cont_type == 15 || st.cont_type == 16 ? 1 : 0);
    post_labels(st, grid, max, min);

    if (plot == 0 && slot_ok(ind)) {
        st.cont_types[ind] = st.cont_type;
        st.intrvls[ind] = st.intrvl;
        st.dashs[ind] = st.dash;
        st.bases[ind] = st.cbase;
    }
    return 0;
}

void CONT_callback(int type, char *str, float x, float y)
{
    (void)type;
    PLT_print_values(str, x, y);
    PLT_plot_zoom(str, x, y);
    PLT_plot_resize(str, x, y);
    CONT_flash_value(str, x, y);
    if (str && std::strcmp(str, "s-Alt") == 0) save_grid();
}

bool CONT_grid_placeable(const GRD_report *grid, const Domain *domain)
{
    if (!grid || !domain || DOM_comp(domain, &grid->domain)) return true;
    Domain own = grid->domain;
    if (own.proj == MISSING || own.clat == MISSING_F || own.clon == MISSING_F || own.dx == MISSING_F ||
        own.dy == MISSING_F)
        return false;
    Domain saved;
    MAP_get_domain(&saved);
    MAP_domain(&own);
    float x = MISSING_F, y = MISSING_F;
    const bool placed = MAP_tran_point(own.clat, own.clon, &x, &y);
    MAP_domain(&saved);
    return placed;
}

int CONT_plot_grid(GRD_report *grid, Domain *domain, CONT_event_fn call)
{
    if (plot_none()) return 0;
    // A chart that is refused writes no picture: the run fails, as for any
    // output asked for and not made.
    if (!grid || !grid->grid) {
        MESS_print(error_level, "CONT_plot_grid: Invalid grid\n");
        ZEV_set_run_status(ZEV_EXIT_FAILURE);
        return -1;
    }
    // A grid with no earth positions would give an empty chart under a
    // full colour bar and the grid's range.
    if (domain && domain->clat != MISSING_F && !CONT_grid_placeable(grid, domain)) {
        MESS_print(error_level, "CONT_plot_grid: The grid has no projection: it cannot be drawn on this map\n");
        ZEV_set_run_status(ZEV_EXIT_FAILURE);
        return -1;
    }
    {
        // CONT_plot sets the plot up again once its window is open and says
        // then what the settings lack (an unknown colour, a malformed item);
        // this first set-up keeps those warnings back, so that each is said
        // once.  Prompts and progress are not held.
        const HeldWarnings held;
        CONT_plot_setup(0, 0, grid, domain, call);
    }
    Domain dom = domain && domain->clat != MISSING_F ? *domain : grid->domain;
    // The grid stays the plot's grid while the plot runs, so a zoom or
    // resize from the held window draws it again.
    pm.shown = grid;
    CONT_plot(&dom);
    pm.shown = nullptr;
    CONT_set_type(MISSING);
    return 0;
}

int CONT_plot(Domain *domain)
{
    if (plot_none() || !domain) return 0;
    const float aspect = DOM_aspect(domain);
    bool opened = false;
    if (gchk_graphics()) {
        if (PLT_reset(aspect) != 0) return 0;
    } else {
        if (PLT_open(aspect) != 0) return 0;
        PLT_set_callback(CONT_callback);
        PLT_set_zoom_func(CONT_plot);
        PLT_set_resize_func(CONT_plot);
        opened = true;
    }
    GRD_report *grid = shown_grid();
    MAP_setup(domain);
    CONT_plot_setup(0, 0, grid, domain, CONT_callback);
    if (CONT_st().mapcon) {
        MAP_draw(5);
        CONT_draw(grid);
    } else {
        CONT_draw(grid);
        MAP_draw(6);
    }
    PLT_labels();
    if (CONT_get_bar() > 0) CONT_draw_bar(1, "");
    PLT_dump(0);
    if (opened) PLT_close();
    return 0;
}
