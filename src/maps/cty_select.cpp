// Station selection by the items of an "identifier" list: plain names, call
// signs and WMO numbers, or chains of ':'-separated conditions on a
// station's fields that must all hold.
#include <cstdio>
#include <cstring>
#include <string>
#include "core/calc.h"
#include "core/string.h"
#include "maps/cty_tool.h"

namespace {

// Every keyword that starts a condition, as written at the start of an item.
constexpr const char *kKeywords[] = {"Name=", "ST=",  "ST:",  "CN=",  "CN:",  "ID=",  "RA<",  "P=",
                                     "P<",    "P>",   "Lat=", "Lat<", "Lat>", "Lon=", "Lon<", "Lon>",
                                     "Elev=", "Elev<", "Elev>", "WMO=", "WMO<", "WMO>"};

bool begins_with_keyword(const char *item)
{
    for (const char *k : kKeywords)
        if (strnicmp(item, k, static_cast<int>(std::strlen(k))) == 0) return true;
    return false;
}

bool has_prefix(const char *text, const char *prefix)
{
    return strnicmp(text, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

// A number that cannot be read makes its condition fail.
bool read_int(const char *text, int *v) { return std::sscanf(text, "%d", v) == 1; }
bool read_float(const char *text, float *v) { return std::sscanf(text, "%f", v) == 1; }

// '=' exact, '<' at most, '>' at least.
template <typename T>
bool compare(char op, T value, T limit)
{
    switch (op) {
    case '=': return value == limit;
    case '<': return value <= limit;
    default: return value >= limit;
    }
}

// The station's derived texts.
struct Station {
    const CTY_data &data;
    char wmo[16];
    char state_region[16];
    explicit Station(const CTY_data &d) : data(d)
    {
        std::snprintf(wmo, sizeof wmo, "%5.5d", d.wmo);
        std::snprintf(state_region, sizeof state_region, "%2s_%2s", d.state, d.region);
    }
    // "ST" value: two characters the state, five the state-region text.
    bool state_is(const char *value) const
    {
        const size_t n = std::strlen(value);
        if (n == 2) return stricmp(data.state, value) == 0;
        if (n == 5) return stricmp(state_region, value) == 0;
        return false;
    }
};

// Comparison of a real field: "Lat", "Lon", "Elev" with their operator.
bool real_condition(const char *part, const Station &s)
{
    struct Field {
        const char *name;
        float CTY_data::*member;
    };
    static constexpr Field fields[] = {{"Lat", &CTY_data::lat}, {"Lon", &CTY_data::lon}, {"Elev", &CTY_data::el}};
    for (const Field &f : fields) {
        const size_t n = std::strlen(f.name);
        if (strnicmp(part, f.name, static_cast<int>(n)) != 0) continue;
        const char op = part[n];
        if (op != '=' && op != '<' && op != '>') continue;
        float limit;
        return read_float(part + n + 1, &limit) && compare(op, s.data.*f.member, limit);
    }
    return false;
}

// Walks the conditions of one item; true when every part is a condition
// that holds.
bool conditions_hold(const char *item, const Station &s)
{
    ParsedList parts(item, ':');
    if (parts.argc <= 0) return false;
    const CTY_data &d = s.data;
    for (int p = 0; p < parts.argc; ++p) {
        const char *part = parts.argv[p];
        const size_t len = std::strlen(part);
        bool held = false;
        if (has_prefix(part, "Name=")) {
            held = has_prefix(d.name, part + 5);
        } else if (has_prefix(part, "ST=")) {
            held = (len == 5 || len == 8) && s.state_is(part + 3);
        } else if (stricmp(part, "ST") == 0) {
            held = p + 1 < parts.argc && s.state_is(parts.argv[++p]);
        } else if (has_prefix(part, "CN=")) {
            held = stricmp(d.region, part + 3) == 0;
        } else if (stricmp(part, "CN") == 0) {
            held = p + 1 < parts.argc && stricmp(d.region, parts.argv[++p]) == 0;
        } else if (has_prefix(part, "ID=")) {
            held = stricmp(d.id, part + 3) == 0;
        } else if (has_prefix(part, "RA<")) {
            float lat, lon, range;
            held = p + 2 < parts.argc && read_float(part + 3, &lat) && read_float(parts.argv[p + 1], &lon) &&
                   read_float(parts.argv[p + 2], &range) && calc_earth_dist(lat, lon, d.lat, d.lon) <= range;
            p += 2;
        } else if ((part[0] == 'P' || part[0] == 'p') && (part[1] == '=' || part[1] == '<' || part[1] == '>')) {
            int limit;
            held = read_int(part + 2, &limit) && compare(part[1], d.prior, limit);
        } else if (has_prefix(part, "WMO=")) {
            held = stricmp(s.wmo, part + 4) == 0;
        } else if (has_prefix(part, "WMO<") || has_prefix(part, "WMO>")) {
            int limit;
            held = read_int(part + 4, &limit) && compare(part[3], d.wmo, limit);
        } else {
            held = real_condition(part, s);
        }
        if (!held) return false;
    }
    return true;
}

// The item as a whole: a five-character WMO text, the call sign, or more
// than four characters of the name.
bool whole_item_matches(const char *item, const Station &s)
{
    const size_t len = std::strlen(item);
    if (len == 5 && stricmp(item, s.wmo) == 0) return true;
    if (stricmp(item, s.data.id) == 0) return true;
    return len > 4 && has_prefix(s.data.name, item);
}

}  // namespace

int CTY_data_cmp(int numid, char **ids, CTY_data *data)
{
    if (numid <= 0 || !ids) return 1;
    if (!data) return -1;
    const Station s(*data);
    for (int k = 0; k < numid; ++k) {
        const char *item = ids[k];
        if (!item || !*item) continue;
        if (conditions_hold(item, s) || whole_item_matches(item, s)) return k;
    }
    return -1;
}

int CTY_ids_cmp(int numid, char **ids, const char *id)
{
    if (numid <= 0 || !ids) return 1;
    int found = 0;
    for (int k = 0; k < numid; ++k) {
        if (!ids[k]) continue;
        if (begins_with_keyword(ids[k])) return 1;
        if (id && stricmp(ids[k], id) == 0) found = 1;
    }
    return found;
}

int CTY_id_cmp(const char *ids, const char *id)
{
    if (!ids) return 0;
    if (begins_with_keyword(ids)) return 1;
    return id && stricmp(ids, id) == 0 ? 1 : 0;
}
