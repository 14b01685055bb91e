// gridfile/cdf: the netCDF access layer of the grid and sounding files, over the C
// library of netCDF (Unidata's netCDF-C), and the one place where the
// package reaches that library.
//
// The library is loaded with dlopen when it is first needed and its calls
// are taken from it by name into one table (CDF_lib): a program that reads
// no netCDF file does not load it, nor HDF5 and the network libraries it
// brings.  A file in the classic formats has its header checked before the
// library sees it, since the library trusts the counts it finds there.
//
// Files, dimensions, variables and attributes go through the library's
// version-2 calls, whose error mode (ncopts) decides whether the library
// prints its messages.  Values go through the typed calls instead: the
// version-2 transfers move the variable's own type in memory, so a foreign
// file whose "lat" is a double would write eight bytes into a float.  A
// refused transfer is reported through the library's own version-2 reporter
// (nc_advise), so both kinds of call follow the same error mode.
#include "zevcdf.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "core/mess.h"

#ifndef ZEV_NETCDF_LIBRARY
#define ZEV_NETCDF_LIBRARY "libnetcdf.so.19"
#endif

namespace {

constexpr M_type kError = 192;

// ---- loading the library ----

// A call of a library that could not be loaded: fails without touching its
// arguments.
template <class F> struct Failing;
template <class R, class... A> struct Failing<R (*)(A...)> {
    static R call(A...)
    {
        if constexpr (std::is_void_v<R>) return;
        else if constexpr (std::is_pointer_v<R>) return "netCDF library not loaded";
        else return static_cast<R>(-1);
    }
};
// nc_advise takes a format and its arguments.
template <class R, class... A> struct Failing<R (*)(A..., ...)> {
    static R call(A..., ...) {}
};

struct Library {
    std::once_flag once;
    bool loaded = false;
    std::string why;             // why the library could not be loaded
    int no_opts = NC_VERBOSE;    // error mode before loading, and of the failing table
    int no_err = NC_NOERR;       // the failing table's last status
    CDF_library calls{};
    CDF_library failing{};
};
Library lib;

// Loads the library of the major version the package was built against
// (another major version may have another ABI, so there is no fallback to
// an unversioned name) and takes every call from its own handle: loaded
// RTLD_LOCAL, its symbols stay out of the program's namespace and the
// program's never stand in for its calls.
void load()
{
#define CDF_FAIL(name) lib.failing.name = &Failing<decltype(&::name)>::call;
    CDF_LIB_CALLS(CDF_FAIL)
#undef CDF_FAIL
    lib.failing.ncopts = &lib.no_opts;
    lib.failing.ncerr = &lib.no_err;
    void *h = dlopen(ZEV_NETCDF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        lib.why = e ? e : "unknown reason";
        return;
    }
    std::string missing;
#define CDF_LOAD(name)                                                                 \
    lib.calls.name = reinterpret_cast<decltype(&::name)>(dlsym(h, #name));             \
    if (!lib.calls.name) missing += std::string(missing.empty() ? "" : ", ") + #name;
    CDF_LIB_CALLS(CDF_LOAD)
#undef CDF_LOAD
    // The error mode is data: the library's own references to it bind as
    // any reference does, the program's global scope first.  A program
    // linked with the library holds its own copy of it (a copy
    // relocation), which the library then uses instead of its original.
    void *opts = dlsym(RTLD_DEFAULT, "ncopts");
    lib.calls.ncopts = static_cast<int *>(opts ? opts : dlsym(h, "ncopts"));
    if (!lib.calls.ncopts) missing += std::string(missing.empty() ? "" : ", ") + "ncopts";
    void *err = dlsym(RTLD_DEFAULT, "ncerr");
    lib.calls.ncerr = static_cast<int *>(err ? err : dlsym(h, "ncerr"));
    if (!lib.calls.ncerr) missing += std::string(missing.empty() ? "" : ", ") + "ncerr";
    if (!missing.empty()) {
        lib.why = "the library lacks " + missing;
        return;
    }
    lib.loaded = true;
    *lib.calls.ncopts = lib.no_opts;
}

// ---- the classic formats' header ----

// List tags of the header.
constexpr uint64_t kDimensionTag = 0x0A, kVariableTag = 0x0B, kAttributeTag = 0x0C;

// The header of a classic-format file, read big-endian with every step
// checked against the bytes present and the file's size.
class Header {
public:
    enum Result { kGood, kBad, kShort };

    Header(const unsigned char *b, size_t n, uint64_t file_size) : b_(b), n_(n), size_(file_size) {}

    Result check();
    const std::string &why() const { return why_; }

private:
    const unsigned char *b_;
    size_t n_;
    uint64_t size_;
    size_t pos_ = 0;
    int version_ = 0;
    bool short_ = false;     // ran past the bytes present (but not the file)
    std::string why_;
    std::vector<uint64_t> dims_;

    bool fail(const std::string &w)
    {
        if (why_.empty()) why_ = w;
        return false;
    }
    bool take(size_t k, uint64_t *v)
    {
        if (pos_ + k > n_) {
            if (n_ < size_) short_ = true;
            return fail("header runs past the end of the file");
        }
        uint64_t x = 0;
        for (size_t i = 0; i < k; ++i) x = (x << 8) | b_[pos_ + i];
        pos_ += k;
        *v = x;
        return true;
    }
    bool u32(uint64_t *v) { return take(4, v); }
    // Counts and lengths: 64-bit in the 64-bit data format.
    bool count(uint64_t *v) { return take(version_ == 5 ? 8 : 4, v); }
    uint64_t left() const { return size_ > pos_ ? size_ - pos_ : 0; }
    // A count of entries each taking at least `least` bytes of what is left.
    bool fits(uint64_t n, uint64_t least, const char *what)
    {
        if (n > left() / least) return fail(std::string("count of ") + what + " larger than the file");
        return true;
    }
    bool skip(uint64_t k)
    {
        const uint64_t padded = (k + 3) / 4 * 4;
        if (padded > n_ - pos_) {
            if (n_ < size_ && padded <= left()) short_ = true;
            return fail("header runs past the end of the file");
        }
        pos_ += static_cast<size_t>(padded);
        return true;
    }
    static int type_size(uint64_t t, int version)
    {
        static const int sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
        const uint64_t last = version == 5 ? 11 : 6;
        return t >= 1 && t <= last ? sizes[t] : 0;
    }
    bool name();
    bool list(uint64_t tag, uint64_t *n, const char *what);
    bool attributes();
};

bool Header::name()
{
    uint64_t len = 0;
    if (!count(&len)) return false;
    if (len == 0 || len > NC_MAX_NAME) return fail("name length " + std::to_string(len));
    return skip(len);
}

// A list's tag and count: the tag must be `tag`, or 0 with a count of 0.
bool Header::list(uint64_t tag, uint64_t *n, const char *what)
{
    uint64_t t = 0;
    if (!u32(&t) || !count(n)) return false;
    if (t == 0 && *n == 0) return true;
    if (t != tag) return fail(std::string("bad tag of the ") + what + " list");
    return true;
}

bool Header::attributes()
{
    uint64_t n = 0;
    if (!list(kAttributeTag, &n, "attribute") || !fits(n, 12, "attributes")) return false;
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t type = 0, len = 0;
        if (!name() || !u32(&type) || !count(&len)) return false;
        const int ts = type_size(type, version_);
        if (ts == 0) return fail("attribute type " + std::to_string(type));
        if (len > left() / static_cast<uint64_t>(ts)) return fail("attribute longer than the file");
        if (!skip(len * static_cast<uint64_t>(ts))) return false;
    }
    return true;
}

Header::Result Header::check()
{
    auto result = [&](bool ok) { return ok ? kGood : short_ ? kShort : kBad; };
    uint64_t v = 0;
    if (n_ < 4 || std::memcmp(b_, "CDF", 3) != 0) return kGood;   // not a classic file
    version_ = b_[3];
    if (version_ != 1 && version_ != 2 && version_ != 5) {
        fail("format version " + std::to_string(version_));
        return kBad;
    }
    pos_ = 4;
    if (!count(&v)) return result(false);    // number of records (or streaming)

    uint64_t ndims = 0;
    if (!list(kDimensionTag, &ndims, "dimension") || !fits(ndims, 8, "dimensions")) return result(false);
    int unlimited = 0;
    for (uint64_t i = 0; i < ndims; ++i) {
        if (!name() || !count(&v)) return result(false);
        if (v == 0 && ++unlimited > 1) return result(fail("more than one unlimited dimension"));
        dims_.push_back(v);
    }
    if (!attributes()) return result(false);

    uint64_t nvars = 0;
    if (!list(kVariableTag, &nvars, "variable") || !fits(nvars, 28, "variables")) return result(false);
    std::vector<uint64_t> begins;
    for (uint64_t i = 0; i < nvars; ++i) {
        uint64_t nd = 0;
        if (!name() || !count(&nd)) return result(false);
        if (nd > NC_MAX_VAR_DIMS || !fits(nd, version_ == 5 ? 8 : 4, "dimensions of a variable"))
            return result(fail("variable of " + std::to_string(nd) + " dimensions"));
        // Bytes of one record of the variable, saturated far above any file.
        constexpr uint64_t kHuge = uint64_t(1) << 62;
        uint64_t elems = 1;
        bool record = false;
        for (uint64_t k = 0; k < nd; ++k) {
            uint64_t id = 0;
            if (!count(&id)) return result(false);
            if (id >= dims_.size()) return result(fail("dimension id " + std::to_string(id)));
            if (dims_[id] == 0) {
                if (k != 0) return result(fail("unlimited dimension not the first of a variable"));
                record = true;
            } else {
                elems = dims_[id] > kHuge / elems ? kHuge : elems * dims_[id];
            }
        }
        uint64_t type = 0, vsize = 0, begin = 0;
        if (!attributes() || !u32(&type) || !count(&vsize)) return result(false);
        const int ts = type_size(type, version_);
        if (ts == 0) return result(fail("variable type " + std::to_string(type)));
        if (!take(version_ == 1 ? 4 : 8, &begin)) return result(false);
        const uint64_t bytes = elems > kHuge / 8 ? kHuge : elems * static_cast<uint64_t>(ts);
        if (begin > size_ || (!record && bytes > size_ - begin))
            return result(fail("data of a variable past the end of the file"));
        begins.push_back(begin);
    }
    for (uint64_t begin : begins)
        if (begin < pos_) return result(fail("data of a variable inside the header"));
    return kGood;
}

const CDF_library &nc() { return CDF_calls(); }

// The library's error mode; kept aside until the library is loaded, so that
// setting it does not load the library.
int &opts() { return lib.loaded ? *lib.calls.ncopts : lib.no_opts; }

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
void never_fatal() { opts() &= ~NC_FATAL; }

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
    if (nc().nc_inq_varndims(st.fd, var, &nd) != NC_NOERR || nd > CDF_MAX_DIMS) return false;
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
    nc().nc_advise(routine, status, "ncid %d", st.fd);
    return -1;
}

bool is_text(int var)
{
    nc_type type = NC_NAT;
    return nc().nc_inq_vartype(st.fd, var, &type) == NC_NOERR && type == NC_CHAR;
}

// Bytes and characters: a char variable takes them as text, any other as
// signed bytes.
int put_chars(const char *routine, int var, const Slab &slab, const char *val)
{
    int status = is_text(var)
        ? nc().nc_put_vara_text(st.fd, var, slab.start, slab.count, val)
        : nc().nc_put_vara_schar(st.fd, var, slab.start, slab.count,
                            reinterpret_cast<const signed char *>(val));
    return report(routine, status);
}

int get_chars(const char *routine, int var, const Slab &slab, char *val)
{
    int status = is_text(var)
        ? nc().nc_get_vara_text(st.fd, var, slab.start, slab.count, val)
        : nc().nc_get_vara_schar(st.fd, var, slab.start, slab.count,
                            reinterpret_cast<signed char *>(val));
    return report(routine, status);
}

int def_var(const char *name, nc_type type, int ndims, const int *dims)
{
    if (st.fd == -1 || !name || ndims < 0 || ndims > CDF_MAX_DIMS) return -1;
    return nc().ncvardef(st.fd, name, type, ndims, dims);
}

int put_att(int id, const char *name, nc_type type, int len, const void *val)
{
    if (st.fd == -1) return -1;
    return nc().ncattput(st.fd, id, name, type, len, val) == -1 ? -1 : 0;
}

}  // namespace

// ---- the library ----

const CDF_library *CDF_lib()
{
    std::call_once(lib.once, load);
    return lib.loaded ? &lib.calls : nullptr;
}

const CDF_library &CDF_calls()
{
    const CDF_library *l = CDF_lib();
    return l ? *l : lib.failing;
}

bool CDF_classic_header_ok(const unsigned char *bytes, size_t n, size_t file_size, char *why, size_t size)
{
    Header h(bytes, bytes ? n : 0, file_size);
    const bool ok = h.check() == Header::kGood;
    if (why && size > 0) {
        const size_t k = ok ? 0 : std::min(h.why().size(), size - 1);
        std::memcpy(why, h.why().data(), k);
        why[k] = '\0';
    }
    return ok;
}

namespace {

// The reason of the library's last refusal of a version-2 call.
std::string library_reason()
{
    const char *text = nc().nc_strerror(*nc().ncerr);
    return text && *text ? text : "no reason given";
}

}  // namespace

int CDF_open_dataset(const char *filename, int access, const char *label, std::string *why)
{
    if (why) why->clear();
    if (!filename || (access != 0 && access != 1)) return -1;
    if (!label) label = filename;
    if (access == 0) {
        // The header is read in growing pieces until it has been seen whole.
        // Not FILE_open: a name such as "-" is a file here, never a stream.
        struct Closer {
            void operator()(FILE *f) const { std::fclose(f); }
        };
        std::unique_ptr<FILE, Closer> f(std::fopen(filename, "rb"));
        uint64_t size = 0;
        if (f && std::fseek(f.get(), 0, SEEK_END) == 0) {
            const long end = std::ftell(f.get());
            size = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
        if (f) std::rewind(f.get());
        std::vector<unsigned char> b;
        // A file that cannot be read here is left to the library, which
        // fails on it with its own report.
        for (size_t want = 65536; f; want *= 4) {
            const size_t have = b.size();
            const size_t n = static_cast<size_t>(std::min<uint64_t>(want, size));
            b.resize(n);
            b.resize(have + std::fread(b.data() + have, 1, n - have, f.get()));
            Header h(b.data(), b.size(), std::max<uint64_t>(size, b.size()));
            const Header::Result r = h.check();
            if (r == Header::kGood) break;
            if (r == Header::kBad || b.size() < n || n >= size) {
                MESS_print(kError, "Invalid netCDF file header (%s): %s\n", h.why().c_str(), label);
                return -1;
            }
        }
    }
    if (!CDF_lib()) {
        MESS_print(kError, "Unable to load the netCDF library %s: %s\n", ZEV_NETCDF_LIBRARY, lib.why.c_str());
        return -1;
    }
    *nc().ncerr = NC_NOERR;
    if (access == 0) {
        const int id = nc().ncopen(filename, NC_NOWRITE);
        if (id == -1 && why) *why = library_reason();
        return id;
    }
    // Created through the version-4 call, whose status keeps the system's
    // reason (a full disk, a file size limit) that the version-2 call
    // reports only as a system error.
    int id = -1;
    const int status = nc().nc_create(filename, NC_CLOBBER, &id);
    if (status == NC_NOERR) return id;
    // As the version-2 call fails: its status set, and said where the
    // error mode asks for it.
    nc().nc_advise("nccreate", status, "filename \"%s\"", filename);
    if (why) {
        const char *text = nc().nc_strerror(status);
        *why = text && *text ? text : "no reason given";
    }
    return -1;
}

int CDF_open_image(const unsigned char *bytes, size_t n, const char *label, std::string *why)
{
    if (why) why->clear();
    if (!bytes || n == 0 || !label) return -1;
    Header h(bytes, n, n);
    if (h.check() != Header::kGood) {
        MESS_print(kError, "Invalid netCDF file header (%s): %s\n", h.why().c_str(), label);
        return -1;
    }
    if (!CDF_lib()) {
        MESS_print(kError, "Unable to load the netCDF library %s: %s\n", ZEV_NETCDF_LIBRARY, lib.why.c_str());
        return -1;
    }
    int id = -1;
    // The library reads the bytes where they are and never writes them
    // (opened NC_NOWRITE, the bytes are used in place, not copied: a caller
    // may hand it a mapping it may only read).
    const int status = nc().nc_open_mem(label, NC_NOWRITE, n, const_cast<unsigned char *>(bytes), &id);
    if (status != NC_NOERR) {
        if (why) *why = nc().nc_strerror(status);
        return -1;
    }
    return id;
}

void CDF_reset()
{
    st = State{};
    opts() = NC_VERBOSE;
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
    opts() = val == 1 ? NC_VERBOSE : 0;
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
    st.fd = CDF_open_dataset(filename, access);
    return st.fd;
}

int CDF_def_dim(const char *name, int size)
{
    if (st.fd == -1 || !name || size < 0) return -1;
    return nc().ncdimdef(st.fd, name, size == 0 ? NC_UNLIMITED : size);
}

int CDF_end_def()
{
    if (st.fd == -1) return -1;
    return nc().ncendef(st.fd) == -1 ? -1 : 0;
}

int CDF_close()
{
    if (st.fd == -1) return -1;
    return nc().ncclose(st.fd) == -1 ? -1 : 0;
}

int CDF_get_dim(const char *name)
{
    if (st.fd == -1 || !name) return -1;
    return nc().ncdimid(st.fd, name);
}

int CDF_get_dim_size(int dim)
{
    if (st.fd == -1) return -1;
    if (dim == -1) {
        int ndims, nvars, natts;
        if (nc().ncinquire(st.fd, &ndims, &nvars, &natts, &dim) == -1) return -1;
        if (dim == -1) return 0;  // no record dimension: no records
    }
    long size = 0;
    if (nc().ncdiminq(st.fd, dim, nullptr, &size) == -1) return -1;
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
    return nc().ncvarid(st.fd, name);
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
    if (nc().ncattinq(st.fd, NC_GLOBAL, name, &type, &len) == -1) return -1;
    if (!value || size <= 0) return 0;
    value[0] = '\0';
    if (type != NC_CHAR) return 0;
    // The attribute may be of any length: read it whole, then copy what fits.
    std::vector<char> text(static_cast<size_t>(len) + 1);
    if (nc().ncattget(st.fd, NC_GLOBAL, name, text.data()) == -1) return -1;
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
    return report("ncvarput", nc().nc_put_vara_text(st.fd, var, slab.start, slab.count, str));
}

int CDF_put_float(int var, float val)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!make_slab(var, slab)) return -1;
    return report("ncvarput1", nc().nc_put_var1_float(st.fd, var, slab.start, &val));
}

int CDF_put_long(int var, long val)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!make_slab(var, slab)) return -1;
    return report("ncvarput1", nc().nc_put_var1_long(st.fd, var, slab.start, &val));
}

int CDF_put_short(int var, short val)
{
    if (no_transfer(var)) return 0;
    Slab slab;
    if (!make_slab(var, slab)) return -1;
    return report("ncvarput1", nc().nc_put_var1_short(st.fd, var, slab.start, &val));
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
    return report("ncvarput", nc().nc_put_vara_float(st.fd, var, slab.start, slab.count, array));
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
    if (report("ncvarget", nc().nc_get_vara_text(st.fd, var, slab.start, slab.count, text.data())) != 0)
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
    if (report("ncvarget1", nc().nc_get_var1_float(st.fd, var, slab.start, &val)) != 0) return MISSING_F;
    return val;
}

double CDF_get_double(int var)
{
    double val = MISSING_F;
    Slab slab;
    if (no_transfer(var) || !make_slab(var, slab)) return MISSING_F;
    if (report("ncvarget1", nc().nc_get_var1_double(st.fd, var, slab.start, &val)) != 0) return MISSING_F;
    return val;
}

long CDF_get_long(int var)
{
    long val = MISSING;
    Slab slab;
    if (no_transfer(var) || !make_slab(var, slab)) return MISSING;
    if (report("ncvarget1", nc().nc_get_var1_long(st.fd, var, slab.start, &val)) != 0) return MISSING;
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
    return report("ncvarget", nc().nc_get_vara_float(st.fd, var, slab.start, slab.count, array));
}

int CDF_get_double_array(int var, double *array)
{
    Slab slab;
    if (no_transfer(var) || !array || !make_slab(var, slab)) return -1;
    return report("ncvarget", nc().nc_get_vara_double(st.fd, var, slab.start, slab.count, array));
}

int CDF_get_byte_array(int var, char *array)
{
    Slab slab;
    if (no_transfer(var) || !array || !make_slab(var, slab)) return -1;
    return get_chars("ncvarget", var, slab, array);
}
