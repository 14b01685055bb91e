// Read and write locks of grid files (see grd_lock.h): readers lock each
// read, a writer in place its whole write, an appender each record, and
// none starves the others.
#include "gridfile/grd_lock.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/mess.h"
#include "gridfile/grd_io.h"

namespace {

constexpr M_type kError = 192;

// A file by its device and inode.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId &o) const { return dev == o.dev && ino == o.ino; }
};

struct State {
    int wait_ms = 10000;   // the bound of a wait for a lock
    void (*read_seam)() = nullptr;
    void (*append_seam)() = nullptr;
    void (*wait_seam)() = nullptr;
    bool quick = true;     // reads may go without a lock (test seam)
    // This process's reads in progress (the descriptors they lock) and
    // writes in place, so that a refusal names the holder truly (an
    // append holds its lock only within one call).  Guarded by `ids`.
    std::mutex ids;
    std::vector<int> reading;
    std::vector<FileId> writing;
};
State state;

}  // namespace

namespace {

// The two ranges of the locks (see grd_lock.h), far past any file's end.
constexpr off_t kGate = off_t{1} << 62;
constexpr off_t kData = kGate + 1;

// fcntl `cmd` with a lock of `type` on the byte at `at`; 0 or the errno.
// For F_OFD_GETLK *type becomes the type of a lock in the way, or F_UNLCK.
int range_lock(int fd, int cmd, short *type, off_t at)
{
    struct flock l {};
    l.l_type = *type;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    for (;;) {
        if (fcntl(fd, cmd, &l) == 0) {
            *type = l.l_type;
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

// A lock of `type` on `at` taken without waiting: 0, EWOULDBLOCK when
// another holds the range, or the errno of a file system without them.
int try_range(int fd, short type, off_t at)
{
    const int e = range_lock(fd, F_OFD_SETLK, &type, at);
    return e == EAGAIN || e == EACCES ? EWOULDBLOCK : e;
}

void let_go(int fd, off_t at)
{
    short type = F_UNLCK;
    (void)range_lock(fd, F_OFD_SETLK, &type, at);
}

// Tries `attempt` until it answers anything but EWOULDBLOCK, or the wait
// set by GRD_lock_wait runs out (EWOULDBLOCK): its answer.  The naps grow
// from 1 to 50 ms.
template <class Attempt>
int patiently(Attempt attempt)
{
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    long long step_ms = 1;
    for (;;) {
        const int r = attempt();
        if (r != EWOULDBLOCK) return r;
        timespec t {};
        clock_gettime(CLOCK_MONOTONIC, &t);
        const long long spent = (t.tv_sec - start.tv_sec) * 1000LL + (t.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= state.wait_ms) return EWOULDBLOCK;
        if (step_ms == 1 && state.wait_seam) state.wait_seam();
        const long long ms = std::min<long long>(step_ms, state.wait_ms - spent);
        const timespec nap{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        nanosleep(&nap, nullptr);
        if (step_ms < 50) step_ms *= 2;
    }
}

bool file_id(int fd, FileId *id)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *id = FileId{st.st_dev, st.st_ino};
    return true;
}

// Whether this process writes the file of `fd` in place.
bool writing_here(int fd)
{
    {
        std::lock_guard lock(state.ids);
        if (state.writing.empty()) return false;
    }
    FileId id;
    if (!file_id(fd, &id)) return false;
    std::lock_guard lock(state.ids);
    return std::find(state.writing.begin(), state.writing.end(), id) != state.writing.end();
}

// Whether this process writes the file of `fd` in place, said naming
// `label`: its write ends only after the read that asks returns, so
// waiting for it would be waiting for nothing.
bool own_write(int fd, const char *label)
{
    if (!writing_here(fd)) return false;
    MESS_print(kError, "Grid file is being written in place by this program: %s\n", label ? label : "");
    return true;
}

// Whether this process is reading the file `id` now.
bool reading_here(const FileId &id)
{
    std::lock_guard lock(state.ids);
    for (int fd : state.reading) {
        FileId other;
        if (file_id(fd, &other) && other == id) return true;
    }
    return false;
}

// Takes `how` (LOCK_SH or LOCK_EX) on `fd`, waiting as set by
// GRD_lock_wait: 0, or the errno of the refusal (EWOULDBLOCK when the
// wait ran out).
int take_flock(int fd, int how)
{
    return patiently([fd, how] {
        if (flock(fd, how | LOCK_NB) == 0) return 0;
        return errno == EINTR ? EWOULDBLOCK : errno;
    });
}

// What a writer found: the file locked, or nothing to lock it with, or
// who holds it after the wait.
enum class Took { locked, nothing, writer, outsider, reader_here, reader };

// The locks of a writer (in place or appending) on the open regular file
// `fd` (the file `id`), each waited for as set by GRD_lock_wait; on a
// refusal nothing is left locked.
//
// The flock guards what the range locks cannot:
// - Programs outside this package do not know the gate, but some lock a
//   file with flock while they write it: libnetcdf's HDF5 layer holds
//   LOCK_EX for as long as a netCDF-4 file is open for writing, and its
//   close writes the file's superblock back over whatever the file holds
//   then.  A writer takes LOCK_SH: it waits for such a program to close
//   the file, and such a program cannot open it while the write goes on.
//   Shared, because the same layer holds LOCK_SH while a netCDF-4 file is
//   open for reading, this program's own reader too, and readers must not
//   keep a writer out for as long as they keep a file open.
// - Where the system takes no range locks of an open file (kernels before
//   3.15, file systems and emulations without them), LOCK_EX is all that
//   keeps two writers of one file apart: the file is read as before locks
//   were taken, but no two writes are mixed.
// A file system without flock either is written as before.
// An appender may hold the shared flock already for as long as it keeps
// the file open (`flock_held`, GRD_lock_append_hold): it is then neither
// taken nor let go here.
Took take_writer(int fd, const FileId &id, bool flock_held = false)
{
    short probe = F_RDLCK;
    const bool ranges = range_lock(fd, F_OFD_GETLK, &probe, kGate) == 0;
    const int f = flock_held && ranges ? 0 : take_flock(fd, ranges ? LOCK_SH : LOCK_EX);
    if (f == EWOULDBLOCK) return ranges ? Took::outsider : Took::writer;
    auto drop_flock = [fd, f, held = flock_held && ranges] {
        if (f == 0 && !held) (void)flock(fd, LOCK_UN);
    };
    if (!ranges) return f == 0 ? Took::locked : Took::nothing;
    // Only writers ever hold the gate: one that keeps it is writing.
    int r = patiently([fd] { return try_range(fd, F_WRLCK, kGate); });
    if (r == EWOULDBLOCK) {
        drop_flock();
        return Took::writer;
    }
    if (r != 0) return f == 0 ? Took::locked : Took::nothing;
    r = patiently([fd] { return try_range(fd, F_WRLCK, kData); });
    if (r == EWOULDBLOCK) {
        let_go(fd, kGate);
        drop_flock();
        return reading_here(id) ? Took::reader_here : Took::reader;
    }
    return Took::locked;
}

// The writers' two ranges at once (the gate and the data lie side by
// side): F_WRLCK taken without waiting, 0 or the errno; F_UNLCK let go.
int both_ranges(int fd, short type)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = kGate;
    l.l_len = 2;
    while (fcntl(fd, F_OFD_SETLK, &l) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// Lets go what take_writer took.
void let_writer_go(int fd, bool flock_held = false)
{
    (void)both_ranges(fd, F_UNLCK);
    if (!flock_held) (void)flock(fd, LOCK_UN);
}

}  // namespace

int GRD_lock_read_begin(int fd, const char *label)
{
    if (fd < 0) return 1;
    if (!label) label = "";
    if (own_write(fd, label)) return -2;
    const int r = patiently([fd] {
        // A writer waiting or writing has shut the gate: no read starts.
        short gate = F_RDLCK;
        if (const int e = range_lock(fd, F_OFD_GETLK, &gate, kGate)) return e;
        if (gate != F_UNLCK) return EWOULDBLOCK;
        return try_range(fd, F_RDLCK, kData);
    });
    if (r == EWOULDBLOCK) {
        MESS_print(kError, "Grid file is being written in place by another process: %s\n", label);
        return -2;
    }
    // A file system without these locks is read as before locks were taken.
    if (r != 0) return 1;
    {
        std::lock_guard lock(state.ids);
        state.reading.push_back(fd);
    }
    if (state.read_seam) state.read_seam();
    return 0;
}

void GRD_lock_read_end(int fd)
{
    {
        std::lock_guard lock(state.ids);
        const auto it = std::find(state.reading.begin(), state.reading.end(), fd);
        if (it != state.reading.end()) state.reading.erase(it);
    }
    let_go(fd, kData);
}

// ---- reads without a lock ----
//
// Why a read that takes no lock, checked by the file's size and times
// after it (GRD_lock_read_quick, GRD_lock_read_quick_end), reads one whole
// version of the file:
//
// 1. Every change a writer of grid files makes to a file's content moves
//    its size or its change time (ctime) before any byte of it changes:
//    write, pwrite, direct writes and copy_file_range set the times (to the
//    present time of the kernel's file clock) before they copy a byte, in
//    the same system call; a truncation sets the size before it drops a
//    page.  A writer in place changes the file only by such calls (the
//    netCDF and HDF5 libraries write so too), and its first change, the
//    mark naming its copy (an extended attribute), moves the change time
//    too.  Writing through a shared memory map, punching holes and writing
//    with O_NOCMTIME change bytes otherwise; no writer of grid files does
//    any of them.
// 2. The file clock is the wall clock as of the last timer tick (a few
//    milliseconds), cut to the file system's granularity (a nanosecond, or
//    a whole second on some): a change within the tick (the second) of the
//    last change may leave the times exactly as they were, and an
//    unchanged size then tells nothing.  A look at the file is therefore
//    trusted to rule out later changes only when the file clock, read
//    before the file's status, had passed the change time by kSlackNs and,
//    where the change time has no part below the second, by a second more
//    (`settled`): any later change then gets a later change time.
// 3. The wall clock may be set back.  A step back smaller than the slack
//    still leaves a later change past the time seen; a larger one moves
//    the gap between the wall clock and the monotonic clock (which a step
//    does not move and which NTP slews together with the wall clock): the
//    check after the read then fails.
// 4. The look a slot keeps is taken under the read lock, when no writer
//    in place was writing (a writer holds the data lock exclusive from
//    before its first change to after its last): a whole version.  Reads
//    without a lock are made only while that look is settled.  A slot whose
//    look is not settled reads under the lock, and a slot's first settled
//    look after one that was not drops what it holds of earlier reads (a
//    stream's buffer, a library's cache): a change within the tick may have
//    left the size and times as they were.
// 5. After the read the file is looked at again: the same size and times,
//    and the same clock gap, mean that no change began before that check
//    (1) since the look under the lock (2, 3).  So every byte the read
//    took, from the disk or from what the slot held of earlier reads of the
//    same version, is of the version seen.  Anything else, a writer that
//    began its write during the read included, makes the read be done again
//    under the lock, which waits for the writer as every locked read does;
//    what the read printed is dropped and what it derived from the file (a
//    position, images decoded ahead) is dropped first (grd_read.cpp says
//    what a read may assume).
// 6. The check before the read adds nothing to this: it spares a read of a
//    file that changed since the last read (and what that read would say of
//    a file cut or rewritten) and is left out when the last check found the
//    file as seen less than kRecheckNs before; a change within that moment
//    is found after the read like one during it.
// 7. A writer that shut the gate but changed nothing yet is no change: the
//    read reads the old version, whole.  A read without a lock holds
//    nothing, so no writer ever waits for it (readers cannot starve a
//    writer) and a program's own reader never blocks its own write; the
//    program's read of a file it is itself writing in place is refused at
//    once, as under the lock.
// 8. Only file systems that set the times at once and for every process
//    (GRD_lock_times_tell) are read so; on network and user space file
//    systems the times may come late or from a cache, and every read takes
//    the locks.

namespace {

// How far the file clock must have passed a file's change time for a look
// to be settled, and how far the wall clock may move against the monotonic
// clock before a check counts as taken on another clock.
constexpr long long kSlackNs = 10'000'000;
constexpr long long kSecondNs = 1'000'000'000;
// A read within this of the last check that found the file as seen is not
// checked before it.
constexpr long long kRecheckNs = 2'000'000;

long long ns_of(const timespec &t) { return static_cast<long long>(t.tv_sec) * kSecondNs + t.tv_nsec; }

long long clock_ns(clockid_t id)
{
    timespec t {};
    clock_gettime(id, &t);
    return ns_of(t);
}

bool same_status(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && GRD_same_time(a.st_mtim, b.st_mtim) && GRD_same_time(a.st_ctim, b.st_ctim);
}

}  // namespace

GRD_lock_seen GRD_lock_look(int fd, bool times_tell)
{
    GRD_lock_seen seen;
    // The file clock before the status: a change after the look is later.
    const long long file_clock = clock_ns(CLOCK_REALTIME_COARSE);
    if (fd < 0 || fstat(fd, &seen.st) != 0) return seen;
    seen.known = true;
    seen.checked = clock_ns(CLOCK_MONOTONIC);
    seen.clock_gap = clock_ns(CLOCK_REALTIME) - seen.checked;
    const struct stat &st = seen.st;
    const long long grain = st.st_ctim.tv_nsec == 0 ? kSecondNs : 0;
    seen.settled = times_tell && S_ISREG(st.st_mode) && file_clock > ns_of(st.st_ctim) + grain + kSlackNs;
    return seen;
}

bool GRD_lock_same(const GRD_lock_seen &a, const GRD_lock_seen &b)
{
    return a.known && b.known && same_status(a.st, b.st);
}

bool GRD_lock_times_tell(int fd)
{
    struct statfs fs;
    if (fd < 0 || fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:   // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    // An overlay (a container's root file system) hands out the times of
    // the layer's own file, set at once by the upper layer's file system,
    // and a file copied up by a write moves its change time as any write
    // does; reads through a descriptor opened before the copy read the
    // copy.  That last holds from Linux 4.19, whose overlay passes each
    // read and look of an open file to the layer that holds the file at
    // that moment; before it, a descriptor opened before the copy held the
    // lower layer's file itself, its reads and times the old file's, and a
    // write through another descriptor went unseen by every look here.
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

int GRD_lock_read_quick(int fd, const char *label, const GRD_lock_seen &seen)
{
    if (fd < 0) return 0;
    if (own_write(fd, label)) return -2;
    if (!state.quick || !seen.known || !seen.settled) return 0;
    if (clock_ns(CLOCK_MONOTONIC) - seen.checked >= kRecheckNs) {
        struct stat st;
        if (fstat(fd, &st) != 0 || !same_status(seen.st, st)) return 0;
    }
    if (state.read_seam) state.read_seam();
    return 1;
}

bool GRD_lock_read_quick_end(int fd, GRD_lock_seen &seen)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !same_status(seen.st, st)) return false;
    const long long now = clock_ns(CLOCK_MONOTONIC);
    const long long gap = clock_ns(CLOCK_REALTIME) - now - seen.clock_gap;
    if (gap <= -kSlackNs || gap >= kSlackNs) return false;
    seen.checked = now;
    return true;
}

int GRD_lock_write_begin(int fd, std::string *why)
{
    FileId id;
    if (!file_id(fd, &id)) return 0;
    const Took took = take_writer(fd, id);
    auto say = [why](const char *what) {
        if (why) *why = what;
    };
    switch (took) {
    case Took::writer: say("the file is being written in place by another writer"); return EWOULDBLOCK;
    case Took::outsider: say("the file is held open for writing by another program"); return EWOULDBLOCK;
    case Took::reader_here: say("the file is being read by this program"); return EWOULDBLOCK;
    case Took::reader: say("the file is being read by another process"); return EWOULDBLOCK;
    case Took::locked: case Took::nothing: break;
    }
    // A file system without these locks is written as before they were
    // taken.
    std::lock_guard lock(state.ids);
    state.writing.push_back(id);
    return 0;
}

bool GRD_lock_writing(int fd)
{
    short gate = F_RDLCK;
    return range_lock(fd, F_OFD_GETLK, &gate, kGate) == 0 && gate != F_UNLCK;
}

void GRD_lock_write_end(int fd)
{
    FileId id;
    if (file_id(fd, &id)) {
        std::lock_guard lock(state.ids);
        const auto it = std::find(state.writing.begin(), state.writing.end(), id);
        if (it != state.writing.end()) state.writing.erase(it);
    }
    let_writer_go(fd);
}

int GRD_lock_append_hold(int fd)
{
    if (fd < 0) return 1;
    short probe = F_RDLCK;
    if (range_lock(fd, F_OFD_GETLK, &probe, kGate) != 0) return 1;
    return flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : 1;
}

int GRD_lock_append_begin(int fd, const char *label, bool flock_held)
{
    if (fd < 0) return 1;
    if (!label) label = "";
    // A write in place of this program ends only after this append
    // returns.
    if (writing_here(fd)) {
        MESS_print(kError, "Grid file is being written in place by this program: %s\n", label);
        return -2;
    }
    // Nobody in the way (the common case of a record after a record): the
    // locks of a writer taken at once, the gate and the data in one call,
    // with nothing to wait for.  Anyone holding either, or a file system
    // without them, goes the way of a writer below.
    if (flock_held || flock(fd, LOCK_SH | LOCK_NB) == 0) {
        if (both_ranges(fd, F_WRLCK) == 0) {
            if (state.append_seam) state.append_seam();
            return 0;
        }
        if (!flock_held) (void)flock(fd, LOCK_UN);
    }
    FileId id;
    if (!file_id(fd, &id)) return 1;
    const char *held = nullptr;
    switch (take_writer(fd, id, flock_held)) {
    case Took::locked: break;
    case Took::nothing: return 1;
    case Took::writer: held = "Grid file is being written in place by another process: %s\n"; break;
    case Took::outsider: held = "Grid file is held open for writing by another program: %s\n"; break;
    case Took::reader_here: held = "Grid file is being read by this program: %s\n"; break;
    case Took::reader: held = "Grid file is being read by another process: %s\n"; break;
    }
    if (held) {
        MESS_print(kError, held, label);
        return -2;
    }
    if (state.append_seam) state.append_seam();
    return 0;
}

void GRD_lock_append_end(int fd, bool flock_held) { let_writer_go(fd, flock_held); }

void GRD_lock_read_seam(void (*hold)()) { state.read_seam = hold; }

void GRD_lock_append_seam(void (*hold)()) { state.append_seam = hold; }

void GRD_lock_wait_seam(void (*waiting)()) { state.wait_seam = waiting; }
void GRD_lock_read_quick_seam(bool allowed) { state.quick = allowed; }

void GRD_lock_wait(int ms) { state.wait_ms = ms < 0 ? 0 : ms; }

int GRD_lock_wait_ms() { return state.wait_ms; }
