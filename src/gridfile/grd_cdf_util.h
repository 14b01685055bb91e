// Helpers shared by the two netCDF grid readers (the package schema in
// grd_cdf.cpp and the foreign, CF-style layouts in grd_cf.cpp): lookups
// with the library's error reports off, typed and unpacked reads of
// numbers and text, and bounded copies into fixed record fields.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "zev.h"
#include "gridfile/cdf.h"

namespace grd_cdf {

constexpr M_type kError = 192;
constexpr M_type kDebug = 0x20000000;
constexpr float kFill = -9999.0f;

const CDF_library &nc();

// Error reports off for the lifetime of the guard, back to non-fatal
// reporting afterwards.
struct Quiet {
    Quiet() { *nc().ncopts = 0; }
    ~Quiet() { *nc().ncopts = NC_VERBOSE; }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;
};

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

int var_id(int fd, const char *name);

int dim_id(int fd, const char *name);

long dim_len(int fd, int dim);

std::string var_name(int fd, int id);

// A numeric attribute of one value, when the variable has it.
bool att_number(int fd, int id, const char *name, double *v);

Packing packing(int fd, int id, nc_type type);

// The numeric type of a variable and its packing; false, after a message,
// for a text variable, which cannot become numbers.
bool numeric(int fd, int id, nc_type *type, Packing *p);

// Reads the hyperslab `start`/`count` of numeric variable `id` into `out`
// (the product of the counts), unpacked; missing values become `missing`
// (with `fill` false they are unpacked like the others).  False when the
// variable is text or the read fails.
bool read_numbers(int fd, int id, const size_t *start, const size_t *count, size_t n, double *out, double missing,
                  bool fill = true);

// Reads `n` consecutive values of numeric variable `id` from `start` along
// its last dimension (all others at the given index, 0 past those given)
// into `out`, unpacked, a missing value as NaN.  False when the variable is
// absent or the read fails; `out` is then left as it was.  With `fill`
// false the fill and missing values are unpacked like the others.
bool get_values(int fd, int id, const std::vector<long> &index, long n, double *out, bool fill = true);

bool get_value(int fd, int id, const std::vector<long> &index, double *out);

// Integer element of a variable; `*v` is left when the read fails or the
// value is missing.
void get_int(int fd, int id, const std::vector<long> &index, int *v);

// A character attribute ("" when absent or not text), sized by the library.
std::string get_text_att(int fd, int id, const char *name);

// `n` characters of text variable `id` along its last dimension from
// `index` (0 past the indices given), cut at the first NUL; "" when the
// variable is absent or the read fails, and after a message when it holds
// numbers, which cannot become a label.
std::string get_text(int fd, int id, const std::vector<long> &index, long n);

// The first `n` characters of a character variable at record 0.
std::string get_text_var(int fd, int id, long n);

// Bounded copy into a fixed text field of `size` bytes.
void copy_text(char *dst, size_t size, const std::string &src);

bool same_nocase(const char *a, const char *b);

// Reads the hyperslab `start`/`count` of numeric variable `id` into the
// `n` floats of `grid`: unpacked, and every missing value, and every value
// a float cannot hold, as -9999.  False when the variable is text or the
// read fails.
bool read_grid(int fd, int id, const size_t *start, const size_t *count, size_t n, float *grid);

// The name of the file being read, for messages.
const std::string &file_name();
void set_file_name(const std::string &name);

}  // namespace grd_cdf
