// Point plots: the point-plot attributes and their vocabularies (point
// format items, position keys, "plot_param" items), drawing one point by
// its plot type in its band colour, plotting a whole point-data file on
// the current map (the map-list item "rf:" and the data plots), and the
// point-contour plot: a file's values analysed onto grid entry 0, saved as
// a grid file on request and contoured.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zevcty.h"
#include "zevgks.h"
#include "zevgrd.h"
#include "zevraw.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/system.h"
#include "core/var_tool.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "display/object.h"
#include "display/raw_intern.h"
#include "graphics/colors.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_mark.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_dump.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "maps/windbarb.h"
#include "maps/wx_symb.h"

namespace {
constexpr M_type level_debug = 0x20000000;
constexpr int plot_none = 99;        // plot type flag: nothing is plotted
constexpr int station_circle = 1001; // marker: the empty station circle
constexpr int category_proj = 24;    // category diagram
constexpr int xlogp_proj = 22;       // x-log-p diagram
constexpr float text_size = 0.018f;  // text height, in map heights
constexpr float key_dx = 0.012f, key_dy = 0.02f;  // unit offsets of "xy="
constexpr const char *default_number = "%1.0f";

// What a point plot drawn over another plot (a map list's "rf:" item)
// borrows from the plot below and gives back when it is done: the contour
// settings (the plot's bands, levels, type, range and bar mode, which the
// point plot sets up for its own colours) and the kernel's print-fill
// setting (solid for the point plot's symbols), so that the bar and labels
// drawn after it, and the plots after it, are what they are without it.
class Overlay {
public:
    Overlay() : print_solid_(gget_fill_print_solid()) {}
    ~Overlay()
    {
        if (gget_fill_print_solid() != print_solid_) gset_fill_print_solid(print_solid_);
    }
    Overlay(const Overlay &) = delete;
    Overlay &operator=(const Overlay &) = delete;

private:
    CONT_lent contour_;
    int print_solid_;
};

// Diagram coordinates of a record: on a category diagram its record number
// and its first value, on an x-log-p diagram its first value and its
// latitude taken across.
void diagram_position(RAW_report &rep, int rec, int proj)
{
    if (proj == category_proj) {
        rep.lat = static_cast<float>(rec);
        rep.lon = rep.value[0];
    } else if (proj == xlogp_proj) {
        rep.lon = rep.lat;
        rep.lat = rep.value[0];
    }
}

// Plot types a point can have (VAR_plot_type).
enum { T_DATA = 1, T_VALUE = 2, T_TEXT = 3, T_MARK = 4, T_INT = 5, T_VECT = 21, T_BARB = 22, T_TRACK = 23,
       T_CLOUD = 31, T_WBARB = 32, T_CBARB = 33, T_DBARB = 34, T_VBARB = 35, T_SYMB = 36, T_LINE = 37 };

// Position keys of point formats: offset and horizontal alignment.
struct PosKey {
    const char *key;
    float x, y;
    int hor;
};
constexpr PosKey pos_keys[] = {
    {"ul", -0.012f, 0.02f, 3},   {"uc", 0, 0.02f, 2},   {"ur", 0.012f, 0.02f, 1},
    {"tl", -0.012f, 0.012f, 3},  {"tc", 0, 0.012f, 2},  {"tr", 0.012f, 0.012f, 1},
    {"cl", -0.012f, 0, 3},       {"cc", 0, 0, 2},       {"cr", 0.012f, 0, 1},
    {"bl", -0.012f, -0.012f, 3}, {"bc", 0, -0.012f, 2}, {"br", 0.012f, -0.012f, 1},
    {"ll", -0.012f, -0.02f, 3},  {"lc", 0, -0.02f, 2},  {"lr", 0.012f, -0.02f, 1},
};

// Marker names of the "mk=" item, by their first letters.
struct MarkName {
    const char *name;
    int marker;
};
constexpr MarkName mark_names[] = {{"dot", 8},    {"pnt", 1},    {"plus", 2}, {"star", 3}, {"crcl", 4},
                                   {"circle", 4}, {"x", 5},      {"sqr", 6},  {"square", 6}, {"itri", 9},
                                   {"tri", 7}};

struct Place {
    float x = MISSING_F, y = MISSING_F;
    bool known() const { return x != MISSING_F && y != MISSING_F; }
};

// Station table of file plots.
enum { TABLE_NONE, TABLE_FORCED, TABLE_ON_DEMAND };

// Grid output of the point-contour plot, kept for the window's save.
struct GridOut {
    int type = 0;                     // GRD_file_type, 0 none
    char name[FILE_NAME_LEN] = "";    // built for the point file's date
    GRD_info info{};                  // handed to the grid saver
    bool stations = false;            // station table loaded for gridding
    bool gridded = false;             // the last RAW_grid_file analysed a file
};

struct Plot {
    RAW_attribs base{};  // set up once per plot
    RAW_attribs cur{};   // rebuilt for every point
    Place last, prev;    // the last point and the previous different one
    bool join = false;   // a "post" point asks to be joined to the next
    RAW_info header{};   // header of the file being plotted
    int table = TABLE_NONE;
    GridOut grid;

    Plot()
    {
        RAW_init_attrib(&base);
        RAW_init_attrib(&cur);
    }
};
Plot st;

float map_height() { return MAP_get_vert(); }

bool starts(const char *item, const char *prefix)
{
    return strnicmp(item, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

int mark_of(const char *name)
{
    for (const MarkName &m : mark_names)
        if (starts(name, m.name)) return m.marker;
    return std::atoi(name);
}

float number(const char *text) { return static_cast<float>(std::atof(text)); }

void set_offset(RAW_attribs &a, float x, float y)
{
    a.x = x;
    a.y = y;
}

// Alignment letters of "ta=": horizontal l r (else centre), vertical
// t c s b (else half).
void set_alignment(RAW_attribs &a, const char *letters)
{
    const int h = letters[0] ? std::tolower(static_cast<unsigned char>(letters[0])) : 0;
    const int v = h ? std::tolower(static_cast<unsigned char>(letters[1])) : 0;
    a.hor = h == 'l' ? 1 : h == 'r' ? 3 : 2;
    a.vert = v == 't' ? 1 : v == 'c' ? 2 : v == 's' ? 4 : v == 'b' ? 5 : 3;
}

// One point format item applied to `a`; the plot type it sets, or 0.
int apply_item(RAW_attribs &a, const char *item)
{
    if (item[0] == '%') {
        RAW_copy(a.format, item);
        return a.type = T_VALUE;
    }
    const int keyword = VAR_dec_type(item);
    if (keyword >= 0) return a.type = keyword;
    for (const PosKey &k : pos_keys) {
        if (stricmp(item, k.key) != 0) continue;
        set_offset(a, k.x, k.y);
        a.hor = k.hor;
        a.vert = 3;
        return 0;
    }
    if (std::strlen(item) < 3 || item[2] != '=') return 0;
    const char *arg = item + 3;
    if (starts(item, "xy=")) {
        char *end = nullptr;
        const float x = std::strtof(arg, &end);
        const float y = std::strtof(end, nullptr);
        set_offset(a, x * key_dx, y * key_dy);
        a.vert = 3;
        a.hor = x < 0 ? 3 : x > 0 ? 1 : 2;
    } else if (starts(item, "rs=")) {
        if (RES_get(arg)) {
            Gattribs res;
            ATTRIB_init(&res);
            ATTRIB_get(arg, "green", &res);
            ATTRIB_update(&a.attrib, &res);
        }
    } else if (starts(item, "co=")) {
        a.attrib.color = CLR_get_ind_or(arg, a.attrib.color);
    } else if (starts(item, "fm=")) {
        RAW_copy(a.format, arg);
        return a.type = T_VALUE;
    } else if (starts(item, "hi=")) {
        a.attrib.height = number(arg);
    } else if (starts(item, "sc=")) {
        const float s = number(arg);
        a.scale = s < 0.01f || s > 1000 ? 1 : s;
    } else if (starts(item, "wi=")) {
        a.attrib.width = number(arg);
    } else if (starts(item, "fo=")) {
        a.attrib.font = gget_font_index(arg);
    } else if (starts(item, "te=")) {
        a.attrib.expan = number(arg);
    } else if (starts(item, "tx=")) {
        RAW_copy(a.text, arg);
    } else if (starts(item, "ta=")) {
        set_alignment(a, arg);
    } else if (starts(item, "mk=")) {
        a.marker = mark_of(arg);
    } else if (starts(item, "sf=") || starts(item, "wf=")) {
        RAW_copy(a.symbol, arg);
    } else if (starts(item, "mn=")) {
        a.min = number(arg);
    } else if (starts(item, "mx=")) {
        a.max = number(arg);
    } else if (starts(item, "sk=")) {
        a.skip = std::atoi(arg);
    }
    return 0;
}

// `v` written with a user's number format.  Only a format converting one
// floating value reaches printf ("%s" or "%n" would read or write what is
// not there); any other gives "%1.0f".  "%z" forms drop the leading zero.
std::string format_number(const char *fmt, double v)
{
    std::string use = default_number;
    bool drop_zero = false;
    if (fmt && fmt[0] == '%' && fmt[1] == 'z') {
        std::string plain = std::string("%") + (fmt + 2);
        if (RAW_one_float_format(plain.c_str())) {
            use = plain;
            drop_zero = true;
        }
    } else if (fmt && fmt[0] && RAW_one_float_format(fmt)) {
        use = fmt;
    }
    char text[RAW_TEXT_LEN];
    std::snprintf(text, sizeof text, use.c_str(), v);
    std::string s = text;
    if (drop_zero) {
        if (s.rfind("0", 0) == 0)
            s.erase(0, 1);
        else if (s.rfind("-0", 0) == 0)
            s.erase(1, 1);
    }
    return s;
}

// An integer value: truncated, written with the number format as a
// floating value when one is set, else as a whole number.
std::string format_int(const char *fmt, float v)
{
    const double t = std::trunc(static_cast<double>(v));
    if (fmt && fmt[0]) return format_number(fmt, t);
    char text[RAW_TEXT_LEN];
    std::snprintf(text, sizeof text, "%.0f", t);
    return text;
}

bool is_wind(int type)
{
    switch (type) {
    case T_VECT: case T_BARB: case T_TRACK: case T_WBARB: case T_CBARB: case T_DBARB: case T_VBARB: return true;
    default: return false;
    }
}

void segment(const Place &a, const Place &b)
{
    if (a.known() && b.known()) GPH_line(a.x, a.y, b.x, b.y);
}

void text_at(float x, float y, const char *text)
{
    Gpt pt{x, y};
    GPH_pprint(&pt, text);
}

void marker_at(float x, float y, int marker)
{
    gset_marker_type(marker);
    const Gpt pt{x, y};
    gpolymarker(1, &pt);
}

void circle(float x, float y, float radius) { WX_cloud(x, y, radius, '0'); }

// Draws the point `d` at (X, Y) by its plot type; S is the size unit.
void draw_type(RAW_data &d, float X, float Y, float S)
{
    const float dir = d.value[0], spd = d.value[1];
    char text[RAW_TEXT_LEN] = "";
    switch (d.type) {
    case T_DATA:
    case T_TEXT:
        text_at(X, Y, d.data);
        break;
    case T_VALUE:
    case T_INT:
        if (d.type == T_VALUE && d.value[0] == MISSING_F) {
            text_at(X, Y, d.data);
        } else if (d.value[0] != MISSING_F) {
            RAW_data_to_string(text, &d, sizeof text);
            text_at(X, Y, text);
        }
        break;
    case T_MARK:
        marker_at(X, Y, ATTR_parse_marker(d.data));
        break;
    case T_TRACK:
        if (spd != MISSING_F && spd > 0) {
            const float f = MAP_factor(MAP_get_clat(), MAP_get_clon());
            WIND_track(X, Y, dir, 2 * f * spd * 1.852f / 100, 0.1f * S, 4, 0);
        }
        break;
    case T_CLOUD:
        WX_cloud(X, Y, 0.01f * S, d.data[0]);
        break;
    case T_WBARB:
        if (spd == 0)
            circle(X, Y, 0.003f * S);
        else if (dir >= 0)
            WIND_barb_map(X, Y, dir, spd, 0.05f * S, 0);
        break;
    case T_CBARB:
        if (spd == 0)
            circle(X, Y, 0.013f * S);
        else if (dir >= 0)
            WIND_barb_map(X, Y, dir, spd, 0.05f * S, 0.01f * S);
        break;
    case T_DBARB:
        circle(X, Y, 0.003f * S);
        if (spd == 0)
            circle(X, Y, 0.006f * S);
        else if (dir >= 0)
            WIND_barb_map(X, Y, dir, spd, 0.05f * S, 0.003f * S);
        break;
    case T_VBARB:
        if (spd != MISSING_F && spd > 0) WIND_vect_map(X, Y, dir, spd, st.cur.scale * 1.852f / 100, 1);
        break;
    case T_SYMB:
        WX_symb(X, Y, d.data, 0.03f * S);
        break;
    case T_LINE: {
        const Place self{d.x, d.y};
        if (stricmp(d.data, "pre") == 0) {
            segment(st.prev, st.last);
        } else if (stricmp(d.data, "post") == 0) {
            st.join = true;
        } else if (d.value[0] != MISSING_F && d.value[1] != MISSING_F) {
            Place end;
            // A line end the projection cannot place draws nothing.
            MAP_tran_point(d.value[0], d.value[1], &end.x, &end.y);
            segment(self, end);
        } else {
            segment(st.prev, self);
        }
        break;
    }
    default:  // vectors, barbs and the rest only take part in colouring
        break;
    }
}

// Reads "con_base" into the base attributes: ">v" lower limit and base,
// "<v" upper limit, a plain number the base.  Whether it was set.
bool read_con_base(RAW_attribs &a)
{
    const char *res = RES_get("con_base");
    if (!res) return false;
    RES_each_value("con_base", [&](const char *item) {
        while (*item == ' ') ++item;
        if (item[0] == '>') {
            a.min = a.base = number(item + 1);
        } else if (item[0] == '<') {
            a.max = number(item + 1);
        } else if (item[0]) {
            a.base = number(item);
        }
    });
    return true;
}

// The upper-left label of a file plot: the description, then '-' and the
// selected field's description or name.
std::string file_label(int fd, const RAW_selection &sel, const char *info)
{
    std::string field;
    const bool selected = sel.code != RAW_FIELD_EACH || !sel.name.empty();
    if (selected) {
        const char *desc = RAW_get_field_info(fd, sel);
        if (desc)
            field = desc;
        else if (!sel.name.empty())
            field = sel.name;
    }
    std::string label = info;
    if (!field.empty()) label = label.empty() ? field : label + "-" + field;
    return label;
}

// Loads the station table of the current map for file plots.
bool load_stations(int prior)
{
    Domain dom = *MAP_get_domain(nullptr);
    return CTY_store("sao.cty", CTY_STORE_LOC_POS, &dom, prior) > 0;
}

// On a category diagram, the record's id written under the plot viewport
// at the point's x, for every category the latitude-line spacing marks.
void label_category(int num, float x, const char *id)
{
    float lat = 0, lon = 0;
    MAP_get_latlon(&lat, &lon);
    if (lat != 0) {
        if (std::fmod(static_cast<float>(num), lat) != 0) return;
    } else {
        const float step = std::ceil(MAP_get_domain(nullptr)->dx / 10);
        if (step > 0 && std::fmod(static_cast<float>(num), step) >= 0.5f) return;
    }
    Glim vp{}, win{};
    GPH_get_view(2, &vp);
    GPH_get_win(2, &win);
    if (win.x_max == win.x_min) return;
    const float px = vp.x_min + (x - win.x_min) / (win.x_max - win.x_min) * (vp.x_max - vp.x_min);
    if (px < vp.x_min || px > vp.x_max) return;
    Gattribs attr;
    ATTRIB_init(&attr);
    ATTRIB_get("color_line", "magenta", &attr);
    GPH_trans(1);
    GPH_text_attr(&attr, 0.015f);
    GPH_text_align(2, 3);
    text_at(px, vp.y_min - 0.01f, id);
    GPH_trans(2);
    RAW_set_attribs(&st.cur);
}
}  // namespace

// ---- points and attributes ----

int RAW_data_init(RAW_data *data)
{
    if (!data) return 0;
    data->x = data->y = MISSING_F;
    data->value[0] = data->value[1] = MISSING_F;
    data->data[0] = '\0';
    data->format[0] = '\0';
    ATTRIB_init(&data->attr);
    return 0;
}

int RAW_data_init_val(RAW_data *data)
{
    if (!data) return 0;
    data->value[0] = data->value[1] = MISSING_F;
    data->data[0] = '\0';
    return 0;
}

RAW_data *RAW_set(RAW_data *data, float x, float y, int type, const char *format, const char *str,
                  const float *value)
{
    if (!data) return data;
    RAW_data_init(data);
    data->x = x;
    data->y = y;
    data->type = type;
    RAW_copy(data->format, format ? format : "");
    RAW_copy(data->data, str ? str : "");
    if (value) {
        data->value[0] = value[0];
        data->value[1] = value[1];
    }
    return data;
}

int RAW_init_attrib(RAW_attribs *a)
{
    if (!a) return 0;
    ATTRIB_init(&a->attrib);
    a->intrvl = MISSING_F;
    a->scale = 1;
    a->base = 0;
    a->min = a->max = MISSING_F;
    a->type = T_DATA;
    a->symbol[0] = a->text[0] = a->format[0] = '\0';
    a->bar = MISSING;
    a->marker = 0;
    a->hor = 2;
    a->vert = 3;
    a->x = a->y = 0;
    a->line = 0;
    a->skip = 1;
    return 0;
}

int RAW_parse_format(RAW_attribs *attrib, const char *format)
{
    if (!attrib || !format) return 0;
    int type = 0;
    const std::string text = format;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(':', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty()) continue;
        if (const int t = apply_item(*attrib, item.c_str())) type = t;
    }
    return type;
}

int RAW_plot_param()
{
    RAW_attribs &a = st.base;
    RES_each_value("plot_param", [&](const char *item) {
        const size_t len = std::strlen(item);
        if (len > 5 && starts(item, "skip")) {
            a.skip = std::atoi(item + 5);
        } else if (len > 5 && starts(item, "text")) {
            RAW_copy(a.text, item + 5);
        } else if (len > 5 && starts(item, "mark")) {
            a.marker = stricmp(item + 5, "cld") == 0 ? station_circle : ATTR_parse_marker(item + 5);
        } else if (stricmp(item, "line") == 0) {
            a.line = 1;
        } else if (starts(item, "yba")) {
            a.bar = len == 3 ? 0 : (len > 4 ? std::atoi(item + 4) : 0);
        } else if (starts(item, "xy=")) {
            char *end = nullptr;
            const float x = std::strtof(item + 3, &end);
            const float y = *end == ':' ? std::strtof(end + 1, nullptr) : 0;
            set_offset(a, x * key_dx, y * key_dy);
        } else if (stricmp(item, "cl") == 0 || stricmp(item, "cc") == 0 || stricmp(item, "cr") == 0) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(item[1])));
            set_offset(a, c == 'l' ? -0.015f : c == 'r' ? 0.015f : 0, 0);
        } else {
            for (const PosKey &k : pos_keys)
                if (stricmp(item, k.key) == 0) set_offset(a, k.x, k.y);
        }
    });
    return 0;
}

int RAW_set_attribs(RAW_attribs *a)
{
    if (!a) return 0;
    if (a->attrib.color == MISSING) ATTRIB_get("color_data", "green", &a->attrib);
    const float h = map_height();
    GPH_text_attr(nullptr, 0);
    GPH_text_attr(&a->attrib, text_size * h * a->scale);
    GPH_text_align(a->hor, a->vert);
    GPH_line_attr(nullptr);
    GPH_line_attr(&a->attrib);
    GPH_mark_attr(nullptr, 0);
    GPH_mark_attr(&a->attrib, a->scale);
    GPH_fill_attr(nullptr);
    GPH_fill_attr(&a->attrib);
    if (a->symbol[0]) WX_symb_file(a->symbol);
    return 0;
}

int RAW_set_intrvl(float value)
{
    st.base.intrvl = value;
    return 0;
}

float RAW_get_intrvl() { return st.base.intrvl; }

int RAW_set_range(float max, float min)
{
    st.base.max = max;
    st.base.min = min;
    return 0;
}

int RAW_get_range(float *mx, float *mn)
{
    if (mx) *mx = st.base.max;
    if (mn) *mn = st.base.min;
    return 0;
}

int RAW_set_marker(int marker)
{
    st.base.marker = marker;
    return 0;
}

int RAW_set_attr(const Gattribs *attr)
{
    if (attr) ATTRIB_update(&st.cur.attrib, attr);
    return 0;
}

int RAW_set_scale(float value)
{
    st.cur.scale = value;
    return 0;
}

float RAW_get_scale() { return st.cur.scale; }

int RAW_set_off(float x, float y)
{
    set_offset(st.cur, x, y);
    return 0;
}

int RAW_set_format(const char *format)
{
    RAW_copy(st.cur.format, format ? format : "");
    return 0;
}

const char *RAW_get_format() { return st.cur.format; }

// ---- drawing ----

int RAW_plot_init(const Gattribs *attrib, float scale)
{
    if (!FLAG_getplot(DRAW_ANY) || FLAG_get(FLAG_PLOT_TYPE) == plot_none) return -1;
    RAW_attribs &b = st.base;
    RAW_init_attrib(&b);
    b.scale = scale;
    if (attrib) b.attrib = *attrib;
    RAW_plot_param();

    GPH_text_attr(nullptr, 0);
    GPH_line_attr(nullptr);
    GPH_mark_attr(nullptr, 0);
    GPH_fill_attr(nullptr);
    GPH_trans(2);

    CONT_init();
    CONT_set_fill_colors(nullptr, 0);
    if (CONT_get_type() == MISSING) CONT_set_type(15);

    if (const int t = RAW_parse_format(&b, RES_get("plot_format"))) b.type = t;
    if (read_con_base(b)) {
        CONT_set_base(b.base);
        CONT_set_cutoff(b.max, b.min);
    }
    float interval = MISSING_F;
    if (RES_getval("con_interval", &interval, CV_float) > 0) {
        b.intrvl = interval;
        CONT_set_intrvl(interval);
    }
    RAW_set_attribs(&b);
    b.hor = b.x < 0 ? 3 : b.x > 0 ? 1 : 2;
    GPH_text_align(b.hor, b.vert);
    st.cur = b;
    return 0;
}

int RAW_plot_data(RAW_data *d)
{
    if (!d || !FLAG_getplot(DRAW_DATA) || FLAG_get(FLAG_PLOT_TYPE) == plot_none) return -1;
    RAW_attribs &c = st.cur;
    c = st.base;

    if (d->x != st.last.x || d->y != st.last.y) {
        st.prev = st.last;
        st.last = {d->x, d->y};
    }
    if (st.join) {
        segment(st.prev, st.last);
        st.join = false;
    }

    ATTRIB_update(&c.attrib, &d->attr);
    if (CONT_get_values(nullptr) > 0 || c.intrvl != MISSING_F) {
        // A value below the first level is in no band: it is not drawn.
        // Any other colour of -1 (a missing value, a band of no colour) is
        // no drawing colour: merged, it would leave the point in the
        // colour of the point drawn before it, so the point keeps its own.
        Gattribs band;
        const float value = is_wind(d->type) ? d->value[1] : d->value[0];
        CONT_get_fill_attrib(value, &band);
        if (band.color == -1 && value != MISSING_F && CONT_st().has_levels() && value < CONT_st().cont_value[0])
            return -1;
        if (band.color == -1) band.color = MISSING;
        ATTRIB_update(&c.attrib, &band);
    }
    const float v = d->value[0];
    if (v != MISSING_F && ((c.min != MISSING_F && v < c.min) || (c.max != MISSING_F && v > c.max))) return -1;

    if (const int t = RAW_parse_format(&c, d->format)) d->type = t;
    RAW_set_attribs(&c);

    const float h = map_height();
    const float S = c.scale * h;
    const float X = d->x + c.scale * c.x * h, Y = d->y + c.scale * c.y * h;
    MESS_print(level_debug, "PLOT: %8.3f %8.3f %-5s %-10s %-10s %8.3f\n", d->x, d->y, VAR_print_type(d->type),
               d->format, d->data, d->value[0]);

    if (c.text[0]) {
        text_at(X, Y, c.text);
    } else if (c.marker != 0 && (d->data[0] || v != MISSING_F)) {
        if (c.marker == station_circle)
            circle(X, Y, 0.01f * S);
        else
            marker_at(X, Y, c.marker);
    } else if (c.line) {
        segment(st.prev, st.last);
    } else if (c.bar != MISSING) {
        const float bar = static_cast<float>(c.bar);
        GPH_line(X, Y, X, bar);
        st.last = {X, Y};
        st.prev = {X, bar};
    } else {
        draw_type(*d, X, Y, S);
    }
    return 0;
}

int RAW_plot_file(const char *file, int label)
{
    RAW_selection sel;
    std::string name_format;
    const int fd = RAW_file_open(file, &sel, &name_format, 0);
    if (fd < 0) {
        // A data plot whose own file cannot be read (said by the opening)
        // draws no data: the run fails, as for any output asked for and
        // not made.  An overlay of a map list leaves the plot under it.
        if (label) {
            ZEV_set_run_status(ZEV_EXIT_FAILURE);
            return -1;
        }
        return 0;
    }
    // A map list's file (label 0) is drawn over the plot of the program
    // that draws the list; a data plot's own file (label 1) is that plot,
    // and its bar is drawn from the settings the file's plot leaves.
    std::optional<Overlay> over;
    if (!label) over.emplace();
    st.last = st.prev = Place{};

    Gattribs attr;
    ATTRIB_init(&attr);
    ATTRIB_get("color_data", "green", &attr);
    gset_fill_print_solid(1);
    float scale = 1;
    if (RES_getval("plot_scale", &scale, CV_float) <= 0) scale = 1;
    int numid = 0;
    char **ids = nullptr;
    RES_getvals("identifier", &numid, &ids);
    ParsedList id_list;
    id_list.argc = numid;
    id_list.argv = ids;

    RAW_plot_init(&attr, scale);
    if (RES_get("city_file") || RES_get("stat_prior")) {
        if (load_stations(DOM_get_prior())) st.table = TABLE_FORCED;
    }
    RAW_attribs &b = st.base;
    if (const int t = RAW_parse_format(&b, RES_get("plot_format"))) b.type = t;
    if (const int t = RAW_parse_format(&b, name_format.c_str())) b.type = t;

    RAW_info &info = st.header;
    info = RAW_info{};
    info.date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    info.num_stat = MISSING;
    RAW_getinfo(fd, &info);
    if (label) {
        PLT_label_up_left(file_label(fd, sel, info.info).c_str());
        PLT_label_up_right(info.datim);
    }

    const bool each = sel.code == RAW_FIELD_EACH && sel.name.empty();
    const int proj = MAP_get_proj();
    bool load_failed = false;
    RAW_report rep{};
    int num = 0;
    for (int r; (r = RAW_read(fd, &rep, sel, num)) != -1;) {
        // Value-by-value reading gives the values of a line under one
        // record number; the next number is asked for at the line's end.
        const int next = each && r == 1 ? num : num + 1;
        const int rec = num;
        num = next;
        if (each && r == 0) continue;
        if (b.skip > 1 && rec % b.skip != 0) continue;
        if (label && !CTY_ids_cmp(numid, ids, rep.id)) continue;

        RAW_data pt;
        pt.type = b.type;
        RAW_data_init(&pt);
        diagram_position(rep, rec, proj);

        bool placed = false;
        if (label && (st.table != TABLE_NONE || rep.lat == MISSING_F)) {
            if (st.table == TABLE_NONE && !load_failed) {
                if (load_stations(5))
                    st.table = TABLE_ON_DEMAND;
                else
                    load_failed = true;  // reported once, not for every record
            }
            if (st.table != TABLE_NONE) {
                CTY_locate loc{};
                if (CTY_search(rep.id, &loc)) {
                    pt.x = loc.x;
                    pt.y = loc.y;
                    rep.elev = loc.el;
                    placed = true;
                } else if (st.table == TABLE_FORCED) {
                    continue;
                }
            }
        }
        if (!placed) {
            if (rep.lat == MISSING_F || rep.lon == MISSING_F) continue;
            if (!MAP_tran_point(rep.lat, rep.lon, &pt.x, &pt.y)) {
                // A station the projection cannot place is not drawn, and
                // no line joins across it.
                st.prev = st.last = Place{};
                continue;
            }
        }
        if (proj == category_proj) label_category(rec, pt.x, rep.id);

        pt.type = b.type;
        RAW_copy(pt.data, rep.data);
        fill_string(pt.data, '_', ' ');
        std::string format = rep.format;
        if (!name_format.empty()) format += ":" + name_format;
        RAW_copy(pt.format, format.c_str());
        pt.value[0] = rep.value[0];
        pt.value[1] = rep.value[1];
        RAW_plot_data(&pt);
    }
    RAW_close(fd);
    return 0;
}

// ---- gridding point data and the point-contour plot ----

namespace {
constexpr M_type level_progress = 0xF00;
constexpr float grid_filter = 1;   // filter of the analysis, grid lengths squared
constexpr float grid_radius = 3;   // radius of influence, grid lengths

bool filled_type(int t) { return t == 15 || t == 16 || t == 52; }
}  // namespace

int RAW_grd_out_file()
{
    // Keywords compared in this order ("zevb" before "zev"): type and the
    // convention used when no name follows the keyword and one separator.
    struct OutWord {
        const char *key;
        int type;
        const char *conv;
    };
    static constexpr OutWord words[] = {{"zevb", GRD_BINARY, "raw_grd_zev"},
                                        {"zev", GRD_TEXT, "raw_grd_zev"},
                                        {"cdf", GRD_NETCDF, "raw_grd_cdf"}};
    FILE_set_name("raw_grd");
    int type = 0;
    RES_each_value("out_file", [&](const char *item) {
        if (stricmp(item, "none") == 0 || starts(item, "gif")) return;
        const OutWord *hit = nullptr;
        for (const OutWord &w : words)
            if (starts(item, w.key)) {
                hit = &w;
                break;
            }
        if (hit) {
            const size_t len = std::strlen(hit->key);
            FILE_set_name(std::strlen(item) > len + 1 ? item + len + 1 : hit->conv);
            type = hit->type;
        } else {
            FILE_set_name(item);
            type = GRD_TEXT;
        }
        FLAG_set(FLAG_GRID_FORMAT, type);
    });
    return type;
}

int RAW_grid_file(char *file, int label)
{
    GridOut &g = st.grid;
    g.gridded = false;
    RAW_selection sel;
    std::string name_format;
    const int fd = RAW_file_open(file, &sel, &name_format, 0);
    if (fd < 0) return 0;
    int numid = 0;
    char **ids = nullptr;
    RES_getvals("identifier", &numid, &ids);
    RAW_info info{};
    info.date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    info.num_stat = MISSING;
    RAW_getinfo(fd, &info);
    VAR_set_type(0, 11);
    if (label) {
        PLT_label_up_left(file_label(fd, sel, info.info).c_str());
        PLT_label_up_right(info.datim);
    }

    Domain gdom;
    DOM_init(&gdom);
    if (DOM_get_region(&gdom, 2) <= 0) MAP_get_domain(&gdom);
    // The table is reset; the values entry 0 held are released, not lost.
    GRD_clear_grids();
    RAW_init_oa_data();
    GRD_set_grid_domain(0, &gdom);
    GRD_report *grid = GRD_get_grid(0);

    FILE_save_name_conv();
    g.type = RAW_grd_out_file();
    g.name[0] = '\0';
    std::memset(&g.info, 0, sizeof g.info);
    bool reused = false;
    if (g.type != 0) {
        FILE_set_date(&info.date, g.name);
        char path[FILE_NAME_LEN] = "";
        Domain want = grid->domain;
        int type = 0;
        if (g.name[0] && FILE_add_path(RES_get("grid_path"), g.name, path))
            reused = GRD_read_check(path, grid, &g.info, &type, &want) == 1;
    }
    if (!reused) {
        GRD_set_grid_info(0, info.info);
        GRD_set_grid_date(0, &info.date, info.datim);
        RAW_add_oa_field(0);
        GRD_set_grid_domain(0, &gdom);
        GRD_alloc(grid);
        // The savers take the size and the date of the file's header.
        GRD_set_info(&g.info, &grid->date, &grid->domain);
        RAW_copy(g.info.datim, info.datim);
    }
    OBJ_set_filter(grid_filter);
    OBJ_set_rad_inf(grid_radius);
    MESS_print(level_progress, "Reading in data from raw file...\n");

    const bool each = sel.code == RAW_FIELD_EACH && sel.name.empty();
    const int proj = MAP_get_proj();
    const int skip = st.base.skip;
    RAW_report rep{};
    int num = 0, points = 0;
    bool load_failed = false;
    for (int r; (r = RAW_read(fd, &rep, sel, num)) != -1;) {
        const int next = each && r == 1 ? num : num + 1;
        const int rec = num;
        num = next;
        if (each && r == 0) continue;
        if (skip > 1 && rec % skip != 0) continue;
        if (!CTY_ids_cmp(numid, ids, rep.id)) continue;

        Place pt;
        bool placed = false;
        if (g.stations || rep.lat == MISSING_F) {
            if (!g.stations && !load_failed) {
                g.stations = load_stations(5);
                load_failed = !g.stations;  // reported once, not for every record
            }
            CTY_locate loc{};
            if (g.stations && CTY_search(rep.id, &loc)) {
                pt = {loc.x, loc.y};
                placed = true;
            }
        }
        diagram_position(rep, rec, proj);
        if (!placed) {
            if (rep.lat == MISSING_F || rep.lon == MISSING_F) continue;
            MAP_tran_point(rep.lat, rep.lon, &pt.x, &pt.y);
        }
        if (!pt.known() || !MAP_in_grid_domain(pt.x, pt.y)) continue;
        RAW_add_oa_loc(points, pt.x, pt.y);
        if (RAW_chk_oa_data(0)) RAW_add_oa_data(0, points, rep.value[0]);
        ++points;
    }
    free_parsed_array(numid, ids);
    RAW_close(fd);

    RAW_run_oa(GRD_get_grids());
    if (g.type != 0) {
        FILE_set_date(&info.date, g.name);
        if (g.name[0] && grid->grid) GRD_save_file(g.name, grid, &g.info, g.type);
    }
    FILE_restore_name_conv();
    RAW_free_oa_data();
    g.gridded = grid->grid != nullptr;
    return 0;
}

int RAW_draw_grid(Domain *domain, CONT_event_fn call)
{
    // A file that did not open left the previous file's grid in entry 0:
    // nothing is contoured for it.
    if (!st.grid.gridded) return -1;
    GRD_report *grid = GRD_get_grid(0);
    CONT_plot_setup(0, 0, grid, domain, call);
    const int type = CONT_get_type();
    CONT_draw(grid);
    return type;
}

void RAW_callback(int type, char *str, float x, float y)
{
    (void)type;
    PLT_print_values(str, x, y);
    PLT_plot_zoom(str, x, y);
    PLT_plot_resize(str, x, y);
    CONT_flash_value(str, x, y);
    const GridOut &g = st.grid;
    if (str && std::strcmp(str, "s-Alt") == 0 && g.type != 0 && g.name[0]) {
        GRD_info info = g.info;
        GRD_save_file(g.name, GRD_get_grid(0), &info, g.type);
    }
}

int RAW_plot(Domain *domain)
{
    if (!domain) return 0;
    bool opened = false;
    if (gchk_graphics()) {
        if (PLT_reset(DOM_aspect(domain)) != 0) return 0;
    } else {
        if (PLT_open(DOM_aspect(domain)) != 0) return 0;
        PLT_set_callback(RAW_callback);
        PLT_set_zoom_func(RAW_plot);
        PLT_set_resize_func(RAW_plot);
        opened = true;
    }
    MAP_setup(domain);

    std::vector<std::string> files;
    RES_each_value("filename", [&](const char *item) { files.emplace_back(item); });
    if (files.empty()) {
        char name[FILE_NAME_LEN] = "";
        FILE_get_filename(name);
        files.emplace_back(name);
    }
    bool filled = filled_type(FLAG_get(FLAG_PLOT_TYPE));
    MAP_fill_cont(0);
    MAP_draw(filled ? 1 : 5);
    bool bar_drawn = false;
    for (std::string &item : files) {
        if (stricmp(item.c_str(), "map") == 0) {
            MAP_draw(4);
        } else {
            RAW_grid_file(item.data(), 1);
            const int type = RAW_draw_grid(domain, RAW_callback);
            if (type != -1) {
                if (filled_type(type)) filled = true;
                if (!bar_drawn && CONT_get_bar() > 0) {
                    bar_drawn = true;
                    GPH_trans(1);
                    CONT_draw_bar(1, "");
                    GPH_trans(2);
                }
            }
        }
        if (filled) {
            MAP_fill_cont(1);
            MAP_draw(6);
        } else {
            MAP_draw(2);
        }
    }
    PLT_labels();
    PLT_dump(0);
    if (opened) PLT_close();
    return 0;
}

int RAW_data_to_string(char *str, const RAW_data *d, size_t size)
{
    if (!str || !d || size == 0) return 0;
    const char *fmt = st.cur.format[0] ? st.cur.format : nullptr;
    const float v = d->value[0];
    std::string text;
    switch (d->type) {
    case T_DATA:
        if (d->data[0] || v == MISSING_F)
            text = d->data;
        else
            text = format_number(fmt, v);
        break;
    case T_VALUE:
        if (v == MISSING_F) return 0;
        text = format_number(fmt, v);
        break;
    case T_TEXT: case T_MARK: case T_CLOUD: case T_SYMB:
        text = d->data;
        break;
    case T_INT:
        if (v == MISSING_F) return 0;
        text = format_int(fmt, v);
        break;
    case T_VECT: case T_BARB: case T_WBARB: case T_CBARB: case T_DBARB: case T_VBARB: {
        char pair[RAW_TEXT_LEN];
        std::snprintf(pair, sizeof pair, "%1.0f-%1.0f", d->value[0], d->value[1]);
        text = pair;
        break;
    }
    default:
        return 0;
    }
    RAW_copy(str, text.c_str(), size);
    return 0;
}

int RAW_print(M_type level, const RAW_data *d)
{
    if (!d) return 0;
    MESS_print(level, "Location: %f %f\n", d->x, d->y);
    MESS_print(level, "Type: %d\n", d->type);
    MESS_print(level, "Format: %s\n", d->format);
    MESS_print(level, "Data: %s\n", d->data);
    MESS_print(level, "Value: %f\n", d->value[0]);
    return 0;
}

void RAW_plot_reset() { st = Plot(); }

const RAW_attribs &RAW_plot_base() { return st.base; }
