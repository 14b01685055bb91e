// The colour bar below a contour, point or wind plot: one box per band in
// the band's fill, a line sample for line contours, level numbers under
// the boxes and a frame; the level of the box under a page point, and the
// blinking of a band's colour when the flash key is pressed over the bar.
#include "display/cont.h"
#include "display/cont_intern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/resrc.h"
#include "core/string.h"
#include "core/system.h"
#include "graphics/colors.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "maps/plt_tool.h"

namespace {
constexpr int most_levels = 200;
constexpr float bar_height = 0.035f;  // highest bar, and the bar with full-page labels
constexpr float smallest_gap = 0.01f;
constexpr float left_margin = 0.03f;  // of the viewport width
constexpr float label_height = 0.35f; // of the bar height
constexpr float caption_drop = 0.01f;
constexpr float last_gap = 1000000;   // interval after the last explicit level
constexpr int blinks = 4;
constexpr float blink_secs = 0.5f;

struct BarModule {
    CONT_sleep_fn sleep = nullptr;
};
BarModule bm;

int wait(float secs) { return bm.sleep ? bm.sleep(secs) : ZEV_sleep(secs); }

bool is_set(float v) { return v != MISSING_F; }

// Reads the list "con_base": '>' raises the base and the low end of the
// range, '<' lowers the high end, both only without a bar range (with one
// the range decides); any other item is the base.
void read_con_base(CONT_state &st, bool bar_range, float *hi, float *lo)
{
    RES_each_value("con_base", [&](const char *item) {
        if (item[0] == '>' || item[0] == '<') {
            if (bar_range) return;
            const float v = CONT_base_item("CONT_draw_bar", item);
            if (item[0] == '>') {
                st.base = v;
                *lo = v;
            } else {
                *hi = v;
            }
            return;
        }
        st.base = CONT_base_item("CONT_draw_bar", item);
    });
}

// Fill of a band's box: the band's colour and pattern, else the contour
// attributes' pattern; without either the interior style stays.
void apply_fill(const Gattribs &band, const Gattribs &cont)
{
    Gattribs f;
    ATTRIB_init(&f);
    f.color = band.color != -1 ? band.color : MISSING;
    f.fill_pat = band.fill_pat != MISSING ? band.fill_pat : cont.fill_pat;
    GPH_fill_attr(&f);
}

// Line sample of band `li`: its colour when the contours have none, its
// style, else one from the dash mode, its width, else the contours' or 1.
void apply_line(const CONT_state &st, const Gattribs &band, const Gattribs &cont, float upper)
{
    Gattribs l;
    ATTRIB_init(&l);
    if (cont.color == -1 && band.color != -1) l.color = band.color;
    if (band.style != MISSING) {
        l.style = band.style;
    } else if (st.dash == -1) {
        l.style = (!is_set(st.base) || upper >= st.base) && upper >= 0 ? 1 : 2;
    } else if (st.dash == 1) {
        l.style = 2;
    } else {
        l.style = cont.style != MISSING ? cont.style : 1;
    }
    l.width = band.width != MISSING_F ? band.width : cont.width != MISSING_F ? cont.width : 1.0f;
    GPH_line_attr(&l);
}

// Decimals of the numbers under a bar, one count for the whole bar so that
// "5" does not stand beside "10.0" nor "5.0" beside "10": the fewest with
// which every level is written as it is, but no more than the two
// significant digits of the finest level ask for (as set_num "2.2.0").
int bar_decimals(const std::vector<float> &levels)
{
    int most = 0;
    for (float v : levels) {
        const double a = std::fabs(static_cast<double>(v));
        if (a < 1e-5 || !std::isfinite(a)) continue;
        most = std::max(most, 1 - static_cast<int>(std::floor(std::log10(a))));
    }
    most = std::min(most, 6);
    for (int d = 0; d < most; ++d) {
        const double scale = std::pow(10.0, d);
        const bool exact = std::all_of(levels.begin(), levels.end(), [&](float v) {
            const double x = static_cast<double>(v) * scale;
            // Float levels carry a few units of rounding in their last place.
            return std::fabs(x - std::round(x)) <= 1e-3 + 1e-6 * std::fabs(x);
        });
        if (exact) return d;
    }
    return most;
}

// The label of level index k: its text when one was given, else the number
// with the bar's decimals.
void draw_level_text(const CONT_state &st, int k, float x, float y, float level, int decimals)
{
    Gpt pt{x, y};
    if (k >= 0 && k < CONT_MAX_BANDS && st.cont_label[k][0]) {
        GPH_pprint(&pt, st.cont_label[k].data());
        return;
    }
    const double v = std::fabs(level) < 1e-5f ? 0.0 : static_cast<double>(level);
    char num[SET_NUM_MAX + 1];
    std::snprintf(num, sizeof num, "%2.*f", decimals, v);
    GPH_pprint(&pt, num);
}
}  // namespace

void CONT_set_sleep(CONT_sleep_fn fn) { bm.sleep = fn; }

int CONT_draw_bar(int orient, const char *label)
{
    CONT_state &st = CONT_st();
    // A bar that is not drawn leaves nothing for the value read-out.
    st.bar_inc = 0;
    if (orient != 1) return -1;

    const char *plain = gget_inverse() ? "black" : "white";
    Gattribs text, cont;
    ATTRIB_init(&text);
    ATTRIB_get("color_text", plain, &text);
    ATTRIB_init(&cont);
    ATTRIB_get("color_cont", plain, &cont);
    if (st.fill_pat != MISSING) cont.fill_pat = st.fill_pat;

    const bool bar_range = is_set(st.bar_max);
    float hi = bar_range ? st.bar_max : st.grid_max;
    float lo = bar_range ? st.bar_min : st.grid_min;

    if (!is_set(st.intrvl))
        CONT_res_number("CONT_draw_bar", "con_interval", -CONT_BIG_VALUE, CONT_BIG_VALUE, MISSING_F, &st.intrvl);
    read_con_base(st, bar_range, &hi, &lo);

    const bool levels = st.has_levels();
    if (!is_set(st.conlo) || bar_range) {
        if (levels) {
            st.conlo = st.cont_value[0];
        } else {
            if (!is_set(hi)) return -1;
            if (!is_set(st.intrvl) || st.intrvl <= 0) {
                st.num_cont = st.color_num - 1;
                st.intrvl = CONT_calc_intrvl(hi, lo, st.num_cont);
            }
            CONT_level_extent(hi, lo);
        }
    }
    if (levels && st.num_cont > 1) st.intrvl = st.cont_value[1] - st.cont_value[0];
    if (st.num_cont > most_levels || st.num_cont <= 0 || st.intrvl == 0 || !is_set(st.intrvl)) return -1;

    const float cb = is_set(st.base) ? st.base : st.conlo;
    const int step = st.num_cont / 15 + 1;

    Glim v, a;
    PLT_get_view(&v);
    GPH_get_view_size(&a);
    float h = v.y_min - a.y_min;
    const bool full = PLT_get_full_lab() != 0;
    if (full) {
        h = bar_height;
    } else {
        if (h > bar_height) h = bar_height;
        if (h < smallest_gap) return -1;
    }
    Glim &b = st.bar_lim;
    b.x_min = v.x_min + left_margin * (v.x_max - v.x_min);
    b.x_max = (v.x_min + v.x_max) / 2;
    if (full) {
        b.y_min = v.y_min + 0.15f * h;
        b.y_max = v.y_min + h;
    } else {
        b.y_max = v.y_min - 0.15f * h;
        b.y_min = v.y_min - h;
    }
    const float mid = (b.y_min + b.y_max) / 2;
    const float inc = (b.x_max - b.x_min) / static_cast<float>(st.num_cont);

    GPH_trans(1);
    GPH_line_attr(nullptr);
    GPH_text_attr(nullptr, 1);
    GPH_text_align(GCENTER_HOR, GBASE_VERT);
    Gattribs sized = text;
    sized.height = MISSING_F;
    GPH_text_attr(&sized, label_height * (b.y_max - b.y_min));
    GPH_line_attr(&text);

    const int type = st.cont_type;
    const bool fills = type == 15 || type == 16 || type == 17;
    const bool lines = type == 12 || type == 16;
    const int ncol = st.color_num > 0 ? st.color_num : 1;
    // The numbers the bar writes, for their one format.
    std::vector<float> numbered;
    for (int k = 0; k <= st.num_cont; ++k) {
        if (k == st.num_cont ? levels : k % step != 0) continue;
        numbered.push_back(levels ? st.cont_value[k] : st.conlo + static_cast<float>(k) * st.intrvl);
    }
    const int decimals = bar_decimals(numbered);

    float level = st.conlo;
    if (levels) {
        st.con_off = 0;
    } else {
        const double k = std::floor((static_cast<double>(st.conlo) - cb) / st.intrvl + 0.01);
        int off = std::isfinite(k) ? static_cast<int>(std::fmod(k, static_cast<double>(ncol))) : 0;
        st.con_off = off < 0 ? off + ncol : off;
    }

    for (int k = 0; k < st.num_cont; ++k) {
        const float x = b.x_min + static_cast<float>(k) * inc;
        if (levels) {
            level = st.cont_value[k];
            st.intrvl = k + 1 < st.num_cont ? st.cont_value[k + 1] - level : last_gap;
        } else if (k > 0) {
            level += st.intrvl;
        }
        if (k > 0) st.con_off = (st.con_off + 1) % ncol;
        const float upper = type == 12 ? level : level + st.intrvl;
        const Gattribs &band = st.fill_attrib[st.con_off];
        if (fills) apply_fill(band, cont);
        const int li = lines ? (st.con_off + 1) % ncol : st.con_off;
        if (lines) apply_line(st, st.fill_attrib[li], cont, upper);

        if (fills && band.color >= 0) {
            Gpt box[5] = {{x, b.y_max}, {x + inc, b.y_max}, {x + inc, mid}, {x, mid}, {x, b.y_max}};
            CONT_draw_lines(15, 5, box);
        }
        if (lines) {
            Gpt edge[2] = {{x + inc, b.y_max}, {x + inc, mid}};
            CONT_draw_lines(12, 2, edge);
        }
        if (k % step == 0) draw_level_text(st, k, x, b.y_min, level, decimals);
    }
    if (!levels) draw_level_text(st, st.num_cont, b.x_min + static_cast<float>(st.num_cont) * inc, b.y_min,
                                 level + st.intrvl, decimals);

    GPH_line_attr(&text);
    GPH_rect(b.x_min, b.y_max, b.x_min + static_cast<float>(st.num_cont) * inc, mid);

    if (label && *label) {
        // The caption is plain text: a '%' in it is drawn, not formatted.
        GPH_text_align(GLEFT_HOR, GCAP_VERT);
        Gpt pt{v.x_max, v.y_min - caption_drop};
        GPH_pprint(&pt, label);
    }
    st.bar_inc = inc;
    return 0;
}

float CONT_get_bar_value(float x, float y)
{
    const CONT_state &st = CONT_st();
    const Glim &b = st.bar_lim;
    if (st.bar_inc <= 0 || st.num_cont <= 0) return MISSING_F;
    const float right = b.x_min + static_cast<float>(st.num_cont) * st.bar_inc;
    if (x < b.x_min || x > right || y < b.y_min || y > b.y_max) return MISSING_F;
    int k = static_cast<int>((x - b.x_min) / st.bar_inc);
    if (k >= st.num_cont) k = st.num_cont - 1;
    if (st.has_levels()) return k < CONT_MAX_BANDS ? st.cont_value[k] : MISSING_F;
    return st.conlo + static_cast<float>(k) * st.intrvl;
}

int CONT_flash_value(const char *str, float x, float y)
{
    if (!str || std::strncmp(str, "f-Al", 4) != 0) return 0;
    const float px = xW_trans(x, 2, 1);
    const float py = yW_trans(y, 2, 1);
    const float value = CONT_get_bar_value(px, py);
    if (value == MISSING_F) return 0;
    Gattribs band;
    CONT_get_fill_attrib(value, &band);
    if (band.color < 0) return 0;
    float r = 0, g = 0, bl = 0;
    CLR_get_rgb(band.color, &r, &g, &bl);
    for (int i = 0; i < blinks; ++i) {
        wait(blink_secs);
        GPH_set_color(band.color, 0, 0, 0);
        wait(blink_secs);
        GPH_set_color(band.color, r, g, bl);
    }
    return 0;
}
