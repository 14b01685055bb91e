// The named colour table read from colour table files ("zev.clr"), colour
// names to indices, and the attribute texts ("red:wi=2:st=dsh") that
// describe how a thing is drawn.
//
// A colour table file holds one entry a line: a name of up to 19
// characters followed by three components from 0 to 1 or by '#' and six
// hexadecimal digits; a leading integer places the entry at that index.
// '#' lines are comments; "END" marks the end of the fill colours.
#include "graphics/colors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/tools.h"
#include "zevgks.h"

namespace {

constexpr int MAX_COLORS = 256;
constexpr int NAME_LEN = 20;       // name field, terminator included
constexpr int LINE_LEN = 100;      // longest line looked at
constexpr int KEPT_NAMES = 16;     // names a new read leaves alone

struct RGB {
    char name[NAME_LEN];
    float red;
    float grn;
    float blu;
};

struct State {
    RGB colors[MAX_COLORS] = {};
    int num_colors = 0;
    int num_fill = 0;
};
State st;

using File = FILE_ptr;

void set_name(RGB &e, const char *name) { std::snprintf(e.name, sizeof e.name, "%s", name ? name : ""); }

// A colour component of a table file within 0 to 1 (NaN 0).
float unit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// Parses "<name> r g b" or "<name> #RRGGBB" into `e`; false when neither.
bool parse_entry(const char *text, RGB &e)
{
    char name[NAME_LEN];
    float r, g, b;
    unsigned ri, gi, bi;
    if (std::sscanf(text, "%19s %f %f %f", name, &r, &g, &b) == 4) {
        set_name(e, name);
        e.red = unit(r), e.grn = unit(g), e.blu = unit(b);
        return true;
    }
    if (std::sscanf(text, "%19s #%2X%2X%2X", name, &ri, &gi, &bi) == 4) {
        set_name(e, name);
        e.red = unit(ri / 255.0f), e.grn = unit(gi / 255.0f), e.blu = unit(bi / 255.0f);
        return true;
    }
    return false;
}

void strip_trailing(char *line)
{
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t')) line[--n] = '\0';
}

// Reads one file of the list into the table from `offset` on; returns the
// fill mark (the running index at "END"), or -1 when there was none.
int read_file(FILE *f, int offset, int *high)
{
    char line[LINE_LEN + 1];
    int run = 0;
    int fill_mark = -1;
    int n;
    while ((n = fgetnline(f, line, LINE_LEN)) != EOF) {
        if (offset + run >= MAX_COLORS) continue;
        *high = std::max(*high, offset + run);
        strip_trailing(line);
        if (line[0] == '#') continue;
        if (!stricmp(line, "END")) {
            fill_mark = run;
            continue;
        }
        const char *entry = line;
        int lead = 0;
        int used = 0;
        if (std::sscanf(line, "%d%n", &lead, &used) == 1) {
            // Numbers past the table end all place the entry beyond it;
            // the bounds keep the running index from overflowing.
            run = std::clamp(lead, INT_MIN / 2, MAX_COLORS);
            entry = line + used;
        }
        const int ind = offset + run;
        // An entry placed forward by its number counts into the table
        // size, so that it can be found.
        if (ind >= 0 && ind < MAX_COLORS && parse_entry(entry, st.colors[ind])) *high = std::max(*high, ind);
        ++run;
    }
    return fill_mark;
}

int clamp_index(int ind)
{
    if (ind >= st.num_colors) ind = st.num_colors - 1;
    return std::max(ind, 0);
}

bool all_of(const char *s, int n, int (*test)(int))
{
    for (int i = 0; i < n; ++i)
        if (!test(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// The table entry nearest to a colour (the table is full).
int nearest_entry(float r, float g, float b)
{
    int best = 0;
    float best_d = 1e9f;
    for (int i = 0; i < st.num_colors; ++i) {
        const RGB &e = st.colors[i];
        const float d = std::fabs(e.red - r) + std::fabs(e.grn - g) + std::fabs(e.blu - b);
        if (d < best_d) best = i, best_d = d;
    }
    return best;
}

// The components of a '#' colour text, "#RRGGBB" (hexadecimal) or
// "#RRRGGGBBB" (decimal, each at most 255); false when it is neither.
bool hash_rgb(const char *name, float *r, float *g, float *b)
{
    const size_t len = std::strlen(name);
    unsigned v[3];
    if (name[0] == '#' && len == 7 && all_of(name + 1, 6, isxdigit)) {
        std::sscanf(name + 1, "%2x%2x%2x", &v[0], &v[1], &v[2]);
    } else if (name[0] == '#' && len == 10 && all_of(name + 1, 9, isdigit)) {
        std::sscanf(name + 1, "%3u%3u%3u", &v[0], &v[1], &v[2]);
        if (v[0] > 255 || v[1] > 255 || v[2] > 255) return false;
    } else {
        return false;
    }
    *r = v[0] / 255.0f, *g = v[1] / 255.0f, *b = v[2] / 255.0f;
    return true;
}

// A '#' colour text: its entry, added to the table when new (the nearest
// entry of a full table); -1 when the text is no '#' colour.
int hash_color(const char *name)
{
    float r = 0, g = 0, b = 0;
    if (!hash_rgb(name, &r, &g, &b)) return -1;
    const int ind = CLR_add(name, r, g, b);
    return ind >= 0 ? ind : nearest_entry(r, g, b);
}

struct PrintName {
    const char *name;
    int ind;
};
constexpr PrintName PRINT_NAMES[] = {
    {"pblk", 500}, {"pbblk", 501}, {"ptblk", 502}, {"pwht", 503}, {"pbwht", 504},
    {"ptwht", 505}, {"pgry", 506}, {"pbgry", 507}, {"ptgry", 508},
};

struct Word {
    const char *word;
    int value;
};

constexpr Word LINE_STYLES[] = {{"sol", 1}, {"dsh", 2}, {"lsdsh", 3}, {"llsdsh", 4}, {"dot", 5}};

constexpr Word FILL_WORDS[] = {
    {"sol", 0},  {"st", 1},   {"ost", 2},  {"rst", 3},  {"lst", 4},  {"vln", 5},  {"||", 5},
    {"dlr", 6},  {"\\\\", 6}, {"drl", 7},  {"//", 7},   {"hln", 8},  {"--", 8},   {"hat", 9},
    {"XX", 9},   {"clr", 10}, {"0%", 10},  {"1%", 11},  {"2%", 12},  {"3%", 13},  {"4%", 14},
    {"5%", 15},  {"6%", 16},  {"7%", 17},  {"8%", 18},  {"9%", 19},
};

// Marker prefixes in the order they are tried, with the length compared.
struct Prefix {
    const char *prefix;
    int len;
    int value;
};
constexpr Prefix MARKER_WORDS[] = {
    {"pnt", 3, 1},  {".", 1, 1},      {"plus", 4, 2}, {"+", 1, 2},   {"star", 4, 3},   {"*", 1, 3},
    {"crcl", 4, 4}, {"circle", 6, 4}, {"o", 1, 4},    {"x", 1, 5},   {"sqr", 3, 6},    {"square", 6, 6},
    {"#", 1, 6},    {"tri", 3, 7},    {"^", 1, 7},    {"itri", 4, 9}, {"v", 1, 9},     {"dot", 3, 8},
};

bool is_number_start(const char *s)
{
    const unsigned char c = static_cast<unsigned char>(s[0]);
    return std::isdigit(c) || ((c == '-' || c == '+' || c == '.') && s[1] != '\0' &&
                               (std::isdigit(static_cast<unsigned char>(s[1])) || s[1] == '.'));
}

}  // namespace

int CLR_read_table(const char *filename)
{
    const char *list = filename;
    const bool from_resource = !filename || !*filename;
    const char *resource = RES_get("color_table");
    if (from_resource) list = resource && *resource ? resource : "zev.clr";

    for (int i = KEPT_NAMES; i < MAX_COLORS; ++i) st.colors[i].name[0] = '\0';
    int high = 0;
    int offset = 0;
    int argc = 0;
    char **argv = nullptr;
    if (parse_string(list, ',', &argc, &argv) != 0) return 0;
    const char *path = RES_get("file_path");
    for (int i = 0; i < argc; ++i) {
        char name[FILE_NAME_LEN];
        if (!FILE_add_path(path, argv[i], name)) continue;
        File f(FILE_open(name, "r"));
        if (!f) continue;
        const int fill_mark = read_file(f.get(), offset, &high);
        st.num_colors = std::min(high + 1, MAX_COLORS);
        offset = st.num_colors;
        if (i == 0 && from_resource && resource && *resource)
            st.num_fill = fill_mark >= 0 ? fill_mark : st.num_colors;
    }
    free_parsed_array(argc, argv);
    return 0;
}

int CLR_clear_table()
{
    st.num_colors = 0;
    return 0;
}

void CLR_reset() { st = State(); }

int CLR_add(const char *name, float red, float grn, float blu)
{
    if (st.num_colors >= MAX_COLORS) {
        MESS_print(192, "CLR_add: colour table full, %s not added\n", name ? name : "");
        return -1;
    }
    const int ind = st.num_colors++;
    RGB &e = st.colors[ind];
    set_name(e, name);
    e.red = red, e.grn = grn, e.blu = blu;
    GPH_set_color(ind, red, grn, blu);
    return ind;
}

int CLR_get_ind(const char *name)
{
    if (!name || !*name) return -1;
    if (!stricmp(name, "end")) return -2;
    if (!stricmp(name, "none") || !stricmp(name, "off") || !stricmp(name, "back")) return -1;
    for (const PrintName &p : PRINT_NAMES)
        if (!stricmp(name, p.name)) return p.ind;
    for (int i = 0; i < st.num_colors; ++i)
        if (!stricmp(name, st.colors[i].name)) return i;
    if (name[0] == '#') return hash_color(name);
    if (name[0] >= '0' && name[0] <= '9') return std::atoi(name);
    return -1;
}

bool CLR_word_outside_table(const char *name)
{
    if (!name) return false;
    if (name[0] == '#') {
        float r, g, b;
        return !hash_rgb(name, &r, &g, &b);
    }
    if (name[0] < '0' || name[0] > '9') return false;
    for (int i = 0; i < st.num_colors; ++i)
        if (!stricmp(name, st.colors[i].name)) return false;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(name, &end, 10);
    if (*end != '\0' || errno == ERANGE || v >= st.num_colors) return true;
    // An index a table file skipped (an entry placed forward by its
    // number leaves the ones before it empty) holds no colour of the
    // table: it was never given one.
    return st.colors[v].name[0] == '\0';
}

int CLR_get_ind_or(const char *name, int def)
{
    const int ind = CLR_get_ind(name);
    if (ind != -1 || !name || !*name) return ind;
    if (!stricmp(name, "none") || !stricmp(name, "off") || !stricmp(name, "back")) return ind;
    // A negative number ("-1") is the index it says: no colour.
    if (name[0] == '-' && name[1] >= '0' && name[1] <= '9') return ind;
    // The name may come from a file (a level file, a map list): printed with
    // its control characters escaped.
    MESS_print(192, "CLR_get_ind: Unknown colour %s: the default colour is used\n", string_printable(name).c_str());
    return def;
}

const char *CLR_get_name(int ind)
{
    if (st.num_colors <= 0) return "";
    return st.colors[clamp_index(ind)].name;
}

int CLR_get_rgb(int ind, float *red, float *grn, float *blu)
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (st.num_colors > 0) {
        const RGB &e = st.colors[clamp_index(ind)];
        r = e.red, g = e.grn, b = e.blu;
    }
    if (red) *red = r;
    if (grn) *grn = g;
    if (blu) *blu = b;
    return 0;
}

int CLR_get_num() { return st.num_colors; }

int CLR_get_num_fill() { return st.num_fill; }

int ATTRIB_init(Gattribs *attrib)
{
    if (attrib) *attrib = {MISSING, MISSING_F, MISSING_F, MISSING_F, MISSING, MISSING, MISSING};
    return 0;
}

int ATTRIB_parse(const char *str, Gattribs *attrib)
{
    if (!str || !attrib) return 0;
    int argc = 0;
    char **argv = nullptr;
    if (parse_string(str, ':', &argc, &argv) != 0) return 0;
    int first = 0;
    if (argc > 0 && argv[0][0] && !std::strchr(argv[0], '=')) {
        attrib->color = CLR_get_ind_or(argv[0], attrib->color);
        first = 1;
    }
    for (int i = first; i < argc; ++i) {
        const char *item = argv[i];
        const char *rest = item + 3;
        if (!strnicmp(item, "co=", 3)) {
            attrib->color = CLR_get_ind_or(rest, attrib->color);
        } else if (!strnicmp(item, "wi=", 3)) {
            attrib->width = static_cast<float>(std::atof(rest));
        } else if (!strnicmp(item, "st=", 3)) {
            attrib->style = std::atoi(rest);
            for (const Word &w : LINE_STYLES)
                if (!stricmp(rest, w.word)) attrib->style = w.value;
        } else if (!strnicmp(item, "fo=", 3)) {
            attrib->font = gget_font_index(rest);
        } else if (!strnicmp(item, "fi=", 3) || !strnicmp(item, "fp=", 3)) {
            attrib->fill_pat = ATTR_parse_fill_pat(rest);
        } else if (!strnicmp(item, "sc=", 3) || !strnicmp(item, "hi=", 3)) {
            attrib->height = static_cast<float>(std::atof(rest));
        } else if (!strnicmp(item, "te=", 3)) {
            attrib->expan = static_cast<float>(std::atof(rest));
        } else if (item[0] == 'f' && item[1] == 'M') {
            attrib->fill_pat = MISSING;
        } else if (item[0] && is_number_start(item + 1)) {
            const char *num = item + 1;
            switch (item[0]) {
            case 'w': attrib->width = static_cast<float>(std::atof(num)); break;
            case 's': attrib->style = std::atoi(num); break;
            case 't': attrib->font = std::atoi(num); break;
            case 'f': attrib->fill_pat = std::atoi(num); break;
            case 'h': attrib->height = static_cast<float>(std::atof(num)); break;
            case 'e': attrib->expan = static_cast<float>(std::atof(num)); break;
            default: break;
            }
        }
    }
    free_parsed_array(argc, argv);
    return 0;
}

int ATTRIB_get(const char *resrc, const char *def, Gattribs *attrib)
{
    ATTRIB_parse(def, attrib);
    const char *val = resrc ? RES_get(resrc) : nullptr;
    if (!val) return 0;
    ATTRIB_parse(val, attrib);
    return 1;
}

int ATTRIB_update(Gattribs *attr1, const Gattribs *attr2)
{
    if (!attr1 || !attr2) return 0;
    if (attr2->color != MISSING) attr1->color = attr2->color;
    if (attr2->width != MISSING_F) attr1->width = attr2->width;
    if (attr2->height != MISSING_F) attr1->height = attr2->height;
    if (attr2->expan != MISSING_F) attr1->expan = attr2->expan;
    if (attr2->style != MISSING) attr1->style = attr2->style;
    if (attr2->fill_pat != MISSING) attr1->fill_pat = attr2->fill_pat;
    if (attr2->font != MISSING) attr1->font = attr2->font;
    return 0;
}

int ATTRIB_print(const Gattribs *attrib)
{
    if (!attrib) return 0;
    MESS_print(15, "Color: %d\n", attrib->color);
    MESS_print(15, "Style: %d\n", attrib->style);
    MESS_print(15, "Height: %5.2f\n", attrib->height);
    MESS_print(15, "Width: %5.2f\n", attrib->width);
    MESS_print(15, "Expansion: %5.2f\n", attrib->expan);
    MESS_print(15, "Fill: %d\n", attrib->fill_pat);
    MESS_print(15, "Font: %d\n", attrib->font);
    return 0;
}

int ATTR_parse_fill_pat(const char *str)
{
    if (!str) return 0;
    for (const Word &w : FILL_WORDS)
        if (!stricmp(str, w.word)) return w.value;
    return std::atoi(str);
}

int ATTR_parse_marker(const char *str)
{
    if (!str) return 0;
    for (const Prefix &p : MARKER_WORDS)
        if (!strnicmp(str, p.prefix, p.len)) return p.value;
    return std::atoi(str);
}
