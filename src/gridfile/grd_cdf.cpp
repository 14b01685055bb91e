// netCDF grid files (type 11): the package's own schema, one netCDF record
// per grid, written and read back; and gridded model output in foreign
// netCDF layouts, read one two-dimensional field per record.
//
// Every call goes through the netCDF access layer's table (gridfile/cdf),
// which loads the library when the first file is opened.  Dimensions,
// variables and attributes use the version 2 interface; library error
// reports are off (ncopts 0) while optional names are looked up and
// otherwise on in their non-fatal mode.  Values move through the typed
// calls only, into a buffer of the type asked for whatever type the file
// stores: numbers are read as doubles, unpacked with the variable's
// "scale_factor" and "add_offset", and its fill and missing values become
// missing; a label is read as text.  A variable that cannot become what the
// record needs (text for numbers, numbers for a label) is refused with a
// message.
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
#include "core/var_tool.h"
#include "gridfile/grd_format.h"
#include "gridfile/cdf.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kDebug = 0x20000000;
constexpr int kStringLen = 50;          // "string_len" of the schema
constexpr int kMaxVars = 15;            // value variables of a foreign file
constexpr float kFill = -9999.0f;
constexpr float kAbsent = 1e30f;        // foreign values from here on are missing

// Position of the foreign variable being read in one slot.
struct ForeignVar {
    long start = 0;                     // its first record number
    std::vector<int> dims;              // its dimension ids in order
    int t_pos = -1, z_pos = -1;         // where its time and level dimensions are
    long t_len = 1, z_len = 1;
};

struct State {
    // The variable each slot is reading: two foreign files open at once
    // each keep their own.
    std::array<ForeignVar, GRD_MAX_FILES> fv;
    std::string file;                   // the file being read, for messages
};
State state;

const CDF_library &nc() { return CDF_calls(); }

// Error reports off for the lifetime of the guard, back to non-fatal
// reporting afterwards.
struct Quiet {
    Quiet() { *nc().ncopts = 0; }
    ~Quiet() { *nc().ncopts = NC_VERBOSE; }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;
};

int var_id(int fd, const char *name)
{
    Quiet q;
    return nc().ncvarid(fd, name);
}

int dim_id(int fd, const char *name)
{
    Quiet q;
    return nc().ncdimid(fd, name);
}

long dim_len(int fd, int dim)
{
    long len = -1;
    if (dim < 0 || nc().ncdiminq(fd, dim, nullptr, &len) == -1) return -1;
    return len;
}

std::string var_name(int fd, int id)
{
    char name[NC_MAX_NAME + 1] = {};
    if (nc().nc_inq_var(fd, id, name, nullptr, nullptr, nullptr, nullptr) != NC_NOERR) return "?";
    return name;
}

// How the stored numbers of a variable become values: value = stored *
// scale + offset; a stored fill or missing value, or NaN, is missing.
// Without a "_FillValue" attribute the library's default fill of the type
// counts as the fill value, as the library's own tools show it.
struct Packing {
    double scale = 1, offset = 0;
    std::vector<double> missing;

    bool is_missing(double v) const
    {
        if (std::isnan(v)) return true;
        return std::find(missing.begin(), missing.end(), v) != missing.end();
    }
    double unpack(double v) const { return v * scale + offset; }
};

// A numeric attribute of one value, when the variable has it.
bool att_number(int fd, int id, const char *name, double *v)
{
    nc_type type = NC_NAT;
    size_t len = 0;
    if (nc().nc_inq_att(fd, id, name, &type, &len) != NC_NOERR || type == NC_CHAR || len < 1) return false;
    std::vector<double> all(len);
    if (nc().nc_get_att_double(fd, id, name, all.data()) != NC_NOERR) return false;
    *v = all[0];
    return std::isfinite(*v) || std::isnan(*v);
}

Packing packing(int fd, int id, nc_type type)
{
    Packing p;
    double v;
    if (att_number(fd, id, "scale_factor", &v) && std::isfinite(v)) p.scale = v;
    if (att_number(fd, id, "add_offset", &v) && std::isfinite(v)) p.offset = v;
    if (att_number(fd, id, "_FillValue", &v)) {
        p.missing.push_back(v);
    } else {
        switch (type) {
        case NC_BYTE: p.missing.push_back(NC_FILL_BYTE); break;
        case NC_SHORT: p.missing.push_back(NC_FILL_SHORT); break;
        case NC_INT: p.missing.push_back(NC_FILL_INT); break;
        case NC_FLOAT: p.missing.push_back(NC_FILL_FLOAT); break;
        case NC_DOUBLE: p.missing.push_back(NC_FILL_DOUBLE); break;
        default: break;
        }
    }
    if (att_number(fd, id, "missing_value", &v)) p.missing.push_back(v);
    return p;
}

// The numeric type of a variable and its packing; false, after a message,
// for a text variable, which cannot become numbers.
bool numeric(int fd, int id, nc_type *type, Packing *p)
{
    if (nc().nc_inq_vartype(fd, id, type) != NC_NOERR) return false;
    if (*type == NC_CHAR) {
        MESS_print(kError, "GRD_read: Variable %s holds text where numbers are needed: %s\n",
                   var_name(fd, id).c_str(), state.file.c_str());
        return false;
    }
    *p = packing(fd, id, *type);
    return true;
}

// Reads the hyperslab `start`/`count` of numeric variable `id` into `out`
// (the product of the counts), unpacked; missing values become `missing`
// (with `fill` false they are unpacked like the others).  False when the
// variable is text or the read fails.
bool read_numbers(int fd, int id, const size_t *start, const size_t *count, size_t n, double *out, double missing,
                  bool fill = true)
{
    nc_type type;
    Packing p;
    if (id < 0 || !numeric(fd, id, &type, &p)) return false;
    if (nc().nc_get_vara_double(fd, id, start, count, out) != NC_NOERR) return false;
    for (size_t i = 0; i < n; ++i) out[i] = fill && p.is_missing(out[i]) ? missing : p.unpack(out[i]);
    return true;
}

// Reads `n` consecutive values of numeric variable `id` from `start` along
// its last dimension (all others at the given index, 0 past those given)
// into `out`, unpacked, a missing value as NaN.  False when the variable is
// absent or the read fails; `out` is then left as it was.  With `fill`
// false the fill and missing values are unpacked like the others.
bool get_values(int fd, int id, const std::vector<long> &index, long n, double *out, bool fill = true)
{
    if (id < 0 || n < 1) return false;
    int ndims = 0;
    if (nc().nc_inq_varndims(fd, id, &ndims) != NC_NOERR || ndims < 0 || ndims > NC_MAX_VAR_DIMS) return false;
    std::vector<size_t> start(std::max(ndims, 1), 0), count(std::max(ndims, 1), 1);
    for (int i = 0; i < ndims && i < static_cast<int>(index.size()); ++i) {
        if (index[i] < 0) return false;
        start[i] = static_cast<size_t>(index[i]);
    }
    if (ndims > 0) count[ndims - 1] = static_cast<size_t>(n);
    else if (n != 1) return false;
    std::vector<double> buf(static_cast<size_t>(n));
    Quiet q;
    if (!read_numbers(fd, id, start.data(), count.data(), buf.size(), buf.data(), NAN, fill)) return false;
    std::copy(buf.begin(), buf.end(), out);
    return true;
}

bool get_value(int fd, int id, const std::vector<long> &index, double *out)
{
    return get_values(fd, id, index, 1, out);
}

// Integer element of a variable; `*v` is left when the read fails or the
// value is missing.
void get_int(int fd, int id, const std::vector<long> &index, int *v)
{
    double d;
    if (get_value(fd, id, index, &d) && std::isfinite(d) && std::fabs(d) < 2e9) *v = static_cast<int>(d);
}

// A character attribute ("" when absent or not text), sized by the library.
std::string get_text_att(int fd, int id, const char *name)
{
    Quiet q;
    nc_type type;
    int len = 0;
    if (nc().ncattinq(fd, id, name, &type, &len) == -1 || type != NC_CHAR || len < 1) return {};
    std::string s(static_cast<size_t>(len), '\0');
    if (nc().ncattget(fd, id, name, s.data()) == -1) return {};
    s.resize(std::strlen(s.c_str()));
    return s;
}

// `n` characters of text variable `id` along its last dimension from
// `index` (0 past the indices given), cut at the first NUL; "" when the
// variable is absent or the read fails, and after a message when it holds
// numbers, which cannot become a label.
std::string get_text(int fd, int id, const std::vector<long> &index, long n)
{
    if (id < 0) return {};
    Quiet q;
    nc_type type;
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    if (nc().ncvarinq(fd, id, nullptr, &type, &ndims, dims, nullptr) == -1 || ndims < 1) return {};
    if (type != NC_CHAR) {
        MESS_print(kError, "GRD_read: Variable %s holds numbers where text is needed: %s\n",
                   var_name(fd, id).c_str(), state.file.c_str());
        return {};
    }
    n = std::min(n, dim_len(fd, dims[ndims - 1]));
    if (n < 1) return {};
    std::vector<size_t> start(ndims, 0), count(ndims, 1);
    for (int i = 0; i + 1 < ndims && i < static_cast<int>(index.size()); ++i) {
        if (index[i] < 0) return {};
        start[i] = static_cast<size_t>(index[i]);
    }
    count[ndims - 1] = static_cast<size_t>(n);
    std::string s(static_cast<size_t>(n), '\0');
    if (nc().nc_get_vara_text(fd, id, start.data(), count.data(), s.data()) != NC_NOERR) return {};
    s.resize(std::strlen(s.c_str()));
    return s;
}

// The first `n` characters of a character variable at record 0.
std::string get_text_var(int fd, int id, long n) { return get_text(fd, id, {}, n); }

// Bounded copy into a fixed text field of `size` bytes.
void copy_text(char *dst, size_t size, const std::string &src)
{
    const size_t n = std::min(src.size(), size - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

bool same_nocase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// ---- the package schema ----

void put_text_att(int fd, int id, const char *name, const char *text)
{
    nc().ncattput(fd, id, name, NC_CHAR, static_cast<int>(std::strlen(text)), text);
}

// Defines one schema variable with its "name", "long_name" and optional
// "units" and fill value; its id.
int def_var(int fd, const char *name, nc_type type, int ndims, const int *dims, const char *att_name,
            const char *long_name, const char *units = nullptr, bool fill = false)
{
    const int id = nc().ncvardef(fd, name, type, ndims, dims);
    if (id == -1) return -1;
    put_text_att(fd, id, "name", att_name);
    put_text_att(fd, id, "long_name", long_name);
    if (units) put_text_att(fd, id, "units", units);
    if (fill) nc().ncattput(fd, id, "_FillValue", NC_FLOAT, 1, &kFill);
    return id;
}

// The short header variables of a record, in file order, with their
// slot ids and report fields.
struct ShortField {
    int GRD_file::*id;
    const char *name;
};
constexpr ShortField kShorts[] = {
    {&GRD_file::source_id, "source"}, {&GRD_file::version_id, "version"}, {&GRD_file::model_id, "model"},
    {&GRD_file::type_id, "type"},     {&GRD_file::ltype_id, "ltype"},     {&GRD_file::level_id, "level"},
    {&GRD_file::time_id, "time"},     {&GRD_file::var_id, "var"},         {&GRD_file::nx_id, "nx"},
    {&GRD_file::ny_id, "ny"},
};

int *short_field(GRD_report *grd, int i)
{
    int *fields[] = {&grd->source, &grd->version, &grd->model, &grd->type, &grd->ltype,
                     &grd->level,  &grd->time,    &grd->var,   &grd->domain.nx, &grd->domain.ny};
    return fields[i];
}

struct FloatField {
    int GRD_file::*id;
    const char *name;
    float Domain::*field;
};
constexpr FloatField kFloats[] = {
    {&GRD_file::lat1_id, "lat1", &Domain::clat}, {&GRD_file::lat2_id, "lat2", &Domain::plat},
    {&GRD_file::lon1_id, "lon1", &Domain::clon}, {&GRD_file::lon2_id, "lon2", &Domain::plon},
    {&GRD_file::dx_id, "dx", &Domain::dx},       {&GRD_file::dy_id, "dy", &Domain::dy},
};

// The rest of a record's projection: the domain's five parameters (the
// true latitudes of a Lambert or polar stereographic grid, among others)
// and its earth shape.  Files written before these variables existed lack
// them; their records read with the parameters missing and a sphere.
constexpr const char *kParamVar = "param";
constexpr const char *kParamDim = "param_len";
constexpr const char *kEllipseVar = "ellipse";
constexpr int kParams = 5;
static_assert(sizeof(Domain::param) / sizeof(float) == kParams, "one value per domain parameter");

void def_projection_params(int fd, int grid_dim, int param_dim)
{
    const int d2[2] = {grid_dim, param_dim}, d1[1] = {grid_dim};
    def_var(fd, kParamVar, NC_FLOAT, 2, d2, "PARAM", "Projection parameters", nullptr, true);
    def_var(fd, kEllipseVar, NC_SHORT, 1, d1, "ELLIPSE", "Earth shape (0 sphere, 1 ellipsoid)");
}

bool put_projection_params(int fd, long r, const Domain &d)
{
    const int pid = var_id(fd, kParamVar), eid = var_id(fd, kEllipseVar);
    if (pid < 0 || eid < 0) return false;
    const size_t start[2] = {static_cast<size_t>(r), 0}, count[2] = {1, kParams};
    const short e = static_cast<short>(d.ellipse);
    const size_t index[1] = {static_cast<size_t>(r)};
    return nc().nc_put_vara_float(fd, pid, start, count, d.param) == NC_NOERR &&
           nc().nc_put_var1_short(fd, eid, index, &e) == NC_NOERR;
}

void get_projection_params(int fd, long r, Domain *d)
{
    double v[kParams];
    const bool have = get_values(fd, var_id(fd, kParamVar), {r}, kParams, v, true);
    for (int i = 0; i < kParams; ++i)
        d->param[i] = have && std::isfinite(v[i]) ? static_cast<float>(v[i]) : MISSING_F;
    int e = 0;
    get_int(fd, var_id(fd, kEllipseVar), {r}, &e);
    d->ellipse = e;
}

// Looks up the schema's variables and the x and y lengths.
void schema_ids(GRD_file *gf)
{
    const int fd = gf->fd;
    gf->values_id[0] = var_id(fd, "values");
    if (gf->grid == 1) {
        gf->x_coord_id = var_id(fd, "x_coord");
        gf->y_coord_id = var_id(fd, "y_coord");
    } else {
        gf->proj_id = var_id(fd, "proj");
        for (const FloatField &f : kFloats) gf->*f.id = var_id(fd, f.name);
    }
    gf->datim_id = var_id(fd, "datim");
    gf->info_id = var_id(fd, "info");
    for (const ShortField &f : kShorts) gf->*f.id = var_id(fd, f.name);
    gf->x_size = dim_len(fd, dim_id(fd, "x"));
    gf->y_size = dim_len(fd, dim_id(fd, "y"));
}

short global_short(int fd, const char *name, short dflt)
{
    Quiet q;
    nc_type type;
    int len = 0;
    short v = dflt;
    if (nc().ncattinq(fd, NC_GLOBAL, name, &type, &len) == -1 || type != NC_SHORT || len != 1) return dflt;
    if (nc().ncattget(fd, NC_GLOBAL, name, &v) == -1) return dflt;
    return v;
}

// True when variable `id` has exactly the dimensions named, in order.
bool has_dims(int fd, int id, std::initializer_list<const char *> names)
{
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    if (id < 0 || nc().nc_inq_varndims(fd, id, &ndims) != NC_NOERR || ndims != static_cast<int>(names.size()) ||
        nc().nc_inq_vardimid(fd, id, dims) != NC_NOERR)
        return false;
    int i = 0;
    for (const char *n : names)
        if (dims[i++] != dim_id(fd, n)) return false;
    return true;
}

int schema_getinfo(int grd_fd, GRD_file *gf, GRD_info *info)
{
    const int fd = gf->fd;
    info->grid_type = global_short(fd, "grid_type", 0);
    gf->grid = info->grid_type;
    schema_ids(gf);
    // Records are read as (record, x, y) slabs of "values".
    if (gf->values_id[0] >= 0 && !has_dims(fd, gf->values_id[0], {"grid", "x", "y"})) {
        MESS_print(kError, "GRD_getinfo: Variable values does not have the dimensions grid, x, y: %s\n",
                   GRD_slot_name(grd_fd));
        return -1;
    }
    Date &d = info->date;
    d.year = global_short(fd, "year", 0) - 1900;
    d.month = global_short(fd, "month", 0);
    d.day = global_short(fd, "day", 0);
    d.hour = global_short(fd, "hour", 0);
    d.min = d.sec = 0;
    DATE_make_label(&d, info->datim);
    gf->date = d;
    copy_text(gf->datim, sizeof gf->datim, info->datim);
    return 0;
}

// A record's nx and ny must lie inside the file's x and y.
bool fits(const GRD_file *gf, const Domain &d)
{
    return d.nx >= 1 && d.ny >= 1 && d.nx <= gf->x_size && d.ny <= gf->y_size;
}

// A label of record r; a variable that is not text leaves it empty.
void read_label(int fd, int id, long r, char *dst, size_t size)
{
    if (id < 0) return;
    copy_text(dst, size, get_text(fd, id, {r}, kStringLen));
}

// Reads the hyperslab `start`/`count` of numeric variable `id` into the
// `n` floats of `grid`: unpacked, and every missing value, and every value
// a float cannot hold, as -9999.  False when the variable is text or the
// read fails.
bool read_grid(int fd, int id, const size_t *start, const size_t *count, size_t n, float *grid)
{
    nc_type type;
    Packing p;
    if (id < 0) return false;
    // Unpacked floats, the package's own values among them, go straight
    // into the grid.
    if (nc().nc_inq_vartype(fd, id, &type) == NC_NOERR && type == NC_FLOAT) {
        if (!numeric(fd, id, &type, &p)) return false;
        if (p.scale == 1 && p.offset == 0) {
            if (nc().nc_get_vara_float(fd, id, start, count, grid) != NC_NOERR) return false;
            for (size_t i = 0; i < n; ++i)
                if (!std::isfinite(grid[i]) || p.is_missing(grid[i])) grid[i] = kFill;
            return true;
        }
    }
    std::vector<double> buf(n);
    if (!read_numbers(fd, id, start, count, n, buf.data(), kFill)) return false;
    for (size_t i = 0; i < n; ++i) {
        const double v = buf[i];
        grid[i] = std::isfinite(v) && std::fabs(v) <= 3.4e38 ? static_cast<float>(v) : kFill;
    }
    return true;
}

int schema_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    const int fd = gf->fd;
    if (*grdnum < -1) return -1;
    if (*grdnum != -1) gf->num = *grdnum;
    if (gf->num >= gf->max_num) return -1;
    const long r = gf->num;
    read_label(fd, gf->datim_id, r, grd->datim, sizeof grd->datim);
    read_label(fd, gf->info_id, r, grd->info, sizeof grd->info);
    if (gf->grid != 1) {
        int proj = grd->domain.proj;
        get_int(fd, gf->proj_id, {r}, &proj);
        grd->domain.proj = proj;
        for (const FloatField &f : kFloats) {
            double v;
            if (get_value(fd, gf->*f.id, {r}, &v)) grd->domain.*f.field = static_cast<float>(v);
        }
        get_projection_params(fd, r, &grd->domain);
    }
    for (int i = 0; i < 3; ++i) get_int(fd, gf->*kShorts[i].id, {r}, short_field(grd, i));
    if (gf->proj_id < 0) grd->domain.proj = grd->model > 9 ? 2 : 1;
    for (int i = 3; i < 10; ++i) get_int(fd, gf->*kShorts[i].id, {r}, short_field(grd, i));
    if (!fits(gf, grd->domain)) {
        MESS_print(kError, "GRD_read: Grid record %ld of %d by %d points exceeds the grid file: %s\n", r,
                   grd->domain.nx, grd->domain.ny, GRD_slot_name(grd_fd));
        return -1;
    }
    if (rep_type != 0) return 0;
    std::free(grd->grid);
    grd->grid = nullptr;
    if (!GRD_alloc(grd)) return -1;
    const size_t n = static_cast<size_t>(grd->domain.nx) * static_cast<size_t>(grd->domain.ny);
    const size_t start[3] = {static_cast<size_t>(r), 0, 0};
    const size_t count[3] = {1, static_cast<size_t>(grd->domain.nx), static_cast<size_t>(grd->domain.ny)};
    if (gf->values_id[0] < 0 || !read_grid(fd, gf->values_id[0], start, count, n, grd->grid)) {
        MESS_print(kError, "GRD_read: Unable to read grid record %ld: %s\n", r, GRD_slot_name(grd_fd));
        return -1;
    }
    *grdnum = gf->num;
    return 0;
}

// Writes a label at (r, 0): at most 49 characters and the closing NUL.
bool write_label(int fd, int id, long r, const char *text, size_t field)
{
    char buf[kStringLen] = {};
    const size_t n = strnlen(text, std::min<size_t>(field, kStringLen - 1));
    std::memcpy(buf, text, n);
    const size_t start[2] = {static_cast<size_t>(r), 0}, count[2] = {1, n + 1};
    return nc().nc_put_vara_text(fd, id, start, count, buf) == NC_NOERR;
}

bool put_short(int fd, int id, long r, int value)
{
    const size_t index[1] = {static_cast<size_t>(r)};
    const short v = static_cast<short>(value);   // a value past 16 bits keeps its low bits
    return nc().nc_put_var1_short(fd, id, index, &v) == NC_NOERR;
}

bool put_float(int fd, int id, long r, float value)
{
    const size_t index[1] = {static_cast<size_t>(r)};
    return nc().nc_put_var1_float(fd, id, index, &value) == NC_NOERR;
}

// ---- foreign model grids ----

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
            if (same_nocase(name, n)) return units_number(r.row, get_text_att(fd, id, "units"));
    return 0;
}

// The file's variable numbers in the variable table's numbering, with the
// units the file's number stands for: the file's numbers are older codes
// (2 a height in dekameters, 4 a temperature in Celsius, 104 the same in
// kelvin ...), which the table gives to other fields.
void table_var(int legacy, GRD_report *grd)
{
    static const struct { int legacy, var; const char *units; } kVars[] = {
        {1, 1, "hPa"},   {101, 1, "Pa"},    {2, 7, "10 m"},   {102, 7, "m"},     {4, 11, "C"},
        {104, 11, "K"},  {13, 52, "%"},     {15, 131, "C"},   {23, 33, "m/s"},   {24, 34, "m/s"},
        {40, 39, "mb/s"}, {140, 39, "Pa/s"}, {50, 61, "mm"},  {61, 80, ".5 C"},  {62, 80, "C"},
        {161, 80, "K"},  {64, 100, ".5 m"}, {164, 100, "m"},  {76, 108, "s"},    {75, 107, "10 deg"},
        {175, 107, "deg"},
    };
    for (const auto &v : kVars)
        if (v.legacy == legacy) {
            grd->var = v.var;
            copy_text(grd->units, sizeof grd->units, v.units);
            return;
        }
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

// ---- dates of CF time units ----

// A foreign file without date variables may be dated by a "time" variable
// in CF units ("<unit> since <date>"): the open slot keeps that variable
// (its info_id) and the reference date (its date), and each field is dated
// by cf_date.

// Seconds from 1970-01-01 00:00 of a date with a full year, in the
// proleptic Gregorian calendar (CF's "standard" and "proleptic_gregorian"
// for every date the files hold), exact also before 1901.
int64_t seconds_of(const Date &d)
{
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.min;
    tm.tm_sec = d.sec;
    return static_cast<int64_t>(timegm(&tm));
}

// The date (full year) of seconds from 1970-01-01 00:00.
Date date_of_seconds(int64_t secs)
{
    const long s = static_cast<long>(secs);
    Date d{};
    DATE_get_gmdate(&s, &d);
    return d;
}

// Reads CF time units "<unit> since YYYY-MM-DD hh:mm:ss" (the time of day
// may be left out or shortened to hh or hh:mm, a 'T' may stand for the
// blank, and a 'Z' may follow): the seconds in one unit (seconds, minutes,
// hours or days, singular or plural, any case) and the reference date.
// False for any other text.
bool cf_time_units(const std::string &units, double *unit_seconds, Date *ref)
{
    char unit[32] = {};
    int year = 0, month = 0, day = 0, hour = 0, min = 0;
    double sec = 0;
    int used = 0;
    if (std::sscanf(units.c_str(), "%31s since %d-%d-%d%n", unit, &year, &month, &day, &used) != 4) return false;
    const char *rest = units.c_str() + used;
    if (*rest == 'T' || *rest == ' ') std::sscanf(rest + 1, "%d:%d:%lf", &hour, &min, &sec);
    std::string u = unit;
    for (char &c : u) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!u.empty() && u.back() == 's') u.pop_back();
    if (u == "second" || u == "sec") *unit_seconds = 1;
    else if (u == "minute" || u == "min") *unit_seconds = 60;
    else if (u == "hour" || u == "hr" || u == "h") *unit_seconds = 3600;
    else if (u == "day") *unit_seconds = 86400;
    else return false;
    if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        min < 0 || min > 59 || !(sec >= 0 && sec < 61))
        return false;
    Date d{};
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.min = min;
    d.sec = static_cast<int>(sec);
    *ref = date_of_seconds(seconds_of(d));
    return true;
}

// How a CF time value dates a field.  The time code holds forecast hours
// below 800 exactly; its day and month forms (800 + n, 900 + n) are turned
// into valid times by the labels as if they were hours, so they are not
// used.  An offset of whole hours from 0 to 799 keeps the reference as the
// run and the offset as the forecast time; any other offset (sub-hour,
// negative, 800 hours or more) dates the field at the reference plus the
// offset, as an analysis; so does every offset from a reference at minutes
// past the hour, whose valid time a forecast label could not show.
struct CfDate {
    int64_t base = 0;                   // run (base) time, seconds from 1970
    int time = 0;                       // forecast hours
};
CfDate cf_date(int64_t ref, double value, double unit_seconds)
{
    CfDate c;
    c.base = ref;
    const double offset = value * unit_seconds;
    if (!std::isfinite(offset) || std::fabs(offset) > 1e13) return c;
    const double hours = offset / 3600;
    const double whole = std::round(hours);
    if (ref % 3600 == 0 && std::fabs(hours - whole) * 3600 < 0.5 && whole >= 0 && whole < 800) {
        c.time = static_cast<int>(whole);
        return c;
    }
    c.base = ref + static_cast<int64_t>(std::llround(offset));
    return c;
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

// Dimension and variable tables of a foreign file, its first date (from
// "year", "month", "day", "hour" or the "reftime" text) and product code.
int foreign_getinfo(GRD_file *gf, GRD_info *info, int nvars)
{
    const int fd = gf->fd;
    const bool rtime = dim_id(fd, "rtime") >= 0;
    gf->info_id = -1;
    find_dim(fd, {"lon", "x"}, &gf->x_dim, &gf->x_size);
    find_dim(fd, {"lat", "y"}, &gf->y_dim, &gf->y_size);
    find_dim(fd, {"level", "plevl"}, &gf->z_dim, &gf->z_size);
    find_dim(fd, {"frtime", "anltime"}, &gf->t_dim, &gf->t_size);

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
    for (int id = 0; id < nvars; ++id) {
        char name[NC_MAX_NAME + 1] = {};
        if (nc().ncvarinq(fd, id, name, nullptr, nullptr, nullptr, nullptr) == -1) continue;
        MESS_print(kDebug, "VAR: %d %s\n", id, name);
        if (count > 0 && gf->var[0] == 0 && gf->values_id[0] == id) continue;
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

    gf->lat1_id = var_id(fd, "lat");
    gf->lon1_id = var_id(fd, "lon");
    gf->source_id = var_id(fd, "grib_center");
    gf->model_id = var_id(fd, "grib_model");
    gf->level_id = first_var(fd, {"level", "plevl"});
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
        const int tid = var_id(fd, "time");
        double unit = 0;
        Date cf{};
        if (!ref.empty()) {
            DATE_decode_label(ref.c_str(), &d);
        } else if (tid >= 0 && gf->time_id < 0 && cf_time_units(get_text_att(fd, tid, "units"), &unit, &cf)) {
            // Dated by a "time" variable in CF units: the slot keeps the
            // variable and, as its date, the reference.
            gf->info_id = tid;
            d = cf;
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
    fv.t_pos = fv.z_pos = -1;
    for (int i = 0; i < ndims; ++i) {
        if (dims[i] == gf->t_dim) fv.t_pos = i;
        if (dims[i] == gf->z_dim) fv.z_pos = i;
    }
    fv.t_len = fv.t_pos >= 0 ? std::max(gf->t_size, 0L) : 1;
    fv.z_len = fv.z_pos >= 0 ? std::max(gf->z_size, 0L) : 1;
    const long fields = fv.t_len * fv.z_len;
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
        } else if (gf->info_id >= 0) {
            return static_cast<time_t>(seconds_of(gf->date));
        }
    }
    std::tm tm{};
    tm.tm_year = year != MISSING ? year : 80;
    tm.tm_mon = (month >= 0 && month <= 11) ? month : 0;
    tm.tm_mday = (day >= 1 && day <= 31) ? day : 1;
    tm.tm_hour = (hour >= 0 && hour <= 23) ? hour : 0;
    return static_cast<time_t>(DATE_num_sec_tm(&tm));
}

// Reads the field into grd->grid with one library call: file row s becomes
// grid row ny-1-s; a wrapping product reads nx-1 columns and repeats the
// first as the last.  Values above 1e30 (and NaN) become -9999.
bool read_field(GRD_file *gf, const ForeignVar &fv, GRD_report *grd, long h, long l, bool wrap)
{
    const int nx = grd->domain.nx, ny = grd->domain.ny;
    const int width = wrap ? nx - 1 : nx;
    const size_t nd = fv.dims.size();
    std::vector<size_t> start(std::max<size_t>(nd, 1), 0), count(std::max<size_t>(nd, 1), 1);
    bool have_x = false, have_y = false;
    if (h < 0 || l < 0) return false;
    for (size_t i = 0; i < nd; ++i) {
        const int d = fv.dims[i];
        if (static_cast<int>(i) == fv.t_pos) start[i] = static_cast<size_t>(h);
        else if (static_cast<int>(i) == fv.z_pos) start[i] = static_cast<size_t>(l);
        else if (d == gf->y_dim && !have_y) { count[i] = ny; have_y = true; }
        else if (d == gf->x_dim && !have_x) { count[i] = width; have_x = true; }
        // reference time and any other dimension: index 0
    }
    if (!have_x || !have_y || width < 1) return false;
    float *g = grd->grid;
    const size_t n = static_cast<size_t>(nx) * ny;
    if (!read_grid(gf->fd, gf->values_id[gf->cur_var], start.data(), count.data(),
                   static_cast<size_t>(width) * ny, g))
        return false;
    if (wrap) {
        for (int s = ny - 1; s >= 0; --s) {
            std::copy_backward(g + static_cast<size_t>(s) * width, g + static_cast<size_t>(s) * width + width,
                               g + static_cast<size_t>(s) * nx + width);
            g[static_cast<size_t>(s) * nx + nx - 1] = g[static_cast<size_t>(s) * nx];
        }
    }
    for (int s = 0; s < ny / 2; ++s)
        std::swap_ranges(g + static_cast<size_t>(s) * nx, g + static_cast<size_t>(s) * nx + nx,
                         g + static_cast<size_t>(ny - 1 - s) * nx);
    for (size_t i = 0; i < n; ++i)
        if (!(g[i] <= kAbsent)) g[i] = kFill;
    return true;
}

// The first point of the field, true when it marks the field absent.
bool field_absent(const GRD_file *gf, const ForeignVar &fv, long h, long l)
{
    std::vector<long> index(fv.dims.size(), 0);
    if (fv.t_pos >= 0) index[fv.t_pos] = h;
    if (fv.z_pos >= 0) index[fv.z_pos] = l;
    double v;
    if (!get_values(gf->fd, gf->values_id[gf->cur_var], index, 1, &v, false)) return false;
    return v >= kAbsent;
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
    const long k = gf->num - fv.start;
    long h = 0, l = 0;
    if (fv.z_pos >= 0) {
        // a level dimension without a time dimension reads as time index 0
        h = fv.t_pos >= 0 ? k / fv.z_len : 0;
        l = fv.t_pos >= 0 ? k % fv.z_len : k;
        get_int(fd, gf->source_id, {h, l}, &grd->source);
        get_int(fd, gf->model_id, {h, l}, &grd->model);
        double v;
        if (get_value(fd, gf->level_id, {l}, &v) && std::fabs(v) < 2e9) grd->level = static_cast<int>(v);
        grd->ltype = 10;
        get_int(fd, gf->time_id, {h}, &grd->time);
    } else if (fv.t_pos >= 0) {
        h = k;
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

    // A file dated by a "time" variable in CF units: the run and the
    // forecast time of the field follow from the reference (the slot's
    // date) and the field's offset (cf_date).
    bool cf = false;
    int64_t cf_base = 0;
    if (gf->info_id >= 0 && code % 100 != 13) {
        int nd = 0;
        int dims[NC_MAX_VAR_DIMS];
        long idx = 0;
        if (nc().nc_inq_varndims(fd, gf->info_id, &nd) == NC_NOERR && nd >= 1 && nd <= NC_MAX_VAR_DIMS &&
            nc().nc_inq_vardimid(fd, gf->info_id, dims) == NC_NOERR && dims[0] == gf->t_dim)
            idx = h;
        double v, unit = 0;
        Date ref{};
        if (get_value(fd, gf->info_id, {idx}, &v) &&
            cf_time_units(get_text_att(fd, gf->info_id, "units"), &unit, &ref)) {
            const CfDate c = cf_date(seconds_of(gf->date), v, unit);
            grd->time = c.time;
            cf_base = c.base;
            cf = true;
        }
    }

    Domain &d = grd->domain;
    DOM_init(&d);
    if (gf->lat1_id >= 0) {
        double lat[2] = {0, 0}, lon[2] = {0, 0};
        get_values(fd, gf->lat1_id, {0}, std::min(2L, gf->y_size), lat);
        get_values(fd, gf->lon1_id, {0}, std::min(2L, gf->x_size), lon);
        d.proj = 2;
        d.nx = static_cast<int>(gf->x_size);
        d.ny = static_cast<int>(gf->y_size);
        d.dy = static_cast<float>(lat[1] - lat[0]);
        d.clat = static_cast<float>(lat[0] + d.dy * (d.ny - 1) / 2.0);
        d.dx = static_cast<float>(lon[1] - lon[0]);
        d.clon = static_cast<float>(lon[0] + d.dx * (d.nx - 1) / 2.0);
    } else if (gf->x_size == 83) {
        d.proj = 1;
        d.clat = 50.8936f;
        d.clon = -103.1524f;
        d.plon = -105.0f;
        d.nx = d.ny = 83;
        d.dx = d.dy = 0.9075464f;
    } else if (gf->x_size > 0 && gf->y_size > 0) {
        // No known projection: the field still reads at the file's size.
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

    // A file that names no producer still holds a field: 0 would say that
    // none is loaded.
    if (gf->source_id < 0) grd->source = 1;
    if (legacy != 0) table_var(legacy, grd);
    const bool absent = field_absent(gf, fv, h, l);
    if (absent) grd->source = grd->var = grd->ltype = grd->level = grd->time = 0;
    const time_t base = cf ? static_cast<time_t>(cf_base) : base_time(gf, rtime ? 0 : h);
    grd->date = date_of_seconds(base);
    if (!absent && legacy == 50)
        if (const char *qp = std::getenv("GRIBQP")) grd->time += std::atoi(qp);

    if (rep_type != 0) return 0;

    if (gf->var[0] != 0) {
        char text[256] = {};
        VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, text);
        copy_text(grd->info, sizeof grd->info, text);
    } else {
        const int id = gf->values_id[0];
        copy_text(grd->info, sizeof grd->info,
                  get_text_att(fd, id, "long_name") + " (" + get_text_att(fd, id, "units") + ")");
    }
    char label[256] = {};
    DATE_make_label_for(grd->time, grd->model, base, label);
    std::string datim = label;
    // An analysis at minutes past the hour is labelled with its minutes.
    const size_t at = datim.find("analysis for ");
    if (grd->time == 0 && grd->date.min != 0 && at != std::string::npos) {
        char when[64] = {};
        Date d = grd->date;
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
    if (!read_field(gf, fv, grd, h, l, wrap)) {
        MESS_print(kError, "GRD_read: Unable to read field %d of grid file: %s\n", gf->num, GRD_slot_name(grd_fd));
        std::free(grd->grid);
        grd->grid = nullptr;
        return -1;
    }
    *grdnum = gf->num;
    return 0;
}

}  // namespace

int CDF_grd_getinfo(int grd_fd, GRD_file *gf, GRD_info *info)
{
    state.file = GRD_slot_name(grd_fd);
    if (gf->fd < 0) return -1;
    int ndims = 0, nvars = 0, natts = 0, recdim = -1;
    if (nc().ncinquire(gf->fd, &ndims, &nvars, &natts, &recdim) == -1) return -1;
    gf->max_num = recdim >= 0 ? std::max(dim_len(gf->fd, recdim), 0L) : 0;
    gf->num = 0;
    if (dim_id(gf->fd, "grid") >= 0) {
        gf->itype = 0;
        return schema_getinfo(grd_fd, gf, info);
    }
    gf->itype = 1;
    return foreign_getinfo(gf, info, nvars);
}

int CDF_grd_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    state.file = GRD_slot_name(grd_fd);
    // A schema file is told by its "grid" dimension: foreign files have none.
    int r = -1;
    if (gf->fd >= 0)
        r = gf->itype == 0 ? schema_read(grd_fd, gf, grd, rep_type, grdnum)
                           : foreign_read(grd_fd, gf, grd, rep_type, grdnum);
    // A refused read holds no values.
    if (r != 0) {
        std::free(grd->grid);
        grd->grid = nullptr;
    }
    return r;
}

int CDF_grd_putinfo(int grd_fd, GRD_file *gf, GRD_info *info)
{
    const int fd = gf->fd;
    if (fd < 0) return -1;
    if (info->max_x < 1 || info->max_y < 1) {
        MESS_print(kError, "GRD_putinfo: Invalid grid size %d x %d: %s\n", info->max_x, info->max_y,
                   GRD_slot_name(grd_fd));
        return -1;
    }
    const int grid = nc().ncdimdef(fd, "grid", NC_UNLIMITED);
    const int x = nc().ncdimdef(fd, "x", info->max_x);
    const int y = nc().ncdimdef(fd, "y", info->max_y);
    const int len = nc().ncdimdef(fd, "string_len", kStringLen);
    const int plen = info->grid_type == 1 ? 0 : nc().ncdimdef(fd, kParamDim, kParams);
    if (grid == -1 || x == -1 || y == -1 || len == -1 || plen == -1) return -1;
    gf->grid = info->grid_type;
    const int d3[3] = {grid, x, y}, d2[2] = {grid, len}, d1[1] = {grid};
    def_var(fd, "values", NC_FLOAT, 3, d3, "VALUES", "Grid values", nullptr, true);
    if (gf->grid == 1) {
        def_var(fd, "x_coord", NC_FLOAT, 3, d3, "X_COORD", "X coordinate gridpoint locations", "DEG", true);
        def_var(fd, "y_coord", NC_FLOAT, 3, d3, "Y_COORD", "Y coordinate gridpoint locations", "DEG", true);
    } else {
        def_var(fd, "proj", NC_SHORT, 1, d1, "PROJ", "Projection");
        def_var(fd, "lat1", NC_FLOAT, 1, d1, "CLAT", "Grid central latitude", "DEG");
        def_var(fd, "lat2", NC_FLOAT, 1, d1, "LAT2", "Grid secondary latitude", "DEG");
        def_var(fd, "lon1", NC_FLOAT, 1, d1, "CLON", "Grid central longitude", "DEG");
        def_var(fd, "lon2", NC_FLOAT, 1, d1, "LON2", "Grid secondary longitude", "DEG");
        def_var(fd, "dx", NC_FLOAT, 1, d1, "DX", "Grid spacing in X direction", "100 KM");
        def_var(fd, "dy", NC_FLOAT, 1, d1, "DY", "Grid spacing in Y direction", "100 KM");
    }
    def_var(fd, "datim", NC_CHAR, 2, d2, "DATETIME", "Grid date/time information");
    def_var(fd, "info", NC_CHAR, 2, d2, "INFO", "Grid variable information");
    def_var(fd, "source", NC_SHORT, 1, d1, "SOURCE", "Grid creation source");
    def_var(fd, "version", NC_SHORT, 1, d1, "VERSION", "Grid encoding version");
    def_var(fd, "model", NC_SHORT, 1, d1, "MODEL", "Model name");
    def_var(fd, "type", NC_SHORT, 1, d1, "TYPE", "Model grid type");
    def_var(fd, "ltype", NC_SHORT, 1, d1, "LTYPE", "Vertical level type");
    def_var(fd, "level", NC_SHORT, 1, d1, "LEVEL", "Vertical level value");
    def_var(fd, "time", NC_SHORT, 1, d1, "TIME", "Forecast time", "HOUR");
    def_var(fd, "var", NC_SHORT, 1, d1, "VAR", "Grid variable type");
    def_var(fd, "nx", NC_SHORT, 1, d1, "NX", "Gridpoints in X direction");
    def_var(fd, "ny", NC_SHORT, 1, d1, "NY", "Gridpoints in Y direction");
    if (gf->grid != 1) def_projection_params(fd, grid, plen);

    put_text_att(fd, NC_GLOBAL, "source", "ZEV");
    put_text_att(fd, NC_GLOBAL, "version", "1.0");
    const short globals[5] = {static_cast<short>(info->grid_type), static_cast<short>(info->date.year),
                              static_cast<short>(info->date.month), static_cast<short>(info->date.day),
                              static_cast<short>(info->date.hour)};
    const char *names[5] = {"grid_type", "year", "month", "day", "hour"};
    for (int i = 0; i < 5; ++i) nc().ncattput(fd, NC_GLOBAL, names[i], NC_SHORT, 1, &globals[i]);
    if (nc().ncendef(fd) == -1) return -1;
    schema_ids(gf);
    return 0;
}

int CDF_grd_write(int grd_fd, GRD_file *gf, GRD_report *grd, int *grd_num)
{
    const int fd = gf->fd;
    const long r = *grd_num;
    if (fd < 0 || gf->values_id[0] < 0) return -1;
    if (r < 0 || !fits(gf, grd->domain)) {
        MESS_print(kError, "GRD_write: Grid record %ld of %d by %d points does not fit the grid file: %s\n", r,
                   grd->domain.nx, grd->domain.ny, GRD_slot_name(grd_fd));
        return -1;
    }
    const size_t start[3] = {static_cast<size_t>(r), 0, 0};
    const size_t count[3] = {1, static_cast<size_t>(grd->domain.nx), static_cast<size_t>(grd->domain.ny)};
    bool ok = nc().nc_put_vara_float(fd, gf->values_id[0], start, count, grd->grid) == NC_NOERR;
    ok = ok && write_label(fd, gf->datim_id, r, grd->datim, sizeof grd->datim);
    ok = ok && write_label(fd, gf->info_id, r, grd->info, sizeof grd->info);
    if (ok && gf->grid != 1) {
        ok = put_short(fd, gf->proj_id, r, grd->domain.proj);
        for (const FloatField &f : kFloats) ok = ok && put_float(fd, gf->*f.id, r, grd->domain.*f.field);
        ok = ok && put_projection_params(fd, r, grd->domain);
    }
    for (int i = 0; i < 10 && ok; ++i) ok = put_short(fd, gf->*kShorts[i].id, r, *short_field(grd, i));
    if (!ok) {
        MESS_print(kError, "GRD_write: Unable to write grid record %ld: %s\n", r, GRD_slot_name(grd_fd));
        return -1;
    }
    return 0;
}
