// upperair/cdf: the netCDF access layer of the sounding files, over the C
// library of netCDF (Unidata's netCDF-C).
//
// Files, dimensions, variables and attributes go through the library's
// version-2 calls, whose error mode (ncopts) decides whether the library
// prints its messages.  Values go through the typed calls instead: the
// version-2 transfers move the variable's own type in memory, so a foreign
// file whose "lat" is a double would write eight bytes into a float.  A
// refused transfer is reported through the library's own version-2 reporter
// (nc_advise), so both kinds of call follow the same error mode.
#include "zevcdf.h"

#include <netcdf.h>

#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

constexpr float FILL_VALUE = MISSING_F;

struct State {
    int fd = -1;                      // current file, -1 none
    long start[CDF_MAX_DIMS] = {};    // corner of the next transfer
    long count[CDF_MAX_DIMS] = {};    // edge lengths of the next transfer
    int ndim = 0;                     // dimensions in use
    int dims[CDF_MAX_DIMS] = {};      // dimension list of the next definitions
};
State st;

// The library starts in a mode that ends the program on any error (NC_FATAL);
// a missing variable or attribute is an ordinary answer here, so that bit is
// always cleared.
void never_fatal() { ncopts &= ~NC_FATAL; }

bool no_transfer(int var) { return st.fd == -1 || var == -1; }

// The corner and edges of one transfer in the library's form: the position,
// then `extra` more dimensions from `ext_start`/`ext_count`; dimensions the
// variable has beyond those start at 0 with length 1.  False when the
// variable has more dimensions than the layer holds or an entry is negative.
struct Slab {
    size_t start[CDF_MAX_DIMS + 1];
    size_t count[CDF_MAX_DIMS + 1];
};

bool make_slab(int var, Slab &slab, long ext_start = 0, long ext_count = -1)
{
    int nd = 0;
    if (nc_inq_varndims(st.fd, var, &nd) != NC_NOERR || nd > CDF_MAX_DIMS) return false;
    for (int i = 0; i <= CDF_MAX_DIMS; i++) {
        long s = 0, c = 1;
        if (i < st.ndim) {
            s = st.start[i];
            c = st.count[i];
        } else if (i == st.ndim && ext_count >= 0) {
            s = ext_start;
            c = ext_count;
        }
        if (s < 0 || c < 0) return false;
        slab.start[i] = static_cast<size_t>(s);
        slab.count[i] = static_cast<size_t>(c);
    }
    return true;
}

// Reports a refused transfer as the library reports its own calls; returns
// the layer's result for it.
int report(const char *routine, int status)
{
    if (status == NC_NOERR) return 0;
    nc_advise(routine, status, "ncid %d", st.fd);
    return -1;
}

bool is_text(int var)
{
    nc_type type = NC_NAT;
    return nc_inq_vartype(st.fd, var, &type) == NC_NOERR && type == NC_CHAR;
}

// Bytes and characters: a char variable takes them as text, any other as
// signed bytes.
int put_chars(const char *routine, int var, const Slab &slab, const char *val)
{
    int status = is_text(var)
        ? nc_put_vara_text(st.fd, var, slab.start, slab.count, val)
        : nc_put_vara_schar(st.fd, var, slab.start, slab.count,
                            reinterpret_cast<const signed char *>(val));
    return report(routine, status);
}

int get_chars(const char *routine, int var, const Slab &slab, char *val)
{
    int status = is_text(var)
        ? nc_get_vara_text(st.fd, var, slab.start, slab.count, val)
        : nc_get_vara_schar(st.fd, var, slab.start, slab.count,
                            reinterpret_cast<signed char *>(val));
    return report(routine, status);
}

int def_var(const char *name, nc_type type, int ndims, const int *dims)
{
    if (st.fd == -1 || !name || ndims < 0 || ndims > CDF_MAX_DIMS) return -1;
    return ncvardef(st.fd, name, type, ndims, dims);
}

int put_att(int id, const char *name, nc_type type, int len, const void *val)
{
    if (st.fd == -1) return -1;
    return ncattput(st.fd, id, name, type, len, val) == -1 ? -1 : 0;
}

}  // namespace

void CDF_reset()
{
    st = State{};
    ncopts = NC_VERBOSE;
}

// ---- file, dimensions and error reporting ----

int CDF_set_fd(int val)
{
    never_fatal();
    st.fd = val;
    return 0;
}

int CDF_print_errors(int val)
{
    ncopts = val == 1 ? NC_VERBOSE : 0;
    return 0;
}

int CDF_open(const char *filename, int access)
{
    never_fatal();
    if (access != 0 && access != 1) return st.fd;
    if (!filename) {
        st.fd = -1;
        return -1;
    }
    st.fd = access == 0 ? ncopen(filename, NC_NOWRITE) : nccreate(filename, NC_CLOBBER);
    return st.fd;
}

int CDF_def_dim(const char *name, int size)
{
    if (st.fd == -1 || !name || size < 0) return -1;
    return ncdimdef(st.fd, name, size == 0 ? NC_UNLIMITED : size);
}

int CDF_end_def()
{
    if (st.fd == -1) return -1;
    return ncendef(st.fd) == -1 ? -1 : 0;
}

int CDF_close()
{
    if (st.fd == -1) return -1;
    return ncclose(st.fd) == -1 ? -1 : 0;
}

int CDF_get_dim(const char *name)
{
    if (st.fd == -1 || !name) return -1;
    return ncdimid(st.fd, name);
}

int CDF_get_dim_size(int dim)
{
    if (st.fd == -1) return -1;
    if (dim == -1) {
        int ndims, nvars, natts;
        if (ncinquire(st.fd, &ndims, &nvars, &natts, &dim) == -1) return -1;
        if (dim == -1) return 0;  // no record dimension: no records
    }
    long size = 0;
    if (ncdiminq(st.fd, dim, nullptr, &size) == -1) return -1;
    return static_cast<int>(size);
}

// ---- variables and attributes ----

int CDF_set_shape(int num, ...)
{
    if (num < 0 || num > CDF_MAX_DIMS) return -1;
    va_list ap;
    va_start(ap, num);
    for (int i = 0; i < num; i++) st.dims[i] = va_arg(ap, int);
    va_end(ap);
    st.ndim = num;
    return 0;
}

int CDF_def_var(const char *name, int type, int ndims, ...)
{
    if (ndims < 0 || ndims > CDF_MAX_DIMS) return -1;
    int dims[CDF_MAX_DIMS] = {};
    va_list ap;
    va_start(ap, ndims);
    for (int i = 0; i < ndims; i++) dims[i] = va_arg(ap, int);
    va_end(ap);
    return def_var(name, static_cast<nc_type>(type), ndims, dims);
}

int CDF_def_float_var(const char *name) { return def_var(name, NC_FLOAT, st.ndim, st.dims); }
int CDF_def_long_var(const char *name) { return def_var(name, NC_INT, st.ndim, st.dims); }
int CDF_def_short_var(const char *name) { return def_var(name, NC_SHORT, st.ndim, st.dims); }
int CDF_def_byte_var(const char *name) { return def_var(name, NC_BYTE, st.ndim, st.dims); }
int CDF_def_char_var(const char *name) { return def_var(name, NC_CHAR, st.ndim, st.dims); }

int CDF_get_var(const char *name)
{
    if (st.fd == -1 || !name) return -1;
    return ncvarid(st.fd, name);
}

int CDF_put_glob_att(const char *name, const char *value)
{
    if (!name || !value) return -1;
    return put_att(NC_GLOBAL, name, NC_CHAR, static_cast<int>(std::strlen(value)), value);
}

int CDF_get_glob_att(const char *name, char *value, int size)
{
    if (st.fd == -1 || !name) return -1;
    nc_type type = NC_NAT;
    int len = 0;
    if (ncattinq(st.fd, NC_GLOBAL, name, &type, &len) == -1) return -1;
    if (!value || size <= 0) return 0;
    value[0] = '\0';
    if (type != NC_CHAR) return 0;
    // The attribute may be of any length: read it whole, then copy what fits.
    std::vector<char> text(static_cast<size_t>(len) + 1);
    if (ncattget(st.fd, NC_GLOBAL, name, text.data()) == -1) return -1;
    int n = len < size - 1 ? len : size - 1;
    std::memcpy(value, text.data(), static_cast<size_t>(n));
    value[n] = '\0';
    return n;
}

int CDF_put_base_att(int id, const char *long_name, const char *units)
{
    if (long_name)
        put_att(id, "long_name", NC_CHAR, static_cast<int>(std::strlen(long_name)), long_name);
    if (units) put_att(id, "units", NC_CHAR, static_cast<int>(std::strlen(units)), units);
    return 0;
}

int CDF_put_float_range_att(int id, float min, float max)
{
    const float range[2] = {min, max};
    return put_att(id, "valid_range", NC_FLOAT, 2, range);
}

int CDF_put_long_range_att(int id, long min, long max)
{
    const int range[2] = {static_cast<int>(min), static_cast<int>(max)};
    return put_att(id, "valid_range", NC_INT, 2, range);
}

int CDF_put_fill_att(int id)
{
    return put_att(id, "_FillValue", NC_FLOAT, 1, &FILL_VALUE);
}

int CDF_put_long_fill_att(int id, long val)
{
    const int fill = static_cast<int>(val);
    return put_att(id, "_FillValue", NC_INT, 1, &fill);
}

// ---- position and transfer ----

int CDF_set_pos(int num, ...)
{
    if (num < 0 || num > CDF_MAX_DIMS) return -1;
    va_list ap;
    va_start(ap, num);
    for (int i = 0; i < num; i++) {
        st.start[i] = va_arg(ap, int);
        st.count[i] = 1;
    }
    va_end(ap);
    st.ndim = num;
    return 0;
}

int CDF_set_range(int num, ...)
{
    if (num < 0 || num > CDF_MAX_DIMS) return -1;
    va_list ap;
    va_start(ap, num);
    for (int i = 0; i < num; i++) {
        st.start[i] = va_arg(ap, int);
        st.count[i] = va_arg(ap, int);
    }
    va_end(ap);
    st.ndim = num;
    return 0;
}

int CDF_put_str(int var, const char *str)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!str || st.ndim >= CDF_MAX_DIMS ||
        !make_slab(var, slab, 0, static_cast<long>(std::strlen(str)) + 1))
        return -1;
    return report("ncvarput", nc_put_vara_text(st.fd, var, slab.start, slab.count, str));
}

int CDF_put_float(int var, float val)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!make_slab(var, slab)) return -1;
    return report("ncvarput1", nc_put_var1_float(st.fd, var, slab.start, &val));
}

int CDF_put_long(int var, long val)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!make_slab(var, slab)) return -1;
    return report("ncvarput1", nc_put_var1_long(st.fd, var, slab.start, &val));
}

int CDF_put_short(int var, short val)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!make_slab(var, slab)) return -1;
    return report("ncvarput1", nc_put_var1_short(st.fd, var, slab.start, &val));
}

int CDF_put_byte(int var, char val)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!make_slab(var, slab)) return -1;
    for (size_t &c : slab.count) c = 1;
    return put_chars("ncvarput1", var, slab, &val);
}

int CDF_put_char(int var, char val) { return CDF_put_byte(var, val); }

int CDF_put_float_array(int var, const float *array)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!array || !make_slab(var, slab)) return -1;
    return report("ncvarput", nc_put_vara_float(st.fd, var, slab.start, slab.count, array));
}

int CDF_put_byte_array(int var, const char *array)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!array || !make_slab(var, slab)) return -1;
    return put_chars("ncvarput", var, slab, array);
}

int CDF_get_str(int var, int len, char *str)
{
    if (no_transfer(var) || !str || len < 0 || st.ndim >= CDF_MAX_DIMS) return 0;
    Slab slab;
    if (!make_slab(var, slab, 0, len)) return 0;
    std::vector<char> text(static_cast<size_t>(len) + 1, '\0');
    if (report("ncvarget", nc_get_vara_text(st.fd, var, slab.start, slab.count, text.data())) != 0)
        return 0;
    std::memcpy(str, text.data(), static_cast<size_t>(len));
    str[len] = '\0';
    return 1;
}

float CDF_get_float(int var)
{
    float val = MISSING_F;
    Slab slab;
    if (no_transfer(var) || !make_slab(var, slab)) return MISSING_F;
    if (report("ncvarget1", nc_get_var1_float(st.fd, var, slab.start, &val)) != 0) return MISSING_F;
    return val;
}

double CDF_get_double(int var)
{
    double val = MISSING_F;
    Slab slab;
    if (no_transfer(var) || !make_slab(var, slab)) return MISSING_F;
    if (report("ncvarget1", nc_get_var1_double(st.fd, var, slab.start, &val)) != 0) return MISSING_F;
    return val;
}

long CDF_get_long(int var)
{
    long val = MISSING;
    Slab slab;
    if (no_transfer(var) || !make_slab(var, slab)) return MISSING;
    if (report("ncvarget1", nc_get_var1_long(st.fd, var, slab.start, &val)) != 0) return MISSING;
    return val;
}

char CDF_get_byte(int var)
{
    char val = -1;
    Slab slab;
    if (no_transfer(var) || !make_slab(var, slab)) return -1;
    for (size_t &c : slab.count) c = 1;
    if (get_chars("ncvarget1", var, slab, &val) != 0) return -1;
    return val;
}

char CDF_get_char(int var)
{
    char val = ' ';
    Slab slab;
    if (no_transfer(var) || !make_slab(var, slab)) return ' ';
    for (size_t &c : slab.count) c = 1;
    if (get_chars("ncvarget1", var, slab, &val) != 0) return ' ';
    return val;
}

int CDF_get_float_array(int var, float *array)
{
    Slab slab;
    if (no_transfer(var) || !array || !make_slab(var, slab)) return -1;
    return report("ncvarget", nc_get_vara_float(st.fd, var, slab.start, slab.count, array));
}

int CDF_get_double_array(int var, double *array)
{
    Slab slab;
    if (no_transfer(var) || !array || !make_slab(var, slab)) return -1;
    return report("ncvarget", nc_get_vara_double(st.fd, var, slab.start, slab.count, array));
}

int CDF_get_byte_array(int var, char *array)
{
    Slab slab;
    if (no_transfer(var) || !array || !make_slab(var, slab)) return -1;
    return get_chars("ncvarget", var, slab, array);
}
