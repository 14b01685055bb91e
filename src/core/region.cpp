// Domain texts: the record, its comparison and printing, the projection
// keywords and every accepted form of a domain text.
#include "core/region.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/region_internal.h"
#include "core/resrc.h"
#include "zevresrc.h"
#include "zevcty.h"

namespace {
// `n` is the number of characters compared; an `n` greater than the word's length asks for an
// exact match.
struct Keyword {
    const char *word;
    int n;
    int id;
};
// Compared in this order over n characters; the first match wins, so
// "lambaz" is Lambert conformal and "polar" polar stereographic.  "xy" must
// be given exactly: a word such as "xyz" is no diagram keyword.
constexpr Keyword keywords[] = {
    {"ll", 2, 2},      {"lat", 3, 2},     {"polar", 5, 1},   {"ps", 2, 1},     {"sat", 3, 9},
    {"lamb", 4, 4},    {"lc", 2, 4},      {"la", 2, 8},      {"gn", 2, 6},     {"or", 2, 5},
    {"mo", 2, 7},      {"me", 2, 3},      {"pix", 3, 99},    {"xy", 3, 20},    {"xlogy", 5, 22},
    {"xlogp", 5, 22},  {"cat", 3, 24},    {"skewt", 5, 40},  {"ema", 3, 42},   {"teph", 4, 43},
    {"rteph", 5, 44},  {"therm", 5, 40},  {"stuve", 5, 41},  {"hodo", 4, 23},  {"vert", 4, 22},
    {"xp", 4, 25},     {"zoom", 4, 50},   {"size", 4, 51}};

// The names are for reading: a code without a case, such as 25, prints as nothing, and "polar"
// stands for 23 here while DOM_proj_str reads it as 1.
const char *print_name(int proj)
{
    switch (proj) {
    case 1: return "pstereo";
    case 2: return "latlon";
    case 3: return "merc";
    case 4: return "lamb";
    case 5: return "ortho";
    case 6: return "gnom";
    case 7: return "moll";
    case 8: return "lambaz";
    case 9: return "sat";
    case 20: return "xy";
    case 21: return "xz";
    case 22: return "xlogp";
    case 23: return "polar";
    case 24: return "cat";
    case 40: return "skewt";
    case 41: return "stuve";
    case 42: return "ema";
    case 50: return "zoom";
    case 99: return "pixel";
    default: return "";
    }
}

// An exact comparison is right here, since the marker is assigned and never computed.
bool is_missing(float v) { return v == MISSING_F; }

// A float field read as "%f" would read it: blanks skipped, trailing text
// ignored; an empty or all-blank item leaves the field missing.
// An empty item keeps the field; "nan", "inf" and numbers beyond the
// field's range are no value.
bool read_float(const char *item, float *out)
{
    float v;
    int r = std::sscanf(item, "%f", &v);
    if (r == EOF) return true;
    if (r != 1 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool read_int(const char *item, int *out)
{
    // Reads into a wider type so that a value outside int is refused instead of wrapped. Trailing
    // text is ignored, so "25.7" gives 25.
    long long v;
    int r = std::sscanf(item, "%lld", &v);
    if (r == EOF) return true;
    if (r != 1 || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

bool is_id_item(const char *item) { return item && strnicmp(item, "id:", 3) == 0; }

// Reads the keyword and its ':' parts. "ps:-105" has one part, which is plon; "ps:90:-105" gives
// plat 90 and plon -105; further parts fill param[0] to param[3].
bool read_proj_item(const char *item, Domain *domain)
{
    // The whole item can be passed because most keywords are compared as prefixes. One that must
    // match exactly, such as "xy", cannot carry parts.
    domain->proj = DOM_proj_str(item);
    if (domain->proj == -1) {
        domain->proj = 1;
        return false;
    }
    char **parts = nullptr;
    int n = 0;
    parse_string(item, ':', &n, &parts);
    if (n == 2) {
        domain->plon = static_cast<float>(std::atof(parts[1]));
    } else if (n > 2) {
        int next = 0;  // 0 plat, 1 plon, 2..5 param[0..3]
        for (int i = 1; i < n && next < 6; ++i) {
            // In the longer form "e" marks the ellipse and takes no position: "lc:e:40:-100:30"
            // still has plat 40, plon -100 and param[0] 30. An empty param part stays missing.
            if (std::strcmp(parts[i], "e") == 0) {
                domain->ellipse = 1;
                continue;
            }
            if (next == 0)
                domain->plat = static_cast<float>(std::atof(parts[i]));
            else if (next == 1)
                domain->plon = static_cast<float>(std::atof(parts[i]));
            else if (parts[i][0])
                domain->param[next - 2] = static_cast<float>(std::atof(parts[i]));
            ++next;
        }
    }
    free_parsed_array(n, parts);
    return true;
}

// "id:ABC" looks up ABC in sao.cty, "id:my.cty:ABC" in my.cty. The domain is changed only when the
// station is found.
bool read_station_item(const char *item, Domain *domain)
{
    if (!is_id_item(item)) return false;
    std::string rest = item + 3;
    std::string file = "sao.cty";
    std::string station = rest;
    auto colon = rest.find(':');
    if (colon != std::string::npos) {
        file = rest.substr(0, colon);
        station = rest.substr(colon + 1);
    }
    float lat = MISSING_F, lon = MISSING_F;
    if (CTY_get_loc(file.c_str(), station.c_str(), &lat, &lon) != 1) return false;
    domain->clat = lat;
    domain->clon = lon;
    return true;
}

// Nesting of region lookups (a region whose text names a region again).
constexpr int max_region_depth = 8;
// Counts the DOM_decode calls now active; a region text may lead back into DOM_decode.
// region_cycle carries the news of an endless chain out to the outermost call.
int decode_depth = 0;
bool region_cycle = false;
}  // namespace

// Sets every field to missing and the ellipse to 0. DOM_set_params relies on this, so that a
// failed form leaves nothing behind for the next one.
int DOM_init(Domain *domain)
{
    if (!domain) return 0;
    domain->proj = MISSING;
    domain->plat = domain->plon = MISSING_F;
    for (float &p : domain->param) p = MISSING_F;
    domain->clat = domain->clon = MISSING_F;
    domain->dx = domain->dy = MISSING_F;
    domain->nx = domain->ny = MISSING;
    domain->ellipse = 0;
    return 0;
}

namespace {
// Pole values agree when equal, or when one is missing and the other equals
// the centre value it stands for.
bool pole_agrees(float p1, float c1, float p2, float c2)
{
    // Also covers two missing values, which share one marker. With p1 missing and c1 40, a p2 of
    // 40 agrees.
    if (p1 == p2) return true;
    if (is_missing(p1) && p2 == c1) return true;
    if (is_missing(p2) && p1 == c2) return true;
    return false;
}

// Missing entries are equal only to missing ones; no default is assumed.
bool same_params(const Domain *a, const Domain *b)
{
    for (int i = 0; i < 5; ++i)
        if (a->param[i] != b->param[i]) return false;
    return a->ellipse == b->ellipse;
}
}  // namespace

int DOM_comp(const Domain *d1, const Domain *d2)
{
    if (d1->proj != d2->proj || d1->clat != d2->clat || d1->clon != d2->clon || d1->dx != d2->dx ||
        d1->dy != d2->dy || d1->nx != d2->nx || d1->ny != d2->ny || !same_params(d1, d2))
        return 0;
    // The centres are equal here, so a missing pole means the common centre.
    if (!pole_agrees(d1->plat, d1->clat, d2->plat, d2->clat)) return 0;
    if (!pole_agrees(d1->plon, d1->clon, d2->plon, d2->clon)) return 0;
    return 1;
}

// Unlike DOM_comp, ignores differences in centre, spacing and size; each centre serves only as the
// value its own missing pole stands for.
int DOM_comp_proj(const Domain *d1, const Domain *d2)
{
    if (d1->proj != d2->proj || !same_params(d1, d2)) return 0;
    if (!pole_agrees(d1->plat, d1->clat, d2->plat, d2->clat)) return 0;
    if (!pole_agrees(d1->plon, d1->clon, d2->plon, d2->clon)) return 0;
    return 1;
}

float DOM_aspect(const Domain *domain)
{
    // Counts intervals, not points: 25 by 17 gives 24 / 16 = 1.5. Sizes of 1 or less fall back to
    // 1, which also avoids a division by zero.
    if (domain->nx > 1 && domain->ny > 1)
        return static_cast<float>(domain->nx - 1) / static_cast<float>(domain->ny - 1);
    return 1.0f;
}

int DOM_print(M_type mess, const Domain *d)
{
    if (!MESS_check(mess)) return 0;
    std::string line = print_name(d->proj);
    if (d->ellipse) line += ":e";
    // Missing values keep their colon so that positions stay fixed: plat 90 and plon -105 with no
    // parameters print as "pstereo:90.000:-105.000:::".
    const float poles[5] = {d->plat, d->plon, d->param[0], d->param[1], d->param[2]};
    char buf[80];
    for (float v : poles) {
        if (is_missing(v)) {
            line += ":";
        } else {
            std::snprintf(buf, sizeof buf, ":%3.3f", v);
            line += buf;
        }
    }
    std::snprintf(buf, sizeof buf, ",%3.3f,%3.3f,%d,%d,%4.4f,%4.4f\n", d->clat, d->clon, d->nx, d->ny, d->dx, d->dy);
    line += buf;
    MESS_print(mess, "%s", line.c_str());
    return 0;
}

int DOM_proj_str(const char *proj)
{
    if (!proj) return -1;
    for (const Keyword &k : keywords) {
        int len = static_cast<int>(std::strlen(k.word));
        // "xy" has n 3 and length 2, so the whole word must match; "lat" has n 3 and length 3, so
        // "latlon" matches too.
        if (k.n > len) {
            if (stricmp(proj, k.word) == 0) return k.id;
        } else if (strnicmp(proj, k.word, k.n) == 0) {
            return k.id;
        }
    }
    if (stricmp(proj, "miss") == 0) return MISSING;
    return -1;
}

// Reads the items by a list of field codes ended by 0. Returns 0 when all fit, -1 when the count
// differs, else the code of the first item that failed. On -1 the domain is untouched; on another
// failure it may be partly filled.
int DOM_set_params(int paramc, char **paramv, Domain *domain, int i1, int i2, int i3, int i4, int i5, int i6,
                   int i7, int i8)
{
    int given[8] = {i1, i2, i3, i4, i5, i6, i7, i8};
    int codes[8];
    int ncodes = 0;
    for (int c : given) {
        if (c == 0) break;
        codes[ncodes++] = c;
    }
    // A station item in the clat position stands for the pair clat, clon.
    for (int i = 0; i < ncodes; ++i) {
        // "id:ABC,25,17" against the codes 5,6,7,8 becomes 4,7,8, so three items match a form of
        // four codes. Every form with a centre thus accepts a station.
        if (codes[i] == 5 && i < paramc && is_id_item(paramv[i])) {
            codes[i] = 4;
            if (i + 1 < ncodes && codes[i + 1] == 6) {
                for (int j = i + 1; j + 1 < ncodes; ++j) codes[j] = codes[j + 1];
                --ncodes;
            }
        }
    }
    if (paramc != ncodes) return -1;
    DOM_init(domain);
    // A first item "miss" or "none" accepts the form with all fields missing, whatever the other
    // items hold; their count must still fit.
    if (paramc > 0 && (stricmp(paramv[0], "miss") == 0 || stricmp(paramv[0], "none") == 0)) return 0;
    for (int i = 0; i < ncodes; ++i) {
        const char *item = paramv[i];
        bool ok = true;
        switch (codes[i]) {
        case 1: ok = read_proj_item(item, domain); break;
        case 3: ok = read_float(item, &domain->plon); break;
        case 4: ok = read_station_item(item, domain); break;
        case 5: ok = read_float(item, &domain->clat); break;
        case 6: ok = read_float(item, &domain->clon); break;
        case 7: ok = read_int(item, &domain->nx); break;
        case 8: ok = read_int(item, &domain->ny); break;
        case 9: ok = read_float(item, &domain->dx); break;
        case 10: ok = read_float(item, &domain->dy); break;
        case 11: ok = region_item(item, domain); break;
        default: ok = false; break;
        }
        if (!ok) return codes[i];
    }
    return 0;
}

namespace {
// Codes not listed are zero, which ends the list in DOM_set_params.
struct Form {
    int codes[8];
    const char *debug;
};
// Tried in this order; the first that matches wins.
const Form forms[] = {
    {{1, 7, 8}, "%2d proj,nx,ny\n"},
    {{1, 3, 5, 6, 7, 8, 9, 10}, "%2d proj,plon,clat,clon,nx,ny,dx,dy\n"},
    {{1, 5, 6, 7, 8, 9, 10}, "%2d proj,clat,clon,nx,ny,dx,dy\n"},
    {{1, 3, 5, 6, 9, 10}, "%2d proj,plon,clat,clon,dx,dy\n"},
    {{1, 5, 6, 7, 8, 9}, "%2d proj,clat,clon,nx,ny,dx\n"},
    {{5, 6, 7, 8, 9, 10}, "%2d clat,clon,nx,ny,dx,dy\n"},
    {{1, 5, 6, 9, 10}, "%2d proj,clat,clon,dx,dy\n"},
    {{5, 6, 7, 8, 9}, "%2d clat,clon,nx,ny,dx\n"},
    {{1, 5, 6, 9}, "%2d proj,clat,clon,dx\n"},
    {{5, 6, 7, 8}, "%2d clat,clon,nx,ny\n"},
    {{5, 6, 9}, "%2d clat,clon,dx\n"},
    {{1, 5, 6}, "%2d proj,clat,clon\n"},
    {{5, 6}, "%2d clat,clon\n"},
    {{4}, "%2d id:###\n"},
    {{11}, "%2d reg:REG\n"},
};

// `form` is an index into forms[], so a changed order there has to be followed here and in
// DOM_decode's tests for 0 and 14. "40,-100" matches form 12 and gets projection 1, 25 by 17
// points and a spacing of 1.2.
void apply_defaults(int form, Domain *d)
{
    auto size_25x17 = [d] {
        d->nx = 25;
        d->ny = 17;
    };
    switch (form) {
    case 3: size_25x17(); break;
    case 4: d->dy = d->dx; break;
    case 5: d->proj = 1; break;
    case 6: size_25x17(); break;
    case 7: d->proj = 1; d->dy = d->dx; break;
    case 8: size_25x17(); d->dy = d->dx; break;
    case 9: d->proj = 1; d->dx = d->dy = 1.2f; break;
    case 10: d->proj = 1; size_25x17(); d->dy = d->dx; break;
    case 11:
        // A first item like "size:1" misses the exact test for form 0 and arrives here, with its
        // two numbers read as a centre. They are moved to nx and ny.
        if (d->proj == 51) {
            d->nx = static_cast<int>(d->clat);
            d->ny = static_cast<int>(d->clon);
            d->clat = d->clon = MISSING_F;
        } else {
            d->dx = d->dy = d->proj == 50 ? 1.0f : 1.2f;
            size_25x17();
        }
        break;
    case 12:
    case 13: d->proj = 1; size_25x17(); d->dx = d->dy = 1.2f; break;
    default: break;
    }
}

// Lowers the count on every way out of DOM_decode, early returns included.
struct DepthGuard {
    DepthGuard() { ++decode_depth; }
    ~DepthGuard() { --decode_depth; }
};
}  // namespace

// Returns 1 for a decoded text, 2 for a region name, MISSING for an empty or "miss" text and -1
// for an invalid one. The MISSING return comes before the flag, the file key and the base are set.
int DOM_decode(const char *str, Domain *domain)
{
    DOM_init(domain);
    if (!str || !*str || stricmp(str, "miss") == 0) return MISSING;
    DepthGuard guard;
    // Only the outermost call clears the flag; a nested one must leave it for its callers to see.
    if (decode_depth == 1) region_cycle = false;
    // Eight nested calls are allowed; the ninth gives up.
    if (decode_depth > max_region_depth) {
        // A region text that names a region again, without end.
        region_cycle = true;
        return -1;
    }
    char **items = nullptr;
    int n = 0;
    parse_string(str, ',', &n, &items);
    MESS_print(0x40000000, "******** PARSING DOMAIN: %d %s\n", n, str);
    int result = -1;
    for (int f = 0; f < static_cast<int>(sizeof forms / sizeof forms[0]); ++f) {
        // Without this test "ps,40,-100" would match as projection, nx 40 and ny -100 before
        // reaching the form with a centre.
        if (f == 0 && (n < 1 || stricmp(items[0], "size") != 0)) continue;
        const int *c = forms[f].codes;
        int r = DOM_set_params(n, items, domain, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
        if (r == 0) {
            apply_defaults(f, domain);
            MESS_print(0x40000000, forms[f].debug, r);
            result = f == 14 ? 2 : 1;
            break;
        }
    }
    // A projection or diagram keyword alone ("skewt") names no region: it
    // lacks the numbers that place the plot, and would draw an empty frame.
    const bool bare_keyword = result == 2 && n == 1 && domain->proj == -1 && DOM_proj_str(items[0]) > 0;
    // The items are freed only now because the keyword test above still reads items[0].
    free_parsed_array(n, items);
    if (bare_keyword) {
        // Drops whatever the region attempt left in the domain.
        DOM_init(domain);
        result = -1;
    }
    // An endless chain fails at each level on the way out; only the outermost reports it, so the
    // user sees one message.
    if (result == -1 && (!region_cycle || decode_depth == 1))
        MESS_print(192, "DOM_decode: Invalid plot domain\n");
    if (bare_keyword) RES_help_item(RES_plot_domain);
    if (result == -1 && region_cycle && decode_depth > 1) return -1;
    // A nested decode makes these settings too, but its caller makes them again afterwards, so the
    // outermost text and result come last.
    FLAG_set(5, result);
    FILE_set_key('r', str);
    // The height of the grid: 17 rows with a spacing of 1.2 give 16 * 1.2 = 19.2.
    DOM_set_base_prior((static_cast<float>(domain->ny) - 1.0f) * domain->dy);
    return result;
}

// Holds until the next outermost decode of a text that is neither empty nor "miss".
bool domain_region_cycle() { return region_cycle; }
