// How a slot reads a netCDF file it holds open (classic and netCDF-4): the
// dataset of the slot's own file while its name holds it, a copy of its own
// once the file left its name, and the rule that keeps a dataset when its
// file left its name.
#include "gridfile/grd_held.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "core/mess.h"
#include "gridfile/cdf.h"
#include "gridfile/grd_io.h"

namespace grd_held {

namespace {

constexpr M_type kError = 192;

// The longest wait for a look at a file changed within the present tick
// of the file clock to settle (a tick is a few milliseconds on the local
// file systems, a second on those that keep whole seconds).
constexpr long long kSettleWaitNs = 3'000'000'000LL;
constexpr long kSettleNapNs = 2'000'000;   // one nap of that wait
constexpr size_t kBufferBytes = 1 << 20;   // the copy's buffer where the kernel copies nothing
constexpr long long kMemoryShare = 4;      // a copy in memory takes at most this share of it

void (*g_copy_seam)() = nullptr;

long long monotonic_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// The folder of the file named `path` ("." for a bare name).
std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An unnamed file in `folder` that only this process reaches; -1 with
// errno set.
int unnamed_in(const std::string &folder)
{
    return open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Writes the `n` octets at `b` to `fd` at offset `at`; false with errno.
bool write_at(int fd, off_t at, const unsigned char *b, size_t n)
{
    while (n > 0) {
        const ssize_t k = pwrite(fd, b, n, at);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        b += k;
        at += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Copies the first `n` octets of the open file `from` into the empty file
// `to`, leaving both descriptors' offsets alone: how many were copied (fewer
// when the file ends before: it was cut meanwhile), or -1 with *err.
long long fill(int from, int to, long long n, int *err)
{
    off_t in = 0, out = 0;
    while (in < n) {
        const ssize_t k = copy_file_range(from, &in, to, &out, static_cast<size_t>(n - in), 0);
        if (k > 0) continue;
        if (k == 0) return in;
        if (errno == EINTR) continue;
        // A kernel or a pair of file systems that copies nothing between
        // them: through a buffer, from where the kernel stopped.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
        *err = errno;
        return -1;
    }
    std::vector<unsigned char> buf(kBufferBytes);
    while (in < n) {
        const size_t want = static_cast<size_t>(std::min<long long>(n - in, static_cast<long long>(buf.size())));
        const size_t got = GRD_read_at(from, in, buf.data(), want);
        if (got > 0 && !write_at(to, in, buf.data(), got)) {
            *err = errno;
            return -1;
        }
        in += static_cast<off_t>(got);
        if (got < want) break;
    }
    return in;
}

}  // namespace

void copy_seam(void (*hook)()) { g_copy_seam = hook; }

// Why the look before the copy and the look after it are enough: a change
// of the file's content or size moves its change time to the file clock's
// present tick, on the file systems whose times are trusted
// (GRD_lock_times_tell).  The look before is made once the file clock has
// passed the change time it finds (settled): any change after that look,
// during the copy, gives a later change time, which the look after sees.
// A change cut short and undone within the copy (a file cut and written
// back) moves the change time all the same.  On a file system whose times
// are not trusted (a network file system) the looks say what it tells.
bool Image::copy(int fd, const char *path, const GRD_lock_seen *want, std::string *why)
{
    release();
    const bool tell = GRD_lock_times_tell(fd);
    GRD_lock_seen before = GRD_lock_look(fd, tell);
    if (!before.known) {
        *why = std::string("the file cannot be looked at: ") + std::strerror(errno);
        return false;
    }
    // A file changed a moment ago is copied once that change settled; one
    // that changes again meanwhile is being written, and is refused at once
    // rather than waited for.
    bool still = true;
    for (const long long until = monotonic_ns() + kSettleWaitNs;
         tell && still && !before.settled && monotonic_ns() < until;) {
        const timespec nap{0, kSettleNapNs};
        nanosleep(&nap, nullptr);
        const GRD_lock_seen again = GRD_lock_look(fd, tell);
        still = GRD_lock_same(before, again);
        before = again;
    }
    const long long n = static_cast<long long>(before.st.st_size);
    if ((want && !GRD_lock_same(*want, before)) || (tell && !before.settled) || n <= 0) {
        *why = n <= 0 && still ? "the file is empty" : "the file changed while it was copied";
        return false;
    }
    // The copy goes to the first place that takes it whole: the file's
    // folder, the temporary folder, memory.  A folder whose file system is
    // full (or the user's quota) takes an unnamed file but not its
    // octets: the next place is tried.
    const char *tmp = std::getenv("TMPDIR");
    const std::string folders[] = {folder_of(path), tmp && *tmp ? tmp : "/tmp"};
    bool seam_called = false;
    long long copied = -1;
    int err = 0;
    for (int place = 0; place < 3; ++place) {
        int out = -1;
        if (place < 2) {
            out = unnamed_in(folders[place]);
            if (out < 0) continue;
        } else {
            // No folder takes the copy: memory, within a bound (a copy in
            // memory past a container's limit would end the program rather
            // than be refused).
            const long long page = sysconf(_SC_PAGESIZE), pages = sysconf(_SC_PHYS_PAGES);
            if (page > 0 && pages > 0 && n > page * pages / kMemoryShare) {
                *why = "no copy of the file can be made: no folder takes one, and it is larger than the memory a "
                       "copy may take";
                return false;
            }
            out = memfd_create("zev held grid file", MFD_CLOEXEC);
            if (out < 0) {
                *why = std::string("no copy of the file can be made: ") + std::strerror(errno);
                return false;
            }
        }
        fd_ = out;
        if (void (*hook)() = g_copy_seam; hook && !seam_called) {
            seam_called = true;
            hook();
        }
        copied = fill(fd, out, n, &err);
        if (copied >= 0 || place == 2 || (err != ENOSPC && err != EDQUOT && err != EFBIG)) break;
        release();
    }
    if (copied < 0) {
        release();
        *why = std::string("no copy of the file can be made: ") + std::strerror(err);
        return false;
    }
    const GRD_lock_seen after = GRD_lock_look(fd, tell);
    struct stat st;
    if (copied != n || !GRD_lock_same(before, after) || fstat(fd_, &st) != 0 || st.st_size != n) {
        release();
        *why = "the file changed while it was copied";
        return false;
    }
    void *at = mmap(nullptr, static_cast<size_t>(n), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (at == MAP_FAILED) {
        const int map_err = errno;
        release();
        *why = std::string("its copy cannot be mapped into memory: ") + std::strerror(map_err);
        return false;
    }
    at_ = at;
    size_ = static_cast<size_t>(n);
    return true;
}

void Image::release()
{
    if (at_) munmap(at_, size_);
    if (fd_ >= 0) close(fd_);
    at_ = nullptr;
    size_ = 0;
    fd_ = -1;
}

int open_netcdf(int fd, const char *who, const char *name, Image *image, std::string *why, const char *path)
{
    image->release();
    why->clear();
    if (!path) path = name;
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    struct stat mine, there;
    if (fstat(fd, &mine) != 0) return -1;
    const bool proc = stat(own.c_str(), &there) == 0 && there.st_dev == mine.st_dev && there.st_ino == mine.st_ino;
    auto named = [&] {
        return fstat(fd, &mine) == 0 && mine.st_nlink > 0 && stat(path, &there) == 0 && there.st_dev == mine.st_dev &&
               there.st_ino == mine.st_ino;
    };
    auto from_copy = [&] {
        if (!image->copy(fd, path, nullptr, why)) return -1;
        const int id = CDF_open_image(image->data(), image->size(), name, why);
        if (id == -1) image->release();
        return id;
    };
    *CDF_calls().ncopts = 0;
    int id = -1;
    bool direct = named();
    if (direct) {
        id = CDF_open_dataset(proc ? own.c_str() : path, 0, name, why);
        // Left its name during the open: the library may have failed on
        // that alone, or (without /proc) opened the file that took it.
        if (id == -1 && !why->empty() && !named()) {
            direct = false;
            id = from_copy();
        }
    } else {
        id = from_copy();
    }
    *CDF_calls().ncopts = NC_VERBOSE;
    if (id == -1 || proc || !direct) return id;
    if (!named()) {
        CDF_calls().ncclose(id);
        MESS_print(kError, "%s: Grid file was renamed while it was opened: %s\n", who, name);
        return -1;
    }
    return id;
}

bool move_to_copy(int *id, Image *image, int fd, const char *path, const GRD_lock_seen &now)
{
    std::string why;
    if (*id < 0 || image->held() || !image->copy(fd, path, &now, &why)) return false;
    *CDF_calls().ncopts = 0;
    const int moved = CDF_open_image(image->data(), image->size(), path, &why);
    *CDF_calls().ncopts = NC_VERBOSE;
    if (moved == -1) {
        image->release();
        return false;
    }
    CDF_calls().ncclose(*id);
    *id = moved;
    return true;
}

void close_held(int *id, Image *image)
{
    if (*id >= 0) CDF_calls().ncclose(*id);
    *id = -1;
    image->release();
}

// Whether the netCDF dataset of a slot stays as it is although the file
// of `fd`, its file, changed since the slot's last look `seen` (`now`
// the look under the read lock; `label` the file's name): only where what changed is that the file left its
// name, replaced by a new file renamed over it or removed.  The slot then
// reads on the version it holds, as a stream of package records reads on
// the old file, until it is closed and the name opened anew: from a copy
// of its own (move_to_copy), since any program may now cut the file
// through another link or a descriptor without meeting this package.
//
// That is so when the name no longer holds the file, one of its links went
// since the last look (the change the look saw), and its size and
// modification time are as they were, the last look having been settled
// (grd_lock.h: any change after it moves the change time).  Any other
// change opens the dataset anew: the change time alone moved with the name
// still holding the file (a write in place that put the modification time
// back, as `touch -m -d`, `cp -p` over the file and `rsync --inplace -t`
// do: the content changed and the times say nothing of it), or a file no
// name holds changed again without losing a link (written through a
// descriptor or another link).  What the library keeps of a file is no
// content of a later version: a dataset kept through a write in place
// would read new octets through the old metadata and caches.
//
// One order is not told apart: a write in place that puts the times back
// and the file's leaving its name, both between two reads of the slot (the
// unlink moves the change time over the write's).  Nothing of the file's
// status tells that write from none; the slot then reads on the dataset it
// holds, as before this check was made.
bool left_its_name(const GRD_lock_seen &seen, const std::string &label, int fd, const GRD_lock_seen &now)
{
    const struct stat &was = seen.st, &is = now.st;
    if (!seen.known || !seen.settled || !now.known || was.st_size != is.st_size ||
        was.st_mtim.tv_sec != is.st_mtim.tv_sec || was.st_mtim.tv_nsec != is.st_mtim.tv_nsec ||
        is.st_nlink >= was.st_nlink)
        return false;
    struct stat mine, named;
    if (fstat(fd, &mine) != 0) return false;
    if (stat(label.c_str(), &named) != 0) return errno == ENOENT || errno == ENOTDIR;
    return named.st_dev != mine.st_dev || named.st_ino != mine.st_ino;
}

}  // namespace grd_held
