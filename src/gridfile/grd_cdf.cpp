// netCDF grid files (type 11): the package's own schema, one netCDF record
// per grid, written and read back.  Gridded model output in foreign
// (CF-style) netCDF layouts is read by grd_cf.cpp; this file tells the two
// apart and hands foreign files over.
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
#include "gridfile/grd_cdf_util.h"
#include "gridfile/grd_cf.h"

namespace grd_cdf {

const CDF_library &nc() { return CDF_calls(); }

namespace {
std::string current_file;               // the file being read, for messages
}  // namespace

const std::string &file_name() { return current_file; }
void set_file_name(const std::string &name) { current_file = name; }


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
                   var_name(fd, id).c_str(), file_name().c_str());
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
                  bool fill)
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
bool get_values(int fd, int id, const std::vector<long> &index, long n, double *out, bool fill)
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
                   var_name(fd, id).c_str(), file_name().c_str());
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

}  // namespace grd_cdf

namespace {

using namespace grd_cdf;

constexpr int kStringLen = 50;          // "string_len" of the schema
constexpr int kRefused = -1;            // itype of a file whose header was refused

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

// A variable code past 16 bits (the codes of parameters no table names)
// is kept whole in "var_code" beside "var", which then holds the missing
// value rather than the code's low bits, another quantity's code.  Files
// written before "var_code" existed lack it; their records take "var".
constexpr const char *kVarCodeVar = "var_code";
constexpr int kShortMin = -32768, kShortMax = 32767;

bool fits_short(int v) { return v >= kShortMin && v <= kShortMax; }

// A level is kept whole in "level_code" beside "level" in the same way:
// the levels of soil layers (100200 for 100-200 cm), of large depths and
// heights, and of pressures that are no whole millibar (minus their value
// in Pa, -78750 for 787.5 mb) pass 16 bits.  "level" then holds the
// missing value rather than the low bits, another level; so does a level
// of -32767 (327.67 mb), the short's fill value, which the reader takes
// for no level.  Files written before "level_code" existed lack it; their
// records take "level".
constexpr const char *kLevelCodeVar = "level_code";

bool short_level(int level) { return fits_short(level) && level != NC_FILL_SHORT; }

// What a record's level is called in a message: a pressure that is no
// whole millibar by its millibars, any other level by its code.
std::string level_name(const GRD_report &grd)
{
    char text[48];
    if (grd.ltype == 100 && grd.level < 0)
        std::snprintf(text, sizeof text, "%g mb", VAR_level_mb(grd.level));
    else
        std::snprintf(text, sizeof text, "level %d of type %d", grd.level, grd.ltype);
    return text;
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
    get_int(fd, var_id(fd, kVarCodeVar), {r}, &grd->var);
    get_int(fd, var_id(fd, kLevelCodeVar), {r}, &grd->level);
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
    const short v = static_cast<short>(value);   // checked to fit before
    return nc().nc_put_var1_short(fd, id, index, &v) == NC_NOERR;
}

bool put_float(int fd, int id, long r, float value)
{
    const size_t index[1] = {static_cast<size_t>(r)};
    return nc().nc_put_var1_float(fd, id, index, &value) == NC_NOERR;
}

}  // namespace

int CDF_grd_getinfo(int grd_fd, GRD_file *gf, GRD_info *info)
{
    set_file_name(GRD_slot_name(grd_fd));
    if (gf->fd < 0) return -1;
    int ndims = 0, nvars = 0, natts = 0, recdim = -1;
    if (nc().ncinquire(gf->fd, &ndims, &nvars, &natts, &recdim) == -1) return -1;
    gf->max_num = recdim >= 0 ? std::max(dim_len(gf->fd, recdim), 0L) : 0;
    gf->num = 0;
    int r;
    if (dim_id(gf->fd, "grid") >= 0) {
        gf->itype = 0;
        r = schema_getinfo(grd_fd, gf, info);
    } else {
        gf->itype = 1;
        r = CDF_foreign_getinfo(gf, info, nvars);
    }
    // A file whose header was refused stays refused: no later read may
    // make values of what the header could not describe.
    if (r != 0) gf->itype = kRefused;
    return r;
}

int CDF_grd_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    set_file_name(GRD_slot_name(grd_fd));
    // A schema file is told by its "grid" dimension: foreign files have none.
    int r = -1;
    if (gf->itype == kRefused)
        MESS_print(kError, "GRD_read: Unable to read grid file, its header was refused: %s\n", GRD_slot_name(grd_fd));
    else if (gf->fd >= 0)
        r = gf->itype == 0 ? schema_read(grd_fd, gf, grd, rep_type, grdnum)
                           : CDF_foreign_read(grd_fd, gf, grd, rep_type, grdnum);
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
    def_var(fd, kVarCodeVar, NC_INT, 1, d1, "VAR_CODE", "Grid variable type, whole");
    def_var(fd, kLevelCodeVar, NC_INT, 1, d1, "LEVEL_CODE", "Vertical level value, whole");

    put_text_att(fd, NC_GLOBAL, "source", "ZEV");
    put_text_att(fd, NC_GLOBAL, "version", "1.0");
    const short globals[5] = {static_cast<short>(info->grid_type), static_cast<short>(info->date.year),
                              static_cast<short>(info->date.month), static_cast<short>(info->date.day),
                              static_cast<short>(info->date.hour)};
    const char *names[5] = {"grid_type", "year", "month", "day", "hour"};
    for (int i = 0; i < 5; ++i) nc().ncattput(fd, NC_GLOBAL, names[i], NC_SHORT, 1, &globals[i]);
    if (nc().ncendef(fd) == -1) return -1;
    schema_ids(gf);
    // The file is of the package's schema from here on, whatever a
    // GRD_getinfo of the slot found before it was defined.
    gf->itype = 0;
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
    // The header fields are shorts: a time code past 16 bits keeps its low
    // bits, as the schema has always stored it.  The variable code alone
    // has a whole copy of its own, since its low bits would name another
    // quantity; "var" then holds the missing value.
    const int code_id = var_id(fd, kVarCodeVar);
    if (!fits_short(grd->var) && code_id < 0) {
        MESS_print(kError, "GRD_write: Grid record %ld has var %d, which the netCDF grid file cannot hold: %s\n", r,
                   grd->var, GRD_slot_name(grd_fd));
        return -1;
    }
    // A level past 16 bits cut to a short would name another level; without
    // "level_code" to hold it whole it is refused.
    const int level_id = var_id(fd, kLevelCodeVar);
    if (!short_level(grd->level) && level_id < 0) {
        MESS_print(kError, "GRD_write: Grid record %ld is at %s, a level the netCDF grid file cannot hold: %s\n", r,
                   level_name(*grd).c_str(), GRD_slot_name(grd_fd));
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
    for (int i = 0; i < 10 && ok; ++i) {
        int v = *short_field(grd, i);
        if (kShorts[i].id == &GRD_file::var_id && !fits_short(v)) v = MISSING;
        if (kShorts[i].id == &GRD_file::level_id && !short_level(v)) v = MISSING;
        ok = put_short(fd, gf->*kShorts[i].id, r, v);
    }
    const size_t index[1] = {static_cast<size_t>(r)};
    if (ok && code_id >= 0) {
        const long code = grd->var;
        ok = nc().nc_put_var1_long(fd, code_id, index, &code) == NC_NOERR;
    }
    if (ok && level_id >= 0) {
        const long level = grd->level;
        ok = nc().nc_put_var1_long(fd, level_id, index, &level) == NC_NOERR;
    }
    if (!ok) {
        MESS_print(kError, "GRD_write: Unable to write grid record %ld: %s\n", r, GRD_slot_name(grd_fd));
        return -1;
    }
    return 0;
}
