// Records added to the end of a grid file (see grd_append.h).
//
// Why the lock is taken per record and not from the open to the close:
// the calculator may hold a slot open for appending while it computes the
// grid (GRD_open_out_file, then GRD_save_grid), and a program may append to
// a file it also reads.  Held from the open, the lock would keep a writer
// in place out for that long (and refuse it after its wait), and would
// refuse the program's own reads of the file.  Taken per record, each
// record is whole before anyone else sees the file, and what the file
// holds is checked under the same lock as the write: a file replaced,
// rewritten, or left cut since the open is noticed there.
#include "gridfile/grd_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "core/files.h"
#include "core/mess.h"
#include "gridfile/grd_io.h"
#include "gridfile/grd_kept.h"
#include "gridfile/grd_lock.h"

namespace {

constexpr M_type kError = 192;

// The seal: where the file ended, with a whole record, when a slot that
// appended to it closed ("2 <inode> <size> <sec> <nsec> <start>", the file
// clock just before the seal was set, and where the slot's last write
// began), so that the next open for appending knows the file's end
// framing only the records from that start on, not the whole file.
//
// Why a seal is trusted only as sealed() checks it.  Under the writers'
// lock, with the file as the slot's last record left it, the clock is
// read, the attribute set, then the modification time set to now, which
// sets the change time to the very same instant (one call sets both).
// So a sealed file shows its modification time equal to its change time,
// no earlier than the clock in the seal and at most a few ticks of the
// coarse clock and kSealSlackNs after it (seal_window), and its inode and size those of the
// seal.  Whatever changes the file afterwards moves its change time to the
// moment of that change: an append or a cut (the size too), a rewrite with
// its time put back (the modification time then differs from the change
// time), a rename or a new file in its place, even one that takes the old
// one's attributes (the inode, or the times), a mark of a write in place
// (refused before the seal is looked at).  What goes unseen is a change
// within that window after the seal that leaves the very same size and
// sets both times to the same instant: a write in place of the same size,
// within some twenty milliseconds of the close, by a program outside the
// package (the package's writers wait for the lock the seal is set under).
// A file system that keeps no user attributes keeps no seal: its files are
// framed at each open.
//
// Any user who may write the file may set the attribute too, with the
// file's very inode, size and clock, and its times set to now: the seal is
// then only ever believed about where the records end once the records
// from its start on frame whole to that end, so that a record is never
// appended after a cut one or after a line without its newline.  (The
// seals of an older form, "1 ...", name no start: their files are framed.)
constexpr const char *kSealAttr = GRD_SEAL_ATTR;
constexpr long long kSealSlackNs = 2'000'000;

long long ns_of(const timespec &t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// How far after the clock in a seal its file's times may be: the coarse
// clock a process reads may lag the one the file's times take by a few of
// its ticks on a busy machine (three seen).
long long seal_window()
{
    timespec tick{};
    if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return 0;
    return 4 * ns_of(tick) + kSealSlackNs;
}

// The seal's fields, each a plain decimal number within its range; false
// for anything else (signs, blanks, numbers past their type, a time that
// is no time), which any user who may write the file may have set.
struct Seal {
    unsigned long long ino = 0;
    long long size = -1, sec = 0, nsec = 0, start = -1;
};
bool seal_fields(const char *v, size_t n, Seal *s)
{
    const char *p = v, *const end = v + n;
    auto field = [&](auto *out, bool first) {
        if (!first) {
            if (p == end || *p != ' ') return false;
            ++p;
        }
        if (p == end || *p < '0' || *p > '9') return false;
        const auto [next, ec] = std::from_chars(p, end, *out);
        if (ec != std::errc()) return false;
        p = next;
        return true;
    };
    long long version = 0;
    return field(&version, true) && version == 2 && field(&s->ino, false) && field(&s->size, false) &&
           field(&s->sec, false) && field(&s->nsec, false) && field(&s->start, false) && p == end &&
           s->nsec < 1'000'000'000 && s->sec < 9'000'000'000 &&  // so sec * 10^9 stays in range
           s->start < s->size;
}

// Whether the seal of the open file `fd` vouches for its status `st`, by
// its fields alone; the start of the records it names in *start.
bool sealed(int fd, const struct stat &st, long long *start)
{
    char v[128];
    const ssize_t n = fgetxattr(fd, kSealAttr, v, sizeof v);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof v) return false;
    Seal s;
    if (!seal_fields(v, static_cast<size_t>(n), &s)) return false;
    const long long changed = ns_of(st.st_mtim) - (s.sec * 1'000'000'000 + s.nsec);
    *start = s.start;
    return s.ino == static_cast<unsigned long long>(st.st_ino) && s.size == static_cast<long long>(st.st_size) &&
           GRD_same_time(st.st_mtim, st.st_ctim) && changed >= 0 && changed <= seal_window();
}

// Whether two looks at a file's name show the same file, unchanged: every
// change of its content, its attributes (the mark of a write in place), its
// links or its name (a rename, or an unlink when another file takes the
// name) moves its change time or its size.
bool unchanged(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_nlink == b.st_nlink &&
           GRD_same_time(a.st_mtim, b.st_mtim) && GRD_same_time(a.st_ctim, b.st_ctim);
}

// Ends a lock of GRD_lock_append_begin (result 0) with its scope.
struct AppendLock {
    int fd;
    bool flock_held;
    int got;
    AppendLock(int f, const std::string &label, bool held)
        : fd(f), flock_held(held), got(GRD_lock_append_begin(f, label.c_str(), held))
    {
    }
    ~AppendLock()
    {
        if (got == 0) GRD_lock_append_end(fd, flock_held);
    }
    AppendLock(const AppendLock &) = delete;
    AppendLock &operator=(const AppendLock &) = delete;
};

}  // namespace

GRD_append::Opened GRD_append::open(const std::string &path, const std::string &label, Kind kind,
                                    std::unique_ptr<GRD_append> *out)
{
    out->reset();
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        // A FIFO or a device is written as before: opening it to read
        // could wait for a writer or act on the device.
        if (!S_ISREG(st.st_mode)) return Opened::elsewhere;
    } else if (errno == ENOENT) {
        // The folders of a new file are made as the stream layer makes them.
        std::string dirs = path;
        FILE_make_dir(dirs.data(), 1);
    }
    std::unique_ptr<GRD_append> a(new GRD_append());
    a->kind_ = kind;
    // Read too: what the file holds is checked before a record goes to it.
    a->fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (a->fd_ < 0) {
        if (errno == EACCES && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
            MESS_print(kError, "GRD_open: Grid file may not be read, and is not appended to unread: %s\n",
                       label.c_str());
        return Opened::refused;
    }
    const int flags = fcntl(a->fd_, F_GETFL);
    if (fstat(a->fd_, &st) != 0 || flags < 0 || fcntl(a->fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Opened::refused;
    if (!S_ISREG(st.st_mode)) return Opened::elsewhere;
    a->dev_ = st.st_dev;
    a->ino_ = st.st_ino;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    a->base_ = slash == std::string::npos ? path : path.substr(slash + 1);
    a->dir_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (a->dir_ < 0 || a->base_.empty()) return Opened::refused;
    // The writers' flock for as long as the file is open, where records
    // need only the ranges (grd_lock.h): it costs each record two system
    // calls less.
    a->flock_held_ = GRD_lock_append_hold(a->fd_) == 0;
    // A file being written in place is waited for here as for a record.
    const AppendLock lock(a->fd_, label, a->flock_held_);
    if (lock.got == -2 || !a->ready("GRD_open", label, lock.got == 0, &st)) return Opened::refused;
    // Checked under the lock: the first record needs no check more while
    // the file stays so.
    a->left_known_ = lock.got == 0;
    a->left_ = st;
    *out = std::move(a);
    return Opened::appending;
}

GRD_append::~GRD_append()
{
    if (fd_ >= 0) close(fd_);
    if (dir_ >= 0) close(dir_);
}

int GRD_append::stream_fd() const { return fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

// 0 when the name still holds the open file, its status as the name shows
// it in *there; otherwise -1 after a message.
int GRD_append::named(const char *who, const std::string &label, struct stat *there)
{
    if (fstatat(dir_, base_.c_str(), there, 0) == 0) {
        if (there->st_dev == dev_ && there->st_ino == ino_) return 0;
        MESS_print(kError, "%s: Grid file was replaced by another file since it was opened for appending: %s\n", who,
                   label.c_str());
    } else if (errno == ENOENT) {
        MESS_print(kError, "%s: Grid file was removed since it was opened for appending: %s\n", who, label.c_str());
    } else {
        MESS_print(kError, "%s: Grid file cannot be found again under its name (%s): %s\n", who, std::strerror(errno),
                   label.c_str());
    }
    return -1;
}

// Whether the file takes a record now (see grd_append.h); `held`: the
// caller holds the lock.  Its status as its name shows it in *st; false
// after a message.
bool GRD_append::ready(const char *who, const std::string &label, bool held, struct stat *st)
{
    if (named(who, label, st) != 0) return false;
    std::string copy;
    if (GRD_kept_check(fd_, label, held, false, &copy) == 1) {
        MESS_print(kError,
                   "%s: Nothing is appended to grid file %s, which was left incomplete by an interrupted write; its "
                   "old content is kept in: %s\n",
                   who, label.c_str(), GRD_kept_printable(copy).c_str());
        return false;
    }
    // A mark the check left (one only its writer's user clears, one that
    // names no copy) would call the file changed once the record is in it.
    if (fgetxattr(fd_, GRD_KEPT_ATTR, nullptr, 0) >= 0 || (errno != ENODATA && errno != ENOTSUP)) {
        MESS_print(kError,
                   "%s: Nothing is appended to grid file %s while it carries the mark of an interrupted write\n", who,
                   label.c_str());
        return false;
    }
    // The status after the checks: a check may have looked at the file
    // (the kept check drops a mark that its own writer left whole).
    if (named(who, label, st) != 0) return false;
    next_at_ = st->st_size;
    if (st->st_size == 0) return true;
    long long end = st->st_size, start = 0;
    // The records from the seal's start framed whole to the very end: the
    // seal holds.  Otherwise the whole file is framed.
    if (kind_ && sealed(fd_, *st, &start) && kind_(fd_, start, st->st_size, &end) == Content::records &&
        end == st->st_size)
        return true;
    end = st->st_size;
    const Content content = kind_ ? kind_(fd_, 0, st->st_size, &end) : Content::other;
    if (content == Content::other) {
        MESS_print(kError, "%s: Records are appended only to grid files of text or binary records: %s\n", who,
                   label.c_str());
        return false;
    }
    if (content == Content::unended) {
        MESS_print(kError, "%s: Grid file ends inside a line, where no record can be appended: %s\n", who,
                   label.c_str());
        return false;
    }
    if (content == Content::cut) {
        MESS_print(kError, "%s: Grid file ends inside a record, where no record can be appended: %s\n", who,
                   label.c_str());
        return false;
    }
    if (content == Content::bad) {
        MESS_print(kError,
                   "%s: Grid file holds a value that is no number, after which no record reads, where no record "
                   "can be appended: %s\n",
                   who, label.c_str());
        return false;
    }
    next_at_ = static_cast<off_t>(end);
    return true;
}

// Whether the file is as the slot's open or last record left it, checked
// and whole, under the lock (`locked`); its status in *st.
bool GRD_append::as_left(bool locked, struct stat *st) const
{
    // No other writer moves the end while the lock is held: as the slot
    // left it, the file needs no check more.  The open file is looked at:
    // a rename or an unlink of it moves its change time as any change does.
    // A write in place within the file clock's present tick may leave the
    // size and times as they were; it marks the file before its first
    // change and clears the mark only once the file is whole, so a file
    // without the mark that looks as the slot left it ends in a whole
    // record (the slot's own, or the last of that write's whole version).
    // Where the file system keeps no marks there is none to miss.
    return locked && left_known_ && fstat(fd_, st) == 0 && unchanged(*st, left_) &&
           fgetxattr(fd_, GRD_KEPT_ATTR, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP);
}

int GRD_append::add(const char *who, const std::string &label, std::string_view bytes)
{
    // What is held goes first; a record alone is written from where it is.
    std::string joined;
    if (!held_.empty()) {
        joined = std::exchange(held_, std::string());
        joined += bytes;
    }
    const std::string_view all = joined.empty() ? bytes : std::string_view(joined);
    if (all.empty()) return 0;
    if (fd_ < 0) return -1;
    const AppendLock lock(fd_, label, flock_held_);
    if (lock.got == -2) return -1;
    struct stat st;
    const bool left = as_left(lock.got == 0, &st);
    left_known_ = false;
    if (!left && !ready(who, label, lock.got == 0, &st)) return -1;
    // Blank lines after the last record go: the record follows its
    // values' newline, where a read finds it.
    if (next_at_ < st.st_size && ftruncate(fd_, next_at_) != 0) {
        MESS_print(kError, "%s: Unable to cut the blank lines after the last record of grid file (%s): %s\n", who,
                   std::strerror(errno), label.c_str());
        return -1;
    }
    const off_t end = std::min(next_at_, st.st_size);
    auto cut_back = [&] {
        if (ftruncate(fd_, end) != 0)
            MESS_print(kError, "%s: Unable to cut grid file back to %lld bytes (%s): %s\n", who,
                       static_cast<long long>(end), std::strerror(errno), label.c_str());
    };
    for (size_t done = 0; done < all.size();) {
        const ssize_t w = write(fd_, all.data() + done, all.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            const int e = w < 0 ? errno : EIO;
            cut_back();
            MESS_print(kError, "%s: Unable to write grid file (%s): %s\n", who, std::strerror(e), label.c_str());
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    // A rename by a program outside the package (mv) locks nothing of this
    // file: the name may have gone to another file while the record was
    // written.
    if (named(who, label, &st) != 0) {
        cut_back();
        return -1;
    }
    // The file as this record left it, whole, under the lock.
    left_known_ = lock.got == 0 && st.st_size == end + static_cast<off_t>(all.size());
    left_ = st;
    last_at_ = end;
    next_at_ = st.st_size;
    wrote_ = true;
    return 0;
}

// Seals the file where the slot's last record left it (see kSealAttr),
// under the lock, when nothing changed it since.  A seal that cannot be set
// or that does not hold once set is only a shortcut missed: the next open
// frames the file.
void GRD_append::seal(const char *, const std::string &label)
{
    const AppendLock lock(fd_, label, flock_held_);
    struct stat st;
    if (!as_left(lock.got == 0, &st) || last_at_ < 0 || last_at_ >= st.st_size) return;
    // A seal that does not hold once set (the process was held up between
    // the clock and the times) is set again, a few times at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        timespec now{};
        // The coarse clock, which the file clock never runs behind.
        if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return;
        char v[128];
        const int n = std::snprintf(v, sizeof v, "2 %llu %lld %lld %ld %lld",
                                    static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                                    static_cast<long long>(now.tv_sec), now.tv_nsec,
                                    static_cast<long long>(last_at_));
        if (n <= 0 || static_cast<size_t>(n) >= sizeof v ||
            fsetxattr(fd_, kSealAttr, v, static_cast<size_t>(n), 0) != 0)
            return;
        const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        struct stat after;
        long long start = -1;
        if (futimens(fd_, times) != 0 || fstat(fd_, &after) != 0) break;
        if (sealed(fd_, after, &start)) return;
    }
    (void)fremovexattr(fd_, kSealAttr);
}

int GRD_append::finish(const char *who, const std::string &label)
{
    int r = held_.empty() ? 0 : add(who, label, std::string_view());
    if (r == 0 && wrote_) seal(who, label);
    // The slot's stream (a descriptor of the same open file) may outlive
    // this close for a moment: the flock goes now.  It is the writers'
    // flock taken shared for the slot's life by GRD_lock_append_hold at the
    // open (grd_lock.h), which the records' range locks rely on.
    if (fd_ >= 0 && flock_held_) (void)flock(fd_, LOCK_UN);
    flock_held_ = false;
    if (fd_ >= 0 && close(std::exchange(fd_, -1)) != 0) {
        MESS_print(kError, "%s: Unable to close grid file (%s): %s\n", who, std::strerror(errno), label.c_str());
        r = -1;
    }
    if (dir_ >= 0) close(std::exchange(dir_, -1));
    return r;
}
