// Grid records, the table of open grid-file slots, type detection, opening,
// closing and rewinding, and the one entry per operation that hands a slot
// to the reader or writer of its file type.
//
// Every public call on a slot passes through one gate (slot_file), which
// checks the number and whether the slot is open.
#include "gridfile/grd_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zevgrd.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/mess_held.h"
#include "core/region.h"
#include "core/string.h"
#include "core/tools.h"
#include "gridfile/grd_append.h"
#include "gridfile/grd_format.h"
#include "gridfile/grd_held.h"
#include "gridfile/grd_io.h"
#include "gridfile/cdf.h"
#include "gridfile/grib2_ahead.h"
#include "gridfile/grd_kept.h"
#include "gridfile/grd_lock.h"
#include "gridfile/grd_place.h"
#include "gridfile/grd_replace.h"
#include "gridfile/grd_slots.h"

namespace {

constexpr M_type kError = 192;
constexpr int kDetectBytes = 200;     // bytes read to detect a file's type
constexpr int kIndicatorBytes = 16;   // longest GRIB indicator section
constexpr int kFormatMax = 14;        // longest value format
constexpr int kHeaderBytes = 160;     // bytes of GRD_get_header

using grd_held::Image;
using grd_held::open_netcdf;
using grd_place::grows_on;
using grd_slots::detect_fd;
using grd_slots::kFileLine;
using grd_slots::kind;


struct Slot {
    std::unique_ptr<GRD_file> file;
    std::string name;
    // The name as GRD_open's word on an interrupted write said it (a
    // leading '~' expanded), for the same word when the file changes.
    std::string label;
    GRD_close_hook on_close = nullptr;   // told when the slot is closed
    // A regular file read: each read checks it and, unless it reads
    // without a lock (grd_lock), locks it through the reader's own stream,
    // or for netCDF through `lock_fd`, a descriptor of the file the library
    // opened (the slot's own).
    bool locked = false;
    int lock_fd = -1;
    // The netCDF file the library reads from memory, for as long as its
    // dataset is open (grd_held.h); empty for a file it reads itself.
    Image image;
    bool times_tell = false;   // its file system's times are trusted (GRD_lock_times_tell)
    GRD_lock_seen seen;        // the file at the last look under the read lock
    // Reads under way (a call on the slot from within a read runs under
    // the outer read's check and lock), and the file's status as the outer
    // one found it.
    int depth = 0;
    bool now_known = false;
    struct stat now {};
    // A regular file appended to: its records go through `append`, the
    // stream only holds the slot's place.
    std::unique_ptr<GRD_append> append;
    // A regular file created or replaced: the slot writes its new content,
    // which takes the name at the close (`close_keeps`: at any close, else
    // only at GRD_close_as asked to keep it).
    std::unique_ptr<GRD_replace> out;
    bool close_keeps = false;
    // Such a slot's reads: a stream of its own on the new content, so that
    // a read never moves or marks the stream the records are written
    // through (read_back); made at the first read.
    FILE *read_back = nullptr;
    // Where its current record and the next one start (GRD_positions).
    GRD_layer_pos pos;
    // A file of package records: the place its last locked read left and
    // the octets that place rests on, so that a file that only grew keeps
    // the place (grd_place.h); `num` -1: none.
    using Place = grd_place::Place;
    Place place;
    // The place as a read without a lock found it, put back when that read
    // is thrown away (remember, forget).
    int num_before = 0;
    GRD_layer_pos pos_before;
    // A slot appending: the stream its records are made in (captured), one
    // for the slot's life, and its octets.
    FILE *record_mem = nullptr;
    char *record_buf = nullptr;
    size_t record_len = 0;
};

struct State {
    std::array<Slot, GRD_MAX_FILES> slots;
    // The positions a call with no slot is handed (a number outside 0 to
    // 14): no slot's.
    GRD_layer_pos no_slot;
    int use_hdrfile = 1;
    char format[kFormatMax + 1] = "";
    long places_kept = 0;   // test seam: places kept through growth
};
State state;

// The one gate of the slot operations: the open record of slot `grd_fd`,
// NULL for a number outside 0 to 14 or a free slot.
GRD_file *slot_file(int grd_fd)
{
    if (grd_fd < 0 || grd_fd >= GRD_MAX_FILES) return nullptr;
    return state.slots[grd_fd].file.get();
}

bool in_range(int grd_fd) { return grd_fd >= 0 && grd_fd < GRD_MAX_FILES; }

bool is_stream_type(int type)
{
    switch (type) {
    case GRD_TEXT_BARE: case GRD_TEXT: case GRD_BINARY: case GRD_OLD: case GRD_GRIB: case GRD_GRID_CODE:
        return true;
    default:
        return false;
    }
}

bool is_std_stream(const FILE *f) { return f == stdin || f == stdout; }

// The descriptor each read of the slot locks, -1 for none.
int lock_fd(const Slot &s)
{
    if (!s.locked || !s.file) return -1;
    if (s.file->type == GRD_NETCDF) return s.lock_fd;
    return s.file->file ? fileno(s.file->file) : -1;
}

// One read's lock of a slot's file (see GRD_lock_read_begin).
class ReadLock {
public:
    ReadLock(int fd, const char *label) : fd_(fd), got_(fd < 0 ? 1 : GRD_lock_read_begin(fd, label)) {}
    ~ReadLock()
    {
        if (got_ == 0) GRD_lock_read_end(fd_);
    }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;
    bool refused() const { return got_ == -2; }

private:
    int fd_;
    int got_;
};

// A read of a slot under way, with the file's status as it found it
// (NULL: not looked at); a read within it keeps the outer one's.
class Reading {
public:
    Reading(Slot &s, const struct stat *st) : slot_(s)
    {
        if (slot_.depth++ == 0 && st) {
            slot_.now = *st;
            slot_.now_known = true;
        }
    }
    ~Reading()
    {
        if (--slot_.depth == 0) slot_.now_known = false;
    }
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

private:
    Slot &slot_;
};

// A new slot record: no stream, no dataset, nothing read yet.
std::unique_ptr<GRD_file> new_file()
{
    auto gf = std::make_unique<GRD_file>();
    std::memset(gf.get(), 0, sizeof(GRD_file));
    gf->fd = -1;
    gf->cur_var = -1;
    gf->cf_time_id = -1;
    gf->x_dim = gf->y_dim = gf->z_dim = gf->t_dim = -1;
    std::fill(std::begin(gf->values_id), std::end(gf->values_id), -1);
    for (int *id : {&gf->x_coord_id, &gf->y_coord_id, &gf->proj_id, &gf->lat1_id, &gf->lat2_id,
                    &gf->lon1_id, &gf->lon2_id, &gf->datim_id, &gf->info_id, &gf->source_id,
                    &gf->version_id, &gf->model_id, &gf->type_id, &gf->ltype_id, &gf->level_id,
                    &gf->time_id, &gf->var_id, &gf->dx_id, &gf->dy_id, &gf->nx_id, &gf->ny_id})
        *id = -1;
    return gf;
}

// Releases what the record holds; the record itself goes with its slot.
// false when the file did not close cleanly: for a file written, bytes
// still buffered (or, for netCDF, the header and records the library
// writes at its close) did not reach it.
bool close_file(GRD_file *gf)
{
    bool ok = true;
    if (gf->type == GRD_NETCDF) {
        if (gf->fd >= 0) ok = CDF_calls().ncclose(gf->fd) != -1;
    } else if (gf->file) {
        // The JPEG 2000 read-ahead of a GRIB file ends with it.
        if (gf->type == GRD_GRIB) GRIB2_ahead_close(gf->file);
        // FILE_close only flushes the standard streams.
        ok = FILE_close(gf->file) == 0;
    }
    if (gf->hfile) FILE_close(gf->hfile);
    gf->file = gf->hfile = nullptr;
    gf->type = gf->itype = 0;
    gf->fd = -1;
    return ok;
}

// true when `name` is free or names a regular file (through links).
bool new_or_regular(const char *name)
{
    struct stat st;
    if (lstat(name, &st) != 0) return errno == ENOENT;
    if (S_ISLNK(st.st_mode) && stat(name, &st) != 0) return false;
    return S_ISREG(st.st_mode);
}

// The signature of an HDF5 file (a netCDF-4 file), at offset 0 or, after
// a user block, at 512, 1024, 2048 ...
constexpr unsigned char kHdf5[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
constexpr long kHdf5FirstBlock = 512;

// Reads up to `n` octets at an offset of the file being detected; how many
// it read.
using SignatureAt = std::function<size_t(long at, unsigned char *b, size_t n)>;

// True when the HDF5 signature stands at one of the offsets after offset 0
// where HDF5 may put it.
bool hdf5_after_block(const SignatureAt &read_at, long size)
{
    for (long at = kHdf5FirstBlock; at > 0 && at <= size - 8; at *= 2) {
        unsigned char sig[8];
        if (read_at(at, sig, 8) != 8) return false;
        if (std::memcmp(sig, kHdf5, 8) == 0) return true;
    }
    return false;
}

// True when the `n` bytes at `b`, `left` bytes before the end of the file,
// begin with a GRIB indicator section: "GRIB", the edition (0, 1 or 2) in
// the eighth octet, and, with `fit`, a length that fits the file (editions
// 0 and 1: octets 5-7, the length of the product definition or of the
// product; edition 2: octets 9-16).  Text such as an attribute named
// "GRIB_centre" is none.
bool grib_indicator(const unsigned char *b, size_t n, uint64_t left, bool fit = true)
{
    if (n < 8 || std::memcmp(b, "GRIB", 4) != 0) return false;
    const int edition = b[7];
    if (edition > 2) return false;
    if (!fit) return true;
    if (edition == 2) {
        if (n < 16) return false;
        uint64_t len = 0;
        for (int i = 8; i < 16; ++i) len = len << 8 | b[i];
        return len >= 20 && len <= left;
    }
    if (edition != 0 && edition != 1) return false;
    const uint64_t len = static_cast<uint64_t>(b[4]) << 16 | static_cast<uint64_t>(b[5]) << 8 | b[6];
    if (edition == 0) return len >= 8 && len <= left;
    // A product over 8 MB sets the top bit and may count its length in
    // units of 120 octets.
    const uint64_t least = (len & 0x800000) ? std::min(len, (len & 0x7fffff) * 120 - 120) : len;
    return len >= 12 && least <= left;
}

// Octets read to see whether a file begins with a record's whole header.
constexpr size_t kHeaderProbe = 4096;

// Whether the file begins with a record of the package's own text or
// binary records without the file line whose date line begins with
// neither a blank nor a digit: a date label of at most 49 characters, none
// of them a control character (an empty one, as a grid without a date
// label is written), then an info line that begins with its version and
// '-', and the rest of a whole header (GRD_text_begins_record).  The
// package writes such a file with any date label, one that begins as
// another kind of file does ("GRID", "CDF", '*') too.  The date line may
// end in a carriage return and newline, as a file through a conversion of
// its line ends has it.  `b`: the `n` first octets; `read_at` reads the
// header's.
bool bare_record(const unsigned char *b, size_t n, const SignatureAt &read_at)
{
    constexpr size_t kDatimMax = sizeof(GRD_report::datim) - 1;
    size_t i = 0;
    while (i < n && i <= kDatimMax && b[i] != '\n' && (b[i] >= 0x20 || b[i] == '\t') && b[i] != 0x7f) ++i;
    if (i < n && i <= kDatimMax && b[i] == '\r' && i + 1 < n && b[i + 1] == '\n') ++i;
    else if (i > kDatimMax) return false;
    if (i >= n || b[i] != '\n') return false;
    if (n - i <= 2 || b[i + 1] < '0' || b[i + 1] > '4' || b[i + 2] != '-') return false;
    std::vector<unsigned char> head(kHeaderProbe);
    head.resize(read_at(0, head.data(), head.size()));
    return GRD_text_begins_record(head.data(), head.size());
}

// The detection rules in order, first match wins, on the `n` bytes read of
// a file of `size` bytes; `read_at` reads further for the HDF5 signature.
int detect_type(const unsigned char *b, size_t n, uint64_t size, const SignatureAt &read_at)
{
    auto starts = [&](const void *s, size_t len) { return n >= len && std::memcmp(b, s, len) == 0; };
    auto starts_text = [&](const char *s) { return starts(s, std::strlen(s)); };
    if (n == 0) return -1;
    const size_t head = std::min<size_t>(n, kDetectBytes);
    if (b[0] == ' ' || (b[0] >= '0' && b[0] <= '9')) return GRD_TEXT_BARE;
    if (starts_text("VEDOZAV4")) return GRD_OLD;
    if (starts_text(kFileLine)) return GRD_TEXT;
    // Before the kinds a date label may begin like: no file of those kinds
    // begins with a line of text followed by a record's header.
    if (bare_record(b, head, read_at)) return GRD_TEXT_BARE;
    if (starts_text("CDF") || starts(kHdf5, sizeof kHdf5)) return GRD_NETCDF;
    // A file that begins with an indicator is GRIB even when cut short:
    // its reader reports what is missing.  '*' and 0x01 begin the
    // WMO-heading wrappers of GRIB products.
    if (grib_indicator(b, n, size, false) || b[0] == '*' || b[0] == 0x01) return GRD_GRIB;
    if (starts_text("GRID")) return GRD_GRID_CODE;
    if (hdf5_after_block(read_at, static_cast<long>(std::min<uint64_t>(size, LONG_MAX)))) return GRD_NETCDF;
    // An indicator beginning in the first bytes: its four letters within
    // them, the octets after it read on.
    for (size_t i = 0; i + 4 <= head; ++i)
        if (grib_indicator(b + i, n - i, size - i)) return GRD_GRIB;
    return -1;
}

// One floating conversion with flags, width and precision, and any "%%".
bool valid_value_format(const char *s)
{
    int conversions = 0;
    for (const char *p = s; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        if (!*p || !std::strchr("eEfgG", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace

// ---- shared with the file-type modules ----

GRD_layer_pos &GRD_positions(int grd_fd)
{
    if (!in_range(grd_fd)) {
        state.no_slot = GRD_layer_pos{};
        return state.no_slot;
    }
    return state.slots[grd_fd].pos;
}

const char *GRD_slot_name(int grd_fd)
{
    return slot_file(grd_fd) ? state.slots[grd_fd].name.c_str() : "";
}

int GRD_name_slot(int grd_fd, const char *name)
{
    if (!slot_file(grd_fd) || !name) return -1;
    state.slots[grd_fd].name = name;
    return 0;
}

long long GRD_slot_size(int grd_fd)
{
    struct stat st;
    return GRD_slot_stat(grd_fd, &st) && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

bool GRD_slot_stat(int grd_fd, struct stat *st)
{
    if (!slot_file(grd_fd) || !st) return false;
    const Slot &s = state.slots[grd_fd];
    if (s.depth == 0 || !s.now_known) return false;
    *st = s.now;
    return true;
}

int GRD_on_close(int grd_fd, GRD_close_hook hook)
{
    if (!slot_file(grd_fd)) return -1;
    state.slots[grd_fd].on_close = hook;
    return 0;
}

// ---- records ----

int GRD_init(GRD_report *grid)
{
    if (!grid) return 0;
    grid->grid = nullptr;
    grid->datim[0] = '\0';
    grid->info[0] = '\0';
    grid->source = grid->model = grid->type = 0;
    grid->time = grid->ltype = grid->level = grid->var = MISSING;
    return 0;
}

int GRD_alloc(GRD_report *grid)
{
    if (!grid) return 0;
    grid->grid = nullptr;
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    // A missing domain (-9999 by -9999) must not become a huge positive count.
    const int64_t count = static_cast<int64_t>(nx) * ny;
    if (nx < 1 || ny < 1 || count > INT_MAX) {
        MESS_print(kError, "GRD_alloc: Invalid grid size: %d x %d\n", nx, ny);
        return 0;
    }
    grid->grid = static_cast<float *>(std::malloc(static_cast<size_t>(count) * sizeof(float)));
    if (!grid->grid) {
        MESS_print(kError, "GRD_alloc: No memory for grid field\n");
        return 0;
    }
    return 1;
}

int GRD_free(GRD_report *grid)
{
    if (!grid) return 0;
    std::free(grid->grid);
    grid->grid = nullptr;
    grid->source = 0;
    DOM_init(&grid->domain);
    return 0;
}

int GRD_set_info(GRD_info *info, const Date *date, const Domain *domain)
{
    if (!info) return 0;
    info->grid_type = 0;
    if (date) info->date = *date;
    if (domain) {
        info->max_x = domain->nx;
        info->max_y = domain->ny;
    }
    return 0;
}

// ---- files ----

namespace {

// The type of the file read through `f`, from its start.
int detect_stream(FILE *f)
{
    // The first bytes, and the rest of an indicator section that begins
    // in them.
    unsigned char buf[kDetectBytes + kIndicatorBytes];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    // The file's size bounds the lengths; one that cannot be measured (a
    // pipe) bounds nothing.
    uint64_t size = UINT64_MAX;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        if (end >= 0) size = std::max<uint64_t>(n, static_cast<uint64_t>(end));
    }
    return detect_type(buf, n, size, [f](long at, unsigned char *b, size_t want) -> size_t {
        return std::fseek(f, at, SEEK_SET) == 0 ? std::fread(b, 1, want, f) : 0;
    });
}

}  // namespace

int grd_slots::detect_fd(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    unsigned char buf[kDetectBytes + kIndicatorBytes];
    const size_t n = GRD_read_at(fd, 0, buf, sizeof buf);
    const uint64_t size = std::max<uint64_t>(n, static_cast<uint64_t>(st.st_size));
    return detect_type(buf, n, size, [&](long at, unsigned char *b, size_t want) { return GRD_read_at(fd, at, b, want); });
}

namespace {

// What the open file `fd` of `size` bytes holds, to an append: the
// package's text or binary records, which records may be appended to when
// the last one is whole, or another kind of file.
GRD_append::Content takes_records(int fd, long long from, long long size, long long *end)
{
    *end = size;
    const int type = detect_fd(fd);
    if (type != GRD_TEXT_BARE && type != GRD_TEXT) return GRD_append::Content::other;
    switch (GRD_text_frames(fd, size, end, from)) {
    case GRD_framing::whole: return GRD_append::Content::records;
    case GRD_framing::unended: return GRD_append::Content::unended;
    case GRD_framing::bad: return GRD_append::Content::bad;
    case GRD_framing::cut: break;
    }
    return GRD_append::Content::cut;
}

}  // namespace

int GRD_chktype(const char *filename)
{
    // Detection must leave standard input to the reader.
    if (!filename || FILE_is_stdio(filename)) return -1;
    FILE_ptr f(FILE_open(filename, "r"));
    if (!f) return -1;
    return detect_stream(f.get());
}

namespace {

// A descriptor closed with its holder unless handed on.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// The regular file `name` opened for reading (no terminal taken, no wait
// on a FIFO), -1 for anything else: such a name is opened by the stream
// layer as before and read unlocked.
int open_regular(const char *name)
{
    const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Other slots that read the file of `fd` (slot `self` aside) as netCDF
// and last saw it otherwise than it is now let go of their dataset, and
// renew it at their next read: the HDF5 library hands a new open of a file
// it holds open the content it holds of it, so that a netCDF-4 file
// changed or cut under one slot would read as it was for every new open.
void release_stale(int self, int fd)
{
    const GRD_lock_seen now = GRD_lock_look(fd, false);
    if (!now.known) return;
    for (int i = 0; i < GRD_MAX_FILES; ++i) {
        Slot &o = state.slots[static_cast<size_t>(i)];
        if (i == self || !o.file || o.file->type != GRD_NETCDF || o.file->fd < 0 || o.lock_fd < 0 || o.depth > 0)
            continue;
        struct stat st;
        if (fstat(o.lock_fd, &st) != 0 || st.st_dev != now.st.st_dev || st.st_ino != now.st.st_ino) continue;
        if (GRD_lock_same(o.seen, now)) continue;
        grd_held::close_held(&o.file->fd, &o.image);
        o.seen.known = false;
    }
}

int free_slot()
{
    for (int i = 0; i < GRD_MAX_FILES; ++i)
        if (!state.slots[i].file) return i;
    return -1;
}

// The slot of GRD_open, `out` the write of a regular file created or
// replaced (then `filename` is where its new content is written and the
// slot is named by the write's label), else NULL.
int open_slot(const char *filename, int f_access, int *f_type, std::unique_ptr<GRD_replace> out, bool close_keeps)
{
    const int slot = free_slot();
    if (slot < 0) return -1;

    // A regular file read is opened once, here, and everything of the
    // open (type, header, what an interrupted write left) is read from
    // that open file under its read lock: a name renamed meanwhile changes
    // nothing of what is read.  Each later read locks the same file.
    Fd own;
    std::string label = filename;
    if (f_access == 0 && !FILE_is_stdio(filename) && filename[0] != '|') {
        char full[FILE_NAME_LEN] = "";
        if (filename[0] == '~' && FILE_add_user_path(filename, full) == 0) label = full;
        own.fd = open_regular(label.c_str());
    }
    const int lock = own.fd;
    int netcdf_fd = -1;
    std::unique_ptr<GRD_append> append;
    struct Locked {
        int fd, got;
        ~Locked()
        {
            if (got == 0) GRD_lock_read_end(fd);
        }
    } locked{lock, lock < 0 ? 1 : GRD_lock_read_begin(lock, label.c_str())};
    if (locked.got == -2) return -1;
    if (lock >= 0) GRD_kept_check(lock, label, true, true, nullptr);

    int type = *f_type;
    if (FILE_is_stdio(filename) && type != GRD_TEXT && type != GRD_BINARY && type != GRD_GRIB)
        type = GRD_TEXT;
    if (type == GRD_DETECT) {
        if (f_access != 0) return -1;   // writing needs a type
        type = lock >= 0 ? detect_fd(lock) : GRD_chktype(filename);
        // A regular file of no kind the package reads says so; a name that
        // cannot be opened, or no regular file, is refused silently as
        // before (the callers say they cannot open it).
        if (type < 0 && lock >= 0)
            MESS_print(kError,
                       "GRD_open: Grid file is of no kind the package reads (grid records, GRIB, GRID code, "
                       "netCDF): %s\n",
                       label.c_str());
        if (type < 0) return -1;
    }

    auto gf = new_file();
    if (is_stream_type(type)) {
        const char *mode = nullptr;
        if (f_access == 0) mode = "r";
        else if (f_access == 1) mode = "w";
        // Appending adds records to a file of the package's own records; a
        // repeated "VEDOZAV" line is passed over when read.
        else if (f_access == 2 && type >= GRD_TEXT_BARE && type <= GRD_BINARY) mode = "a";
        if (!mode) return -1;
        if (lock >= 0) {
            gf->file = fdopen(lock, "r");
            if (gf->file) own.release();
        } else if (f_access == 2 && !FILE_is_stdio(filename) && filename[0] != '|') {
            // A regular file takes each record under the writers' locks,
            // once it is known to take it (grd_append.h).
            char full[FILE_NAME_LEN] = "";
            if (filename[0] == '~' && FILE_add_user_path(filename, full) == 0) label = full;
            switch (GRD_append::open(label, label, takes_records, &append)) {
            case GRD_append::Opened::refused: return -1;
            case GRD_append::Opened::elsewhere: gf->file = FILE_open(filename, mode); break;
            case GRD_append::Opened::appending: {
                const int fd = append->stream_fd();
                gf->file = fd < 0 ? nullptr : fdopen(fd, "a");
                if (fd >= 0 && !gf->file) close(fd);
                break;
            }
            }
        } else {
            gf->file = FILE_open(filename, mode);
        }
        if (!gf->file) {
            // A name written as it is (a link that leads nowhere, a device)
            // that the system refuses: its reason.
            if (f_access == 1)
                MESS_print(kError, "GRD_open: Grid file may not be written (%s): %s\n", std::strerror(errno),
                           string_printable(out ? out->label() : filename).c_str());
            return -1;
        }
        // The new content is written through its own stream: a stream that
        // the slot's close finds unflushed keeps the old file.
        gf->hfile = nullptr;
        gf->fd = 1;
    } else if (type == GRD_NETCDF) {
        if (f_access != 0 && f_access != 1) return -1;
        // The library removes what it fails to create: a name that holds
        // anything but a regular file (a device, a FIFO, a dangling link) is
        // never handed to it for writing.
        if (f_access == 1 && !new_or_regular(filename)) {
            MESS_print(kError, "GRD_open: A netCDF grid file is written only as a regular file: %s\n",
                       string_printable(filename).c_str());
            return -1;
        }
        int id = -1;
        std::string why;
        if (lock >= 0) {
            release_stale(slot, lock);
            id = open_netcdf(lock, "GRD_open", label.c_str(), &state.slots[slot].image, &why);
        } else {
            // The access layer checks the header of a file to read before
            // the library sees it; the library's own reports are off while
            // it opens.
            *CDF_calls().ncopts = 0;
            id = CDF_open_dataset(filename, f_access, nullptr, &why);
            *CDF_calls().ncopts = NC_VERBOSE;
        }
        // A file the library refuses to read (cut short, damaged, of a
        // format it does not take) is said, with the library's reason.
        if (id == -1 && f_access == 0 && !why.empty())
            MESS_print(kError, "GRD_open: Unable to read netCDF file (%s): %s\n", why.c_str(), label.c_str());
        if (id == -1 && f_access == 1 && !why.empty())
            MESS_print(kError, "GRD_open: Unable to create netCDF file (%s): %s\n", why.c_str(),
                       string_printable(out ? out->label() : filename).c_str());
        if (id == -1) return -1;
        gf->file = nullptr;
        gf->fd = id;
        netcdf_fd = own.release();
    } else {
        return -1;
    }
    gf->type = type;
    *f_type = type;
    Slot &s = state.slots[slot];
    s.file = std::move(gf);
    s.name = out ? out->label() : filename;
    s.label = out ? out->label() : label;
    s.out = std::move(out);
    s.close_keeps = close_keeps;
    s.locked = lock >= 0;
    s.lock_fd = netcdf_fd;
    // The look of the open, under its read lock: the file as the reads
    // after it find it unless it changes.
    s.times_tell = GRD_lock_times_tell(lock_fd(s));
    s.seen = GRD_lock_look(lock_fd(s), s.times_tell);
    s.append = std::move(append);
    return slot;
}

// How GRD_open writes a name (access 1).
enum class Writes { refused, direct, replaced };

// Prepares in *out the creation or replacement of the regular file (or
// free name) `filename` as a new file in its folder (grd_replace.h), for
// type `type`: `direct` for a name that holds something else (a device, a
// FIFO, a link that leads nowhere), written as it is; `refused` after a
// message when the file may not be written or no new content can be made
// for it (a type that writes nothing is refused before anything is made).
Writes prepare_write(const char *filename, int type, std::unique_ptr<GRD_replace> *out)
{
    if (!is_stream_type(type) && type != GRD_NETCDF) return Writes::refused;
    std::string full = filename;
    char expanded[FILE_NAME_LEN] = "";
    if (filename[0] == '~' && FILE_add_user_path(filename, expanded) == 0) full = expanded;
    struct stat st;
    bool existed = false;
    // A name that can hold no grid file is refused here, with the reason
    // (a folder; a link that loops or leads through something that is no
    // folder): nothing would be written, and the old file stays.
    auto refused = [&](int err) {
        MESS_print(kError, "GRD_open: Grid file may not be written (%s): %s\n", std::strerror(err),
                   string_printable(filename).c_str());
        return Writes::refused;
    };
    if (lstat(full.c_str(), &st) == 0) {
        const bool link = S_ISLNK(st.st_mode);
        // A link that leads nowhere is written as it is: the system makes
        // the file it names, or refuses (said at the open).
        if (link && stat(full.c_str(), &st) != 0) return errno == ENOENT ? Writes::direct : refused(errno);
        if (S_ISDIR(st.st_mode)) return refused(EISDIR);
        if (!S_ISREG(st.st_mode)) return Writes::direct;
        // A link to a file: the file it names is written, the link stays.
        if (link) {
            char *real = realpath(full.c_str(), nullptr);
            if (!real) return refused(errno);
            full = real;
            std::free(real);
        }
        existed = true;
    } else if (errno != ENOENT) {
        return refused(errno);
    }
    // A file the user may not write is not replaced either, though the
    // folder would take the new file: its mode says keep it.
    if (existed && faccessat(AT_FDCWD, full.c_str(), W_OK, AT_EACCESS) != 0) return refused(errno);
    if (existed) GRD_tell_kept(full, filename);
    *out = std::make_unique<GRD_replace>();
    std::string why;
    if (!(*out)->start(full, existed ? &st : nullptr, filename, &why)) {
        // Without a reason of its own the folder refused a new file (its
        // folder missing, or one the user may not write), errno saying why.
        const int err = errno;
        if (why.empty())
            why = "No new grid file can be made in its folder (" + std::string(std::strerror(err)) + ")";
        MESS_print(kError, "GRD_open: %s: %s\n", why.c_str(), string_printable(filename).c_str());
        out->reset();
        return Writes::refused;
    }
    return Writes::replaced;
}

}  // namespace

int GRD_open(const char *filename, int f_access, int *f_type)
{
    if (!filename || !f_type || free_slot() < 0) return -1;
    // A regular file created or replaced is written as a new file in its
    // folder, which takes the name at the close (grd_replace.h).
    if (f_access == 1 && !FILE_is_stdio(filename) && filename[0] != '|') {
        std::unique_ptr<GRD_replace> out;
        switch (prepare_write(filename, *f_type, &out)) {
        case Writes::refused: return -1;
        case Writes::direct: break;
        case Writes::replaced: {
            const std::string name = out->write_name();
            return open_slot(name.c_str(), 1, f_type, std::move(out), true);
        }
        }
    }
    return open_slot(filename, f_access, f_type, nullptr, false);
}

int GRD_open_replacing(GRD_replace &&out, int *f_type, bool close_keeps)
{
    if (!f_type || !out.active()) return -1;
    const std::string name = out.write_name();
    return open_slot(name.c_str(), 1, f_type, std::make_unique<GRD_replace>(std::move(out)), close_keeps);
}

int GRD_hdr_open(int grd_fd, const char *filename)
{
    GRD_file *gf = slot_file(grd_fd);
    if (!gf || !state.use_hdrfile || gf->type != GRD_GRIB || !filename || !*filename) return -1;
    if (gf->hfile) FILE_close(gf->hfile);
    gf->hfile = FILE_open(filename, "r");
    // The lines the slot read of an index attached before are not this
    // index's: its records are found anew.
    GRIB_grd_rewind(grd_fd);
    return gf->hfile ? 0 : -1;
}

namespace {

// The rewind of an open slot (GRD_rewind), once its read is under way.
//
// Every record then reads as after a fresh open: the slot's number and the
// layer's positions start again as GRD_getinfo starts them, so that no
// position of a record read before the rewind is taken for another record.
int rewind_file(int grd_fd, GRD_file *gf)
{
    if (gf->type == GRD_NETCDF) {
        gf->cur_var = -1;
        gf->num = 0;
        return 0;
    }
    if (!gf->file || is_std_stream(gf->file)) return 0;
    state.slots[grd_fd].pos = GRD_layer_pos{};
    if (gf->type == GRD_GRIB) {
        GRIB_grd_rewind(grd_fd);
        // Images decoded ahead belong to what the file held before.
        GRIB2_ahead_close(gf->file);
    }
    // The file is read again from the disk: octets buffered before the
    // rewind may be those of content since rewritten in place, and a seek
    // into the buffer would hand them out again.
    if (std::fflush(gf->file) != 0 || (gf->hfile && std::fflush(gf->hfile) != 0)) {
        MESS_print(kError, "GRD_rewind: Unable to read grid file again: %s\n", GRD_slot_name(grd_fd));
        return -1;
    }
    std::rewind(gf->file);
    if (gf->hfile) std::rewind(gf->hfile);
    if (gf->type == GRD_TEXT || gf->type == GRD_BINARY) {
        // Pass over the file line; a file without one starts with its first
        // record.
        char line[161];
        if (fgetline(gf->file, line) == EOF || std::strncmp(line, kFileLine, 7) != 0) std::rewind(gf->file);
    }
    gf->num = 0;
    if (gf->type == GRD_GRID_CODE) GRD_code_rewind(grd_fd);
    return 0;
}

int rewind_guarded(int grd_fd, GRD_file *gf);

}  // namespace

int GRD_slot_rewind(int grd_fd, GRD_file *gf) { return rewind_file(grd_fd, gf); }

int GRD_rewind(int grd_fd)
{
    GRD_file *gf = slot_file(grd_fd);
    if (!gf) return -1;
    // A rewind reads the file's first line.
    return rewind_guarded(grd_fd, gf);
}

int GRD_close(int grd_fd)
{
    if (!in_range(grd_fd)) return -1;
    return GRD_close_as(grd_fd, "GRD_close", state.slots[grd_fd].close_keeps);
}

int GRD_close_as(int grd_fd, const char *who, bool keep)
{
    if (!in_range(grd_fd)) return -1;
    Slot &s = state.slots[grd_fd];
    if (!s.file) return 0;
    if (s.file->type == GRD_GRIB) GRIB_grd_close(grd_fd);
    // A file line that no record followed still goes to the file.
    bool ok = !s.append || s.append->finish(who, s.name) == 0;
    s.append.reset();
    if (s.record_mem) std::fclose(std::exchange(s.record_mem, nullptr));
    std::free(std::exchange(s.record_buf, nullptr));
    s.record_len = 0;
    if (s.read_back) {
        if (s.file->type == GRD_GRIB) GRIB2_ahead_close(s.read_back);
        // Only read through: its close has nothing to lose.
        std::fclose(std::exchange(s.read_back, nullptr));
    }
    // A stream that failed a write may have dropped what it held: the
    // close alone would not say so.
    if (s.out && s.file->file && std::ferror(s.file->file)) ok = false;
    ok = close_file(s.file.get()) && ok;
    s.image.release();
    // The new content of a file created or replaced takes the name only
    // when every byte of it reached the file: else the name keeps the old.
    if (s.out) {
        std::string why;
        if (!ok) {
            if (keep) MESS_print(kError, "%s: Grid file did not close cleanly and keeps what it held: %s\n", who,
                                 s.name.c_str());
            s.out->discard();
        } else if (!keep) {
            s.out->discard();
        } else if (!s.out->commit(&why)) {
            MESS_print(kError, "%s: %s: %s\n", who, why.c_str(), s.name.c_str());
            ok = false;
        }
        s.out.reset();
    }
    s.close_keeps = false;
    s.file.reset();
    s.name.clear();
    s.label.clear();
    if (s.lock_fd >= 0) close(s.lock_fd);
    s.lock_fd = -1;
    s.locked = false;
    s.times_tell = false;
    s.seen = GRD_lock_seen{};
    s.pos = GRD_layer_pos{};
    s.place = Slot::Place{};
    // The hook runs on a free slot: it may open the slot again.
    if (const GRD_close_hook hook = std::exchange(s.on_close, nullptr)) hook(grd_fd);
    return ok ? 0 : -1;
}

// ---- operations by file type ----

namespace {

int getinfo_by_type(int grd_fd, GRD_file *gf, GRD_info *info)
{
    switch (gf->type) {
    case GRD_TEXT_BARE: case GRD_TEXT: case GRD_BINARY: case GRD_OLD:
        return GRD_text_getinfo(grd_fd, gf, info);
    case GRD_NETCDF: return CDF_grd_getinfo(grd_fd, gf, info);
    case GRD_GRIB: return GRIB_grd_getinfo(grd_fd, gf, info);
    case GRD_GRID_CODE: return GRD_code_getinfo(grd_fd, gf, info);
    default: return -1;
    }
}

// The slot's file changed since its last look, or may have: what the
// slot holds of the content read before is dropped and the file is read
// from its start, as a new open would; `again` also reads its information
// again, as GRD_getinfo did before the change.  `moved`: its size or times
// moved (a change seen, not only a change the file clock's tick may hide):
// the file is then checked as GRD_open checks it, and what an interrupted
// write in place left is said as GRD_open says it.  A file that write left
// cut is not read (its content is no whole version) until it is whole
// again.  GRIB files keep their own walk of a changed file (grib_grd).  0,
// or -1 after a message; nothing is recorded then, and the next read tries
// again.
int renew(int grd_fd, Slot &s, bool again, bool moved, const GRD_lock_seen &now)
{
    GRD_file *gf = s.file.get();
    const int fd = lock_fd(s);
    // The place of a file of package records stands only if it is kept
    // below; a renewal that fails leaves none.
    Slot::Place place = std::exchange(s.place, Slot::Place{});
    if (moved && grd_place::kept_place(place, gf->type, gf->num, state.slots[grd_fd].pos, fd, now)) {
        // A file of package records that only grew keeps the slot's place;
        // the octets the stream holds go all the same (those past the old
        // end).  It carries no mark, and begins as it did: nothing for the
        // checks below to say.
        // The stream is set at the slot's record: the stream then knows
        // where it stands, and asks the system nothing to tell it.
        if (!gf->file || std::fflush(gf->file) != 0 ||
            std::fseek(gf->file, state.slots[grd_fd].pos.cur_pos, SEEK_SET) != 0) {
            MESS_print(kError, "GRD_read: Unable to read grid file again: %s\n", s.name.c_str());
            return -1;
        }
        s.place = std::move(place);
        ++state.places_kept;
        return 0;
    }
    if (moved) {
        if (GRD_kept_check(fd, s.label, true, true, nullptr) == 1) return -1;
        if (kind(detect_fd(fd)) != kind(gf->type)) {
            MESS_print(kError, "GRD_read: Grid file holds another kind of file since it was opened: %s\n",
                       s.name.c_str());
            return -1;
        }
    }
    if (gf->type == GRD_GRIB) return 0;
    auto failed = [&] {
        MESS_print(kError, "GRD_read: Unable to read grid file again: %s\n", s.name.c_str());
        return -1;
    };
    GRD_info scratch{};
    if (gf->type == GRD_NETCDF) {
        // A file that left its name, unchanged: the slot reads on the
        // version it holds, from a copy of its own (grd_held.h).
        if (gf->fd >= 0 && grd_held::left_its_name(s.seen, s.label, fd, now) &&
            (s.image.held() || grd_held::move_to_copy(&gf->fd, &s.image, fd, s.label.c_str(), now)))
            return 0;
        // The record the slot stands at, kept when the file did not move:
        // the dataset is opened again only because a change within the
        // file clock's last tick could have hidden in it (a read of "the
        // current record" then still reads that record).
        const int num = gf->num;
        grd_held::close_held(&gf->fd, &s.image);
        release_stale(grd_fd, fd);
        auto fresh = new_file();
        fresh->type = GRD_NETCDF;
        std::string why;
        fresh->fd = open_netcdf(fd, "GRD_read", s.name.c_str(), &s.image, &why, s.label.c_str());
        *gf = *fresh;
        if (gf->fd == -1 && !why.empty()) {
            // The library's reason, or why no whole copy could be made.
            MESS_print(kError, "GRD_read: Unable to read grid file again (%s): %s\n", why.c_str(), s.name.c_str());
            return -1;
        }
        if (gf->fd == -1) return failed();
        if (again && getinfo_by_type(grd_fd, gf, &scratch) != 0) return failed();
        // (A file of the package's schema: a foreign file's place is more
        // than a number, and it is read from its start as before.)
        if (!moved && gf->itype == 0) gf->num = num;
        return 0;
    } else if (!gf->file || std::fflush(gf->file) != 0 || std::fseek(gf->file, 0, SEEK_SET) != 0) {
        // Octets buffered by the stream are those of the old content.
        return failed();
    }
    if (again && getinfo_by_type(grd_fd, gf, &scratch) != 0) return failed();
    return 0;
}

// Drops the octets a stream of package records holds buffered: while the
// file changed within the present tick of the file clock, a change may
// leave its size and times as they were, and the next octets come from
// the disk.  false after a message when the stream cannot drop them.
bool drop_buffer(const Slot &s)
{
    FILE *f = s.file->file;
    if (!f || is_std_stream(f) || s.file->type == GRD_GRIB || s.file->type == GRD_NETCDF) return true;
    if (std::fflush(f) == 0) return true;
    MESS_print(kError, "GRD_read: Unable to read grid file again: %s\n", s.name.c_str());
    return false;
}

// Before a read without a lock: what it may change of the slot and have
// to give back (forget) is noted.
void remember(int grd_fd, Slot &s)
{
    if (s.file->type == GRD_GRIB) GRIB_grd_mark(grd_fd);
    s.num_before = s.file->num;
    s.pos_before = s.pos;
}

// What a read that was done without a lock derived from a file that
// changed under it goes: the read is done again under the lock, and the
// slot's look is forgotten, so that the file is renewed first.  A GRIB
// walk goes back to where it stood before the read (remember), not to its
// start: the GRIB reader tells a file that only grew, whose walk goes on
// from there, from one written anew (grib_grd), and a walk from the start
// at every read that meets a growing file would cost the square of its
// products.  Images decoded ahead go: they may be of octets the writer
// was changing.  A slot of package records goes back to its place before
// the read, which a file that only grew keeps (grd_place.h).
void forget(int grd_fd, Slot &s)
{
    s.seen.known = false;
    if (grows_on(s.file->type)) {
        s.file->num = s.num_before;
        s.pos = s.pos_before;
    }
    if (s.file->type == GRD_GRIB && s.file->file) {
        GRIB_grd_back(grd_fd);
        GRIB2_ahead_close(s.file->file);
    }
}

// Whether a slot's reads may go without a lock: only where this package's
// own code parses the octets read (package records, GRID code, GRIB).  A
// library that parses them (netCDF, HDF5) follows what it read of one
// version into the octets of the next before any check after the read
// could throw the read away: such files are always read under the lock.
bool reads_unlocked(const Slot &s) { return is_stream_type(s.file->type); }

// Runs `read`, a read of slot `grd_fd`'s file, so that it returns what
// one whole version of the file holds, and undoes with `undo` what a read
// that has to be done again changed of its caller's.
//
// What a read may assume (the one place that says it; the readers of the
// file types know nothing of locks or looks):
// - The octets it reads through the slot are those of one whole version of
//   the file, or the read does not stand: it is thrown away, its messages
//   with it, and done again under the lock.  A version is never one that
//   an interrupted write left cut (renew).
// - The file's status as the read found it when it began (GRD_slot_stat)
//   is that version's; a reader uses it in place of a look of its own.
// - Everything the read does on its own slot runs inside it: the slot is
//   marked as reading (Reading) before anything else, a renewal of the slot
//   included, and the readers reach their own slot only through the calls
//   of grd_format.h (GRD_slot_rewind), never through GRD_rewind or
//   GRD_read, so no read ever enters the lock and renewal of its own slot
//   a second time.  A debug build aborts on a public call on the slot from
//   within a read (through a hook such as a message writer); other builds
//   run it under the outer read.
// - Messages: what it prints reaches the user only when the read stands.
// - A read done again finds what the reads before it left, as if the read
//   thrown away had not been: it costs no walk of a GRIB file from its start
//   (remember, forget).
//
// How: a file of a type whose reads may go without a lock (reads_unlocked),
// whose last look under the lock was settled and that did not change since,
// is read without a lock and checked after the read (grd_lock.cpp says why
// that check suffices); any other read, and one the check refuses, locks
// the file while it reads, after it renews the slot for a file changed
// since (`again` as for renew).  A file that is no regular file, or whose
// file system takes no locks, is read as before locks were taken.
// A read of slot `grd_fd` entered from within a read of the same slot: a
// fault of the caller's code, which aborts a debug build with a word.
void reentered([[maybe_unused]] int grd_fd)
{
#ifndef NDEBUG
    std::fprintf(stderr, "GRD_read: a read of grid-file slot %d entered from within a read of it\n", grd_fd);
    std::abort();
#endif
}

// A read of slot `s`, which writes a new file (GRD_open for writing, the
// calculator's output): `read` reads the content written so far, the
// record just written included, and leaves the write as it was.  The
// records are written through the slot's stream, which always stands at
// the end of what was written: a read through it would fail on a stream
// opened only for writing (and mark it failed, so that the close keeps the
// old file), and a rewind would move it back over the records written.  So
// the bytes it holds go to the file, and the read runs on a stream of its
// own opened on the new file (its own offset and buffer), swapped in for
// the read's length; the reading place (the slot's record number and
// positions) is the reads' alone, as no write looks at it.  The stream's
// buffer is dropped first: the file grew since the last read.  A netCDF
// slot reads through the library's dataset, which holds what was written;
// its records are counted anew, as those written since the last
// GRD_getinfo count too.  0, or -1 (a message where the content cannot be
// reached; the reader's own otherwise).
int read_back(Slot &s, const std::function<int()> &read)
{
    GRD_file *gf = s.file.get();
    if (gf->type == GRD_NETCDF) {
        int dims = 0, vars = 0, atts = 0, records = -1;
        long count = 0;
        if (gf->fd >= 0 && CDF_calls().ncinquire(gf->fd, &dims, &vars, &atts, &records) != -1 && records >= 0 &&
            CDF_calls().ncdiminq(gf->fd, records, nullptr, &count) != -1)
            gf->max_num = std::max(count, 0L);
        return read();
    }
    if (!gf->file) return read();
    if (std::fflush(gf->file) != 0) {
        MESS_print(kError, "GRD_read: Unable to read back what was written to grid file (%s): %s\n",
                   std::strerror(errno), string_printable(s.name).c_str());
        return -1;
    }
    if (!s.read_back) s.read_back = std::fopen(s.out->write_name().c_str(), "re");
    if (!s.read_back || std::fflush(s.read_back) != 0) {
        MESS_print(kError, "GRD_read: Unable to read back what was written to grid file (%s): %s\n",
                   std::strerror(errno), string_printable(s.name).c_str());
        if (s.read_back) std::fclose(std::exchange(s.read_back, nullptr));
        return -1;
    }
    std::clearerr(s.read_back);
    FILE *written = std::exchange(gf->file, s.read_back);
    const int r = read();
    gf->file = written;
    return r;
}

template <class Read, class Undo>
int guarded(int grd_fd, bool again, Read read, Undo undo)
{
    Slot &s = state.slots[grd_fd];
    if (s.depth > 0) reentered(grd_fd);
    if (s.out) {
        const Reading r(s, nullptr);
        return read_back(s, read);
    }
    const int fd = lock_fd(s);
    if (fd < 0 || s.depth > 0) {
        const Reading r(s, nullptr);
        return read();
    }
    const char *label = s.name.c_str();
    const int quick = reads_unlocked(s) ? GRD_lock_read_quick(fd, label, s.seen) : 0;
    if (quick == -2) return -1;
    if (quick == 1) {
        // The messages of a read that may be done again wait for the check.
        MESS_held said;
        remember(grd_fd, s);
        int res = -1;
        {
            // The file as the slot's look saw it, unless the check after the
            // read finds otherwise.
            const Reading r(s, &s.seen.st);
            res = read();
        }
        if (GRD_lock_read_quick_end(fd, s.seen)) {
            said.release();
            return res;
        }
        undo();
        forget(grd_fd, s);
    }
    const ReadLock lock(fd, label);
    if (lock.refused()) return -1;
    const GRD_lock_seen now = GRD_lock_look(fd, s.times_tell);
    // The slot reads from here on: a renewal that reads the file (its
    // information read again) runs inside this read.
    const Reading r(s, now.known ? &now.st : nullptr);
    const bool moved = !GRD_lock_same(s.seen, now);
    // The first settled look after one that was not: a change within the
    // last tick may have left the size and times as they were.
    if (moved || (now.settled && !s.seen.settled)) {
        if (renew(grd_fd, s, again, moved, now) != 0) return -1;
    } else if (!now.settled && !drop_buffer(s)) {
        return -1;
    }
    s.seen = now;
    const int res = read();
    if (grows_on(s.file->type)) grd_place::take_place(&s.place, s.file->num, s.pos, fd, now);
    return res;
}

int rewind_guarded(int grd_fd, GRD_file *gf)
{
    return guarded(grd_fd, true, [&] { return rewind_file(grd_fd, gf); }, [] {});
}

int read_by_type(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    switch (gf->type) {
    case GRD_TEXT_BARE: case GRD_TEXT: case GRD_BINARY: case GRD_OLD:
        return GRD_text_read(grd_fd, gf, grd, rep_type, grdnum);
    case GRD_NETCDF: return CDF_grd_read(grd_fd, gf, grd, rep_type, grdnum);
    case GRD_GRIB: return GRIB_grd_read(grd_fd, gf, grd, rep_type, grdnum);
    case GRD_GRID_CODE: return GRD_code_read(grd_fd, gf, grd, rep_type, grdnum);
    default: return -1;
    }
}

}  // namespace

int GRD_getinfo(int grd_fd, GRD_info *info)
{
    GRD_file *gf = slot_file(grd_fd);
    if (!gf || !info) return -1;
    return guarded(grd_fd, false, [&] { return getinfo_by_type(grd_fd, gf, info); }, [] {});
}

int GRD_read(int grd_fd, GRD_report *grd, int rep_type, int *grdnum)
{
    if (!grd) return -1;
    GRD_file *gf = slot_file(grd_fd);
    int res = -1;
    if (gf && grdnum) {
        // The file is checked, or locked, while it is read, not between
        // reads: a write in place goes on between two reads, and the read
        // after it reads the new content.
        const int asked = *grdnum;
        res = guarded(grd_fd, true, [&] { return read_by_type(grd_fd, gf, grd, rep_type, grdnum); },
                      [&] { *grdnum = asked; });
    }
    // A read that fails, whatever the type and wherever it stopped, leaves
    // the report empty (see GRD_read in grd_read.h): a reader that refused a
    // record halfway may have written a new domain over the old values.
    if (res != 0) GRD_free(grd);
    return res;
}

namespace {

// What `write` writes into the slot's stream, taken in memory into *out
// (octets of the slot's record stream, valid until its next capture): a
// record appended goes to its file in one write, after the checks
// (grd_append.h).  The stream is made once for the slot and written again
// from its start for each record.  0, or -1 (after a message).
int captured(Slot &s, const char *who, const std::function<int()> &write, std::string_view *out)
{
    GRD_file *gf = s.file.get();
    if (!s.record_mem) s.record_mem = open_memstream(&s.record_buf, &s.record_len);
    if (!s.record_mem || std::fseek(s.record_mem, 0, SEEK_SET) != 0) {
        MESS_print(kError, "%s: No memory for a grid record of: %s\n", who, s.name.c_str());
        return -1;
    }
    FILE *file = std::exchange(gf->file, s.record_mem);
    const int r = write();
    gf->file = file;
    const bool flushed = std::fflush(s.record_mem) == 0 && !std::ferror(s.record_mem);
    if (r == 0 && !flushed) MESS_print(kError, "%s: No memory for a grid record of: %s\n", who, s.name.c_str());
    if (r != 0 || !flushed) {
        // A stream that failed is made anew for the next record.
        std::fclose(std::exchange(s.record_mem, nullptr));
        std::free(std::exchange(s.record_buf, nullptr));
        s.record_len = 0;
        return -1;
    }
    *out = std::string_view(s.record_buf ? s.record_buf : "", s.record_buf ? s.record_len : 0);
    return 0;
}

// The stream of a record larger than kRecordKept goes with the record: a
// slot keeps no more than that between its records, whatever the largest
// one it appended.
constexpr size_t kRecordKept = size_t{1} << 20;
void release_large_record(Slot &s)
{
    if (!s.record_mem || s.record_len <= kRecordKept) return;
    std::fclose(std::exchange(s.record_mem, nullptr));
    std::free(std::exchange(s.record_buf, nullptr));
    s.record_len = 0;
}

}  // namespace

int GRD_putinfo(int grd_fd, GRD_info *info)
{
    GRD_file *gf = slot_file(grd_fd);
    if (!gf) return -1;
    switch (gf->type) {
    case GRD_TEXT_BARE: case GRD_TEXT: case GRD_BINARY:
        if (GRD_append *a = state.slots[grd_fd].append.get()) {
            // The file line goes with the first record: a record that
            // cannot be written leaves no line behind.
            std::string_view line;
            if (captured(state.slots[grd_fd], "GRD_putinfo", [gf] { return GRD_text_putinfo(gf); }, &line) != 0)
                return -1;
            a->hold(line);
            return 0;
        }
        return GRD_text_putinfo(gf);
    case GRD_GRIB: case GRD_GRID_CODE:
        return 0;
    case GRD_NETCDF:
        return info ? CDF_grd_putinfo(grd_fd, gf, info) : -1;
    default:
        return -1;
    }
}

int GRD_write(int grd_fd, GRD_report *grd, int, int *grd_num)
{
    GRD_file *gf = slot_file(grd_fd);
    if (!gf) return -1;
    GRD_append *a = state.slots[grd_fd].append.get();
    if (!grd || !grd->grid) {
        // The file line held for this record goes with it.
        if (a) a->drop();
        return -1;
    }
    switch (gf->type) {
    case GRD_TEXT_BARE: case GRD_TEXT: case GRD_BINARY:
        if (a) {
            std::string_view record;
            if (captured(state.slots[grd_fd], "GRD_write", [&] { return GRD_text_write(grd_fd, gf, grd); },
                         &record) != 0) {
                a->drop();
                return -1;
            }
            const int r = a->add("GRD_write", state.slots[grd_fd].name, record);
            release_large_record(state.slots[grd_fd]);
            return r;
        }
        return GRD_text_write(grd_fd, gf, grd);
    case GRD_NETCDF:
        return grd_num ? CDF_grd_write(grd_fd, gf, grd, grd_num) : -1;
    default:
        // No GRIB encoder; "VEDOZAV4" and GRID code are read only.
        return -1;
    }
}

// ---- options ----

int GRD_use_hdr_file(int val)
{
    state.use_hdrfile = val;
    return 0;
}

int GRD_set_format(const char *str)
{
    if (!str) return 0;
    // The format is handed to printf with one float: anything else in it
    // would read or write memory that is not there.
    if (*str && (std::strlen(str) > kFormatMax || !valid_value_format(str))) {
        MESS_print(kError, "GRD_set_format: Invalid value format: %s\n", str);
        return 0;
    }
    std::strcpy(state.format, str);
    return 0;
}

const char *GRD_get_format() { return state.format; }
long GRD_places_kept() { return state.places_kept; }
int GRD_get_use_hdr_file() { return state.use_hdrfile; }

// ---- positions ----

GRD_file *GRD_get_gfile(int ind) { return slot_file(ind); }

long GRD_get_pos(int grd_fd) { return GRD_positions(grd_fd).cur_pos; }

int GRD_setpos(int grd_fd, long offset, int grdnum)
{
    GRD_file *gf = slot_file(grd_fd);
    if (!gf) return -1;
    if (gf->type == GRD_GRIB && gf->file) {
        std::fseek(gf->file, offset, SEEK_SET);
        state.slots[grd_fd].pos.new_pos = offset;
        gf->num = grdnum;
    }
    return 1;
}

int GRD_get_header(int grd_fd, char *header)
{
    GRD_file *gf = slot_file(grd_fd);
    if (!gf || !gf->file || !header) return -1;
    std::memset(header, 0, kHeaderBytes);
    return guarded(grd_fd, true, [&] {
        // A stream that cannot go back (standard input) is not read ahead.
        if (std::fseek(gf->file, state.slots[grd_fd].pos.cur_pos, SEEK_SET) != 0) return -1;
        (void)std::fread(header, 1, kHeaderBytes, gf->file);
        std::clearerr(gf->file);
        std::fseek(gf->file, state.slots[grd_fd].pos.cur_pos, SEEK_SET);
        return 0;
    }, [] {});
}

void GRD_reset()
{
    for (int i = 0; i < GRD_MAX_FILES; ++i) GRD_close(i);
    state.use_hdrfile = 1;
    state.format[0] = '\0';
}
