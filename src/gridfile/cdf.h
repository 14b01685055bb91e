// gridfile/cdf: a thin layer over the netCDF library with one current file
// and one current position, so that the sounding files define and transfer
// variables with short calls: set the file, set a position or a range, then
// put or get one value, one array or one string.
//
// The current file stays until the next CDF_open or CDF_set_fd; CDF_close
// closes it without forgetting its id.  The position stays until the next
// position, range or shape call; the string transfers add their extra
// dimension for that call only.  At most CDF_MAX_DIMS dimensions are held.
//
// With no current file (id -1) or a variable id of -1 nothing is transferred:
// the put operations return 0, CDF_get_str returns 0 and leaves the string,
// CDF_get_float and CDF_get_double return -9999.0, CDF_get_long -9999,
// CDF_get_byte and the array reads -1 and CDF_get_char a space, so that a
// variable missing from a file reads as missing data.  A read the library
// refuses gives the same results.  The layer prints its own messages only
// when the library cannot be loaded or a file's header is refused; in error
// mode 2 (CDF_print_errors(1)) the library prints its messages.
//
// The netCDF library is loaded when the first file is opened, not when the
// program starts: it brings HDF5 and the network libraries with it, which a
// program that reads no netCDF file should not pay for.  Every call into the
// library, the grid files' included, goes through the table of CDF_lib.  The
// library is taken only under the name of the major version the package was
// built against, and kept to itself (its symbols are looked up in its own
// handle, never in the program's).
#pragma once

#include <netcdf.h>
#include <netcdf_mem.h>

#include <string>

#include "zev.h"

// netCDF types of CDF_def_var.
enum CDF_type : int {
    CDF_BYTE = 1,
    CDF_CHAR = 2,
    CDF_SHORT = 3,
    CDF_LONG = 4,   // a 32-bit integer
    CDF_FLOAT = 5,
    CDF_DOUBLE = 6
};

// ---- the library ----

// The library calls the package makes, loaded by name from the library.
#define CDF_LIB_CALLS(X)                                                                    \
    X(ncopen) X(nccreate) X(ncclose) X(ncinquire) X(ncdimdef) X(ncdimid) X(ncdiminq)        \
    X(ncvardef) X(ncvarid) X(ncvarinq) X(ncattput) X(ncattinq) X(ncattget) X(ncendef)       \
    X(nc_advise) X(nc_strerror) X(nc_inq_varndims) X(nc_inq_vartype) X(nc_inq_var)          \
    X(nc_inq_att) X(nc_get_att_double) X(nc_inq_vardimid)                                                      \
    X(nc_get_vara_text) X(nc_get_vara_schar) X(nc_get_vara_float) X(nc_get_vara_double)     \
    X(nc_get_var1_float) X(nc_get_var1_double) X(nc_get_var1_long)                         \
    X(nc_put_vara_text) X(nc_put_vara_schar) X(nc_put_vara_float)                          \
    X(nc_put_var1_float) X(nc_put_var1_long) X(nc_put_var1_short) X(nc_open_mem) X(nc_create)

struct CDF_library {
#define CDF_LIB_MEMBER(name) decltype(&::name) name;
    CDF_LIB_CALLS(CDF_LIB_MEMBER)
#undef CDF_LIB_MEMBER
    int *ncopts;   // the library's error mode (NC_VERBOSE, NC_FATAL bits)
    int *ncerr;    // the status of the library's last failed version-2 call
};

// The library's calls, loading it on the first call (once, whichever thread
// comes first); NULL when it cannot be loaded.  Every netCDF open after a
// failed load prints the library's name and the loader's reason.
const CDF_library *CDF_lib();
// The same table, or when the library cannot be loaded one whose calls all
// fail (-1, or a text saying so) without touching their arguments, so that
// a caller may call through it without a test.
const CDF_library &CDF_calls();

// Checks the header of a file in the classic formats (first bytes "CDF" and
// 1, 2 or 5) against the format before the library sees it: counts, name
// lengths, types, dimension ids and data offsets must fit the file.  True
// for a sound header and for any file of another format (those go to the
// library as they are); false with the reason in `why` (at most `size`
// bytes) for a header that does not hold.
bool CDF_classic_header_ok(const unsigned char *bytes, size_t n, size_t file_size, char *why, size_t size);

// Opens `filename` through the library without touching the current file:
// access 0 read-only after the header check (a refused header or a file the
// library cannot open is -1; a refused header prints "Invalid netCDF file
// header (%s): %s\n" with `label`, or the name when NULL), 1 creates it,
// replacing an existing file.  The dataset id or -1; with `why`, a refusal
// that was not said (the library's, which says nothing while its error mode
// is 0) leaves its reason there, and one that was said leaves it empty.
int CDF_open_dataset(const char *filename, int access, const char *label = nullptr, std::string *why = nullptr);
// Opens the `n` bytes at `bytes`, the whole of a file named `label`, read
// only, after the same header check: the dataset id or -1 (`why` as for
// CDF_open_dataset).  The bytes are the library's until the dataset is
// closed; it only reads them.
int CDF_open_image(const unsigned char *bytes, size_t n, const char *label, std::string *why = nullptr);

// Entries of the position and of the dimension list.
constexpr int CDF_MAX_DIMS = 10;

// ---- file, dimensions and error reporting ----

// Makes `val` the current file.  0.
int CDF_set_fd(int val);
// 1: the library prints its error messages (and never ends the program on
// an error); any other value: it is silent.  0.
int CDF_print_errors(int val);
// access 0 opens an existing file read-only (through CDF_open_dataset and
// its header check), 1 creates a new one (replacing an existing file).  The
// result, the file id or -1, becomes the current file and is returned.  Any other access opens nothing and returns
// the current file id.
int CDF_open(const char *filename, int access);
// Defines a dimension of the current file, size 0 the unlimited record
// dimension.  Its id, or -1.
int CDF_def_dim(const char *name, int size);
// Ends define mode of the current file.  0 or -1.
int CDF_end_def();
// Closes the current file (its id stays current).  0 or -1.
int CDF_close();
// Id of the named dimension, -1 when there is none.
int CDF_get_dim(const char *name);
// Size of dimension `dim`; dim -1 asks for the record (unlimited) dimension,
// which is 0 when the file has none.  -1 on failure.
int CDF_get_dim_size(int dim);

// ---- variables and attributes ----

// The `num` int arguments that follow become the dimension list of the next
// variable definitions and the number of dimensions in use.  0, or -1 when
// num is negative or above CDF_MAX_DIMS (nothing changed).
int CDF_set_shape(int num, ...);
// Defines a variable of netCDF type `type` (CDF_type) over the `ndims`
// dimension ids that follow.  Its id, or -1 (also for ndims above
// CDF_MAX_DIMS).
int CDF_def_var(const char *name, int type, int ndims, ...);
// Define a variable of the named type over the current dimension list; its
// id or -1.
int CDF_def_float_var(const char *name);
int CDF_def_long_var(const char *name);
int CDF_def_short_var(const char *name);
int CDF_def_byte_var(const char *name);
int CDF_def_char_var(const char *name);
// Id of the named variable, -1 when there is none.
int CDF_get_var(const char *name);
// Global char attribute holding the characters of `value` (no terminator).
// The library's result, 0 or -1.
int CDF_put_glob_att(const char *name, const char *value);
// Copies the text of global attribute `name` into `value`, which holds
// `size` bytes: at most size - 1 characters, then a terminating zero (a
// longer text is cut).  An attribute that is not text copies nothing.
// The number of characters copied, -1 when there is no such attribute.
int CDF_get_glob_att(const char *name, char *value, int size);
// Char attributes "long_name" and "units" of variable `id`, each only when
// its text is not NULL.  0.
int CDF_put_base_att(int id, const char *long_name, const char *units);
// Attribute "valid_range" {min, max}: float, or 32-bit integer.  0 or -1.
int CDF_put_float_range_att(int id, float min, float max);
int CDF_put_long_range_att(int id, long min, long max);
// Attribute "_FillValue": float -9999.0, or the 32-bit integer `val`.
// 0 or -1.
int CDF_put_fill_att(int id);
int CDF_put_long_fill_att(int id, long val);

// ---- position and transfer ----

// For each of the `num` int arguments that follow: start = the argument,
// count = 1.  0, or -1 when num is negative or above CDF_MAX_DIMS.
int CDF_set_pos(int num, ...);
// `num` pairs of int arguments: start and count of each dimension.  0, or
// -1 when num is negative or above CDF_MAX_DIMS.
int CDF_set_range(int num, ...);
// Writes `str` with its terminating zero along one more dimension after the
// current ones (start 0).  0, or -1 on failure (also when the position
// already holds CDF_MAX_DIMS dimensions).
int CDF_put_str(int var, const char *str);
// Write one value at the position.  0 or -1.
int CDF_put_float(int var, float val);
int CDF_put_long(int var, long val);
int CDF_put_short(int var, short val);
int CDF_put_byte(int var, char val);
int CDF_put_char(int var, char val);
// Write the hyperslab of the position and counts from `array` (row-major,
// holding the product of the counts).  0 or -1.
int CDF_put_float_array(int var, const float *array);
int CDF_put_byte_array(int var, const char *array);
// Reads `len` characters along one more dimension (start 0) into `str`,
// which holds len + 1 bytes, and terminates it.  1, or 0 with `str` left as
// it was when nothing could be read.
int CDF_get_str(int var, int len, char *str);
// Read one value at the position.
float CDF_get_float(int var);
double CDF_get_double(int var);
long CDF_get_long(int var);
char CDF_get_byte(int var);
char CDF_get_char(int var);
// Read the hyperslab of the position and counts into `array`.  0, or -1
// when nothing was read.
int CDF_get_float_array(int var, float *array);
int CDF_get_double_array(int var, double *array);
int CDF_get_byte_array(int var, char *array);

// Test seam: back to no current file, an empty position and error mode 2.
void CDF_reset();
