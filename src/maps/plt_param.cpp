// Plot parameters of the plot framework: the words of "plot_param" that
// tune a plot, most of them handing a setting on to the module that owns
// it, the panel layouts, the dump words of "out_file", and the viewport
// margins.
#include "maps/plt_param.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/date.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "display/cont.h"
#include "graphics/gif.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_loop.h"
#include "graphics/gks_obj.h"
#include "graphics/gks_ps.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_x11.h"
#include "gridcalc/grd_tool.h"
#include "gridfile/grd_read.h"
#include "gridfile/grib.h"
#include "maps/cty_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"

namespace {
struct State {
};
State st;

// Dump types (PLT_dump_type).
constexpr int DUMP_XWD = 1;
constexpr int DUMP_GIF = 2;
constexpr int DUMP_IMG = 3;
constexpr int DUMP_PNG = 4;

// One integer at the start of `value`; false when none is there.
bool read_int(const char *value, int *val) { return std::sscanf(value, "%d", val) == 1; }

// An integer value with a default for a value below 1 or none.
int int_or(const char *value, int def)
{
    int v = 0;
    return read_int(value, &v) && v >= 1 ? v : def;
}

void set_full(const char *, const char *) { PLT_set_view_offset(0.0f); }

void set_fullab(const char *, const char *)
{
    PLT_set_view_offset(0.0f);
    PLT_set_full_lab(1);
}

void set_tz(const char *, const char *value)
{
    if (*value) DATE_set_TZ(value);
}

void set_over(const char *, const char *value)
{
    int base = 0, num = 0;
    const int n = std::sscanf(value, "%d:%d", &base, &num);
    if (n >= 1) PLT_set_overlay_base(base);
    if (n == 2) PLT_set_num_overlay(num);
}

void set_lalo(const char *, const char *value)
{
    float lat = 0.0f, lon = 0.0f;
    int dot = 0, extra = 0;
    const int n = std::sscanf(value, "%f:%f:%d:%d", &lat, &lon, &dot, &extra);
    if (n < 1) return;
    if (n < 2) lon = lat;
    if (n < 3) dot = 0;
    if (n < 4) extra = 0;
    MAP_latlon(lat, lon, dot, extra);
}

void set_gridx(const char *item, const char *)
{
    // The factor follows the word without a separator: "gridx2".
    int fact = 0;
    if (std::strlen(item) > 5 && read_int(item + 5, &fact)) GRD_set_grid_factor(fact);
}

void set_plt_skip(const char *, const char *value)
{
    int x = 0, y = 0;
    const int n = std::sscanf(value, "%d:%d", &x, &y);
    if (n >= 1) CONT_set_skip(x, n == 2 ? y : x);
}

void set_plt_off(const char *, const char *value)
{
    float x = 0.0f, y = 0.0f;
    const int n = std::sscanf(value, "%f:%f", &x, &y);
    if (n >= 1) CONT_set_plot_offset(x, n == 2 ? y : x);
}

void set_plt_grid(const char *, const char *value)
{
    int val = 1;
    if (!read_int(value, &val)) val = 1;
    MAP_set_plot_limit(val);
}

void set_loc_pr(const char *, const char *value)
{
    int val = 0;
    if (read_int(value, &val)) DOM_set_loc_prior(val);
}

void set_vp_size(const char *, const char *value) { PLT_panel_decode(value); }

void set_font(const char *, const char *value)
{
    if (*value) GPH_set_def_font(value);
}

void set_bar(const char *item, const char *value)
{
    CONT_set_bar(2);
    if (std::strlen(item) <= 3) return;
    float mn = 0.0f, mx = 0.0f;
    const int n = std::sscanf(value, "%f:%f", &mn, &mx);
    // One number only sets the minimum; the maximum stays the data's.
    if (n == 2) CONT_set_bar_range(mx, mn);
    else if (n == 1) CONT_set_bar_range(static_cast<float>(MISSING), mn);
}

void set_shadow(const char *, const char *value) { gset_font_drop(int_or(value, 4)); }
void set_max_bad(const char *, const char *value) { GRIB_set_max_bad(int_or(value, 5)); }
void set_min_size(const char *, const char *value) { FILE_set_min_size(int_or(value, 0)); }

void set_grdfmt(const char *, const char *value)
{
    if (*value) GRD_set_format(value);
}

// A dump word: the name is what follows the fourth character ("gif=x.gif"),
// the type's default for the bare word.
void dump_word(int type, const char *item)
{
    PLT_set_dump(type, std::strlen(item) > 3 ? item + 4 : nullptr);
}

void set_gif(const char *item, const char *) { dump_word(DUMP_GIF, item); }
void set_png(const char *item, const char *) { dump_word(DUMP_PNG, item); }
void set_img(const char *item, const char *) { dump_word(DUMP_IMG, item); }
void set_xwd(const char *item, const char *) { dump_word(DUMP_XWD, item); }

using Handler = void (*)(const char *item, const char *value);
// Calls a setter of one int argument with a fixed value.
template <int (*Fn)(int), int V>
void fixed(const char *, const char *)
{
    Fn(V);
}

void set_pscolor(const char *, const char *)
{
    gps_set_colorPS(1);
    gset_inverse(1);
}

int message_page(int val) { return MESS_set_page(val); }
int redraw(int val) { return gset_redraw(val); }

struct Word {
    const char *word;
    bool exact;  // whole item (else: the item begins with the word)
    Handler fn;
};

// The words in the order they are tried; the first match wins, so the exact
// "gif_inter" is found before the prefix "gif" and "nobar" before "bar".
const Word words[] = {
    {"full", true, set_full},
    {"fullab", true, set_fullab},
    {"nopage", true, fixed<message_page, 0>},
    {"page", true, fixed<message_page, 1>},
    {"noredraw", true, fixed<redraw, 0>},
    {"id", true, fixed<CTY_set_id_type, 0>},
    {"wmo", true, fixed<CTY_set_id_type, 1>},
    {"cod_wmo", true, fixed<CTY_set_id_type, 2>},
    {"tz", false, set_tz},
    {"over", false, set_over},
    {"lalo", false, set_lalo},
    {"gridx", false, set_gridx},
    {"plt_skip", false, set_plt_skip},
    {"plt_off", false, set_plt_off},
    {"plt_grid", false, set_plt_grid},
    {"loc_pr", false, set_loc_pr},
    {"vp_size", false, set_vp_size},
    {"font", false, set_font},
    {"gif_inter", true, fixed<GIF_interlace, 1>},
    {"gif_norm", true, fixed<GIF_interlace, 0>},
    {"gif_trans", true, fixed<GIF_transparent, 1>},
    {"inv", true, fixed<gset_inverse, 1>},
    {"lcmap", true, fixed<gset_local_colormap, 1>},
    {"nolcmap", true, fixed<gset_local_colormap, 0>},
    {"rwclr", true, fixed<gset_rw_colors, 1>},
    {"norwclr", true, fixed<gset_rw_colors, 0>},
    {"nolooptitle", true, fixed<gset_loop_title, 0>},
    {"pscolor", true, set_pscolor},
    {"psrev", true, fixed<gps_set_reverse, 1>},
    {"clear", true, fixed<gset_pix_mode, 1>},
    {"new", true, fixed<gset_pix_mode, 2>},
    {"kill", true, fixed<gset_pix_mode, 9>},
    {"bar", false, set_bar},
    {"nobar", true, fixed<CONT_set_bar, -2>},
    {"nohdr", true, fixed<GRD_use_hdr_file, 0>},
    {"shadow", false, set_shadow},
    {"max_bad", false, set_max_bad},
    {"min_size", false, set_min_size},
    {"grdfmt", false, set_grdfmt},
    {"gif", false, set_gif},
    {"png", false, set_png},
    {"img", false, set_img},
    {"xwd", false, set_xwd},
};

const Word *find_word(const char *item)
{
    for (const Word &w : words) {
        const size_t wlen = std::strlen(w.word);
        if (w.exact ? stricmp(item, w.word) == 0 : strnicmp(item, w.word, static_cast<int>(wlen)) == 0) return &w;
    }
    return nullptr;
}

void apply_word(const char *item)
{
    const Word *w = find_word(item);
    if (!w) return;
    const size_t len = std::strlen(item), wlen = std::strlen(w->word);
    // The value follows the word and one separator; never past the end.
    const char *value = len > wlen ? item + wlen + 1 : item + len;
    w->fn(item, value);
}

// The image words of "out_file" request window dumps.
void apply_out_file(const char *item)
{
    if (strnicmp(item, "gif", 3) == 0) dump_word(DUMP_GIF, item);
    else if (strnicmp(item, "png", 3) == 0) dump_word(DUMP_PNG, item);
}

}  // namespace

int PLT_param_decode()
{
    RES_each_value("plot_param", apply_word);
    RES_each_value("out_file", apply_out_file);
    return 0;
}

int PLT_param_known(const char *item) { return item && find_word(item) ? 1 : 0; }

int PLT_panel_decode(const char *str)
{
    if (!str) return 0;
    float w = 1.0f, h = 1.0f, x = 0.0f, y = 0.0f;
    if (std::sscanf(str, "%fx%f+%f+%f", &w, &h, &x, &y) != 4) return 0;
    if (w > 1.0f) {
        // A grid of panels: column x, row y counted from the top left.
        w = std::min(std::max(w, 1.0f), 8.0f);
        h = std::min(std::max(h, 1.0f), 8.0f);
        GPH_set_view_size(1.0f / w, 1.0f / h, x / w, 1.0f - (1.0f + y) / h);
    } else {
        GPH_set_view_size(w, h, x, y);
    }
    return 0;
}

void PLT_param_reset() { st = State{}; }
