// Calculator command words: a command given as a list of words (the grid
// calculator program's command line) does arithmetic between grids and
// constants, joins pieces, converts units, remaps, cuts off, accumulates
// over many files or runs a named grid function, and writes the result as
// a grid file; or it prints the description, statistics or point values of
// a grid.  Grid entries 0 to 3 are the working records: entry 0 receives
// the result, the others hold inputs.
#include "gridcalc/grd_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/var_tool.h"
#include "display/raw_intern.h"
#include "gridcalc/grd_intern.h"
#include "maps/cty_read.h"
#include "maps/maptran.h"

namespace {

constexpr const char *kWho = "GRD_math_command";
// Levels of the "info" report: description, header numbers, domain
// numbers, domain text.
constexpr M_type INFO_LABEL = 1, INFO_HEADER = 2, INFO_DOMAIN = 4, INFO_TEXT = 8;
// Room of a label before it is cut to the record's field.
constexpr size_t LABEL_ROOM = 512;
// Inputs of a function command: the first file word and two more.
constexpr int MAX_INPUTS = 3;

GRD_report &entry(int ind) { return *GRD_get_grid(ind); }

// Releases the values of working entry `ind` before it is read or made
// again; an array that another entry also points at is left to that one.
void release(int ind)
{
    GRD_report *table = GRD_get_grids();
    const float *p = table[ind].grid;
    if (!p) return;
    bool shared = false;
    for (int j = 0; j < GRD_MAX_GRIDS; ++j) shared = shared || (j != ind && table[j].grid == p);
    if (shared)
        table[ind].grid = nullptr;
    else
        GRD_free(&table[ind]);
}

// The naming state of the file module, saved for the life of the object.
struct NamingKept {
    NamingKept() { FILE_save_name_conv(); }
    ~NamingKept() { FILE_restore_name_conv(); }
    NamingKept(const NamingKept &) = delete;
    NamingKept &operator=(const NamingKept &) = delete;
};

// A file word: the name (a convention or file name), its record number
// "#n" (optionally ":units") and its selection after '+'.
struct FileWord {
    std::string base, record, select;
};

// Splits file word `word`; false after a message when its record number is
// no number, or when it carries both a record number and a selection.  The
// '#' of a record number is taken here, before the name is completed: the
// file-name service would read it as a time of the name.
bool split_word(const char *word, FileWord &fw)
{
    const std::string w = word;
    const size_t plus = w.find('+');
    fw.base = w.substr(0, plus);
    fw.select = plus == std::string::npos ? "" : w.substr(plus + 1);
    fw.record.clear();
    const size_t hash = fw.base.find('#', 1);
    if (hash == std::string::npos) return true;
    fw.record = fw.base.substr(hash);
    fw.base.resize(hash);
    const size_t digits = fw.record.find_first_not_of("0123456789", 1);
    if (fw.record.size() == 1 || digits == 1 || (digits != std::string::npos && fw.record[digits] != ':')) {
        MESS_print(GRD_ERROR, "%s: Invalid record number: %s\n", kWho, word);
        return false;
    }
    if (!fw.select.empty()) {
        MESS_print(GRD_ERROR, "%s: A record number and a selection in one word: %s\n", kWho, word);
        return false;
    }
    return true;
}

// The request text of a split file word for the grid readers: the record
// number, the selection after '+', or nothing (the first record).
std::string request_of(const FileWord &fw) { return !fw.record.empty() ? fw.record : fw.select.empty() ? "" : "+" + fw.select; }

// Selects the convention of file word `word` (the text before '+' and
// '#') and names its file into `name`: the convention's current file when
// the resource "current" is set, else the text completed as a typed name.
// false when no name results.
bool name_word(const char *word, FileWord &fw, char *name)
{
    name[0] = '\0';
    if (!split_word(word, fw)) return false;
    FILE_set_name(fw.base.c_str());
    const char *cur = RES_get("current");
    if (cur && *cur)
        FILE_set_current(cur, name);
    else
        FILE_set_file(fw.base.c_str(), name);
    // An empty name would be read as standard input.
    if (!name[0]) MESS_print(GRD_ERROR, "%s: No file name for: %s\n", kWho, word);
    return name[0] != '\0';
}

// A grid read without values (a record whose data the reader does not
// decode) serves no command.
bool has_values(int ind, const char *word)
{
    if (grd_points(&entry(ind))) return true;
    MESS_print(GRD_ERROR, "%s: No grid values in: %s\n", kWho, word);
    return false;
}

// Grids combined point by point must lie on one domain: the same
// projection, size and ellipse, the same values of the projection's own
// parameters (those it uses, as the map module reads them: a pole not
// given is the centre, a true latitude not given its default), the
// spacing within a part in 10^5 and the centres within a thousandth of the
// spacing, measured in the first grid's plane.  The margins take up the
// rounding of the file formats, which store positions in millidegrees or
// as floats; a grid shifted by a fraction of a point, turned upside down or
// on another projection is another domain.
bool near(float a, float b, float margin) { return a == b || std::fabs(a - b) <= margin; }

bool near_lon(float a, float b, float margin)
{
    const double d = std::fmod(std::fabs(static_cast<double>(a) - b), 360.0);
    return std::min(d, 360.0 - d) <= margin;
}

// The numbers that define a domain's projection, as the projection uses
// them; `lon` marks the longitudes (alike modulo 360).
struct ProjNumbers {
    float v[5];
    bool lon[5];
    int n = 0;
    void add(float x, bool is_lon = false)
    {
        v[n] = x;
        lon[n++] = is_lon;
    }
};

ProjNumbers proj_numbers(const Domain &d)
{
    const float plat = d.plat == MISSING_F ? d.clat : d.plat;
    const float plon = d.plon == MISSING_F ? d.clon : d.plon;
    auto given = [](float p, float dflt) { return p == MISSING_F ? dflt : p; };
    const float hemisphere = plat < 0.0f ? -1.0f : 1.0f;
    ProjNumbers p;
    switch (d.proj) {
    case DOM_PSTEREO:
        p.add(hemisphere);
        p.add(plon, true);
        p.add(given(d.param[0], 60.0f * hemisphere));
        break;
    case DOM_LATLON:
    case DOM_MERC:
    case DOM_MOLL: p.add(plon, true); break;
    case DOM_LAMB: {
        const float t1 = given(d.param[0], 30.0f);
        p.add(hemisphere);
        p.add(plon, true);
        p.add(t1);
        p.add(d.param[0] == MISSING_F ? 60.0f : given(d.param[1], t1));
        p.add(d.param[2]);  // the map factor
        break;
    }
    case DOM_SAT:
        p.add(plon, true);
        p.add(d.param[0]);
        p.add(d.param[1] == 1.0f ? 1.0f : 0.0f);  // scan angles or tangents
        break;
    default:
        // Other projections and diagrams: the pole and the first
        // parameters as given.
        p.add(plat);
        p.add(plon, true);
        for (int i = 0; i < 3; ++i) p.add(d.param[i]);
        break;
    }
    return p;
}

// The distance to the next float away from 0.
float ulp(float v)
{
    const float m = std::fabs(v);
    return std::nextafter(m, 2.0f * m + 1.0f) - m;
}

// Plane units (100 km, the map module's sphere of radius 63.7122) in one
// degree of a great circle.
constexpr double kPlanePerDegree = 63.7122 * M_PI / 180.0;

// True when the centres of a and b lie within a thousandth of a's spacing
// of each other, measured in a's plane (degrees of latitude and longitude
// on the latitude/longitude projection, plane units of 100 km on the
// others, the units of the spacing `dx` and `dy`).  The margin never goes
// below what the floats resolve: a couple of float steps of the centre's
// latitude and longitude as they show in the plane, so that the rounding
// of one format's numbers is no other domain.  A map domain whose plane
// cannot place both centres (a projection without transforms, a centre the
// projection does not reach) measures their distance on the sphere at a's
// centre, in plane units as well; other domains (diagrams, none) compare
// their numbers.
bool near_centres(const Domain &a, const Domain &b)
{
    float xa = a.clon, ya = a.clat, xb = b.clon, yb = b.clat;
    float step_x = 2.0f * ulp(a.clon), step_y = 2.0f * ulp(a.clat);
    // Only a domain the map module takes is installed: it reports the
    // others, and their centres are compared as numbers.
    auto usable = [](const Domain &d) {
        for (float v : {d.clat, d.clon, d.plat, d.plon, d.dx, d.dy, d.param[0], d.param[1], d.param[2]})
            if (!std::isfinite(v)) return false;
        return d.clat != MISSING_F && d.clon != MISSING_F && std::fabs(d.clat) <= 90.0f &&
               std::fabs(d.clon) <= 720.0f && (d.plat == MISSING_F || std::fabs(d.plat) <= 90.0f) &&
               (d.plon == MISSING_F || std::fabs(d.plon) <= 720.0f);
    };
    const bool map = a.proj >= DOM_PSTEREO && a.proj <= DOM_SAT;
    bool placed = false;
    if (map && a.proj != DOM_GNOM && usable(a) && usable(b)) {
        GRD_map_guard guard(a);
        float x[4], y[4];
        const float dlat = 2.0f * ulp(a.clat), dlon = 2.0f * ulp(a.clon);
        const float lat_in = a.clat > 0.0f ? a.clat - dlat : a.clat + dlat;
        if (MAP_tran_point(a.clat, a.clon, &x[0], &y[0]) && MAP_tran_point(b.clat, b.clon, &x[1], &y[1]) &&
            MAP_tran_point(lat_in, a.clon, &x[2], &y[2]) && MAP_tran_point(a.clat, a.clon + dlon, &x[3], &y[3])) {
            xa = x[0];
            ya = y[0];
            xb = x[1];
            yb = y[1];
            step_x = std::fabs(x[2] - x[0]) + std::fabs(x[3] - x[0]) + 4.0f * ulp(x[0]);
            step_y = std::fabs(y[2] - y[0]) + std::fabs(y[3] - y[0]) + 4.0f * ulp(y[0]);
            placed = true;
        }
    }
    if (map && a.proj != DOM_LATLON && !placed && usable(a) && usable(b)) {
        // Degrees are no unit of this spacing: east and north distances on
        // the sphere, a's centre at the origin.
        const double dlon = std::remainder(static_cast<double>(b.clon) - a.clon, 360.0);
        const double cos_lat = std::cos(a.clat * M_PI / 180.0);
        xa = ya = 0.0f;
        xb = static_cast<float>(dlon * cos_lat * kPlanePerDegree);
        yb = static_cast<float>((static_cast<double>(b.clat) - a.clat) * kPlanePerDegree);
        step_x = static_cast<float>(step_x * cos_lat * kPlanePerDegree);
        step_y = static_cast<float>(step_y * kPlanePerDegree);
    }
    const float margin_x = std::max(1e-3f * std::fabs(a.dx), step_x);
    const float margin_y = std::max(1e-3f * std::fabs(a.dy), step_y);
    return near(xa, xb, margin_x) && near(ya, yb, margin_y);
}

bool same_domain(const Domain &a, const Domain &b)
{
    if (DOM_comp(&a, &b)) return true;
    if (a.proj != b.proj || a.nx != b.nx || a.ny != b.ny || a.ellipse != b.ellipse) return false;
    constexpr float deg = 1e-3f;
    const ProjNumbers pa = proj_numbers(a), pb = proj_numbers(b);
    for (int i = 0; i < pa.n; ++i) {
        if ((pa.v[i] == MISSING_F) != (pb.v[i] == MISSING_F)) return false;
        if (!(pa.lon[i] ? near_lon(pa.v[i], pb.v[i], deg) : near(pa.v[i], pb.v[i], deg))) return false;
    }
    const float step = 1e-5f * std::max(std::fabs(a.dx), std::fabs(a.dy));
    return near(a.dx, b.dx, step) && near(a.dy, b.dy, step) && near_centres(a, b);
}

// Refuses, naming both words, two grids of different domains.
bool one_domain(int ind_a, const char *word_a, int ind_b, const char *word_b)
{
    if (same_domain(entry(ind_a).domain, entry(ind_b).domain)) return true;
    MESS_print(GRD_ERROR, "%s: Grids of different domains: %s and %s\n", kWho, word_a, word_b);
    DOM_print(GRD_ERROR, &entry(ind_a).domain);
    DOM_print(GRD_ERROR, &entry(ind_b).domain);
    return false;
}

// The smallest extent of a grid axis of more than one point, in plane
// units (100 km, or degrees on a latitude/longitude map): about a metre.
// Points closer together than that are one place for every use of a grid.
constexpr double kLeastExtent = 1e-5;

// True when the points of one axis of a window fall together: the window
// spans no finite width, neighbouring points at either end of it are one
// position in the single precision the grid positions are computed in, or
// the whole axis is shorter than kLeastExtent.
bool falls_together(float lo, float hi, float spacing)
{
    const double extent = std::fabs(static_cast<double>(hi) - lo);
    if (!std::isfinite(extent) || !(extent > kLeastExtent)) return true;
    const float step = std::fabs(spacing);
    return lo + step == lo || hi - step == hi;
}

// True when the map module can lay a grid out on domain `d`: it installs
// the domain (MAP_domain, which names a number it refuses), its points do
// not fall together (see falls_together) and they lie on the globe: the
// rows of a latitude/longitude grid no further than a row past a pole, its
// columns at most twice round the globe, and a Mercator map not centred
// where the map has no plane (a pole).  Anything else is refused here after
// a message naming `word` (the domain text or the file word), so that no
// command computes or writes a grid on it.  Domains that are no map
// (diagrams, no projection) are not the map module's to judge and pass.
bool map_places(const Domain &d, const char *word)
{
    if (d.proj < DOM_PSTEREO || d.proj > DOM_SAT) return true;
    Domain saved;
    MAP_get_domain(&saved);
    Domain dom = d;
    const bool installed = MAP_domain(&dom) == 0;
    MAP_limits lim{};
    MAP_get_limits(&lim);
    MAP_domain(&saved);
    if (!installed) {
        MESS_print(GRD_ERROR, "%s: Invalid grid domain: %s\n", kWho, word);
        return false;
    }
    const char *flat = nullptr;
    float spacing = 0.0f;
    if (d.nx > 1 && falls_together(lim.x_min, lim.x_max, d.dx)) {
        flat = "dx";
        spacing = d.dx;
    } else if (d.ny > 1 && falls_together(lim.y_min, lim.y_max, d.dy)) {
        flat = "dy";
        spacing = d.dy;
    }
    if (flat) {
        MESS_print(GRD_ERROR, "%s: Invalid grid domain, %s %g lays its points on one another: %s\n", kWho, flat,
                   static_cast<double>(spacing), word);
        return false;
    }
    // Off the globe.  The plane of a latitude/longitude map is in degrees.
    constexpr double kPoleLat = 90.0, kMostLongitudes = 720.0;
    // The Mercator projection draws latitudes up to 89.9 (a float, as the
    // domain's centre is): a centre there has a plane, one beyond has none.
    constexpr float kMercatorLat = 89.9f;
    if (d.proj == DOM_LATLON) {
        const double row = std::fabs(static_cast<double>(d.dy)) * 1.0001;
        const double far = std::max(std::fabs(static_cast<double>(lim.y_min)), std::fabs(static_cast<double>(lim.y_max)));
        if (d.ny > 1 && d.clat != MISSING_F && d.dy != MISSING_F && far > kPoleLat + row) {
            MESS_print(GRD_ERROR, "%s: Invalid grid domain, its rows run to latitude %g, past the pole: %s\n", kWho,
                       static_cast<double>(lim.y_max) > kPoleLat ? static_cast<double>(lim.y_max)
                                                                  : static_cast<double>(lim.y_min),
                       word);
            return false;
        }
        const double span = std::fabs(static_cast<double>(lim.x_max) - lim.x_min);
        if (d.nx > 1 && d.dx != MISSING_F && span > kMostLongitudes) {
            MESS_print(GRD_ERROR, "%s: Invalid grid domain, its columns span %g degrees of longitude: %s\n", kWho, span,
                       word);
            return false;
        }
    }
    if (d.proj == DOM_MERC && d.clat != MISSING_F && std::fabs(d.clat) > kMercatorLat) {
        MESS_print(GRD_ERROR, "%s: Invalid grid domain, a Mercator map has no plane at latitude %g: %s\n", kWho,
                   static_cast<double>(d.clat), word);
        return false;
    }
    return true;
}

// Reads file word `word` into working entry `ind` (GRD_read_file); the
// file information goes into *info.  false when it cannot be read.
bool read_word(const char *word, int ind, GRD_info *info)
{
    release(ind);
    char name[FILE_NAME_LEN];
    FileWord fw;
    {
        NamingKept kept;
        if (!name_word(word, fw, name)) return false;
    }
    const std::string file = name + request_of(fw);
    // The selection of a word read before must not apply to this one.
    FILE_set_ext_info("");
    GRD_info local;
    int type = 0;
    return GRD_read_file(file.c_str(), &entry(ind), info ? info : &local, &type) == 1 && has_values(ind, word) &&
           map_places(entry(ind).domain, word);
}

// Reads file word `word` into working entry `ind` as the file its
// convention names for the word's date (GRD_read_file_date, which also
// attaches an index file), the selection after '+' as the request.
bool read_word_date(const char *word, int ind, GRD_info *info)
{
    release(ind);
    NamingKept kept;
    char name[FILE_NAME_LEN];
    FileWord fw;
    if (!name_word(word, fw, name)) return false;
    Date date;
    FILE_get_date(&date);
    const std::string request = request_of(fw);
    int type = 0;
    return GRD_read_file_date(&date, request.c_str(), &entry(ind), info, &type) == 1 && has_values(ind, word);
}

// The value of a constant word '#' and a number; false after a message
// when the rest is no number.
bool constant(const char *word, float &value)
{
    char *end = nullptr;
    const char *text = word + 1;
    value = std::strtof(text, &end);
    if (end == text || *end != '\0' || value == MISSING_F) {
        MESS_print(GRD_ERROR, "%s: Invalid number: %s\n", kWho, word);
        return false;
    }
    return true;
}

bool is_coriolis(const char *word) { return word[0] == '#' && stricmp(word + 1, "cor") == 0; }

// Two numbers joined by ','.
bool number_pair(const char *text, float &a, float &b)
{
    char *end = nullptr;
    a = std::strtof(text, &end);
    if (end == text || *end != ',') return false;
    const char *second = end + 1;
    b = std::strtof(second, &end);
    return end != second && *end == '\0';
}

// A word read as a number for the cut-off; false after a message.
bool number(const char *word, float &value)
{
    char *end = nullptr;
    value = std::strtof(word, &end);
    if (end == word || *end != '\0') {
        MESS_print(GRD_ERROR, "%s: Invalid number: %s\n", kWho, word);
        return false;
    }
    return true;
}

// Writes the result grid: output type and convention from "out_file"
// (text grids unless it names another), key 'v' and the label words after
// the output word cmd[out], the file named by the output word's convention
// for the date of `info`.  The output word "-", or none, is standard output.
int write_result(GRD_report *grid, GRD_info *info, const char *key, int num, char **cmd, int out)
{
    const char *word = out < num ? cmd[out] : "-";
    // Nothing is written on a domain the map cannot lay out; an existing
    // output file stays as it was.
    if (!map_places(grid->domain, word)) return 0;
    const int type = GRD_out_file(2);
    char name[FILE_NAME_LEN] = "";
    FILE_save_name_conv();
    FILE_set_key('v', key ? key : word);
    GRD_set_math_info(grid, cmd, num, out + 1);
    FILE_set_name(word);
    Date date = info->date;
    const bool built = FILE_set_date(&date, name) >= 0 && name[0];
    FILE_restore_name_conv();
    if (!built) {
        MESS_print(GRD_ERROR, "%s: No output file name for: %s\n", kWho, word);
        return 0;
    }
    // "out_file" none asks for no file; any other write that fails is no
    // result.
    if (type == 0) return 1;
    return GRD_save_file(name, grid, info, type);
}

// ---- arithmetic ----

struct ArithOp {
    const char *name;
    const char *coriolis_first;  // the Coriolis operation when the parameter comes first
    const char *coriolis_second; // ... when it comes second; NULL: not with the parameter
};
constexpr ArithOp arith_ops[] = {{"add", "add", "add"},
                                 {"sub", "sub-", "sub"},
                                 {"mul", "mul", "mul"},
                                 {"div", "div-", "div"},
                                 {"mod", nullptr, nullptr}};

const ArithOp *find_arith(const char *word)
{
    for (const ArithOp &op : arith_ops)
        if (stricmp(word, op.name) == 0) return &op;
    return nullptr;
}

// The Coriolis parameter combined with entry 0 by `oper`.
bool apply_coriolis(const ArithOp &op, bool first)
{
    const char *oper = first ? op.coriolis_first : op.coriolis_second;
    if (!oper) {
        MESS_print(GRD_ERROR, "%s: The Coriolis parameter cannot be combined by: %s\n", kWho, op.name);
        return false;
    }
    char text[8];
    strntcpy(text, oper, sizeof text - 1);
    GRD_coriolis(&entry(0), text);
    return true;
}

// A op B [= out [info [date]]]: grids, a grid and a constant, or a grid and
// the Coriolis parameter.
int arithmetic(int num, char **cmd, const ArithOp &op)
{
    const char *a = cmd[0], *b = cmd[2];
    GRD_info info{};
    GRD_report *grids[GRD_MATH_ARGS] = {};
    float values[GRD_MATH_ARGS];
    std::fill(std::begin(values), std::end(values), MISSING_F);
    grids[0] = &entry(0);
    if (a[0] == '#') {
        float va = 0;
        if (!is_coriolis(a) && !constant(a, va)) return 0;
        if (!read_word(b, 0, &info)) return 0;
        if (is_coriolis(a)) {
            if (!apply_coriolis(op, true)) return 0;
        } else {
            values[1] = va;
            grids[2] = &entry(0);
            if (!GRD_math(op.name, grids, values)) return 0;
        }
    } else if (b[0] == '#') {
        float vb = 0;
        if (!is_coriolis(b) && !constant(b, vb)) return 0;
        if (!read_word(a, 0, &info)) return 0;
        if (is_coriolis(b)) {
            if (!apply_coriolis(op, false)) return 0;
        } else {
            grids[1] = &entry(0);
            values[2] = vb;
            if (!GRD_math(op.name, grids, values)) return 0;
        }
    } else {
        GRD_info info_b{};
        if (!read_word(a, 0, &info) || !read_word(b, 1, &info_b) || !one_domain(0, a, 1, b)) return 0;
        grids[1] = &entry(0);
        grids[2] = &entry(1);
        if (!GRD_math(op.name, grids, values)) return 0;
    }
    return write_result(&entry(0), &info, op.name, num, cmd, 4);
}

// ---- pieces, units, remap, cut-off ----

// The output word's position after the operands that end before `next`: a
// word beginning with '=' is passed over.
int output_at(int num, char **cmd, int next) { return next < num && cmd[next][0] == '=' ? next + 1 : next; }

int pieces(int num, char **cmd)
{
    int nx = 0, ny = 0;
    char x = 0, extra = 0;
    if (std::sscanf(cmd[1], "%d%c%d%c", &nx, &x, &ny, &extra) != 3 || x != 'x' || nx < 1 || ny < 1) {
        MESS_print(GRD_ERROR, "%s: Invalid piece layout: %s\n", kWho, cmd[1]);
        return 0;
    }
    // The pieces are the words before the first one beginning with '='.
    int held = 0;
    while (2 + held < num && cmd[2 + held][0] != '=') ++held;
    const long long count = static_cast<long long>(nx) * ny;
    if (count > held) {
        MESS_print(GRD_ERROR, "%s: %s needs %lld pieces, the command holds %d\n", kWho, cmd[1], count, held);
        return 0;
    }
    GRD_info info{};
    bool any = false;
    release(0);
    for (int k = 0; k < count; ++k) {
        GRD_info piece_info{};
        if (!read_word(cmd[2 + k], 1, &piece_info)) continue;
        if (!any && GRD_piece_setup(&entry(0), nx, ny, &entry(1)) != 0) return 0;
        any = true;
        // A piece that does not fit leaves its area missing, as one not read.
        if (GRD_piece_grid(&entry(0), k % nx, k / nx, &entry(1)) != 0) continue;
        info = piece_info;
    }
    if (!any) {
        MESS_print(GRD_ERROR, "%s: No piece could be read\n", kWho);
        return 0;
    }
    const int out = output_at(num, cmd, 2 + static_cast<int>(count));
    return write_result(&entry(0), &info, nullptr, num, cmd, out);
}

int units(int num, char **cmd)
{
    if (num < 3) {
        MESS_print(GRD_ERROR, "%s: Missing units after: %s\n", kWho, cmd[1]);
        return 0;
    }
    GRD_info info{};
    if (!read_word(cmd[1], 1, &info)) return 0;
    if (GRD_units(&entry(1), cmd[2]) != 0) return 0;
    return write_result(&entry(1), &info, nullptr, num, cmd, output_at(num, cmd, 3));
}

int remap(int num, char **cmd)
{
    if (num < 3) {
        MESS_print(GRD_ERROR, "%s: Missing domain after: %s\n", kWho, cmd[1]);
        return 0;
    }
    GRD_info info{};
    if (!read_word(cmd[1], 1, &info)) return 0;
    Domain dom;
    DOM_init(&dom);
    const int r = DOM_decode(cmd[2], &dom);
    if (r < 1) {
        // DOM_decode reports an invalid text itself.
        if (r != -1) MESS_print(GRD_ERROR, "%s: Invalid domain: %s\n", kWho, cmd[2]);
        return 0;
    }
    if (!map_places(dom, cmd[2])) return 0;
    release(0);
    if (GRD_remap(&entry(0), &dom, &entry(1)) != 0) return 0;
    return write_result(&entry(0), &info, nullptr, num, cmd, output_at(num, cmd, 3));
}

int cutoff(int num, char **cmd)
{
    if (num < 6) {
        MESS_print(GRD_ERROR, "%s: cutoff needs a file, lower or higher, the cut-off, the new value and the output\n",
                   kWho);
        return 0;
    }
    if (stricmp(cmd[2], "lower") != 0 && stricmp(cmd[2], "higher") != 0) {
        MESS_print(GRD_ERROR, "%s: Not lower or higher: %s\n", kWho, cmd[2]);
        return 0;
    }
    float limit = 0, value = 0;
    if (!number(cmd[3], limit) || !number(cmd[4], value)) return 0;
    GRD_info info{};
    if (!read_word(cmd[1], 1, &info)) return 0;
    release(0);
    if (GRD_cutoff(&entry(0), cmd[2], limit, value, &entry(1)) != 0) return 0;
    return write_result(&entry(0), &info, nullptr, num, cmd, output_at(num, cmd, 5));
}

// ---- report, values, location ----

constexpr const char *report_words[] = {"info", "domain", "max", "min", "maxmin", "avg", "avgnum"};

bool is_report(int num, char **cmd)
{
    bool word = false;
    for (const char *w : report_words) word = word || stricmp(cmd[0], w) == 0;
    return word && (num == 2 || std::strcmp(cmd[2], "=") == 0);
}

void report(const char *what, GRD_report *grid)
{
    if (stricmp(what, "info") == 0) {
        GRD_print_info(INFO_LABEL, grid, 0);
        GRD_print_info(INFO_HEADER, grid, 1);
        GRD_print_info(INFO_DOMAIN, grid, 2);
        MESS_print(INFO_TEXT, "Domain: ");
        DOM_print(INFO_TEXT, &grid->domain);
        return;
    }
    if (stricmp(what, "domain") == 0) {
        DOM_print(INFO_TEXT, &grid->domain);
        return;
    }
    float values[2];
    GRD_stats(what, grid, values);
    std::string line;
    char buf[64];
    if (values[0] != MISSING_F) {
        std::snprintf(buf, sizeof buf, "%f ", values[0]);
        line += buf;
    } else {
        line += "-- ";
    }
    if (values[1] != MISSING_F) {
        std::snprintf(buf, sizeof buf, "%f ", values[1]);
        line += buf;
    }
    MESS_print(GRD_PRINT, "%s\n", line.c_str());
}

// One point of a values or location command.
struct CmdPoint {
    bool earth;  // latitude and longitude in a, b; else grid coordinates
    float a, b;
};

// The point whose words begin at cmd[i]; i moves past them.  false after a
// message when a word is missing or holds no point.
bool read_point(int num, char **cmd, int &i, CmdPoint &pt)
{
    const char *w = cmd[i];
    const bool id = stricmp(w, "id") == 0, ll = stricmp(w, "ll") == 0;
    const bool id_word = !id && strnicmp(w, "id", 2) == 0 && std::strlen(w) >= 4;
    const bool ll_word = !ll && strnicmp(w, "ll", 2) == 0 && std::strlen(w) >= 4;
    const char *text = w;
    if (id || ll) {
        if (i + 1 >= num) {
            MESS_print(GRD_ERROR, "%s: Missing word after: %s\n", kWho, w);
            return false;
        }
        text = cmd[++i];
    } else if (id_word || ll_word) {
        text = w + 3;
    }
    ++i;
    if (id || id_word) {
        pt.earth = true;
        if (CTY_get_loc("sao.cty", text, &pt.a, &pt.b) != 1) {
            MESS_print(GRD_ERROR, "%s: Station not found: %s\n", kWho, text);
            return false;
        }
        return true;
    }
    pt.earth = ll || ll_word;
    if (!number_pair(text, pt.a, pt.b)) {
        MESS_print(GRD_ERROR, "%s: Not two numbers joined by ',': %s\n", kWho, text);
        return false;
    }
    return true;
}

// Grid coordinates of an earth point in the grid's domain.
void to_grid(const GRD_report &grid, float lat, float lon, float &gx, float &gy)
{
    GRD_map_guard guard(grid.domain);
    float x = MISSING_F, y = MISSING_F;
    gx = gy = MISSING_F;
    if (MAP_tran_point(lat, lon, &x, &y)) MAP_grid_untran(x, y, &gx, &gy);
}

// The print format of point values: "plot_format" when it is a format of
// one floating value, else "%f".
std::string value_format()
{
    const char *fmt = RES_get("plot_format");
    if (!fmt || !*fmt) return "%f";
    if (RAW_one_float_format(fmt)) return fmt;
    MESS_print(GRD_ERROR, "%s: Not a number format: %s\n", kWho, fmt);
    return "%f";
}

int values(int num, char **cmd)
{
    const GRD_report &grid = entry(0);
    const std::string fmt = value_format();
    for (int i = 2; i < num;) {
        CmdPoint pt;
        if (!read_point(num, cmd, i, pt)) return 0;
        float gx = pt.a, gy = pt.b;
        if (pt.earth) to_grid(grid, pt.a, pt.b, gx, gy);
        char text[128];
        std::snprintf(text, sizeof text, fmt.c_str(), static_cast<double>(GRD_get_value(&grid, gx, gy)));
        MESS_print(GRD_PRINT, "%s\n", text);
    }
    return 1;
}

int location(int num, char **cmd)
{
    const GRD_report &grid = entry(0);
    int i = 2;
    CmdPoint pt;
    if (i >= num) {
        MESS_print(GRD_ERROR, "%s: loc needs a point after: %s\n", kWho, cmd[1]);
        return 0;
    }
    if (!read_point(num, cmd, i, pt)) return 0;
    if (pt.earth) {
        float gx = 0, gy = 0;
        to_grid(grid, pt.a, pt.b, gx, gy);
        MESS_print(GRD_PRINT, "%f %f\n", gx, gy);
        return 1;
    }
    float x = MISSING_F, y = MISSING_F, lat = MISSING_F, lon = MISSING_F;
    {
        GRD_map_guard guard(grid.domain);
        if (MAP_grid_tran(pt.a, pt.b, &x, &y) == 0) MAP_untran_point(x, y, &lat, &lon);
    }
    MESS_print(GRD_PRINT, "%f %f\n", lat, lon);
    return 1;
}

// ---- grid function ----

// func f [input2 [input3]] = out [info [date]]: f is in entry 0 already.
int function(int num, char **cmd, GRD_info &info)
{
    GRD_report *grids[GRD_MATH_ARGS] = {};
    float vals[GRD_MATH_ARGS];
    std::fill(std::begin(vals), std::end(vals), MISSING_F);
    int k = 2;
    for (; k < num && cmd[k][0] != '='; ++k) {
        const int pos = k;  // argument position: 2 and 3 after the first input
        if (pos > MAX_INPUTS) {
            MESS_print(GRD_ERROR, "%s: Too many inputs for %s: at most %d\n", kWho, cmd[0], MAX_INPUTS);
            return 0;
        }
        if (cmd[k][0] == '#') {
            if (!constant(cmd[k], vals[pos])) return 0;
        } else {
            if (!read_word(cmd[k], pos, nullptr) || !one_domain(0, cmd[1], pos, cmd[k])) return 0;
            grids[pos] = &entry(pos);
        }
    }
    // The first input moves to entry 1; entry 0 keeps its header and gets
    // new values from the function.
    release(1);
    GRD_copy(&entry(1), &entry(0));
    entry(0).grid = nullptr;
    grids[0] = &entry(0);
    grids[1] = &entry(1);
    if (!GRD_math(cmd[0], grids, vals)) return 0;
    return write_result(&entry(0), &info, cmd[0], num, cmd, k + 1);
}

// The accumulation names and what they make of two present values.
enum class Accum { max, min, sum, avg };

bool accum_name(const std::string &name, Accum &op)
{
    if (name == "max") op = Accum::max;
    else if (name == "min") op = Accum::min;
    else if (name == "sum") op = Accum::sum;
    else if (name == "avg") op = Accum::avg;
    else return false;
    return true;
}

constexpr int NOT_ACCUM = -1, ACCUM_FAILED = -2;

// GRD_math_file, with the accumulation over no further file told from a
// failure: the number of file words used (0 or more), NOT_ACCUM when the
// operation is no accumulation name, ACCUM_FAILED after a message.
int accumulate(const char *str, char **files, int num)
{
    const std::string text = str ? str : "";
    const size_t dash = text.find('-');
    const std::string name = text.substr(0, dash);
    const std::string abbr = dash == std::string::npos ? "" : text.substr(dash + 1);
    Accum op;
    if (!accum_name(name, op)) return NOT_ACCUM;

    GRD_report *grids[GRD_MATH_ARGS] = {};
    float vals[GRD_MATH_ARGS];
    std::fill(std::begin(vals), std::end(vals), MISSING_F);
    float *ptr[GRD_MATH_ARGS] = {};
    grids[0] = &entry(0);
    int nx = 0, ny = 0;
    if (!GRD_math_setup(ptr, &nx, &ny, 0, grids, vals, name.c_str(), abbr.c_str(), nullptr)) {
        MESS_print(GRD_WARN, "GRD_math_file: Invalid grids\n");
        return ACCUM_FAILED;
    }
    float *a = ptr[0];
    const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    int used = 0, combined = 0;
    for (; used < std::max(num, 0) && files && files[used] && files[used][0] != '='; ++used) {
        if (!read_word(files[used], 1, &grd_state().info)) continue;
        GRD_report &in = entry(1);
        if (in.domain.nx != nx || in.domain.ny != ny || !grd_points(&in)) {
            MESS_print(GRD_ERROR, "GRD_math_file: Grid of %d x %d, not %d x %d, passed over: %s\n", in.domain.nx,
                       in.domain.ny, nx, ny, files[used]);
            continue;
        }
        if (!same_domain(in.domain, entry(0).domain)) {
            MESS_print(GRD_ERROR, "GRD_math_file: Grid of another domain passed over: %s\n", files[used]);
            continue;
        }
        // A grid whose file gives another unit than the first one's is
        // taken into the first one's, as the grid functions take their
        // arguments; one whose unit does not convert is refused, as values
        // of two kinds cannot be combined.  Grids of no known unit are
        // taken as they stand.
        const GRD_report &first = entry(0);
        if (in.units[0] && first.units[0] && stricmp(in.units, first.units) != 0 &&
            (GRD_unit_value(1.0f, in.units, first.units) == MISSING_F || GRD_units(&in, first.units) != 0)) {
            MESS_print(GRD_ERROR, "GRD_math_file: %s: A grid in %s does not convert to the first one's %s: %s\n",
                       name.c_str(), string_printable(in.units).c_str(), string_printable(first.units).c_str(),
                       files[used]);
            return ACCUM_FAILED;
        }
        const float *c = in.grid;
        for (size_t i = 0; i < n; ++i) {
            if (a[i] == MISSING_F || c[i] == MISSING_F) {
                a[i] = MISSING_F;
                continue;
            }
            switch (op) {
            case Accum::max: a[i] = std::max(a[i], c[i]); break;
            case Accum::min: a[i] = std::min(a[i], c[i]); break;
            case Accum::sum:
            case Accum::avg: a[i] += c[i]; break;
            }
        }
        ++combined;
    }
    if (op == Accum::avg) {
        // The mean of the grids combined: the first one and every file read.
        const float count = static_cast<float>(combined + 1);
        for (size_t i = 0; i < n; ++i)
            if (a[i] != MISSING_F) a[i] /= count;
    }
    return used;
}

// The forms that read their file word as the file its convention names for
// the word's date: report, values, location, accumulation and function.
int dated_forms(int num, char **cmd)
{
    GRD_info info{};
    if (!read_word_date(cmd[1], 0, &info)) return 0;
    if (is_report(num, cmd)) {
        report(cmd[0], &entry(0));
        return 1;
    }
    // The reports describe any grid, its domain among them; the other forms
    // place or compute values on it.
    if (!map_places(entry(0).domain, cmd[1])) return 0;
    if (stricmp(cmd[0], "val") == 0) return values(num, cmd);
    if (stricmp(cmd[0], "loc") == 0) return location(num, cmd);
    // An accumulation over no further file ("sum f = out") is the first
    // file's grid: written as any other.
    const int used = accumulate(cmd[0], cmd + 2, num - 2);
    if (used == NOT_ACCUM) return function(num, cmd, info);
    if (used == ACCUM_FAILED) return 0;
    return write_result(&entry(0), &info, cmd[0], num, cmd, 2 + used + 1);
}

}  // namespace

int GRD_set_math_info(GRD_report *grid, char **cmd, int num, int ind)
{
    if (!grid || !cmd || ind < 0) return 0;
    auto given = [&](int i) { return i < num && cmd[i] && cmd[i][0] && std::strcmp(cmd[i], "-") != 0; };
    if (given(ind)) {
        const char *w = cmd[ind];
        if (strnicmp(w, "v=", 2) == 0) {
            grid->var = VAR_search_var_num(w + 2);
            FILE_set_key('v', w + 2);
            char label[LABEL_ROOM] = "";
            VAR_make_datatype(grid->time, grid->ltype, grid->level, grid->var, grid->units, label);
            strntcpy(grid->info, label, sizeof grid->info - 1);
        } else {
            strntcpy(grid->info, w, sizeof grid->info - 1);
        }
    }
    if (given(ind + 1)) strntcpy(grid->datim, cmd[ind + 1], sizeof grid->datim - 1);
    return 0;
}

int GRD_math_file(char *str, char **files, int num)
{
    const int used = accumulate(str, files, num);
    return used == ACCUM_FAILED ? 0 : used;
}

int GRD_math_command(int num, char **cmd)
{
    RES_each_value("parameter", [](const char *w) {
        if (std::strncmp(w, "grdfmt", 6) == 0 && std::strlen(w) > 7) GRD_set_format(w + 7);
    });
    if (!cmd || num < 1) {
        MESS_print(GRD_ERROR, "%s: No command\n", kWho);
        return 0;
    }
    for (int i = 0; i < num; ++i) {
        if (cmd[i]) continue;
        MESS_print(GRD_ERROR, "%s: Missing word %d of the command\n", kWho, i + 1);
        return 0;
    }
    // Two words are a command only as a report on one file ("max f").
    if (num < 2 || (num == 2 && !is_report(num, cmd))) {
        std::string words;
        for (int i = 0; i < num; ++i) words += std::string(i ? " " : "") + cmd[i];
        MESS_print(GRD_ERROR, "%s: Incomplete command: %s\n", kWho, words.c_str());
        return 0;
    }

    if (num >= 3)
        if (const ArithOp *op = find_arith(cmd[1])) return arithmetic(num, cmd, *op);
    if (stricmp(cmd[0], "piece") == 0) return pieces(num, cmd);
    if (stricmp(cmd[0], "unit") == 0) return units(num, cmd);
    if (stricmp(cmd[0], "remap") == 0) return remap(num, cmd);
    if (stricmp(cmd[0], "cutoff") == 0) return cutoff(num, cmd);
    return dated_forms(num, cmd);
}
