// Wind plots: the wind-plot state and its setters, the format items, the
// plot parameters and the type prompt, the set-up of one plot with its
// labels, arrows and barbs at the thinned grid points, the reference arrow
// and the plot driver.  Streamline tracing lives in vect_stream.cpp.
#include "display/vect_plt.h"
#include "display/vect_intern.h"

#include <algorithm>
#include <climits>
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
#include "core/vecttool.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "graphics/colors.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "maps/windbarb.h"
#include "zevgrd.h"

namespace {
constexpr M_type level_warn = 192;
constexpr M_type level_progress = 0xF00;
constexpr int type_arrows = 21, type_barbs = 22, type_stream = 23, type_none = 99;
constexpr int plot_type_none = 99;
constexpr size_t label_room = 68;  // characters a plot label slot takes

size_t points(const GRD_report *g)
{
    if (!g || !g->grid || g->domain.nx <= 0 || g->domain.ny <= 0) return 0;
    return static_cast<size_t>(g->domain.nx) * static_cast<size_t>(g->domain.ny);
}

bool same_size(const GRD_report *u, const GRD_report *v)
{
    return u->domain.nx == v->domain.nx && u->domain.ny == v->domain.ny;
}

// The largest speed the arrows are scaled to: GRD_UVmax, which passes over
// points with a zero component; when it finds none (a purely zonal or
// meridional flow) the largest speed over points with both components
// present; 0 for a calm or empty field.
float largest_speed(const GRD_report *u, const GRD_report *v)
{
    float max = MISSING_F;
    GRD_UVmax(u, v, &max);
    if (max != MISSING_F) return max;
    const size_t n = std::min(points(u), points(v));
    float best = 0;
    for (size_t k = 0; k < n; ++k) {
        const float a = u->grid[k], b = v->grid[k];
        if (a == MISSING_F || b == MISSING_F) continue;
        best = std::max(best, std::sqrt(a * a + b * b));
    }
    return best;
}

// Bounds of the numbers read from user text: larger ones (and infinite
// ones) overflow the step counts and sizes worked out from them.
constexpr double big_value = 1e30;     // speeds, intervals, reference speed
constexpr double max_scale = 1000;     // arrow size in grid lengths
constexpr double max_arrow_scale = 100;
constexpr long max_skip = 10000;
constexpr long max_style = 1000;

// A speed of a "con_base" item (its '>' or '<' left out); -9999 after the
// message for a bad one.
float base_item(const char *item)
{
    float v = MISSING_F;
    setting_number("VECT_plot_setup", item, item[0] == '>' || item[0] == '<' ? item + 1 : item, -big_value, big_value,
                MISSING_F, &v);
    return v;
}

// Barbs count knots (a pennant 50, a barb 10, a half barb 5): the factor
// that turns a speed in the grid's units into knots (the unit table's,
// else udunits2's).  0 when the grid names no unit or one that is no speed.
float knots_factor(const GRD_report *g)
{
    const float f = GRD_unit_value(1.0f, g->units, "knots");
    return f == MISSING_F || !(f > 0) ? 0 : f;
}

// True when barbs can count the pair's speeds: both grids in one speed
// unit.  Else false after "<who>: ..." naming the unit: barbs of speeds of
// no known unit would count them as knots whatever they are.
bool barbs_countable(const char *who, const GRD_report *u, const GRD_report *v)
{
    const float fu = knots_factor(u), fv = knots_factor(v);
    if (fu > 0 && fv == fu) return true;
    const GRD_report *bad = fu > 0 ? v : u;
    if (!bad->units[0])
        MESS_print(level_warn, "%s: Winds without units cannot be drawn as barbs, which count knots: nothing is drawn\n",
                   who);
    else
        MESS_print(level_warn, "%s: Winds in %s%s%s cannot be drawn as barbs, which count knots: nothing is drawn\n",
                   who, string_printable(bad->units).c_str(), bad == v ? " beside " : "",
                   bad == v ? string_printable(u->units).c_str() : "");
    return false;
}

// Puts the pair in one unit: where u and v name units that differ, v's
// values are converted in place into u's unit (the unit table, else
// udunits2, as GRD_units converts) and v takes u's unit, so that every
// arrow, streamline and speed is of one unit.  True when the pair is in
// one unit then, or when neither grid names one (nothing to go by: the
// pair is drawn as given).  False when the two units do not convert into
// each other, or when one grid names a unit and the other none (its values
// would be taken in the other's unit, whatever they are), after
// "<who>: ..." naming both when `say`.
// Converting in place, as the turn to the earth frame does, leaves the
// pair converted once: drawing it again (zoom, resize) finds one unit.
bool one_unit(const char *who, const GRD_report *u, GRD_report *v, bool say)
{
    if ((!u->units[0] && !v->units[0]) || std::strcmp(u->units, v->units) == 0) return true;
    if (!u->units[0] || !v->units[0]) {
        if (say)
            MESS_print(level_warn, "%s: Winds u %s%s and v %s%s are not taken as one unit: nothing is drawn\n", who,
                       u->units[0] ? "in " : "without units", u->units[0] ? string_printable(u->units).c_str() : "",
                       v->units[0] ? "in " : "without units", v->units[0] ? string_printable(v->units).c_str() : "");
        return false;
    }
    // A unit that names no speed of u's kind gives no factor: the pair is
    // refused before any value changes.
    if (GRD_unit_value(1.0f, v->units, u->units) != MISSING_F && GRD_units(v, u->units) == 0) return true;
    if (say)
        MESS_print(level_warn, "%s: Winds u in %s and v in %s do not convert into one unit: nothing is drawn\n", who,
                   string_printable(u->units).c_str(), string_printable(v->units).c_str());
    return false;
}

// The unit a wind plot's label names: knots for barbs that count knots,
// else the grid's own units (none when it names none).
const char *label_units(const GRD_report *g, bool barbs)
{
    if (barbs && knots_factor(g) > 0) return "kt";
    return g->units;
}

// The unit of the chart's numbers: a chart of barbs shows knots wherever
// the grid's unit turns into knots, so its largest speed, colour bands,
// cut-offs and legends are all in knots; any other chart shows the grid's
// own unit ("" when the grid names none).
void set_speed_unit(VECT_state &st, const GRD_report *u)
{
    const float knots = st.vect_type == type_barbs ? knots_factor(u) : 0;
    st.speed_factor = knots > 0 ? knots : 1;
    std::snprintf(st.speed_unit.data(), st.speed_unit.size(), "%s", knots > 0 ? "kt" : u->units);
}

// " <unit>" after a speed of the chart, when its unit is known.
std::string unit_suffix(const VECT_state &st) { return st.speed_unit[0] ? std::string(" ") + st.speed_unit.data() : ""; }

// Items of "con_base": '>' the lower cut-off, '<' the upper one, any other
// the base; with `hand_on` a present list hands the cut-offs to the contour
// state as well.  Returns the origin of the speed bands, read as the colour
// bar reads the same list: the last '>' cut-off (unless a bar range is set,
// which overrules it) or plain number, else 0; the bands and the bar then
// count their colours from one level.
float read_con_base(bool hand_on)
{
    VECT_state &st = VECT_st();
    const bool bar_range = CONT_st().bar_max != MISSING_F;
    int items = 0;
    float origin = 0;
    RES_each_value("con_base", [&](const char *item) {
        ++items;
        const float v = base_item(item);
        if (item[0] == '>')
            st.min_cut = v;
        else if (item[0] == '<')
            st.max_cut = v;
        else
            st.base = v;
        if (v != MISSING_F && item[0] != '<' && !(item[0] == '>' && bar_range)) origin = v;
    });
    if (hand_on && items > 0) CONT_set_cutoff(st.max_cut, st.min_cut);
    return origin;
}

const char *default_color() { return gget_inverse() ? "black" : "white"; }

// The unit of the colour bar just drawn, after the number at its right
// end, in the bar's text attributes: the caption place beside the viewport
// lies off the page when the plot spans the page's width.
void draw_bar_unit(const char *unit)
{
    const CONT_state &cs = CONT_st();
    const Glim &b = cs.bar_lim;
    const float h = 0.35f * (b.y_max - b.y_min);
    const float end = b.x_min + static_cast<float>(cs.num_cont) * cs.bar_inc;
    GPH_text_align(GLEFT_HOR, GBASE_VERT);
    Gpt pt{end + 2.5f * h, b.y_min};
    GPH_pprint(&pt, unit);
}

// Calls fn on each ':'-separated item of the format.
template <typename Fn>
void each_format_item(Fn fn)
{
    const std::string text = VECT_st().format.data();
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(':', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        if (!item.empty()) fn(item.c_str());
        pos = end + 1;
    }
}

// The type the next set-up will choose when neither a prompt nor a saved
// type decides it otherwise: the format's, else one given to VECT_set_type,
// else the plot type flag's (arrows in batch runs); -9999 when only the
// prompt can tell.  Asks without changing the state.
int planned_type()
{
    const VECT_state &st = VECT_st();
    int type = st.plot_type == type_stream ? type_stream : st.plot_type == type_arrows ? type_arrows : MISSING;
    each_format_item([&](const char *item) {
        if (stricmp(item, "vect") == 0) type = type_arrows;
        else if (stricmp(item, "stream") == 0 || stricmp(item, "strm") == 0) type = type_stream;
        else if (stricmp(item, "barb") == 0) type = type_barbs;
    });
    if (type == MISSING && st.type_set) type = st.vect_type;
    if (type == MISSING || type == 20 || type == 10) {
        type = FLAG_get(FLAG_PLOT_TYPE);
        if (FLAG_batch() && type <= 0) type = type_arrows;
    }
    return type >= type_arrows && type <= type_stream ? type : MISSING;
}

// Turns the grid-relative components of the pair into eastward and
// northward ones in place, under the grid's own projection.
void turn_to_earth(GRD_report *ugrid, GRD_report *vgrid)
{
    Domain saved, grid_dom = ugrid->domain;
    MAP_get_domain(&saved);
    MAP_domain(&grid_dom);
    const int nx = ugrid->domain.nx, ny = ugrid->domain.ny;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const size_t k = static_cast<size_t>(j) * nx + i;
            float &u = ugrid->grid[k], &v = vgrid->grid[k];
            if (u == MISSING_F || v == MISSING_F || (u == 0 && v == 0)) continue;
            float dir = MISSING_F, spd = MISSING_F, x = MISSING_F, y = MISSING_F;
            vect2wind(u, v, &dir, &spd);
            MAP_grid_tran(static_cast<float>(i), static_cast<float>(j), &x, &y);
            const float earth = MAP_undir_adj(dir, x, y);
            if (earth == MISSING_F) continue;
            wind2vect(earth, spd, &u, &v);
        }
    MAP_domain(&saved);
}

void set_label_levels()
{
    float values[256];
    const int n = CONT_get_values(values);
    VECT_state &st = VECT_st();
    const std::string unit = unit_suffix(st);
    if (n > 0) {
        // Levels are listed while they fit the label slot, the unit after
        // them when it fits as well.
        std::string label = "LEVELS: ";
        for (int k = 0; k < n; ++k) {
            char num[SET_NUM_MAX + 1];
            set_num(num, "5.1.1", values[k]);
            std::string next;
            if (k) next += ',';
            next += num;
            if (label.size() + next.size() > label_room) break;
            label += next;
        }
        if (label.size() + unit.size() <= label_room) label += unit;
        PLT_label_low_left(label.c_str());
    } else if (st.intrvl != MISSING_F) {
        char num[SET_NUM_MAX + 1], label[SET_NUM_MAX + 16];
        set_num(num, "5.1.1", st.intrvl);
        std::snprintf(label, sizeof label, "INTERVAL: %s%s", num, unit.c_str());
        CONT_set_intrvl(st.intrvl);
        PLT_label_low_left(label);
    } else {
        PLT_label_low_left("");
    }
}
}  // namespace

VECT_state &VECT_st()
{
    static VECT_state state;
    return state;
}

void VECT_reset()
{
    VECT_st() = VECT_state();
}

bool VECT_speed_shown(const VECT_state &st, float spd)
{
    if (st.min_cut != MISSING_F && !(spd > st.min_cut)) return false;
    if (st.max_cut != MISSING_F && !(spd < st.max_cut)) return false;
    return true;
}

int VECT_band_attrib(float spd)
{
    Gattribs band;
    CONT_get_fill_attrib(spd, &band);
    GPH_line_attr(&band);
    GPH_fill_attr(&band);
    return band.color;
}

bool VECT_has_bands(const VECT_state &st) { return CONT_get_values(nullptr) > 0 || st.intrvl != MISSING_F; }

int VECT_init()
{
    VECT_state &st = VECT_st();
    if (!st.type_set) st.vect_type = MISSING;
    st.intrvl = st.base = st.min_cut = st.max_cut = MISSING_F;
    return 0;
}

int VECT_grid(float *grx, float *gry)
{
    VECT_state &st = VECT_st();
    st.grdx.reset(grx);
    st.grdy.reset(gry);
    return 0;
}

int VECT_set_scale(float val)
{
    VECT_st().scale = val;
    return 0;
}

int VECT_set_intrvl(float val)
{
    VECT_st().intrvl = val;
    return 0;
}

float VECT_get_intrvl() { return VECT_st().intrvl; }

int VECT_set_max(float val)
{
    VECT_st().grid_max = val;
    return 0;
}

int VECT_set_base(float val)
{
    VECT_st().base = val;
    return 0;
}

int VECT_set_type(int val)
{
    VECT_state &st = VECT_st();
    st.vect_type = val;
    st.type_set = 1;
    return 0;
}

int VECT_get_type() { return VECT_st().vect_type; }

int VECT_set_vect(int val)
{
    VECT_st().plt_vect = val;
    return 0;
}

int VECT_get_vect() { return VECT_st().plt_vect; }

float VECT_get_vector_size() { return VECT_st().vect_size; }

int VECT_set_format(int type, const char *form)
{
    VECT_state &st = VECT_st();
    const size_t len = form ? std::min(std::strlen(form), static_cast<size_t>(VECT_FORMAT_LEN)) : 0;
    if (len) std::memcpy(st.format.data(), form, len);
    st.format[len] = '\0';
    st.plot_type = type;
    return 0;
}

int VECT_format_decode_type()
{
    VECT_state &st = VECT_st();
    const char *who = "VECT_format_decode_type";
    int type = st.plot_type == type_stream ? type_stream : st.plot_type == type_arrows ? type_arrows : MISSING;
    each_format_item([&](const char *item) {
        if (stricmp(item, "vect") == 0) {
            type = type_arrows;
        } else if (stricmp(item, "stream") == 0 || stricmp(item, "strm") == 0) {
            type = type_stream;
        } else if (stricmp(item, "barb") == 0) {
            type = type_barbs;
        } else if (stricmp(item, "vbar") == 0) {
            VECT_set_vect(1);
        } else if (stricmp(item, "nolr") == 0) {
            FLAG_setplot(DRAW_LR, 0);
        } else if (strnicmp(item, "sk=", 3) == 0) {
            // A step below 1 would leave no point to take.
            int skip = 1;
            setting_int(who, item, item + 3, INT_MIN, max_skip, 1, &skip);
            st.xskip = st.yskip = std::max(skip, 1);
        } else if (strnicmp(item, "sc=", 3) == 0) {
            setting_number(who, item, item + 3, -max_scale, max_scale, 1, &st.scale);
        } else if (strnicmp(item, "ss=", 3) == 0) {
            setting_number(who, item, item + 3, 1e-3, max_arrow_scale, 1, &st.arrow_scale);
        } else if (strnicmp(item, "in=", 3) == 0) {
            setting_number(who, item, item + 3, -big_value, big_value, MISSING_F, &st.intrvl);
        } else if (strnicmp(item, "cb=", 3) == 0) {
            setting_number(who, item, item + 3, -big_value, big_value, MISSING_F, &st.base);
        } else if (strnicmp(item, "mn=", 3) == 0) {
            setting_number(who, item, item + 3, -big_value, big_value, MISSING_F, &st.min_cut);
        } else if (strnicmp(item, "mx=", 3) == 0) {
            setting_number(who, item, item + 3, -big_value, big_value, MISSING_F, &st.max_cut);
        }
    });
    if (type != MISSING) VECT_set_type(type);
    return 0;
}

int VECT_format_decode_attrib(Gattribs *attr)
{
    if (!attr) return 0;
    const char *who = "VECT_format_decode_attrib";
    each_format_item([&](const char *item) {
        if (strnicmp(item, "co=", 3) == 0)
            attr->color = CLR_get_ind_or(item + 3, attr->color);
        else if (strnicmp(item, "wi=", 3) == 0)
            setting_number(who, item, item + 3, 0, max_scale, MISSING_F, &attr->width);
        else if (strnicmp(item, "st=", 3) == 0)
            setting_int(who, item, item + 3, 0, max_style, MISSING, &attr->style);
    });
    return 0;
}

int VECT_param_decode()
{
    VECT_state &st = VECT_st();
    RES_each_value("plot_param", [&](const char *item) {
        const size_t len = std::strlen(item);
        if (stricmp(item, "vect") == 0 || stricmp(item, "vbar") == 0) {
            VECT_set_vect(1);
        } else if (stricmp(item, "uvgrid") == 0) {
            st.uvgrid = 1;
        } else if (stricmp(item, "uvew") == 0) {
            st.uvgrid = 0;
        } else if (strnicmp(item, "strm_sc", 7) == 0) {
            float v = 0;
            if (len > 8) setting_number("VECT_param_decode", item, item + 8, -max_arrow_scale, max_arrow_scale, 1, &v);
            st.arrow_scale = v > 0 ? v : 1;
        } else if (strnicmp(item, "wv_skip", 7) == 0) {
            // One step or two joined by ':'; a step below 1 becomes 1.
            const std::string text = len > 8 ? item + 8 : "";
            const size_t colon = text.find(':');
            const std::string first = text.substr(0, colon);
            const std::string second = colon == std::string::npos ? first : text.substr(colon + 1);
            int x = 1, y = 1;
            if (!first.empty() && int_in_range(first.c_str(), INT_MIN, max_skip, &x) &&
                int_in_range(second.c_str(), INT_MIN, max_skip, &y)) {
                st.xskip = std::max(x, 1);
                st.yskip = std::max(y, 1);
            } else if (!first.empty()) {
                setting_invalid("VECT_param_decode", item);
                st.xskip = st.yskip = 1;
            }
        } else if (stricmp(item, "bar") == 0) {
            CONT_set_bar(1);
        } else if (stricmp(item, "nobar") == 0) {
            CONT_set_bar(-1);
        }
    });
    return 0;
}

int VECT_prompt_type()
{
    VECT_state &st = VECT_st();
    int type = st.vect_type;
    if (type == MISSING || type == 20 || type == 10) {
        type = FLAG_get(FLAG_PLOT_TYPE);
        if (FLAG_batch() && type <= 0) type = type_arrows;
    }
    if (type < type_arrows || type > type_stream) {
        char answer[16] = "";
        ZEV_prompts("Vectors (V) or Streamlines (S): ", answer, 10);
        if (stricmp(answer, "none") == 0) {
            type = type_none;
        } else if (stricmp(answer, "vect") == 0) {
            type = type_arrows;
        } else if (stricmp(answer, "barb") == 0) {
            type = type_barbs;
        } else if (stricmp(answer, "stream") == 0 || stricmp(answer, "strm") == 0) {
            type = type_stream;
        } else {
            switch (answer[0]) {
            case 's': case 'S': case 'y': case 'Y': type = type_stream; break;
            case 'b': case 'B': type = type_barbs; break;
            default: type = type_arrows; break;
            }
        }
    }
    VECT_set_type(type);
    st.type_set = 0;
    return type;
}

int VECT_plot_setup(int plot, int ind, GRD_report *ugrid, GRD_report *vgrid, Domain *domain, PLT_event_fn callback)
{
    VECT_state &st = VECT_st();
    const int flag_type = FLAG_get(FLAG_PLOT_TYPE);
    if (flag_type == plot_type_none || !ugrid || !vgrid) return 0;
    st.callback = callback;
    // A pair handed to the set-up by its caller is turned when next drawn.
    if (!st.in_plot) st.turned_u = st.turned_v = nullptr;
    st.ugrd_ptr = ugrid;
    st.vgrd_ptr = vgrid;
    CONT_init();
    VECT_init();
    const bool slot = ind >= 0 && ind < VECT_VAR_SLOTS;
    if (plot > 0 && slot) {
        st.vect_type = st.vect_types[ind];
        st.intrvl = st.intrvls[ind];
        st.base = st.bases[ind];
    }
    VECT_format_decode_type();
    VECT_param_decode();
    if (!ugrid->grid || !vgrid->grid) return 0;
    if (domain && domain->clat == MISSING_F) *domain = ugrid->domain;

    MESS_print(level_progress, "Plotting wind vectors\n\n");
    CONT_set_fill_colors(nullptr, 0);
    VECT_prompt_type();
    // The drawing says it when the pair does not convert.
    one_unit("VECT_plot_setup", ugrid, vgrid, false);
    set_speed_unit(st, ugrid);
    st.grid_max = largest_speed(ugrid, vgrid) * st.speed_factor;

    if (const char *res = RES_get("con_interval"); res && *res)
        setting_number("VECT_plot_setup", res, res, -big_value, big_value, MISSING_F, &st.intrvl);
    if (!(st.intrvl > 0)) st.intrvl = MISSING_F;
    const float origin = read_con_base(true);
    if (st.intrvl != MISSING_F) {
        CONT_set_base(origin);
        CONT_st().cbase = origin;
        CONT_set_intrvl(st.intrvl);
        CONT_set_range(st.grid_max, 0);
    }
    if (CONT_get_type() == MISSING) CONT_set_type(15);
    MAP_fill_cont(0);

    char label[256] = "";
    VAR_make_datatype(ugrid->time, ugrid->ltype, ugrid->level, flag_type == type_stream ? 333 : 332,
                      label_units(ugrid, st.vect_type == type_barbs), label);
    PLT_label_up_left(label);
    PLT_label_up_right(ugrid->datim);
    if (!(st.plt_vect && flag_type != type_stream)) {
        char num[SET_NUM_MAX + 1];
        set_num(num, "5.3.1", st.grid_max);
        // The number is right-aligned in its field: one blank after the colon.
        const char *digits = num;
        while (*digits == ' ') ++digits;
        std::snprintf(label, sizeof label, "MAX: %s%s", digits, unit_suffix(st).c_str());
        PLT_label_low_right(label);
    }
    if (CONT_get_bar() <= 0) set_label_levels();

    if (plot == 0 && slot) {
        st.vect_types[ind] = st.vect_type;
        st.intrvls[ind] = st.intrvl;
        st.bases[ind] = st.base;
    }
    return 0;
}

int VECT_draw(GRD_report *ugrid, GRD_report *vgrid)
{
    VECT_state &st = VECT_st();
    if (!FLAG_getplot(DRAW_DATA)) return 0;
    if (!ugrid || !vgrid) {
        MESS_print(level_warn, "VECT_draw: Invalid grids\n");
        return -1;
    }
    if (!points(ugrid) || !points(vgrid) || !same_size(ugrid, vgrid)) {
        MESS_print(level_warn, "VECT_draw: Invalid grid arrays\n");
        return -1;
    }
    if (!one_unit("VECT_draw", ugrid, vgrid, true)) return -1;
    if (st.vect_type == type_barbs && !barbs_countable("VECT_draw", ugrid, vgrid)) return -1;
    const int nx = ugrid->domain.nx, ny = ugrid->domain.ny;

    Domain saved;
    MAP_get_domain(&saved);
    // Positions made here are dropped again at the end: the next drawing
    // may be on another map.
    struct OwnArrays {
        bool own = false;
        ~OwnArrays()
        {
            if (own) VECT_grid(nullptr, nullptr);
        }
    } arrays;
    if (!st.grdx && !DOM_comp(&saved, &ugrid->domain)) {
        float *x = nullptr, *y = nullptr;
        if (GRD_proj_XY(ugrid, nullptr, &x, &y) != 0) {
            MESS_print(level_warn, "VECT_draw: Unable to allocate grid arrays\n");
            return -1;
        }
        VECT_grid(x, y);
        arrays.own = true;
    }

    CONT_set_fill_colors(nullptr, 0);
    read_con_base(false);
    if (const char *res = RES_get("plot_scale"); res && *res)
        setting_number("VECT_draw", res, res, -max_scale, max_scale, 1, &st.scale);
    set_speed_unit(st, ugrid);
    if (st.grid_max == MISSING_F) st.grid_max = largest_speed(ugrid, vgrid) * st.speed_factor;
    // A reference speed of 0 or below counts as none.
    st.vect_size = st.base > 0 ? st.scale * st.grid_max / st.base : st.scale;

    Gattribs attr;
    ATTRIB_init(&attr);
    ATTRIB_get("color_cont", default_color(), &attr);
    VECT_format_decode_attrib(&attr);
    if (attr.color == -1) return 0;

    if (st.grdx) {
        st.vert_size = MAP_get_vert();
        st.vect_size *= ugrid->domain.dx;
    } else {
        st.dis_wind = {0, static_cast<float>(std::max(nx - 1, 1)), 0, static_cast<float>(std::max(ny - 1, 1))};
        Glim view;
        PLT_get_view(&view);
        GPH_win(3, &st.dis_wind);
        GPH_view(3, &view);
        GPH_trans(3);
        st.vert_size = static_cast<float>(ny - 1);
    }
    GPH_line_attr(nullptr);
    GPH_fill_attr(nullptr);
    GPH_line_attr(&attr);
    GPH_fill_attr(&attr);

    float length = 4.0f * static_cast<float>(nx);
    if (st.scale != MISSING_F) length *= st.scale;

    if (st.uvgrid == 1 && !(st.turned_u == ugrid->grid && st.turned_v == vgrid->grid)) {
        turn_to_earth(ugrid, vgrid);
        st.turned_u = ugrid->grid;
        st.turned_v = vgrid->grid;
    }
    MAP_domain(&saved);

    if (st.vect_type == type_stream) return VECT_draw_stream(ugrid, vgrid, length, attr.color);
    if (st.vect_type == type_none) return 0;
    const bool barbs = st.vect_type == type_barbs;
    // A calm field has no arrow length.
    if (!barbs && !(st.grid_max > 0)) return 0;
    // Speeds in the chart's unit (knots for barbs): the barbs, their bands
    // and the cut-offs all take them.
    const float factor = st.speed_factor;

    const bool bands = VECT_has_bands(st);
    const float *gx = st.grdx.get(), *gy = st.grdy.get();
    for (int j = 0; j < ny; j += st.yskip)
        for (int i = 0; i < nx; i += st.xskip) {
            const size_t k = static_cast<size_t>(j) * nx + i;
            const float u = ugrid->grid[k], v = vgrid->grid[k];
            if (u == MISSING_F || v == MISSING_F) continue;
            float dir = MISSING_F, spd = MISSING_F;
            vect2wind(u, v, &dir, &spd);
            spd *= factor;
            int color = attr.color;
            if (bands) color = VECT_band_attrib(spd);
            float x = 0, y = 0, px = 0, py = 0;
            if (gx) {
                x = px = gx[k];
                y = py = gy[k];
                if (x == MISSING_F || y == MISSING_F) continue;
            } else {
                x = static_cast<float>(i);
                y = static_cast<float>(ny - 1 - j);
                MAP_grid_tran(static_cast<float>(i), static_cast<float>(j), &px, &py);
            }
            const float pdir = MAP_dir_adj(dir, px, py);
            if (color == -1 || !VECT_speed_shown(st, spd)) continue;
            if (barbs)
                WIND_barb(x, y, pdir, spd, st.vect_size, 0);
            else
                WIND_vect(x, y, pdir, spd / st.grid_max, st.vect_size, 1);
        }
    return 0;
}

int VECT_draw_vect()
{
    VECT_state &st = VECT_st();
    if (FLAG_getplot(DRAW_TEXT) == 0 && !st.plt_vect) return 0;
    Gattribs attr;
    ATTRIB_init(&attr);
    ATTRIB_get("color_text", default_color(), &attr);
    if (attr.color == -1 || !(st.vert_size > 0)) return 0;
    Glim view;
    PLT_get_view(&view);
    const float w = view.x_max - view.x_min, h = view.y_max - view.y_min;
    GPH_trans(1);
    GPH_line_attr(nullptr);
    GPH_line_attr(&attr);
    GPH_text_attr(nullptr, 0);
    GPH_text_attr(&attr, 0.015f * h);
    GPH_text_align(3, 3);
    float len = st.vect_size * h / st.vert_size;
    float y = view.y_min - 0.025f * h;
    if (st.vect_type == type_barbs) {
        // A barb says its speed by its feathers, not by its length: the
        // reference is the barb of the largest speed at the chart's barb
        // size, its staff in the arrow's place.  Its feathers rise from the
        // staff by half its size; the barb stays in the legend under the
        // frame, clear of the frame line and of the labels inside it,
        // lowered (and made smaller where the margin is narrow) as needed.
        const float top = view.y_min - 0.005f * h;
        Gint err = 0;
        Gtran page{};
        const float bottom =
            ginq_norm_tran(1, &err, &page) == 0 && err == 0 ? page.win.y_min + 0.005f * h : y - 0.02f * h;
        if (top - bottom > 0.0f) len = std::min(len, 2.0f * (top - bottom));
        y = std::max(std::min(y, top - 0.5f * len), bottom);
        GPH_fill_attr(nullptr);
        GPH_fill_attr(&attr);
        WIND_barb(view.x_max - 0.01f * w, y, 270, st.grid_max, len, 0);
    } else {
        WIND_vect(view.x_max - 0.01f * w - len, y, 270, 1, len, 1);
    }
    char num[SET_NUM_MAX + 1];
    set_num(num, "5.3.1", st.grid_max);
    // The speeds drawn are in the chart's unit; none when the grids name none.
    GPH_printf(view.x_max - 0.02f * w - len, y, "MAX VECTOR: %s%s", num, unit_suffix(st).c_str());
    return 0;
}

int VECT_plot_grid(GRD_report *ugrid, GRD_report *vgrid, Domain *domain, PLT_event_fn callback)
{
    if (FLAG_get(FLAG_PLOT_TYPE) == plot_type_none) return 0;
    VECT_state &st = VECT_st();
    st.callback = callback;
    st.ugrd_ptr = ugrid;
    st.vgrd_ptr = vgrid;
    st.turned_u = st.turned_v = nullptr;
    return VECT_plot(domain);
}

int VECT_plot(Domain *domain)
{
    VECT_state &st = VECT_st();
    if (FLAG_get(FLAG_PLOT_TYPE) == plot_type_none) return 0;
    GRD_report *ugrid = st.ugrd_ptr, *vgrid = st.vgrd_ptr;
    // A chart that is refused draws nothing and writes no picture: the run
    // fails, as for any output asked for and not made.
    const auto refused = [] {
        ZEV_set_run_status(ZEV_EXIT_FAILURE);
        return -1;
    };
    if (!ugrid || !vgrid) {
        MESS_print(level_warn, "VECT_draw: Invalid grids\n");
        return refused();
    }
    if (!points(ugrid) || !points(vgrid) || !same_size(ugrid, vgrid)) {
        MESS_print(level_warn, "VECT_draw: Invalid grid arrays\n");
        return refused();
    }
    Domain dom;
    if (domain)
        dom = *domain;
    else
        DOM_init(&dom);
    if (dom.clat == MISSING_F) dom = ugrid->domain;
    // A pair whose units do not convert into one, and a barb chart of
    // winds that barbs cannot count, are refused before the page is
    // touched: the picture stays as it was.
    if (!one_unit("VECT_plot", ugrid, vgrid, true)) return refused();
    if (planned_type() == type_barbs && !barbs_countable("VECT_plot", ugrid, vgrid)) return refused();
    // Winds with no earth positions would give an empty chart.
    if (!CONT_grid_placeable(ugrid, &dom)) {
        MESS_print(level_warn, "VECT_plot: The grids have no projection: they cannot be drawn on this map\n");
        return refused();
    }

    bool opened = false;
    if (gchk_graphics()) {
        PLT_reset(DOM_aspect(&dom));
    } else {
        if (PLT_open(DOM_aspect(&dom)) != 0) return 0;
        opened = true;
        PLT_set_callback(st.callback);
        PLT_set_zoom_func(VECT_plot);
        PLT_set_resize_func(VECT_plot);
    }
    if (!DOM_comp(&dom, &ugrid->domain)) {
        MESS_print(level_progress, "Computing plot domain...\n");
        float *x = nullptr, *y = nullptr;
        if (GRD_proj_XY(ugrid, &dom, &x, &y) == 0) VECT_grid(x, y);
    }
    MAP_setup(&dom);
    MAP_draw(MAP_PASS_MINUS | MAP_PASS_PLAIN);
    GPH_line_attr(nullptr);
    st.in_plot = true;
    VECT_plot_setup(0, 0, ugrid, vgrid, &dom, st.callback);
    // The pair was checked above: what fails here is the memory of the
    // positions or the streamline counts, and the winds are missing from
    // the picture.
    const int drawn = VECT_draw(ugrid, vgrid);
    st.in_plot = false;
    GPH_line_attr(nullptr);
    GPH_trans(1);
    if (FLAG_get(FLAG_PLOT_TYPE) != type_stream && st.plt_vect) VECT_draw_vect();
    // The bar names the unit of its speeds, when the grids name one.
    if (CONT_get_bar() > 0 && CONT_draw_bar(1, "") == 0 && st.speed_unit[0]) draw_bar_unit(st.speed_unit.data());
    MAP_draw(MAP_PASS_PLUS);
    PLT_labels();
    MAP_domain(&dom);
    PLT_dump(0);
    if (opened) PLT_close();
    VECT_grid(nullptr, nullptr);
    return drawn == 0 ? 0 : refused();
}
