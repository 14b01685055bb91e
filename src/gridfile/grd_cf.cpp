// Gridded model output in foreign netCDF layouts (cdo, reanalyses, climate
// models and the older model files): one two-dimensional field per record,
// its variable number from a table of names, its dates from date variables
// or a CF time coordinate.

#include "gridfile/grd_cf.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "zevgrd.h"
#include "core/date.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/string.h"
#include "core/var_tool.h"
#include "gridfile/grd_format.h"
#include "gridfile/cdf.h"
#include "gridfile/cf_levels.h"
#include "gridfile/cf_time.h"
#include "gridfile/cf_units.h"
#include "gridfile/grd_cdf_util.h"

namespace {

using namespace grd_cdf;

constexpr int kMaxVars = 15;            // value variables of a foreign file
constexpr float kAbsent = 1e30f;        // foreign values from here on are missing
constexpr M_type kWarn = 64;
// Variable numbers of ensemble members are those the GRIB readers give a
// member of the control kind (VAR_ens_member_code, kind 1): CF tells no
// perturbed members apart.
constexpr int kEnsControl = 1;

// Position of the foreign variable being read in one slot.
struct ForeignVar {
    long start = 0;                     // its first record number
    std::vector<int> dims;              // its dimension ids in order
    int t_pos = -1, z_pos = -1;         // where its time and level dimensions are
    long t_len = 1, z_len = 1;
    // The CF time coordinate of a time dimension other than the file's
    // (THREDDS writes "time1", "time2" beside "time"); -1 on the file's.
    int t_coord = -1;
    // Its dimension of ensemble members, each field a record of its own,
    // and the member number of each index; its dimension of experiment
    // versions (ERA5 and ERA5T), whose one slice that holds a field is
    // read for it.
    int m_pos = -1, e_pos = -1;
    long m_len = 1, e_len = 1;
    std::vector<int> members;
    int z_coord = -1;                   // the coordinate variable of its level dimension
    CfLevels lev;                       // the levels of its level dimension
};

struct State {
    // The variable each slot is reading: two foreign files open at once
    // each keep their own.
    std::array<ForeignVar, GRD_MAX_FILES> fv;
};
State state;

bool begins_with(const std::string &s, const char *p) { return s.compare(0, std::strlen(p), p) == 0; }


// The unit text of value variable `id`: its "units" attribute, else the
// canonical unit of its CF standard name (a file that lost the attribute,
// as xarray's results of arithmetic do, still says what the field is),
// else "": a field of no known unit, never one in the variable table's.
std::string file_units(int fd, int id)
{
    const std::string units = get_text_att(fd, id, "units");
    if (units.find_first_not_of(" \t\n\r") != std::string::npos) return units;
    return CF_standard_units(get_text_att(fd, id, "standard_name"));
}

// The variable table: names, and the variable number from the units.
int units_number(int row, const std::string &u)
{
    auto begins = [&](const char *p) { return u.compare(0, std::strlen(p), p) == 0; };
    switch (row) {
    case 1: return u == "hectopascals" ? 1 : (u == "pascals" || u == "Pa") ? 101 : 1;
    case 2: return u == "geopotential dekameters" ? 2 : (u == "geopotential meters" || u == "gp m") ? 102 : 2;
    case 4: return (u == "celsius" || u == "degC") ? 4 : (begins("kelvin") || u == "degK") ? 104 : 4;
    case 40: return u == "millibars/second" ? 40
                    : (u == "pascals/second" || u == "Pa/second" || u == "Pa/s") ? 140 : 40;
    case 61: return u == "0.5 degC" ? 61 : (u == "degC" || u == "celsius") ? 62 : u == "degK" ? 161 : 61;
    case 64: return u == "0.5 meters" ? 64 : u == "meters" ? 164 : 64;
    case 75: return u == "10 degrees" ? 75 : begins("degrees") ? 175 : 75;
    default: return row;
    }
}

struct VarRow {
    int row;
    std::vector<const char *> names;
};
const std::vector<VarRow> &var_table()
{
    static const std::vector<VarRow> t = {
        {1, {"pressure", "Psl", "Ptrop", "Pmaxwind", "P"}},
        {2, {"gpt_hgt", "H", "Zsfc", "Ztrop", "Zwind", "Z"}},
        {4, {"temp", "Ttrop", "T"}},
        {13, {"rel_hum", "RH"}},
        {15, {"lift_indx", "LI"}},
        {23, {"u_wind", "Utrop", "Umaxwind", "Usfc", "U"}},
        {24, {"v_wind", "Vtrop", "Vmaxwind", "Vsfc", "V"}},
        {40, {"vert_vel", "omega"}},
        {50, {"precip"}},
        {51, {"snow"}},
        {61, {"sea_temp", "SST"}},
        {64, {"wave_hgt"}},
        {76, {"wave_per"}},
        {75, {"wave_dir"}},
    };
    return t;
}

// The variable number of a value variable, 0 when its name is none of the
// table's.
int var_number(int fd, int id, const char *name)
{
    for (const VarRow &r : var_table())
        for (const char *n : r.names)
            if (same_nocase(name, n)) return units_number(r.row, file_units(fd, id));
    return 0;
}

// The file's variable numbers in the variable table's numbering: the
// file's numbers are older codes (2 a height in dekameters, 4 a
// temperature in Celsius, 104 the same in kelvin ...), which the table
// gives to other fields.  The units are the file's own (record_units).
void table_var(int legacy, GRD_report *grd)
{
    static const struct { int legacy, var; } kVars[] = {
        {1, 1},   {101, 1},  {2, 7},   {102, 7},  {4, 11},  {104, 11}, {13, 52},  {15, 131},
        {23, 33}, {24, 34},  {40, 39}, {140, 39}, {50, 61}, {61, 80},  {62, 80},  {161, 80},
        {64, 100}, {164, 100}, {76, 108}, {75, 107}, {175, 107},
    };
    for (const auto &v : kVars)
        if (v.legacy == legacy) {
            grd->var = v.var;
            return;
        }
}

// The unit of a field whose standard name names a mass ratio (a specific
// humidity, a mixing ratio) written as one where the file gives a plain
// number: CF writes such a field in "1", which alone would be taken for a
// fraction of a relative humidity.  "1" becomes "kg/kg", which the record
// keeps wherever it goes (a copy, a written file); any other unit, and a
// rewritten one too long for the record, is given back as it is.
std::string mass_ratio_units(int fd, int id, const std::string &units)
{
    if (units.empty() || !CF_mass_ratio_name(get_text_att(fd, id, "standard_name"))) return units;
    const std::string ratio = CF_mass_ratio_as_units(units);
    return ratio.size() < sizeof GRD_report::units ? ratio : units;
}

// The package's name of a unit text of a file ("K", "m s-1", "m**2 s**-2",
// "hectopascals" ...), the text itself when it is none the package knows,
// "" for none.  Powers are compared without "**" or "^", so "m s**-1",
// "m s^-1" and "m s-1" are one unit.  A dimensionless "1" stays "1": the
// GRIB tables' "-" is no unit a fraction converts from.
std::string package_units(const std::string &file_units)
{
    std::string u;
    for (size_t i = 0; i < file_units.size(); ++i) {
        const char c = file_units[i];
        if (c == '^' || (c == '*' && i + 1 < file_units.size() && file_units[i + 1] == '*')) {
            if (c == '*') ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!u.empty() && u.back() != ' ') u += ' ';
            continue;
        }
        u += c;
    }
    while (!u.empty() && u.back() == ' ') u.pop_back();
    if (u.empty()) return u;
    static const struct { const char *file, *package; } kUnits[] = {
        {"K", "K"}, {"degK", "K"}, {"deg K", "K"}, {"degrees_K", "K"}, {"degree_Kelvin", "K"},
        {"degC", "C"}, {"deg C", "C"}, {"celsius", "C"}, {"Celsius", "C"}, {"degrees_C", "C"},
        {"degree_Celsius", "C"}, {"degrees_Celsius", "C"}, {"degree_celsius", "C"}, {"degrees_celsius", "C"},
        {"0.5 degC", ".5 C"}, {"degF", "F"}, {"degree_Fahrenheit", "F"}, {"degrees_Fahrenheit", "F"},
        {"m s-1", "m/s"}, {"m/s", "m/s"}, {"m.s-1", "m/s"}, {"ms-1", "m/s"}, {"meters/second", "m/s"},
        {"m sec-1", "m/s"}, {"knots", "knots"}, {"kt", "kt"},
        {"Pa", "Pa"}, {"pascals", "Pa"}, {"pascal", "Pa"}, {"hPa", "hPa"}, {"hectopascals", "hPa"},
        {"hectopascal", "hPa"}, {"mb", "mb"}, {"mbar", "mb"}, {"millibar", "mb"}, {"millibars", "mb"},
        {"Pa s-1", "Pa/s"}, {"Pa/s", "Pa/s"}, {"pascals/second", "Pa/s"}, {"Pa/second", "Pa/s"},
        {"millibars/second", "mb/s"},
        {"m2 s-2", "m^2/s^2"}, {"m2/s2", "m^2/s^2"}, {"m2/s^2", "m^2/s^2"}, {"m^2/s^2", "m^2/s^2"},
        {"m", "m"}, {"meters", "m"}, {"metres", "m"}, {"meter", "m"}, {"metre", "m"}, {"gpm", "gpm"},
        {"gp m", "m"}, {"geopotential meters", "m"}, {"geopotential dekameters", "10 m"},
        {"0.5 meters", ".5 m"}, {"km", "km"}, {"cm", "cm"}, {"mm", "mm"},
        {"kg m-2", "kg/m^2"}, {"kg/m2", "kg/m^2"}, {"kg/m^2", "kg/m^2"}, {"kg m-2 s-1", "kg/m^2/s"},
        {"kg kg-1", "kg/kg"}, {"kg/kg", "kg/kg"}, {"g kg-1", "g/kg"}, {"g/kg", "g/kg"},
        {"%", "%"}, {"percent", "%"}, {"s-1", "/s"}, {"s", "s"},
        {"W m-2", "W/m^2"}, {"W/m2", "W/m^2"}, {"N m-2", "N/m^2"}, {"J kg-1", "J/kg"}, {"K m-1", "K/m"},
        {"m2 s-1", "m^2/s"}, {"10 degrees", "10 deg"}, {"degrees", "deg"}, {"degree", "deg"},
    };
    for (const auto &e : kUnits)
        if (u == e.file) return e.package;
    if (begins_with(u, "kelvin") || begins_with(u, "Kelvin")) return "K";
    if (begins_with(u, "degrees ")) return "deg";   // "degrees true"
    return u;
}

// The record's variable and units: the variable's name gives its number
// (in the older codes), the file its units (file_units).  A field whose
// file gives no unit has none: the unit the older codes pair with the
// number is no answer of the file.  A height variable in units of
// geopotential is a geopotential, and snow in units of mass a water
// equivalent.  A unit longer than the record holds leaves it none: cut,
// it could name another unit ("kg m-2 per 12 hours" would read "kg m-2
// per 12 ", a twelfth of kg m-2); that unit is given back for the read's
// message, "" otherwise.
std::string record_units(int fd, int id, int legacy, GRD_report *grd)
{
    grd->units[0] = '\0';
    if (legacy != 0) table_var(legacy, grd);
    if (legacy == 51) grd->var = 66;    // snow: a depth in the older codes
    const std::string units = mass_ratio_units(fd, id, package_units(file_units(fd, id)));
    if (units.size() >= sizeof grd->units) return units;
    copy_text(grd->units, sizeof grd->units, units);
    if ((legacy == 2 || legacy == 102) && units == "m^2/s^2") grd->var = 6;
    if (legacy == 51 && units == "kg/m^2") grd->var = 65;
    return "";
}

int product_code(int fd, bool rtime)
{
    const std::string title = get_text_att(fd, NC_GLOBAL, "title");
    int code = 1;
    static const struct { const char *prefix; size_t n; int code; } kTitles[] = {
        {"NMC Early", 8, 10}, {"NMC Exten", 8, 20}, {"ECMWF:", 6, 30}, {"NMC Globa", 8, 40}};
    for (const auto &t : kTitles)
        if (title.compare(0, t.n, t.prefix, t.n) == 0) {
            code = t.code;
            break;
        }
    if (title.find("Trop") != std::string::npos) code += 1;
    if (title.find("Maximum") != std::string::npos) code += 2;
    if (title.find("72 hours") != std::string::npos) code += 3;
    if (!rtime) code += 100;
    return code;
}

// The names of the variables of the file that may hold fields, for a
// message: two dimensions or more, neither a coordinate variable (named as
// its first dimension or in a "coordinates" attribute) nor the bounds of
// one.
std::string field_names(int fd, int nvars)
{
    std::vector<std::string> coords;
    for (int id = 0; id < nvars; ++id)
        for (const char *att : {"coordinates", "bounds"}) {
            const std::string list = get_text_att(fd, id, att);
            for (size_t i = 0; i < list.size();) {
                const size_t end = std::min(list.find(' ', i), list.size());
                if (end > i) coords.push_back(list.substr(i, end - i));
                i = end + 1;
            }
        }
    std::string names;
    for (int id = 0; id < nvars; ++id) {
        char name[NC_MAX_NAME + 1] = {};
        int ndims = 0;
        int dims[NC_MAX_VAR_DIMS];
        if (nc().ncvarinq(fd, id, name, nullptr, &ndims, dims, nullptr) == -1 || ndims < 2) continue;
        char first[NC_MAX_NAME + 1] = {};
        if (nc().ncdiminq(fd, dims[0], first, nullptr) != -1 && std::strcmp(first, name) == 0) continue;
        if (std::find(coords.begin(), coords.end(), name) != coords.end()) continue;
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return names;
}

// Finds the first of `names` that is a dimension: its id and length.
void find_dim(int fd, std::initializer_list<const char *> names, int *dim, long *size)
{
    *dim = -1;
    *size = -1;
    for (const char *n : names) {
        const int id = dim_id(fd, n);
        if (id >= 0) {
            *dim = id;
            *size = dim_len(fd, id);
            return;
        }
    }
}

int first_var(int fd, std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        const int id = var_id(fd, n);
        if (id >= 0) return id;
    }
    return -1;
}

// True when variable `id` has exactly the one dimension `dim`.
bool along(int fd, int id, int dim)
{
    int nd = 0;
    int dims[NC_MAX_VAR_DIMS];
    return id >= 0 && dim >= 0 && nc().nc_inq_varndims(fd, id, &nd) == NC_NOERR && nd == 1 &&
           nc().nc_inq_vardimid(fd, id, dims) == NC_NOERR && dims[0] == dim;
}

// The coordinate variable of dimension `dim`: the variable of the
// dimension's name that has that one dimension; -1 when there is none.
int coord_var(int fd, int dim)
{
    char name[NC_MAX_NAME + 1] = {};
    if (dim < 0 || nc().ncdiminq(fd, dim, name, nullptr) == -1) return -1;
    const int id = var_id(fd, name);
    return along(fd, id, dim) ? id : -1;
}

// Units of degrees toward `dir` ('N' or 'E'): "degrees_north",
// "degree_N", "degreesE" and the like.
bool degrees_toward(const std::string &u, char dir)
{
    if (!begins_with(u, "degree")) return false;
    size_t i = 6;
    if (i < u.size() && u[i] == 's') ++i;
    if (i < u.size() && u[i] == '_') ++i;
    const std::string tail = u.substr(i);
    return tail == std::string(1, dir) || tail == (dir == 'N' ? "north" : "east");
}

// What a coordinate variable stands for, as CF tells it: its "axis"
// attribute, a time in "<unit> since <date>", a latitude or longitude by
// its units or standard name, and a vertical coordinate by "positive" or
// units of pressure or length.
enum class Axis { none, x, y, z, t };

Axis cf_axis(int fd, int id)
{
    if (id < 0) return Axis::none;
    const std::string axis = get_text_att(fd, id, "axis");
    const std::string units = get_text_att(fd, id, "units");
    const std::string sn = get_text_att(fd, id, "standard_name");
    if (same_nocase(axis.c_str(), "T") || cf_since(units) != std::string::npos || sn == "time")
        return Axis::t;
    if (same_nocase(axis.c_str(), "X") || sn == "longitude" || sn == "grid_longitude" ||
        sn == "projection_x_coordinate" || degrees_toward(units, 'E'))
        return Axis::x;
    if (same_nocase(axis.c_str(), "Y") || sn == "latitude" || sn == "grid_latitude" ||
        sn == "projection_y_coordinate" || degrees_toward(units, 'N'))
        return Axis::y;
    // Model level numbers are vertical too (a dimension of that name, as
    // the files of UM models have it, often says nothing else).
    double scale;
    if (same_nocase(axis.c_str(), "Z") || !get_text_att(fd, id, "positive").empty() ||
        sn == "model_level_number" || CF_pressure_units(units, &scale) || CF_length_units(units, &scale))
        return Axis::z;
    return Axis::none;
}

// A latitude (dir 'N') or longitude ('E') coordinate, by its standard
// name or its units.
bool geographic(int fd, int id, char dir)
{
    if (id < 0) return false;
    const std::string sn = get_text_att(fd, id, "standard_name");
    return sn == (dir == 'N' ? "latitude" : "longitude") || degrees_toward(get_text_att(fd, id, "units"), dir);
}

// The values of a one-dimensional coordinate; false when it cannot be
// read or holds a missing value.
bool axis_values(int fd, int id, long n, std::vector<double> *v)
{
    v->assign(static_cast<size_t>(std::max(n, 0L)), 0.0);
    if (n < 1 || !get_values(fd, id, {0}, n, v->data())) return false;
    return std::none_of(v->begin(), v->end(), [](double x) { return std::isnan(x); });
}

// The steps between neighbouring values, longitudes taken the short way
// round (-180 to 180).
std::vector<double> axis_steps(const std::vector<double> &v, bool lon)
{
    std::vector<double> steps;
    for (size_t i = 1; i < v.size(); ++i) {
        double s = v[i] - v[i - 1];
        if (lon) s = std::remainder(s, 360.0);
        steps.push_back(s);
    }
    return steps;
}

// A coordinate the package can describe by a first point and a spacing:
// its values run one way, each step within 1% of the mean step (the
// latitudes of a Gaussian grid pass).  `*first` and `*last` get its ends,
// the last unwrapped from the first for longitudes.
bool even_axis(int fd, int id, long n, bool lon, double *first, double *last)
{
    std::vector<double> v;
    if (!axis_values(fd, id, n, &v)) return false;
    const std::vector<double> steps = axis_steps(v, lon);
    double total = 0;
    for (double s : steps) total += s;
    *first = v.front();
    *last = v.front() + total;
    if (steps.empty()) return true;
    const double mean = total / static_cast<double>(steps.size());
    if (mean == 0) return false;
    for (double s : steps)
        if (!(std::fabs(s - mean) <= 0.01 * std::fabs(mean))) return false;
    // A longitude axis may go round once, no further.
    return !lon || std::fabs(total) < 360.0 + 0.5 * std::fabs(mean);
}

// Latitudes one per row and longitudes one per column, each evenly spaced
// and running one way: a grid the package describes by a domain.
bool regular_lat_lon(const GRD_file *gf)
{
    double a, b;
    return along(gf->fd, gf->lat1_id, gf->y_dim) && along(gf->fd, gf->lon1_id, gf->x_dim) &&
           even_axis(gf->fd, gf->lat1_id, gf->y_size, false, &a, &b) &&
           even_axis(gf->fd, gf->lon1_id, gf->x_size, true, &a, &b);
}

// True when variable `id` has the two dimensions `d0`, `d1` in that order.
bool on_dims(int fd, int id, int d0, int d1)
{
    int nd = 0;
    int dims[NC_MAX_VAR_DIMS];
    return id >= 0 && nc().nc_inq_varndims(fd, id, &nd) == NC_NOERR && nd == 2 &&
           nc().nc_inq_vardimid(fd, id, dims) == NC_NOERR && dims[0] == d0 && dims[1] == d1;
}

// Latitudes and longitudes given per point under other names than "lat"
// and "lon" (found by their units or standard name): the first pair on
// the same two dimensions, which are the rows and columns when the file's
// names did not find them.
void find_2d_coords(GRD_file *gf, int nvars)
{
    const int fd = gf->fd;
    for (int la = 0; la < nvars && gf->lat1_id < 0 && gf->lon1_id < 0; ++la) {
        int nd = 0;
        int dims[NC_MAX_VAR_DIMS];
        if (nc().nc_inq_varndims(fd, la, &nd) != NC_NOERR || nd != 2 ||
            nc().nc_inq_vardimid(fd, la, dims) != NC_NOERR || !geographic(fd, la, 'N'))
            continue;
        if (gf->y_dim >= 0 && gf->x_dim >= 0 && (dims[0] != gf->y_dim || dims[1] != gf->x_dim)) continue;
        for (int lo = 0; lo < nvars; ++lo) {
            if (lo == la || !on_dims(fd, lo, dims[0], dims[1]) || !geographic(fd, lo, 'E')) continue;
            gf->lat1_id = la;
            gf->lon1_id = lo;
            if (gf->y_dim < 0 && gf->x_dim < 0) {
                gf->y_dim = dims[0];
                gf->y_size = dim_len(fd, dims[0]);
                gf->x_dim = dims[1];
                gf->x_size = dim_len(fd, dims[1]);
            }
            break;
        }
    }
}

// Which way the file stores the rows and columns of its fields.
struct Orientation {
    bool turn_rows = true;              // the first row lies south of the last
    bool turn_cols = false;             // the first column lies east of the last
};

// The mean of row `row` of a two-dimensional coordinate, NaN when it
// cannot be read.
double row_mean(int fd, int id, long row, long n)
{
    std::vector<double> v(static_cast<size_t>(std::max(n, 1L)), 0.0);
    if (n < 1 || !get_values(fd, id, {row, 0}, n, v.data())) return NAN;
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(n);
}

// The sense of turn from a curvilinear grid's columns to its rows, by
// points spread over the grid (those within a degree of a pole left out):
// 1 where the columns run east and the rows north (or west and south),
// -1 where one of the two runs the other way, 0 when the points cannot
// tell.  A grid about a pole runs one way round everywhere, as its middle
// row, whose longitudes fall on the far side of the pole, does not.
int handedness(int fd, int lat, int lon, long nx, long ny)
{
    if (nx < 2 || ny < 2) return 0;
    const size_t n = static_cast<size_t>(nx);
    std::vector<double> la0(n), la1(n), lo0(n), lo1(n);
    long sum = 0;
    for (long k = 0; k < 8; ++k) {
        const long r = (ny - 1) * k / 8;
        if (!get_values(fd, lat, {r, 0}, nx, la0.data()) || !get_values(fd, lat, {r + 1, 0}, nx, la1.data()) ||
            !get_values(fd, lon, {r, 0}, nx, lo0.data()) || !get_values(fd, lon, {r + 1, 0}, nx, lo1.data()))
            return 0;
        for (long m = 0; m < 8; ++m) {
            const size_t c = static_cast<size_t>((nx - 1) * m / 8);
            if (!(std::fabs(la0[c]) <= 89)) continue;
            const double w = std::cos(la0[c] * M_PI / 180);
            // Eastward and northward steps along the row and down the column.
            const double cx = std::remainder(lo0[c + 1] - lo0[c], 360.0) * w, cy = la0[c + 1] - la0[c];
            const double rx = std::remainder(lo1[c] - lo0[c], 360.0) * w, ry = la1[c] - la0[c];
            const double cross = cx * ry - cy * rx;
            if (cross > 0) ++sum;
            else if (cross < 0) --sum;
        }
    }
    return sum > 0 ? 1 : sum < 0 ? -1 : 0;
}

// The order of rows and columns from the latitudes and longitudes, one
// per row and column or one per point (a curvilinear grid: its first row
// against its last, then the sense of turn for the columns); without
// latitudes, from the rows' own coordinate, which counts upward unless it
// says otherwise.
Orientation orientation(const GRD_file *gf)
{
    const int fd = gf->fd;
    Orientation o;
    const long nx = gf->x_size, ny = gf->y_size;
    if (along(fd, gf->lat1_id, gf->y_dim) || coord_var(fd, gf->y_dim) >= 0) {
        const int id = along(fd, gf->lat1_id, gf->y_dim) ? gf->lat1_id : coord_var(fd, gf->y_dim);
        double first = 0, last = 0;
        o.turn_rows = !(get_value(fd, id, {0}, &first) && get_value(fd, id, {std::max(ny - 1, 0L)}, &last) &&
                        first > last);
    }
    if (on_dims(fd, gf->lat1_id, gf->y_dim, gf->x_dim) && on_dims(fd, gf->lon1_id, gf->y_dim, gf->x_dim)) {
        const double first = row_mean(fd, gf->lat1_id, 0, nx), last = row_mean(fd, gf->lat1_id, ny - 1, nx);
        o.turn_rows = !(first > last);
        const int h = handedness(fd, gf->lat1_id, gf->lon1_id, nx, ny);
        o.turn_cols = o.turn_rows ? h < 0 : h > 0;
    } else if (along(fd, gf->lon1_id, gf->x_dim)) {
        std::vector<double> lon;
        double total = 0;
        if (axis_values(fd, gf->lon1_id, nx, &lon))
            for (double step : axis_steps(lon, true)) total += step;
        o.turn_cols = total < 0;
    }
    return o;
}

// Coordinate variables: those named as their own dimension and those a
// "coordinates" attribute names.  They describe the fields and are never
// fields themselves.
std::vector<bool> coordinate_vars(int fd, int nvars)
{
    std::vector<bool> coord(static_cast<size_t>(std::max(nvars, 0)), false);
    for (int id = 0; id < nvars; ++id) {
        char name[NC_MAX_NAME + 1] = {};
        int nd = 0;
        int dims[NC_MAX_VAR_DIMS];
        if (nc().ncvarinq(fd, id, name, nullptr, &nd, dims, nullptr) == -1) continue;
        for (int i = 0; i < nd; ++i) {
            char dname[NC_MAX_NAME + 1] = {};
            if (nc().ncdiminq(fd, dims[i], dname, nullptr) != -1 && std::strcmp(dname, name) == 0) coord[id] = true;
        }
        const std::string list = get_text_att(fd, id, "coordinates");
        size_t pos = 0;
        while (pos < list.size()) {
            const size_t end = list.find_first_of(" \t\n", pos);
            const std::string word = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            const int c = word.empty() ? -1 : var_id(fd, word.c_str());
            if (c >= 0 && c < nvars) coord[c] = true;
            if (end == std::string::npos) break;
            pos = end + 1;
        }
    }
    return coord;
}

// Dimensions the names of the older model files did not find, found by
// their coordinate variables as CF describes them.
void find_cf_dims(GRD_file *gf)
{
    const int fd = gf->fd;
    int ndims = 0;
    if (nc().ncinquire(fd, &ndims, nullptr, nullptr, nullptr) == -1) return;
    struct Want { Axis axis; int *dim; long *size; } want[] = {
        {Axis::x, &gf->x_dim, &gf->x_size}, {Axis::y, &gf->y_dim, &gf->y_size},
        {Axis::t, &gf->t_dim, &gf->t_size}, {Axis::z, &gf->z_dim, &gf->z_size}};
    for (int dim = 0; dim < ndims; ++dim) {
        if (dim == gf->x_dim || dim == gf->y_dim || dim == gf->z_dim || dim == gf->t_dim) continue;
        const Axis a = cf_axis(fd, coord_var(fd, dim));
        for (Want &w : want)
            if (w.axis == a && *w.dim < 0) {
                *w.dim = dim;
                *w.size = dim_len(fd, dim);
                break;
            }
    }
}

// Names of the dimensions of ensemble members (the CDS's "number"); CF
// marks them by a coordinate of standard name "realization".
bool member_dim(int fd, int dim, const char *name)
{
    for (const char *m : {"number", "realization", "member", "members", "ensemble", "ens", "ensemble_member",
                          "member_id"})
        if (same_nocase(name, m)) return true;
    return get_text_att(fd, coord_var(fd, dim), "standard_name") == "realization";
}

// Names of vertical dimensions, for a dimension whose coordinate (if it
// has one) does not say what it is.
bool vertical_name(const char *name)
{
    for (const char *z : {"lev", "level", "levels", "plev", "plevl", "ilev", "mlev", "nlev", "height", "depth", "z",
                          "altitude", "sigma", "hybrid", "pressure", "pressure_level", "model_level", "isobaric",
                          "isobaricInhPa", "isobaricInPa", "hybrid_level"})
        if (same_nocase(name, z)) return true;
    return false;
}

// A time coordinate whose units and calendar date its values.
bool datable(int fd, int id)
{
    CfAxis axis;
    std::string why;
    return id >= 0 && cf_time_axis(get_text_att(fd, id, "units"), get_text_att(fd, id, "calendar"), &axis, &why);
}

// Where the dimensions of a value variable are, other than its rows and
// columns (its last two, checked on reading).
struct Layout {
    int t_pos = -1, t_dim = -1, z_pos = -1, z_dim = -1, m_pos = -1, e_pos = -1;
    long m_len = 1, e_len = 1;
    std::string refused;                // a dimension whose fields cannot be told apart
    long refused_len = 0;
};

// Time, level, ensemble members and experiment versions; a reference time
// of the older model files and a dimension of one value read at index 0.
// The time dimension is the file's, or any other whose coordinate is a
// time (a variable of a second time axis, such as "time1" of THREDDS).
// Any other dimension would hide all its fields but the first: it is
// named in `refused`.
Layout var_layout(const GRD_file *gf, int id)
{
    const int fd = gf->fd;
    Layout lay;
    int nd = 0;
    int dims[NC_MAX_VAR_DIMS];
    if (nc().ncvarinq(fd, id, nullptr, nullptr, &nd, dims, nullptr) == -1) return lay;
    const int rtime = dim_id(fd, "rtime");
    for (int i = 0; i < nd; ++i) {
        const int d = dims[i];
        if (d == gf->t_dim && lay.t_pos < 0) {
            lay.t_pos = i;
            lay.t_dim = d;
            continue;
        }
        if (i >= nd - 2 || d == gf->x_dim || d == gf->y_dim || d == rtime) continue;
        char name[NC_MAX_NAME + 1] = {};
        nc().ncdiminq(fd, d, name, nullptr);
        const long len = dim_len(fd, d);
        const Axis axis = cf_axis(fd, coord_var(fd, d));
        if (axis == Axis::t && lay.t_pos < 0 && datable(fd, coord_var(fd, d))) {
            lay.t_pos = i;
            lay.t_dim = d;
            continue;
        }
        // The level dimension: the file's, or, as a file may hold variables
        // on several vertical coordinates (pressure levels and a height of
        // 2 m), any other dimension whose coordinate is vertical, or whose
        // name is when its coordinate says nothing.
        if (lay.z_pos < 0 && (d == gf->z_dim || axis == Axis::z || (axis == Axis::none && vertical_name(name)))) {
            lay.z_pos = i;
            lay.z_dim = d;
        } else if (lay.m_pos < 0 && member_dim(fd, d, name)) {
            lay.m_pos = i;
            lay.m_len = std::max(len, 1L);
        } else if (lay.e_pos < 0 && same_nocase(name, "expver")) {
            lay.e_pos = i;
            lay.e_len = std::max(len, 1L);
        } else if (len > 1 && lay.refused.empty()) {
            lay.refused = name;
            lay.refused_len = len;
        }
    }
    return lay;
}

// The member numbers along a member dimension: its coordinate's values when
// they are distinct whole numbers from 0 that a member code holds, else the
// indices.
std::vector<int> member_numbers(int fd, int dim, long n)
{
    std::vector<int> m(static_cast<size_t>(std::max(n, 0L)));
    for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<int>(i);
    std::vector<double> v;
    if (!axis_values(fd, coord_var(fd, dim), n, &v)) return m;
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return m;
    for (double x : v)
        if (!(x >= 0 && x <= VAR_ENS_MEMBER_MAX && x == std::floor(x))) return m;
    for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<int>(v[i]);
    return m;
}

// Dimension and variable tables of a foreign file, its first date (from
// "year", "month", "day", "hour" or the "reftime" text) and product code.
int foreign_getinfo(GRD_file *gf, GRD_info *info, int nvars)
{
    const int fd = gf->fd;
    const bool rtime = dim_id(fd, "rtime") >= 0;
    gf->cf_time_id = -1;
    find_dim(fd, {"lon", "x"}, &gf->x_dim, &gf->x_size);
    find_dim(fd, {"lat", "y"}, &gf->y_dim, &gf->y_size);
    find_dim(fd, {"level", "plevl"}, &gf->z_dim, &gf->z_size);
    find_dim(fd, {"frtime", "anltime"}, &gf->t_dim, &gf->t_size);
    const int legacy_t = gf->t_dim;
    find_cf_dims(gf);

    int count = 0;
    gf->var_nm[0] = '\0';
    if (const char *forced = std::getenv("GRIDVAR")) {
        copy_text(gf->var_nm, sizeof gf->var_nm, forced);
        const int id = var_id(fd, gf->var_nm);
        if (id >= 0) {
            gf->var[0] = 0;
            gf->values_id[0] = id;
            count = 1;
        }
    }
    const std::vector<bool> coord = coordinate_vars(fd, nvars);
    for (int id = 0; id < nvars; ++id) {
        char name[NC_MAX_NAME + 1] = {};
        if (nc().ncvarinq(fd, id, name, nullptr, nullptr, nullptr, nullptr) == -1) continue;
        MESS_print(kDebug, "VAR: %d %s\n", id, name);
        if (count > 0 && gf->var[0] == 0 && gf->values_id[0] == id) continue;
        if (coord[id]) continue;
        const int num = var_number(fd, id, name);
        if (num == 0) continue;
        if (count >= kMaxVars) {
            MESS_print(kDebug, "VAR: %d %s not read: more than %d fields\n", id, name, kMaxVars);
            continue;
        }
        gf->var[count] = num;
        gf->values_id[count] = id;
        ++count;
    }
    gf->var_num = count;
    gf->cur_var = -1;
    if (count == 0) {
        // Nothing to read: say so, and which variables "GRIDVAR" could
        // choose, rather than end after no record.
        const std::string fields = field_names(fd, nvars);
        if (fields.empty())
            MESS_print(kError, "GRD_getinfo: No variable of two dimensions or more in the file: %s\n",
                       file_name().c_str());
        else if (gf->var_nm[0])
            MESS_print(kError, "GRD_getinfo: GRIDVAR=%s names no variable of the file; "
                               "its variables are %s: %s\n", gf->var_nm, fields.c_str(), file_name().c_str());
        else
            MESS_print(kError, "GRD_getinfo: No variable of the file has a name the package knows (%s); "
                               "GRIDVAR=<name> chooses the one to read: %s\n", fields.c_str(), file_name().c_str());
        return -1;
    }

    // Latitudes and longitudes: the "lat" and "lon" variables, else the
    // coordinates of the row and column dimensions when they are
    // geographic.
    gf->lat1_id = var_id(fd, "lat");
    gf->lon1_id = var_id(fd, "lon");
    if (gf->lat1_id < 0 && geographic(fd, coord_var(fd, gf->y_dim), 'N')) gf->lat1_id = coord_var(fd, gf->y_dim);
    if (gf->lon1_id < 0 && geographic(fd, coord_var(fd, gf->x_dim), 'E')) gf->lon1_id = coord_var(fd, gf->x_dim);
    find_2d_coords(gf, nvars);
    // A variable with a dimension whose fields the records cannot tell
    // apart is refused, naming it, rather than read at its first index.
    int kept = 0;
    for (int i = 0; i < gf->var_num; ++i) {
        const Layout lay = var_layout(gf, gf->values_id[i]);
        if (!lay.refused.empty()) {
            MESS_print(kError, "GRD_getinfo: Variable %s is not read: its dimension %s holds %ld fields that are "
                               "no times, levels, ensemble members or experiment versions: %s\n",
                       var_name(fd, gf->values_id[i]).c_str(), lay.refused.c_str(), lay.refused_len,
                       file_name().c_str());
            continue;
        }
        if (lay.m_pos >= 0 && lay.m_len > VAR_ENS_MEMBER_MAX + 1) {
            MESS_print(kError, "GRD_getinfo: Variable %s is not read: its ensemble dimension holds %ld members, "
                               "more than the %d that member codes tell apart: %s\n",
                       var_name(fd, gf->values_id[i]).c_str(), lay.m_len, VAR_ENS_MEMBER_MAX + 1,
                       file_name().c_str());
            continue;
        }
        gf->var[kept] = gf->var[i];
        gf->values_id[kept] = gf->values_id[i];
        ++kept;
    }
    if (kept == 0) {
        MESS_print(kError, "GRD_getinfo: No variable of the file can be read: %s\n", file_name().c_str());
        return -1;
    }
    gf->var_num = kept;
    if ((gf->lat1_id >= 0 || gf->lon1_id >= 0) && !regular_lat_lon(gf))
        MESS_print(kWarn, "GRD_getinfo: Latitudes and longitudes are not one per row and one per column, "
                          "the fields are read without a domain: %s\n", file_name().c_str());
    gf->source_id = var_id(fd, "grib_center");
    gf->model_id = var_id(fd, "grib_model");
    gf->level_id = first_var(fd, {"level", "plevl"});
    if (gf->level_id < 0) gf->level_id = coord_var(fd, gf->z_dim);
    gf->time_id = first_var(fd, {"frtime", "anlhour"});

    Date &d = info->date;
    d.year = d.month = d.day = d.hour = d.jday = d.wday = MISSING;
    d.min = d.sec = 0;
    const int year_id = var_id(fd, "year");
    if (year_id >= 0) {
        get_int(fd, year_id, {0}, &d.year);
        get_int(fd, var_id(fd, "month"), {0}, &d.month);
        get_int(fd, var_id(fd, "day"), {0}, &d.day);
        get_int(fd, var_id(fd, "hour"), {0}, &d.hour);
    } else {
        const std::string ref = get_text_var(fd, var_id(fd, "reftime"), 16);
        // The time coordinate: the time dimension's when it was found as
        // CF finds it (a coordinate that is no time in CF units is refused
        // below), else a "time" variable in CF units.
        const int cf_t = legacy_t < 0 ? coord_var(fd, gf->t_dim) : -1;
        const int tid = cf_t >= 0 ? cf_t : var_id(fd, "time");
        const std::string units = tid >= 0 ? get_text_att(fd, tid, "units") : std::string();
        if (!ref.empty()) {
            DATE_decode_label(ref.c_str(), &d);
        } else if (tid >= 0 && gf->time_id < 0 && (tid == cf_t || cf_since(units) != std::string::npos)) {
            // Dated by a "time" variable in CF units: the slot keeps the
            // variable and, as its date, the reference.  A time axis that
            // cannot be dated refuses the file rather than give its fields
            // a made-up date.
            CfAxis axis;
            std::string why;
            if (!cf_time_axis(units, get_text_att(fd, tid, "calendar"), &axis, &why)) {
                MESS_print(kError, "GRD_getinfo: Unable to date the time variable %s (%s): %s\n",
                           var_name(fd, tid).c_str(), why.c_str(), file_name().c_str());
                return -1;
            }
            gf->cf_time_id = tid;
            // The file's date is its first record's: the reference is
            // only the origin of the time values.
            double v;
            CfDate first;
            d = get_value(fd, tid, {0}, &v) && cf_date(axis, v, &first) ? first.base : axis.ref;
        }
    }
    DATE_make_label(&d, info->datim);
    gf->date = d;
    copy_text(gf->datim, sizeof gf->datim, info->datim);
    gf->itype = product_code(fd, rtime);
    return 0;
}

bool tropopause_code(int code) { return code % 10 == 1 && code % 100 > 9; }
bool maxwind_code(int code) { return code % 10 == 2 && code % 100 > 9; }

// Steps to value variable cur_var + 1: refines the product code by its
// name and adds its fields to the record count.
bool next_variable(GRD_file *gf, ForeignVar &fv)
{
    if (gf->cur_var + 1 >= gf->var_num) return false;
    ++gf->cur_var;
    const int fd = gf->fd;
    char name[NC_MAX_NAME + 1] = {};
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    if (nc().ncvarinq(fd, gf->values_id[gf->cur_var], name, nullptr, &ndims, dims, nullptr) == -1) ndims = 0;
    int &code = gf->itype;
    if ((code > 9 && code % 10 == 0) || (code % 100 >= 40 && code % 100 <= 49)) {
        const char *rest = name[0] ? name + 1 : name;
        code = (code / 100) * 100 + (same_nocase(rest, "trop") ? 41 : same_nocase(rest, "maxwind") ? 42 : 40);
    }
    fv.dims.assign(dims, dims + ndims);
    fv.z_coord = -1;
    const Layout lay = var_layout(gf, gf->values_id[gf->cur_var]);
    fv.t_pos = lay.t_pos;
    fv.z_pos = lay.z_pos;
    fv.m_pos = lay.m_pos;
    fv.e_pos = lay.e_pos;
    fv.m_len = lay.m_len;
    fv.e_len = lay.e_len;
    const int z_dim = lay.z_dim;
    fv.t_len = fv.t_pos >= 0 ? std::max(lay.t_dim == gf->t_dim ? gf->t_size : dim_len(fd, lay.t_dim), 0L) : 1;
    fv.t_coord = fv.t_pos >= 0 && lay.t_dim != gf->t_dim ? coord_var(fd, lay.t_dim) : -1;
    fv.z_len = fv.z_pos >= 0 ? std::max(dim_len(fd, z_dim), 0L) : 1;
    fv.members.clear();
    if (fv.m_pos >= 0) fv.members = member_numbers(fd, dims[fv.m_pos], fv.m_len);
    if (fv.z_pos >= 0) {
        fv.z_coord = z_dim == gf->z_dim ? gf->level_id : coord_var(fd, z_dim);
        // The level dimensions of the older model files, by their names.
        char zname[NC_MAX_NAME + 1] = {};
        nc().ncdiminq(fd, z_dim, zname, nullptr);
        fv.lev = cf_levels(fd, fv.z_coord, z_dim, fv.z_len,
                           std::strcmp(zname, "level") == 0 || std::strcmp(zname, "plevl") == 0);
    }
    const long fields = fv.t_len * fv.m_len * fv.z_len;
    if (gf->cur_var == 0) {
        fv.start = 0;
        gf->max_num = fields;
    } else {
        fv.start = gf->max_num;
        gf->max_num += fields;
    }
    return true;
}

// A value variable whose last two dimensions are the rows and the columns,
// in that order: any other layout would read as a wrong picture.
bool rows_and_columns(const GRD_file *gf, const ForeignVar &fv)
{
    const size_t n = fv.dims.size();
    if (n < 2 || fv.dims[n - 2] != gf->y_dim || fv.dims[n - 1] != gf->x_dim) return false;
    return static_cast<int>(n - 2) != fv.t_pos && static_cast<int>(n - 2) != fv.z_pos &&
           static_cast<int>(n - 1) != fv.t_pos && static_cast<int>(n - 1) != fv.z_pos;
}

// The level type of a field with a time dimension only.
int time_only_ltype(int var, int model, int code)
{
    int ltype;
    if (var == 1 || var == 101) ltype = 12;
    else if (var == 2 || var == 102 || var == 50) ltype = 1;
    else if (model == 10) ltype = var == 23 ? 1 : 12;
    else ltype = 9;
    if (tropopause_code(code)) ltype = 7;
    else if (maxwind_code(code)) ltype = 6;
    return ltype;
}

// A stored year as the C library counts it (from 1900): a four-digit year
// is that year; anything else is missing.
int tm_year(int year) { return year >= 1000 && year <= 9999 ? year - 1900 : MISSING; }

// Base time in seconds of the field at time index h; absent date variables
// count as missing, and each field out of range takes its fixed default.
// A file with neither date variables nor a "reftime" text is dated by the
// reference time of its "time" variable when it has one.
time_t base_time(const GRD_file *gf, long h)
{
    const int fd = gf->fd;
    int year = MISSING, month = MISSING, day = MISSING, hour = MISSING;
    const int year_id = var_id(fd, "year");
    if (year_id >= 0) {
        get_int(fd, year_id, {0}, &year);
        year = tm_year(year);
        get_int(fd, var_id(fd, "month"), {h}, &month);
        if (month != MISSING) month -= 1;
        get_int(fd, var_id(fd, "day"), {h}, &day);
        get_int(fd, var_id(fd, "hour"), {h}, &hour);
    } else {
        const std::string ref = get_text_var(fd, var_id(fd, "reftime"), 16);
        if (std::sscanf(ref.c_str(), "%d %d %d %d", &year, &month, &day, &hour) >= 1) {
            year = tm_year(year);
            if (month != MISSING) month -= 1;
        } else if (gf->cf_time_id >= 0) {
            // The reference of the time units.
            CfAxis axis;
            std::string why;
            if (cf_time_axis(get_text_att(fd, gf->cf_time_id, "units"),
                             get_text_att(fd, gf->cf_time_id, "calendar"), &axis, &why))
                return static_cast<time_t>(seconds_of(axis.ref));
        }
    }
    std::tm tm{};
    tm.tm_year = year != MISSING ? year : 80;
    tm.tm_mon = (month >= 0 && month <= 11) ? month : 0;
    tm.tm_mday = (day >= 1 && day <= 31) ? day : 1;
    tm.tm_hour = (hour >= 0 && hour <= 23) ? hour : 0;
    return static_cast<time_t>(DATE_num_sec_tm(&tm));
}

// The indices of one field of a variable: time, ensemble member, level.
struct FieldAt {
    long h = 0, m = 0, l = 0;
};

// The field of record k of the variable (counted from its first record):
// times outermost, then members, then levels.
FieldAt field_at(const ForeignVar &fv, long k)
{
    FieldAt at;
    const long z = std::max(fv.z_len, 1L), m = std::max(fv.m_len, 1L);
    at.h = k / (m * z);
    at.m = (k / z) % m;
    at.l = k % z;
    return at;
}

// Reads the field into grd->grid with one library call: file row s becomes
// grid row ny-1-s when `o.turn_rows` is set, row s otherwise, and the
// columns of each row run the other way when `o.turn_cols` is set; a
// wrapping product reads nx-1 columns and repeats the first as the last.
// Values above 1e30 (and NaN) become -9999.  Along experiment versions the
// first slice that holds a value is read: an ERA5/ERA5T mix holds each
// time's field in one version and leaves the other missing, and where
// several hold it the file's first (ERA5 before ERA5T) is taken.
bool read_field(GRD_file *gf, const ForeignVar &fv, GRD_report *grd, const FieldAt &at, bool wrap,
                const Orientation &o)
{
    const int nx = grd->domain.nx, ny = grd->domain.ny;
    const int width = wrap ? nx - 1 : nx;
    const size_t nd = fv.dims.size();
    std::vector<size_t> start(std::max<size_t>(nd, 1), 0), count(std::max<size_t>(nd, 1), 1);
    bool have_x = false, have_y = false;
    if (at.h < 0 || at.l < 0 || at.m < 0) return false;
    for (size_t i = 0; i < nd; ++i) {
        const int d = fv.dims[i];
        if (static_cast<int>(i) == fv.t_pos) start[i] = static_cast<size_t>(at.h);
        else if (static_cast<int>(i) == fv.z_pos) start[i] = static_cast<size_t>(at.l);
        else if (static_cast<int>(i) == fv.m_pos) start[i] = static_cast<size_t>(at.m);
        else if (static_cast<int>(i) == fv.e_pos) start[i] = 0;
        else if (d == gf->y_dim && !have_y) { count[i] = ny; have_y = true; }
        else if (d == gf->x_dim && !have_x) { count[i] = width; have_x = true; }
        // reference time and dimensions of one value: index 0
    }
    if (!have_x || !have_y || width < 1) return false;
    float *g = grd->grid;
    const size_t n = static_cast<size_t>(nx) * ny;
    const size_t read = static_cast<size_t>(width) * ny;
    for (long e = 0; e < (fv.e_pos >= 0 ? fv.e_len : 1L); ++e) {
        if (fv.e_pos >= 0) start[static_cast<size_t>(fv.e_pos)] = static_cast<size_t>(e);
        if (!read_grid(gf->fd, gf->values_id[gf->cur_var], start.data(), count.data(), read, g)) return false;
        if (std::any_of(g, g + read, [](float x) { return x != kFill && x <= kAbsent; })) break;
    }
    for (int s = 0; o.turn_cols && s < ny; ++s)
        std::reverse(g + static_cast<size_t>(s) * width, g + static_cast<size_t>(s) * width + width);
    if (wrap) {
        for (int s = ny - 1; s >= 0; --s) {
            std::copy_backward(g + static_cast<size_t>(s) * width, g + static_cast<size_t>(s) * width + width,
                               g + static_cast<size_t>(s) * nx + width);
            g[static_cast<size_t>(s) * nx + nx - 1] = g[static_cast<size_t>(s) * nx];
        }
    }
    for (int s = 0; o.turn_rows && s < ny / 2; ++s)
        std::swap_ranges(g + static_cast<size_t>(s) * nx, g + static_cast<size_t>(s) * nx + nx,
                         g + static_cast<size_t>(ny - 1 - s) * nx);
    for (size_t i = 0; i < n; ++i)
        if (!(g[i] <= kAbsent)) g[i] = kFill;
    return true;
}

// The first point of the field, true when it marks the field absent (in
// every experiment version).
bool field_absent(const GRD_file *gf, const ForeignVar &fv, const FieldAt &at)
{
    std::vector<long> index(fv.dims.size(), 0);
    if (fv.t_pos >= 0) index[fv.t_pos] = at.h;
    if (fv.z_pos >= 0) index[fv.z_pos] = at.l;
    if (fv.m_pos >= 0) index[fv.m_pos] = at.m;
    for (long e = 0; e < (fv.e_pos >= 0 ? fv.e_len : 1L); ++e) {
        if (fv.e_pos >= 0) index[fv.e_pos] = e;
        double v;
        if (!get_values(gf->fd, gf->values_id[gf->cur_var], index, 1, &v, false) || !(v >= kAbsent)) return false;
    }
    return true;
}

// A time value on a second time axis (`tid`, whose axis is `*axis`) as an
// offset on the file's own time axis, so that its fields count their
// forecast hours from the reference the file's other fields have: the
// valid time is kept, the reference becomes the main axis's.  Calendars
// other than the Gregorian one, and axes in months, keep their own
// reference.  False when the offset leaves the range of the dates.
bool main_axis_offset(const GRD_file *gf, int tid, CfAxis *axis, double *value)
{
    if (tid == gf->cf_time_id || gf->cf_time_id < 0) return true;
    CfAxis main;
    std::string why;
    const int fd = gf->fd;
    if (!cf_time_axis(get_text_att(fd, gf->cf_time_id, "units"), get_text_att(fd, gf->cf_time_id, "calendar"), &main,
                      &why))
        return true;
    auto gregorian = [](const CfAxis &a) {
        return a.unit_months == 0 && a.unit_seconds > 0 &&
               (a.calendar == CfCalendar::standard || a.calendar == CfCalendar::proleptic_gregorian);
    };
    if (!gregorian(*axis) || !gregorian(main) || axis->calendar != main.calendar) return true;
    const double secs = static_cast<double>(seconds_of(axis->ref) - seconds_of(main.ref)) + *value * axis->unit_seconds;
    if (!std::isfinite(secs) || std::fabs(secs) > 1e12) return false;
    *value = secs / main.unit_seconds;
    *axis = main;
    return true;
}

int foreign_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    const int fd = gf->fd;
    if (*grdnum < -1) return -1;
    if (*grdnum != -1) gf->num = *grdnum;
    // Record 0, or a record before the current variable, starts over at
    // the first variable.
    if (grd_fd < 0 || grd_fd >= GRD_MAX_FILES) return -1;
    ForeignVar &fv = state.fv[grd_fd];
    if (gf->num < 1 || (gf->cur_var >= 0 && gf->num < fv.start)) gf->cur_var = -1;
    if (gf->cur_var == -1 && !next_variable(gf, fv)) return -1;
    while (gf->num >= gf->max_num && next_variable(gf, fv)) {
    }
    if (gf->num >= gf->max_num) return -1;

    const int code = gf->itype;
    const bool rtime = dim_id(fd, "rtime") >= 0;
    // The file's own variable number steers the level type and the
    // precipitation shift; the record gets the variable table's number.
    const int legacy = gf->var[gf->cur_var];
    grd->var = legacy;
    grd->datim[0] = grd->info[0] = '\0';
    grd->type = 1;
    // Nothing of the record read before stays where the file says nothing.
    grd->model = grd->level = 0;
    const long k = gf->num - fv.start;
    // a level dimension without a time dimension reads as time index 0
    const FieldAt field = field_at(fv, k);
    const long h = field.h, l = field.l;
    if (fv.z_pos >= 0) {
        get_int(fd, gf->source_id, {h, l}, &grd->source);
        get_int(fd, gf->model_id, {h, l}, &grd->model);
        if (l < static_cast<long>(fv.lev.levels.size())) {
            grd->ltype = fv.lev.ltypes[l];
            grd->level = fv.lev.levels[l];
        }
        get_int(fd, gf->time_id, {h}, &grd->time);
    } else if (fv.t_pos >= 0) {
        get_int(fd, gf->source_id, {h}, &grd->source);
        get_int(fd, gf->model_id, {h}, &grd->model);
        grd->level = 0;
        grd->ltype = time_only_ltype(legacy, grd->model, code);
        get_int(fd, gf->time_id, {h}, &grd->time);
    } else {
        get_int(fd, gf->source_id, {k}, &grd->source);
        get_int(fd, gf->model_id, {k}, &grd->model);
        grd->ltype = 1;
        grd->level = 0;
        grd->time = 0;
        if (code % 100 == 13) {
            grd->ltype = 10;
            grd->level = 500;
            grd->time = 72;
        }
    }

    // A file dated by a "time" variable in CF units, or a field on a time
    // axis of its own: the run and the forecast time of the field follow
    // from the reference and the field's offset (cf_date).
    bool cf = false;
    CfDate cf_run;
    const int tid = fv.t_coord >= 0 ? fv.t_coord : gf->cf_time_id;
    if (tid >= 0 && code % 100 != 13) {
        int nd = 0;
        int dims[NC_MAX_VAR_DIMS];
        long idx = 0;
        if (nc().nc_inq_varndims(fd, tid, &nd) == NC_NOERR && nd >= 1 && nd <= NC_MAX_VAR_DIMS &&
            nc().nc_inq_vardimid(fd, tid, dims) == NC_NOERR && fv.t_pos >= 0 &&
            dims[0] == fv.dims[static_cast<size_t>(fv.t_pos)])
            idx = h;
        double v;
        CfAxis axis;
        std::string why;
        const std::string units = get_text_att(fd, tid, "units");
        if (!cf_time_axis(units, get_text_att(fd, tid, "calendar"), &axis, &why) ||
            !get_value(fd, tid, {idx}, &v) || !main_axis_offset(gf, tid, &axis, &v) || !cf_date(axis, v, &cf_run)) {
            MESS_print(kError, "GRD_read: Unable to date field %d by the time variable %s (units \"%s\"): %s\n",
                       gf->num, var_name(fd, tid).c_str(), units.c_str(), GRD_slot_name(grd_fd));
            return -1;
        }
        grd->time = cf_run.time;
        cf = true;
    }

    Domain &d = grd->domain;
    DOM_init(&d);
    // Row 0 is the northern row and columns run west to east whatever
    // order the file stores (a file that gives no latitudes is turned
    // over, as its y axis runs up).
    const bool regular = regular_lat_lon(gf);
    const Orientation o = orientation(gf);
    if (regular) {
        // The domain as the GRIB readers give a latitude/longitude grid:
        // the centre halfway between the first and last points, the
        // spacing their distance over the points between, the western end
        // first and taken west when above 180.
        double y_first = 0, y_last = 0, lo1 = 0, lo2 = 0;
        even_axis(fd, gf->lat1_id, gf->y_size, false, &y_first, &y_last);
        even_axis(fd, gf->lon1_id, gf->x_size, true, &lo1, &lo2);
        if (lo2 < lo1) std::swap(lo1, lo2);
        if (lo1 > 180) {
            lo1 -= 360;
            lo2 -= 360;
        }
        d.proj = 2;
        d.nx = static_cast<int>(gf->x_size);
        d.ny = static_cast<int>(gf->y_size);
        d.clat = static_cast<float>((y_first + y_last) / 2.0);
        d.dy = d.ny > 1 ? static_cast<float>(std::fabs((y_last - y_first) / (d.ny - 1))) : 0.0f;
        d.clon = static_cast<float>((lo1 + lo2) / 2.0);
        d.dx = d.nx > 1 ? static_cast<float>(std::fabs((lo2 - lo1) / (d.nx - 1))) : 0.0f;
    } else if (gf->x_size == 83) {
        d.proj = 1;
        d.clat = 50.8936f;
        d.clon = -103.1524f;
        d.plon = -105.0f;
        d.nx = d.ny = 83;
        d.dx = d.dy = 0.9075464f;
    } else if (gf->x_size > 0 && gf->y_size > 0) {
        // No known projection (or latitudes and longitudes that vary along
        // both dimensions): the field still reads at the file's size.
        d.nx = static_cast<int>(gf->x_size);
        d.ny = static_cast<int>(gf->y_size);
    }
    bool wrap = false;
    const int model = grd->model;
    if (model == 39 || model == 64) {
        grd->type = 50;
    } else if (model == 83 && d.proj == MISSING) {
        grd->type = 211;
        d.proj = 4;
        d.clat = 40.62f;
        d.clon = -100.51f;
        d.plon = -95.0f;
        d.nx = 93;
        d.ny = 65;
        d.dx = d.dy = 0.6263f;
        d.param[0] = d.param[1] = 25.0f;
        d.param[2] = 1.277f;
    } else if ((model == 69 || model == 78) && grd->time > 72) {
        grd->type = 11;
        wrap = true;
        if (d.nx == 72) {
            d.nx = 73;
            d.clon += d.dx / 2;
        }
    } else if (model == 69 || model == 78 || model == 77 || model == 10 || model == 44 || model == 25 ||
               model == 31 || model == 40) {
        grd->type = 11;
    }
    grd->version = 1;
    if (d.proj == 2) {
        // The pole of a latitude/longitude grid as the GRIB readers set it.
        d.plat = 0.0f;
        d.plon = d.clon;
    }

    // A file that names no producer still holds a field: 0 would say that
    // none is loaded.
    if (gf->source_id < 0) grd->source = 1;
    const std::string long_units = record_units(fd, gf->values_id[gf->cur_var], legacy, grd);
    const bool absent = field_absent(gf, fv, field);
    if (absent) grd->source = grd->var = grd->ltype = grd->level = grd->time = 0;
    // An ensemble member is numbered as the GRIB readers number one (by its
    // number, "Ens[N]"), so that "ens[N]" asks for it.
    const int member = fv.m_pos >= 0 && field.m < static_cast<long>(fv.members.size()) ? fv.members[field.m] : -1;
    const int base_var = grd->var;
    if (member >= 0 && !absent) grd->var = VAR_ens_member_code(grd->var, kEnsControl, member);
    const time_t base = cf ? static_cast<time_t>(seconds_of(cf_run.base)) : base_time(gf, rtime ? 0 : h);
    grd->date = cf ? cf_run.base : date_of_seconds(base);
    if (!absent && legacy == 50)
        if (const char *qp = std::getenv("GRIBQP")) grd->time += std::atoi(qp);

    if (rep_type != 0) return 0;

    // A "units" attribute written as a number (cdo writes "units = 1" so)
    // is no unit text: the field is of no known unit, which every function
    // that takes it in a unit refuses.  Said here, where the reason is
    // known, so that the refusal is not the only word of it.
    double number = 0;
    const int values_id = gf->values_id[gf->cur_var];
    if (!grd->units[0] && att_number(fd, values_id, "units", &number))
        MESS_print(kWarn, "GRD_read: Variable %s gives its units as the number %g, not as text: it has no units: %s\n",
                   string_printable(var_name(fd, values_id)).c_str(), number, GRD_slot_name(grd_fd));
    if (!long_units.empty())
        MESS_print(kWarn,
                   "GRD_read: Variable %s gives its units as %s, longer than a grid's units hold (%d characters): it "
                   "has no units: %s\n",
                   string_printable(var_name(fd, values_id)).c_str(), string_printable(long_units).c_str(),
                   static_cast<int>(sizeof grd->units) - 1, GRD_slot_name(grd_fd));

    // The label of the record's own variable: the variable chosen by
    // "GRIDVAR" (number 0) by its long name (else its name) and units, the
    // others by the variable table.  A level numbered in place of the
    // file's value shows the value.
    char head[256] = {};
    VAR_make_datalevel(grd->time, grd->ltype, grd->level, head);
    std::string level_head = head;
    const bool noted = !level_head.empty() && fv.z_pos >= 0 && l < static_cast<long>(fv.lev.notes.size()) &&
                       !fv.lev.notes[l].empty();
    if (noted) level_head += " (" + fv.lev.notes[l] + ")";
    // An ensemble member's label names it after the level, as the GRIB
    // readers' does.
    const std::string ens = member >= 0 ? "Ens[" + std::to_string(member) + "] " : std::string();
    if (legacy != 0) {
        char text[256] = {};
        VAR_make_datatype(grd->time, grd->ltype, grd->level, base_var, grd->units, text);
        std::string label = text;
        const size_t cut = std::strlen(head);
        if (cut > 0 && label.compare(0, cut, head) == 0) {
            label.replace(0, cut, level_head);
            if (!ens.empty()) label.insert(std::min(level_head.size() + 1, label.size()), ens);
        } else {
            // A label type that shows no level still names a level the
            // file gives by a value of its own: the grid functions read
            // its pressure there (CF_level_pressure).
            label = ens + label;
            if (noted) label = level_head + " " + label;
        }
        copy_text(grd->info, sizeof grd->info, label);
    } else {
        // Its level named as every other record's is, when the variable
        // has a level dimension (one level of a cdo copy too).
        const int id = gf->values_id[gf->cur_var];
        std::string name = get_text_att(fd, id, "long_name");
        if (name.empty()) name = var_name(fd, id);
        const std::string units = mass_ratio_units(fd, id, file_units(fd, id));
        std::string label = ens + name;
        if (!units.empty()) label += " (" + units + ")";
        if (fv.z_pos >= 0 && !level_head.empty()) label = level_head + " " + label;
        copy_text(grd->info, sizeof grd->info, label);
    }
    char label[256] = {};
    DATE_make_label_for(grd->time, grd->model, base, label);
    std::string datim = label;
    // An analysis at minutes past the hour is labelled with its minutes.
    const size_t at = datim.find("analysis for ");
    // So is a date of a calendar whose days the Gregorian one lacks (30
    // February of a 360-day year), which the label's own seconds would move.
    const Date &g = grd->date;
    const Date greg = date_of_seconds(seconds_of(g));
    const bool not_gregorian = greg.year != g.year || greg.month != g.month || greg.day != g.day;
    if (grd->time == 0 && (grd->date.min != 0 || not_gregorian) && at != std::string::npos) {
        char when[64] = {};
        Date d = grd->date;
        if (d.min == 0)
            std::snprintf(when, sizeof when, "%2.2dZ %2d %s %2.2d", d.hour, d.day, DATE_month(d.month), d.year % 100);
        else
            DATE_make_label(&d, when);
        datim = datim.substr(0, at + 13) + when;
    }
    copy_text(grd->datim, sizeof grd->datim, datim);

    if (!rows_and_columns(gf, fv)) {
        MESS_print(kError, "GRD_read: Variable %s does not end in rows and columns: %s\n",
                   var_name(fd, gf->values_id[gf->cur_var]).c_str(), GRD_slot_name(grd_fd));
        return -1;
    }
    std::free(grd->grid);
    grd->grid = nullptr;
    if (!GRD_alloc(grd)) return -1;
    if (!read_field(gf, fv, grd, field, wrap, o)) {
        MESS_print(kError, "GRD_read: Unable to read field %d of grid file: %s\n", gf->num, GRD_slot_name(grd_fd));
        std::free(grd->grid);
        grd->grid = nullptr;
        return -1;
    }
    *grdnum = gf->num;
    return 0;
}

}  // namespace

int CDF_foreign_getinfo(GRD_file *gf, GRD_info *info, int nvars) { return foreign_getinfo(gf, info, nvars); }

int CDF_foreign_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    return foreign_read(grd_fd, gf, grd, rep_type, grdnum);
}
