// Contour settings: the one contour state with its start and reset values,
// the setters and getters the plot framework, point, wind and station plots
// call, the automatic interval and the level extent of a field.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "display/cont.h"
#include "display/cont_intern.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "zevgrd.h"

namespace {
constexpr int type_grid_values = 17;

template <size_t N>
void copy_text(std::array<char, N> &dst, const char *src)
{
    const size_t len = src ? std::min(std::strlen(src), N - 1) : 0;
    if (len) std::memcpy(dst.data(), src, len);
    dst[len] = '\0';
}

// ceil(d / unit) * unit, with a margin for the rounding of d itself: a gap
// of 0.1 computed in floats must give 0.1, not 0.2.
double round_up(double d, double unit) { return std::ceil(d / unit - 1e-4) * unit; }

// A level count as an int.  A range of absurd values (one wild value in a
// grid) at a small interval counts more levels than an int holds: the count
// stays at the largest, as every cell is walked through its own levels only.
int level_count(double n)
{
    if (std::isnan(n) || n < 0) return 0;
    return n < static_cast<double>(INT_MAX) ? static_cast<int>(n) : INT_MAX;
}
}  // namespace

CONT_state &CONT_st()
{
    static CONT_state state;
    return state;
}

void CONT_reset() { CONT_st() = CONT_state(); }

CONT_lent::CONT_lent() : saved_(std::make_unique<CONT_settings>(CONT_st())) {}

CONT_lent::~CONT_lent() { static_cast<CONT_settings &>(CONT_st()) = *saved_; }

int CONT_init()
{
    CONT_state &st = CONT_st();
    st.cont_type = MISSING;
    // The band origin is the set-up's own: one left by an earlier plot
    // would colour this one's values by that plot's levels.
    st.intrvl = st.base = st.cbase = MISSING_F;
    // Levels are worked out anew for each set-up: a bar drawn without them
    // takes its own range, not the levels of the plot before.
    st.conlo = st.conhi = MISSING_F;
    st.grid_min = st.grid_max = MISSING_F;
    st.min_cut = st.max_cut = MISSING_F;
    st.scale = 1;
    st.dash = 0;
    st.label_skip = 2;
    st.ext_radius = 2;
    st.x_label_space = st.y_label_space = MISSING;
    st.over = 0;
    st.x_skip = st.y_skip = 1;
    st.fill_pat = MISSING;
    st.format[0] = '\0';
    st.num_form[0] = '\0';
    st.cont_value[0] = MISSING_F;
    for (auto &label : st.cont_label) label[0] = '\0';
    st.color_fill_set = 0;
    st.list_note.clear();
    return 0;
}

int CONT_grid(float *grx, float *gry)
{
    CONT_state &st = CONT_st();
    st.grdx.reset(grx);
    st.grdy.reset(gry);
    return 0;
}

int CONT_draw_grid(int value)
{
    CONT_st().draw_grid = value;
    return 0;
}

int CONT_set_bar(int value)
{
    CONT_st().plt_bar = value;
    return 0;
}

int CONT_get_bar() { return CONT_st().plt_bar; }

int CONT_set_scale(float iscale)
{
    CONT_st().scale = iscale;
    return 0;
}

int CONT_set_skip(int x, int y)
{
    CONT_state &st = CONT_st();
    st.x_skip = x;
    st.y_skip = y;
    return 0;
}

int CONT_set_plot_offset(float x, float y)
{
    CONT_state &st = CONT_st();
    st.x_off = x;
    st.y_off = y;
    return 0;
}

int CONT_set_dash(int ind)
{
    CONT_st().dash = ind;
    return 0;
}

int CONT_set_intrvl(float value)
{
    CONT_st().intrvl = value;
    return 0;
}

float CONT_get_intrvl() { return CONT_st().intrvl; }

int CONT_set_range(float max, float min)
{
    CONT_state &st = CONT_st();
    st.grid_max = max;
    st.grid_min = min;
    return 0;
}

int CONT_set_bar_range(float max, float min)
{
    CONT_state &st = CONT_st();
    st.bar_max = max;
    st.bar_min = min;
    return 0;
}

int CONT_set_cutoff(float max, float min)
{
    CONT_state &st = CONT_st();
    if (max != MISSING_F) st.max_cut = max;
    if (min != MISSING_F) st.min_cut = min;
    return 0;
}

int CONT_set_type(int ind)
{
    CONT_st().cont_type = ind == 52 ? 15 : ind;
    return 0;
}

int CONT_get_type() { return CONT_st().cont_type; }

int CONT_set_label_type(int skip, int rad)
{
    CONT_state &st = CONT_st();
    st.label_skip = skip;
    st.ext_radius = rad;
    return 0;
}

int CONT_set_format(int type, const char *form)
{
    CONT_state &st = CONT_st();
    copy_text(st.format, form);
    switch (type) {
    case 12: case 15: case 16: case 17: st.cont_type = type; break;
    case 13: st.cont_type = 12; st.dash = 1; break;
    case 14: st.cont_type = 12; st.dash = -1; break;
    default: break;
    }
    return 0;
}

int CONT_set_over(int ind)
{
    CONT_st().over = ind;
    return 0;
}

int CONT_set_label_space(int x, int y)
{
    CONT_state &st = CONT_st();
    st.x_label_space = x;
    st.y_label_space = y;
    return 0;
}

int CONT_set_base(float value)
{
    CONT_st().base = value;
    return 0;
}

float CONT_get_base() { return CONT_st().base; }

float CONT_calc_intrvl(float max, float min, int num)
{
    const double d = (static_cast<double>(max) - min) / (num == 0 ? 1 : num);
    constexpr double units[] = {1000, 100, 10, 1, 0.1, 0.01, 0.001, 0.0001};
    for (double unit : units)
        if (d >= unit) return static_cast<float>(round_up(d, unit));
    return d == 0 ? 1.0f : static_cast<float>(d);
}

int CONT_set_cont_ext(GRD_report *grid)
{
    CONT_state &st = CONT_st();
    if (st.has_levels()) {
        st.conlo = st.cont_value[0];
        st.cbase = st.base != MISSING_F ? st.base : st.conlo;
        return 0;
    }

    if (grid && grid->grid && st.grid_max == MISSING_F) {
        const long n = grid->domain.nx > 0 && grid->domain.ny > 0 ? static_cast<long>(grid->domain.nx) * grid->domain.ny : 0;
        float lo = MISSING_F, hi = MISSING_F;
        for (long i = 0; i < n; ++i) {
            const float v = grid->grid[i];
            if (v == MISSING_F || std::isnan(v)) continue;
            if (hi == MISSING_F || v > hi) hi = v;
            if (lo == MISSING_F || v < lo) lo = v;
        }
        st.grid_max = hi;
        st.grid_min = lo;
    }
    if (st.grid_max == MISSING_F) return -1;

    if (st.intrvl == MISSING_F) CONT_res_number("CONT_set_cont_ext", "con_interval", -CONT_BIG_VALUE, CONT_BIG_VALUE, MISSING_F, &st.intrvl);
    if (st.intrvl == MISSING_F && st.cont_type != type_grid_values) st.intrvl = 0;
    if (st.intrvl != MISSING_F && st.intrvl <= 0) {
        // Before any band table there is no band count: one level step.
        const int steps = std::max(st.color_num - 1, 0);
        st.num_cont = steps;
        st.intrvl = CONT_calc_intrvl(st.grid_max, st.grid_min, steps);
    }

    if (st.intrvl == MISSING_F) {
        // Grid values without an interval: the data range, no levels.
        st.conlo = st.grid_min;
        st.conhi = st.grid_max;
    } else {
        CONT_level_extent(st.grid_max, st.grid_min);
    }
    st.cbase = st.base != MISSING_F ? st.base : st.conlo;
    return 0;
}

void CONT_level_extent(float hi, float lo)
{
    CONT_state &st = CONT_st();
    if (hi < lo) {
        st.conlo = hi;
        st.conhi = lo;
        st.num_cont = level_count((st.conhi - st.conlo + 0.01) / st.intrvl);
        return;
    }
    const double b = st.base != MISSING_F ? st.base : 0.0;
    const double i = st.intrvl;
    st.conlo = static_cast<float>(b + i * std::floor((lo - b) / i));
    st.conhi = static_cast<float>(b + i * std::floor((hi - b) / i + 1));
    if (hi - b == st.conhi) st.conhi = static_cast<float>(st.conhi + i);
    st.num_cont = level_count((static_cast<double>(st.conhi) - st.conlo + 0.01) / i);
}

bool CONT_res_number(const char *who, const char *name, double lo, double hi, float def, float *out)
{
    const char *text = RES_get(name);
    if (!text || !*text) return false;
    setting_number(who, text, text, lo, hi, def, out);
    return true;
}

float CONT_base_item(const char *who, const char *item)
{
    float v = MISSING_F;
    setting_number(who, item, item[0] == '>' || item[0] == '<' ? item + 1 : item, -CONT_BIG_VALUE,
                   CONT_BIG_VALUE, MISSING_F, &v);
    return v;
}
