// The map plotting program's loop: opens (or restarts) the plot for a
// domain, draws the map passes around the entries of the data list, the
// stations, the colour bar and the labels, dumps the picture and, on the
// first call, holds the window; zoom and resize come back through it.
#include "maps/map_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zevcty.h"
#include "zevgks.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "display/cont.h"
#include "display/raw_plt.h"
#include "graphics/colors.h"
#include "graphics/gks_mark.h"
#include "graphics/gks_meta.h"
#include "graphics/gks_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_dump.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"

namespace {

constexpr M_type kWarn = 192;
constexpr float TEXT_SIZE = 0.018f;       // text height in map heights
constexpr float KM_PER_NM = 1.852f;
constexpr size_t TEXT_LEN = 160;          // longest text of an entry, terminator included
constexpr int CONT_FILL = 15;             // contour type of the default bar
constexpr int FIRST_GRID_TYPE = 10;       // plot types that analyse data files onto a grid
constexpr int LAST_GRID_TYPE = 23;

// Diagrams with view offsets of their own.
constexpr int PROJ_XLOGP = 22;
constexpr int PROJ_CATEGORY = 24;
constexpr int PROJ_SKEWT = 40;
constexpr int PROJ_STUVE = 41;
constexpr int PROJ_EMAGRAM = 42;
constexpr int PROJ_TEPHIGRAM = 43;
constexpr int PROJ_RTEPHIGRAM = 44;

// The six label positions of the data list, in PLT_label_pos order.
struct LabelEntry {
    const char *prefix;
    int (*post)(const char *);
};
constexpr LabelEntry kLabels[] = {
    {"ul:", PLT_label_up_left},  {"uc:", PLT_label_up_center},  {"ur:", PLT_label_up_right},
    {"ll:", PLT_label_low_left}, {"lc:", PLT_label_low_center}, {"lr:", PLT_label_low_right},
};

// Marker names of "mark:" entries, tested in this order over the
// characters given.
struct MarkerName {
    const char *name;
    int marker;
};
constexpr MarkerName kMarkers[] = {
    {"dot", 8},    {"pnt", 1},    {".", 1},  {"plus", 2}, {"+", 2},   {"star", 3},   {"*", 3},
    {"crcl", 4},   {"circle", 4}, {"o", 4},  {"x", 5},    {"sqr", 6}, {"square", 6}, {"#", 6},
    {"tri", 7},    {"^", 7},      {"itri", 9}, {"v", 9},
};

bool has_prefix(const char *text, const char *prefix)
{
    return strnicmp(text, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

const LabelEntry *label_entry(const char *entry)
{
    for (const LabelEntry &l : kLabels)
        if (has_prefix(entry, l.prefix)) return &l;
    return nullptr;
}

int marker_number(const char *name)
{
    for (const MarkerName &m : kMarkers)
        if (has_prefix(name, m.name)) return m.marker;
    return std::atoi(name);
}

// Two numbers, ':' and the rest of the entry ("%f:%f:" then the text, cut
// to TEXT_LEN - 1 characters).  False when a number or the ':' before the
// text is missing; the text may then be empty.
bool two_numbers_and_text(const char *s, float *a, float *b, char *text)
{
    int n = -1;
    if (std::sscanf(s, "%f:%f:%n", a, b, &n) < 2 || n < 0) return false;
    std::snprintf(text, TEXT_LEN, "%s", s + n);
    return true;
}

// The settings of one call.
struct Plot {
    Gattribs attr;        // data attributes ("color_data")
    float scale = 1.0f;   // text scale ("plot_scale")
    bool bar = false;     // a colour bar was drawn
};

void draw_bar(Plot &p)
{
    GPH_trans(1);
    CONT_draw_bar(1, "");
    GPH_trans(2);
    p.bar = true;
}

void text_at(Plot &p, float x, float y, const char *text)
{
    if (!text[0]) return;
    GPH_text_attr(&p.attr, MAP_get_vert() * p.scale * TEXT_SIZE);
    GPH_printf(x, y, "%s", text);
}

void xy_entry(Plot &p, const char *s)
{
    float x, y;
    char text[TEXT_LEN];
    if (two_numbers_and_text(s, &x, &y, text)) text_at(p, x, y, text);
}

void text_entry(Plot &p, const char *s)
{
    float lat, lon, x = MISSING_F, y = MISSING_F;
    char text[TEXT_LEN];
    // A point the projection cannot place draws nothing.
    if (!two_numbers_and_text(s, &lat, &lon, text) || !MAP_tran_point(lat, lon, &x, &y)) return;
    text_at(p, x, y, text);
}

void mark_entry(Plot &p, const char *s)
{
    float lat, lon, x = MISSING_F, y = MISSING_F;
    char name[TEXT_LEN];
    if (!two_numbers_and_text(s, &lat, &lon, name) || !name[0] || !MAP_tran_point(lat, lon, &x, &y)) return;
    GPH_mark_attr(&p.attr, 1.0f);
    gset_marker_type(marker_number(name));
    GPH_mark(x, y);
}

void range_entry(Plot &p, const char *s)
{
    float lat, lon, dist, x = MISSING_F, y = MISSING_F;
    // A missing distance gives no ring: a radius of -9999 km has no meaning.
    if (std::sscanf(s, "%f:%f:%f", &lat, &lon, &dist) != 3 || dist == MISSING_F) return;
    if (!MAP_tran_point(lat, lon, &x, &y)) return;
    GPH_line_attr(&p.attr);
    MAP_draw_circle(x, y, dist * KM_PER_NM);
}

void data_file(char *entry)
{
    const int type = FLAG_get(FLAG_PLOT_TYPE);
    if (type >= FIRST_GRID_TYPE && type <= LAST_GRID_TYPE) {
        // The analysed grid is drawn with the contour settings in force;
        // a file that did not open draws nothing (its message was given).
        RAW_grid_file(entry, 1);
        Domain dom;
        MAP_get_domain(&dom);
        RAW_draw_grid(&dom, MAP_callback);
        return;
    }
    char path[FILE_NAME_LEN];
    // A name too long for a path is refused (and reported) there.
    if (!FILE_add_path(RES_get("raw_path"), entry, path)) return;
    int kind = FILE_TYPE_RAW;
    if (!FILE_is_stdio(path)) {
        std::string name = path;
        const size_t colon = name.find(':');
        if (colon != std::string::npos) name.resize(colon);
        kind = FILE_type(name.c_str());
    }
    if (kind == FILE_TYPE_META) {
        gread_metafile(path);
        return;
    }
    if (kind != FILE_TYPE_RAW) MESS_print(kWarn, "File may not be in raw format, trying anyway!\n");
    RAW_plot_file(path, 1);
}

void entry(Plot &p, char *e)
{
    if (const LabelEntry *l = label_entry(e)) {
        char text[PLT_LABEL_FORMAT_LEN];
        PLT_label_format(e + std::strlen(l->prefix), text, sizeof text);
        l->post(text);
    } else if (has_prefix(e, "xy:")) {
        xy_entry(p, e + 3);
    } else if (has_prefix(e, "text:")) {
        text_entry(p, e + 5);
    } else if (has_prefix(e, "mark:")) {
        mark_entry(p, e + 5);
    } else if (has_prefix(e, "range:")) {
        range_entry(p, e + 6);
    } else if (stricmp(e, "map") == 0) {
        MAP_draw(MAP_PASS_PLAIN);
    } else {
        data_file(e);
    }
}

// The plane window's corners with their earth points, at the out4 level.
void report_corners()
{
    Glim w{};
    MAP_get_window(&w);
    const struct {
        const char *format;
        float x, y;
    } corners[] = {
        {"Up  Left: %8.3f,%8.3f Lat: %8.3f Lon: %8.3f\n", w.x_min, w.y_max},
        {"Up  Rght: %8.3f,%8.3f Lat: %8.3f Lon: %8.3f\n", w.x_max, w.y_max},
        {"Low Left: %8.3f,%8.3f Lat: %8.3f Lon: %8.3f\n", w.x_min, w.y_min},
        {"Low Rght: %8.3f,%8.3f Lat: %8.3f Lon: %8.3f\n", w.x_max, w.y_min},
    };
    for (const auto &c : corners) {
        // A projection without an inverse leaves them missing.
        float lat = MISSING_F, lon = MISSING_F;
        MAP_untran_point(c.x, c.y, &lat, &lon);
        MESS_print(M_OUT4, c.format, c.x, c.y, lat, lon);
    }
}

// Width over height of the domain's plane window, kept between 1/2 and 2;
// 1.1 for a window of no size.
float window_aspect(Domain *domain)
{
    Domain saved;
    MAP_get_domain(&saved);
    MAP_domain(domain);
    MAP_limits lim{};
    MAP_get_limits(&lim);
    MAP_domain(&saved);
    const float w = lim.x_max - lim.x_min, h = lim.y_max - lim.y_min;
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w / h)) return 1.1f;
    return std::clamp(w / h, 0.5f, 2.0f);
}

// The view offsets and the aspect of the domain's kind.  A diagram keeps
// room beside its frame for its labels, whether this call opens the plot
// or draws into one already open (a zoom, a resize, a caller's plot).
float kind_aspect(Domain *domain)
{
    float aspect = DOM_aspect(domain);
    switch (domain->proj) {
    case PROJ_SKEWT:
    case PROJ_STUVE:
    case PROJ_EMAGRAM:
    case PROJ_RTEPHIGRAM:
        // Room for the pressure labels on the left and the temperature
        // labels below.
        PLT_set_view_offsets(0.05f, 0.04f, 0.05f, 0.04f);
        aspect = 1.1f;
        break;
    case PROJ_TEPHIGRAM:
        // The frame takes the window's shape, on which the isotherms and
        // dry adiabats cross at right angles.
        PLT_set_view_offsets(0.05f, 0.04f, 0.05f, 0.04f);
        aspect = window_aspect(domain);
        break;
    case PROJ_XLOGP:
        PLT_set_view_offsets(0.06f, 0.05f, 0.05f, 0.035f);
        aspect = 1.5f;
        break;
    case PROJ_CATEGORY:
        PLT_set_view_offsets(0.06f, 0.05f, 0.05f, 0.035f);
        break;
    default:
        break;
    }
    return aspect;
}

// Opens the plot with the offsets and aspect of the domain's kind.
int open_plot(Domain *domain)
{
    if (PLT_open(kind_aspect(domain)) != 0) return -1;
    PLT_set_callback(MAP_callback);
    PLT_set_zoom_func(MAP_plot);
    PLT_set_resize_func(MAP_plot);
    return 0;
}

}  // namespace

int MAP_plot(Domain *domain)
{
    if (!domain) return 0;
    const bool graphics = gchk_graphics() != 0;
    // Nothing is opened when nothing is to be drawn.
    if (graphics ? PLT_reset(kind_aspect(domain)) != 0 : open_plot(domain) != 0) return 0;

    MAP_setup(domain);
    report_corners();
    MAP_draw(MAP_PASS_MINUS | MAP_PASS_PLAIN);

    ParsedList entries;
    RES_getvals("filename", &entries.argc, &entries.argv);
    const int num = entries.argc;
    char **list = entries.argv;

    bool labels_only = true;
    for (int i = 0; i < num; i++) labels_only = labels_only && label_entry(list[i]) != nullptr;
    const char *prior = RES_get("stat_prior");
    const char *ids = RES_get("identifier");
    if (labels_only && ((prior && *prior) || (ids && *ids))) CTY_plot();

    Plot p;
    ATTRIB_init(&p.attr);
    ATTRIB_get("color_data", "green", &p.attr);
    if (RES_getval("plot_scale", &p.scale, CV_float) <= 0) p.scale = 1.0f;

    for (int i = 0; i < num; i++) {
        entry(p, list[i]);
        float mx = MISSING_F, mn = MISSING_F;
        RAW_get_range(&mx, &mn);
        CONT_set_range(mx, mn);
        if (!p.bar && CONT_get_bar() > 0) draw_bar(p);
    }

    MAP_draw(MAP_PASS_PLUS);
    PLT_labels();
    if (!p.bar && CONT_get_bar() > 0) {
        CONT_set_type(CONT_FILL);
        CONT_set_fill_colors(nullptr, 0);
        draw_bar(p);
    }

    PLT_dump(0);
    if (!graphics) PLT_close();
    return 0;
}

void MAP_callback(int, char *str, float x, float y)
{
    PLT_print_values(str, x, y);
    PLT_plot_zoom(str, x, y);
    PLT_plot_resize(str, x, y);
}
