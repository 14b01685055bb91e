// Output image files and plot parameters of the satellite display: the
// "out_file" words that ask for a package image file of each processed
// frame, and the display's own words of "plot_param".
#include <cstdio>
#include <cstring>

#include "zev.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/colors.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "satellite/sat_read.h"
#include "satellite/sat_tool.h"

namespace {
constexpr M_type kError = 192;

struct State {
    int over = 0;
    int bar = 0;
    int refresh = 0;
};
State st;

// ---- plot parameters ----

// The value of a word: what follows the keyword and one separator, empty
// when the item ends before it.
const char *value_of(const char *item, size_t kwlen)
{
    const size_t len = std::strlen(item);
    return len > kwlen + 1 ? item + kwlen + 1 : item + len;
}

void bad_value(const char *item) { MESS_print(kError, "SAT_plot_param: Missing or invalid value: %s\n", item); }

bool get_int(const char *item, size_t kwlen, int *val)
{
    if (std::sscanf(value_of(item, kwlen), "%d", val) == 1) return true;
    bad_value(item);
    return false;
}

bool get_float(const char *item, size_t kwlen, float *val)
{
    if (std::sscanf(value_of(item, kwlen), "%f", val) == 1) return true;
    bad_value(item);
    return false;
}

void set_remap(const char *item)
{
    // The bare word (or one without a value) asks for the default step.
    int inc = 20;
    if (*value_of(item, 5) && !get_int(item, 5, &inc)) return;
    SAT_set_remap_inc(inc);
}

void set_zoom(const char *item)
{
    float zoom = 0.0f;
    if (get_float(item, 4, &zoom)) SAT_set_zoom(zoom);
}

void set_fill(const char *item)
{
    const char *value = value_of(item, 4);
    if (!*value) {
        bad_value(item);
        return;
    }
    SAT_set_fill(ATTR_parse_fill_pat(value));
}

void set_over(const char *item)
{
    // "over=B:N" with numbers is the plot framework's overlay count of the
    // labels, not a request for a transparent image.
    const char *value = value_of(item, 4);
    int base = 0;
    if (std::strlen(item) > 4 && std::sscanf(value, "%d", &base) == 1) return;
    st.over = 1;
}

void set_bar(int bar)
{
    st.bar = bar;
    // The bar takes the room of the lower labels, as a contour bar does.
    PLT_set_label_bar(1);
}

void set_pixoff(const char *item)
{
    int val = 0;
    if (get_int(item, 6, &val)) SAT_set_pix_off(val);
}

void set_lon(const char *item, bool is_min)
{
    float lon = 0.0f;
    if (!get_float(item, 6, &lon)) return;
    float mn = MISSING_F, mx = MISSING_F;
    SAT_get_lon_limits(&mn, &mx);
    if (is_min) mn = lon;
    else mx = lon;
    SAT_set_lon_limits(mn, mx);
}

void set_shift(const char *item)
{
    int val = 0;
    if (get_int(item, 5, &val)) SAT_set_bit_shift(val);
}

void set_cutoff(const char *item)
{
    int values[4] = {0, 0, 0, 0};
    const int n = std::sscanf(value_of(item, 6), "%d:%d:%d:%d", &values[0], &values[1], &values[2], &values[3]);
    // Nothing readable switches the classes off.
    SAT_set_cutoff(n > 0 ? n : 0, values);
}

// True when the item is one of the display's own words (and applies it).
bool plot_word(const char *item)
{
    if (strnicmp(item, "remap", 5) == 0) set_remap(item);
    else if (strnicmp(item, "tran_sat", 8) == 0) SAT_set_tran_sat(1);
    else if (strnicmp(item, "tran_zev", 8) == 0) SAT_set_tran_sat(0);
    else if (strnicmp(item, "no_pixave", 8) == 0) SAT_set_pix_ave(0);
    else if (strnicmp(item, "zoom", 4) == 0) set_zoom(item);
    else if (strnicmp(item, "fill", 4) == 0) set_fill(item);
    else if (strnicmp(item, "over", 4) == 0) set_over(item);
    else if (strnicmp(item, "bar", 3) == 0) set_bar(1);
    else if (strnicmp(item, "irbar", 3) == 0) set_bar(2);
    else if (strnicmp(item, "pixoff", 6) == 0) set_pixoff(item);
    else if (strnicmp(item, "minlon", 6) == 0) set_lon(item, true);
    else if (strnicmp(item, "maxlon", 6) == 0) set_lon(item, false);
    else if (strnicmp(item, "shift", 5) == 0) set_shift(item);
    else if (stricmp(item, "refresh") == 0) st.refresh = 1;
    else if (strnicmp(item, "cutoff", 6) == 0) set_cutoff(item);
    else return false;
    return true;
}

// Value-taking words of "plot_param" that the other readers of this
// program's run take: the point-data plot ("skip=", "text=", "mark=",
// "yba=", "xy=") and the station plot ("nzero=").
bool other_value_word(const char *item)
{
    static constexpr const char *words[] = {"skip", "text", "mark", "yba", "xy", "nzero"};
    for (const char *w : words)
        if (strnicmp(item, w, static_cast<int>(std::strlen(w))) == 0) return true;
    return false;
}

// A word with a value ("name=value") that no reader of the run takes, such
// as a mistyped dump word ("pgn=t.png"), would silently write nothing: it
// is reported.  Bare words stay free for the readers of the map items.
bool unknown_word(const char *item)
{
    if (!std::strchr(item, '=')) return false;
    if (PLT_param_known(item) || other_value_word(item)) return false;
    MESS_print(kError, "SAT_plot_param: Unknown plot parameter: %s\n", item);
    return true;
}
}  // namespace

int SAT_out_file()
{
    int result = 0;
    RES_each_value("out_file", [&result](const char *item) {
        // Window dumps are the plot framework's; they name no image file.
        if (stricmp(item, "none") == 0 || strnicmp(item, "gif", 3) == 0 || strnicmp(item, "png", 3) == 0)
            return;
        if (strnicmp(item, "imgz", 4) == 0) {
            result = 2;
            FILE_set_name(std::strlen(item) > 5 ? item + 5 : "sat_img");
        } else if (strnicmp(item, "img", 3) == 0) {
            result = 1;
            FILE_set_name(std::strlen(item) > 4 ? item + 4 : "sat_img");
        } else {
            result = 1;
            FILE_set_name(item);
        }
    });
    return result;
}

int SAT_plot_param()
{
    // The words of this plot alone: an earlier plot's bar, overlay or
    // refresh request does not carry over.
    st.over = st.bar = st.refresh = 0;
    int unknown = 0;
    RES_each_value("plot_param", [&unknown](const char *item) {
        if (!plot_word(item) && unknown_word(item)) ++unknown;
    });
    return unknown ? -1 : 0;
}

int SAT_get_over() { return st.over; }
int SAT_get_bar() { return st.bar; }
int SAT_get_refresh() { return st.refresh; }

void SAT_param_reset() { st = State{}; }
