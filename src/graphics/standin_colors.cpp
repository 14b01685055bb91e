// Stand-in for the colour table and attribute texts until the module lands:
// a fixed table of eight colours, black, white, red, green, blue, yellow,
// cyan and magenta at indices 0 to 7, to which "#RRGGBB" colours are
// appended (up to 256 entries in all).
#include "graphics/colors.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/string.h"
#include "core/resrc.h"
#include "graphics/standin_graphics.h"
#include "zevgks.h"

namespace {
struct Entry {
    const char *name;
    float r, g, b;
};
constexpr Entry fixed[] = {{"black", 0, 0, 0},  {"white", 1, 1, 1},  {"red", 1, 0, 0},
                           {"green", 0, 1, 0},  {"blue", 0, 0, 1},   {"yellow", 1, 1, 0},
                           {"cyan", 0, 1, 1},   {"magenta", 1, 0, 1}};
struct Added {
    std::string name;
    float r, g, b;
};
std::vector<Added> table;
int num_fill = 0;

void fill_fixed()
{
    if (!table.empty()) return;
    for (const Entry &e : fixed) table.push_back({e.name, e.r, e.g, e.b});
}
}  // namespace

void STANDIN_set_num_fill(int num) { num_fill = num; }

void STANDIN_clear_added_colors()
{
    table.clear();
    fill_fixed();
}

int CLR_get_ind(const char *name)
{
    if (!name || !*name) return -1;
    if (!stricmp(name, "end")) return -2;
    if (!stricmp(name, "none") || !stricmp(name, "off") || !stricmp(name, "back")) return -1;
    fill_fixed();
    for (size_t i = 0; i < table.size(); ++i)
        if (!stricmp(name, table[i].name.c_str())) return static_cast<int>(i);
    unsigned r, g, b;
    if (name[0] == '#' && std::strlen(name) == 7 && table.size() < 256 &&
        std::sscanf(name + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
        table.push_back({name, r / 255.0f, g / 255.0f, b / 255.0f});
        return static_cast<int>(table.size()) - 1;
    }
    if (std::isdigit(static_cast<unsigned char>(name[0]))) return std::atoi(name);
    return -1;
}

int CLR_get_rgb(int ind, float *red, float *grn, float *blu)
{
    fill_fixed();
    const int table_size = static_cast<int>(table.size());
    if (ind < 0) ind = 0;
    if (ind >= table_size) ind = table_size - 1;
    if (red) *red = table[ind].r;
    if (grn) *grn = table[ind].g;
    if (blu) *blu = table[ind].b;
    return 0;
}

int CLR_get_num()
{
    fill_fixed();
    return static_cast<int>(table.size());
}

int CLR_get_num_fill() { return num_fill; }

int ATTRIB_init(Gattribs *attrib)
{
    if (!attrib) return 0;
    *attrib = {MISSING, MISSING_F, MISSING_F, MISSING_F, MISSING, MISSING, MISSING};
    return 0;
}

// Only the colour (a first item without '=' or "co="), "wi=", "st=" and
// "fp=" are understood.
int ATTRIB_parse(const char *str, Gattribs *attrib)
{
    if (!str || !attrib) return 0;
    int argc = 0;
    char **argv = nullptr;
    if (parse_string(str, ':', &argc, &argv) != 0) return 0;
    for (int i = 0; i < argc; ++i) {
        const char *item = argv[i];
        if (i == 0 && *item && !std::strchr(item, '=')) {
            attrib->color = CLR_get_ind(item);
        } else if (!strnicmp(item, "co=", 3)) {
            attrib->color = CLR_get_ind(item + 3);
        } else if (!strnicmp(item, "wi=", 3)) {
            attrib->width = static_cast<float>(std::atof(item + 3));
        } else if (!strnicmp(item, "st=", 3)) {
            attrib->style = std::atoi(item + 3);
        } else if (!strnicmp(item, "fp=", 3)) {
            attrib->fill_pat = std::atoi(item + 3);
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
