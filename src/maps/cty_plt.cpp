// The station plot: reads the station file straight through and hands each
// selected station to the point-data plotter as a text point, labelled by
// its call sign, WMO number, station number or a text of the selection
// list, and coloured by priority when colour bands are asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zevcty.h"
#include "zevgks.h"
#include "zevraw.h"
#include "core/region.h"
#include "core/string.h"
#include "display/cont.h"
#include "graphics/colors.h"
#include "maps/maptran.h"

namespace {

constexpr int TEXT_POINT = 1;        // plot type of a labelled point
constexpr size_t LABEL_LEN = sizeof(RAW_data{}.data);  // 39 characters
// Each priority in a colour band of its own.
constexpr float BAND_BASE = 0.5f;
constexpr float BAND_INTERVAL = 1.0f;

// Which text labels a station.
enum Output { LABEL_CALL = 0, LABEL_WMO = 1, LABEL_NUM = 2, LABEL_ID = 3 };

struct State {
    int marker = 0;  // marker of the points, 0 the plotter's own
    int output = LABEL_CALL;
    int nzero = 0;   // leave out stations numbered 0
    int fill = 0;    // colour by priority once "color_fill" was seen
};
State st;

bool has_prefix(const char *text, const char *prefix)
{
    return strnicmp(text, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

// The text of an item after its first `n` characters, empty when the item
// is no longer.
const char *after(const char *item, size_t n) { return std::strlen(item) > n ? item + n : ""; }

// One item of the "identifier" list, cut at its first ':'.
struct Item {
    std::string id;     // the part before the ':'
    std::string extra;  // the rest, when there was a ':'
    bool has_extra = false;
    bool used = false;  // the extra text went to a station
};

std::vector<Item> read_items()
{
    std::vector<Item> items;
    RES_each_value("identifier", [&](const char *value) {
        Item it;
        const char *colon = std::strchr(value, ':');
        if (colon) {
            it.id.assign(value, colon);
            it.extra = colon + 1;
            it.has_extra = true;
        } else {
            it.id = value;
        }
        items.push_back(std::move(it));
    });
    return items;
}

// The position and label an extra text gives: LAT ':' LON ':' LABEL.  The
// count of fields read (sscanf).  The label is cut to what a point holds.
struct Given {
    float lat = MISSING_F, lon = MISSING_F;
    char label[LABEL_LEN] = "";
    int num = 0;
};

Given read_given(const std::string &extra)
{
    static_assert(LABEL_LEN == 40, "the label format below reads 39 characters");
    Given g;
    g.num = std::sscanf(extra.c_str(), "%f:%f:%39s", &g.lat, &g.lon, g.label);
    if (g.num < 3) g.label[0] = '\0';
    return g;
}

// Copies `text` into the point's label, cut to fit, '_' back to blanks.
void set_label(RAW_data &pt, const char *text)
{
    std::snprintf(pt.data, sizeof pt.data, "%s", text);
    fill_string(pt.data, '_', ' ');
}

// A point of its own: nothing of an earlier point carried over.
void fresh_point(RAW_data &pt)
{
    pt.type = TEXT_POINT;
    RAW_data_init(&pt);
    pt.format[0] = '\0';
}

// The default label of a station.
void default_label(RAW_data &pt, const CTY_data &city)
{
    if (st.output == LABEL_WMO)
        std::snprintf(pt.data, sizeof pt.data, "%5.5d", city.wmo);
    else if (st.output == LABEL_NUM)
        std::snprintf(pt.data, sizeof pt.data, "%d", city.num);
    else
        std::snprintf(pt.data, sizeof pt.data, "%s", city.id);
}

// Applies the extra text of the list item that selected the station: a
// position and label, or, without a number, the whole text as the label.
void apply_extra(Item &item, CTY_data &city, RAW_data &pt)
{
    if (!item.has_extra || item.used) return;
    const Given g = read_given(item.extra);
    if (g.num >= 1) {
        city.lat = g.lat;
        if (g.num >= 2) city.lon = g.lon;
        if (g.num >= 3) set_label(pt, g.label);
    } else {
        char word[LABEL_LEN] = "";
        if (std::sscanf(item.extra.c_str(), "%39s", word) == 1) set_label(pt, word);
    }
    item.used = true;
}

// The points of the list that matched no station: those whose extra text
// gives a latitude and a longitude.
void plot_given_points(const std::vector<Item> &items)
{
    for (const Item &item : items) {
        if (!item.has_extra || item.used) continue;
        const Given g = read_given(item.extra);
        // A latitude without a longitude is no position.
        if (g.num < 2) continue;
        RAW_data pt;
        fresh_point(pt);
        // A position the projection cannot place is not plotted.
        if (!MAP_tran_point(g.lat, g.lon, &pt.x, &pt.y)) continue;
        set_label(pt, g.num >= 3 ? g.label : item.id.c_str());
        RAW_plot_data(&pt);
    }
}

}  // namespace

int CTY_plot_param()
{
    RES_each_value("plot_param", [](const char *item) {
        if (has_prefix(item, "mark")) {
            st.marker = ATTR_parse_marker(after(item, 5));
        } else if (has_prefix(item, "wmo")) {
            st.output = LABEL_WMO;
        } else if (has_prefix(item, "num")) {
            st.output = LABEL_NUM;
        } else if (has_prefix(item, "id")) {
            st.output = LABEL_ID;
        } else if (has_prefix(item, "nzero")) {
            st.nzero = std::strlen(item) > 6 ? std::atoi(item + 6) : 1;
        }
    });
    return 0;
}

int CTY_plot()
{
    const int fd = CTY_open_file("sao.cty", nullptr);
    if (fd < 0) return 0;
    CTY_plot_param();

    std::vector<Item> items = read_items();
    std::vector<char *> ids;
    for (Item &it : items) ids.push_back(it.id.data());
    const int numid = static_cast<int>(ids.size());

    Gattribs attr;
    ATTRIB_init(&attr);
    ATTRIB_get("color_data", "green", &attr);
    float scale = 1.0f;
    if (RES_getval("plot_scale", &scale, CV_float) <= 0) scale = 1.0f;
    RAW_plot_init(&attr, scale);

    if (RES_get("color_fill")) {
        CONT_set_fill_colors(nullptr, 0);
        CONT_set_base(BAND_BASE);
        CONT_set_intrvl(BAND_INTERVAL);
        st.fill = 1;
    }
    if (st.marker) RAW_set_marker(st.marker);

    const int prior = DOM_get_prior();
    CTY_data city;
    while (CTY_read(fd, &city) > 0) {
        if (city.prior > prior) continue;
        if (st.nzero && city.num == 0) continue;
        RAW_data pt;
        fresh_point(pt);
        if (numid > 0) {
            const int k = CTY_data_cmp(numid, ids.data(), &city);
            if (k < 0 || k >= numid) continue;
            apply_extra(items[static_cast<size_t>(k)], city, pt);
        }
        if (!MAP_tran_point(city.lat, city.lon, &pt.x, &pt.y)) continue;
        if (st.fill) {
            Gattribs band;
            CONT_get_fill_attrib(static_cast<float>(city.prior), &band);
            // A priority in no band keeps the data colour.
            if (band.color >= 0) pt.attr.color = band.color;
        }
        if (!pt.data[0]) default_label(pt, city);
        RAW_plot_data(&pt);
    }
    CTY_close(fd);

    plot_given_points(items);
    return 0;
}

void CTY_plot_reset() { st = State{}; }
