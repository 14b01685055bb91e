// Read and write locks of grid files (see grd_lock.h): readers lock each
// read, a writer in place its whole write, an appender each record, and
// none starves the others.
#include "gridfile/grd_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
Took take_writer(int fd, const FileId &id)
{
    short probe = F_RDLCK;
    const bool ranges = range_lock(fd, F_OFD_GETLK, &probe, kGate) == 0;
    const int f = take_flock(fd, ranges ? LOCK_SH : LOCK_EX);
    if (f == EWOULDBLOCK) return ranges ? Took::outsider : Took::writer;
    auto drop_flock = [fd, f] {
        if (f == 0) (void)flock(fd, LOCK_UN);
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

// Lets go what take_writer took.
void let_writer_go(int fd)
{
    let_go(fd, kData);
    let_go(fd, kGate);
    (void)flock(fd, LOCK_UN);
}

}  // namespace

int GRD_lock_read_begin(int fd, const char *label)
{
    if (fd < 0) return 1;
    if (!label) label = "";
    // This program's own write in place of the file ends only after this
    // read returns: waiting for it would be waiting for nothing.
    if (writing_here(fd)) {
        MESS_print(kError, "Grid file is being written in place by this program: %s\n", label);
        return -2;
    }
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

int GRD_lock_append_begin(int fd, const char *label)
{
    FileId id;
    if (fd < 0 || !file_id(fd, &id)) return 1;
    if (!label) label = "";
    // A write in place of this program ends only after this append
    // returns.
    if (writing_here(fd)) {
        MESS_print(kError, "Grid file is being written in place by this program: %s\n", label);
        return -2;
    }
    const char *held = nullptr;
    switch (take_writer(fd, id)) {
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

void GRD_lock_append_end(int fd) { let_writer_go(fd); }

void GRD_lock_read_seam(void (*hold)()) { state.read_seam = hold; }

void GRD_lock_append_seam(void (*hold)()) { state.append_seam = hold; }

void GRD_lock_wait(int ms) { state.wait_ms = ms < 0 ? 0 : ms; }

int GRD_lock_wait_ms() { return state.wait_ms; }
