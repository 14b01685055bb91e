// The creation or replacement of one grid file (see grd_replace.h): the
// new content in a file of its own beside the target, given the target's
// name once complete; or, where the folder takes no new file, the target
// written in place with its old content kept aside.
#include "gridfile/grd_replace.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/mess.h"
#include "gridfile/grd_kept.h"
#include "gridfile/grd_leftover.h"
#include "gridfile/grd_lock.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kWarn = 64;

// Longest part of the target's name kept in a hidden name, so that the
// hidden name fits a folder entry (255 bytes) with its tail.
constexpr size_t kHiddenBase = 200;

// The signals that end a process and may be caught: a write in place puts
// the old content back, a new file under a hidden name is removed, before
// the signal takes its default action.
constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kNumSignals = sizeof kSignals / sizeof kSignals[0];
constexpr int kGuards = 32;

// One open write the signal handlers look after: in place (`target`
// written, `copy` the old content under the name `name`), or a new file
// under the hidden name `name` in the folder `dir`.  A process forked
// during the write (`pid` is the writer) leaves it to the writer.
struct Guard {
    bool used = false;
    pid_t pid = 0;
    int target = -1;
    int copy = -1;
    int dir = -1;
    char name[PATH_MAX] = "";
};

struct State {
    unsigned counter = 0;              // tail of the next hidden name
    bool unnamed = true;               // start new files unnamed where possible
    void (*before_name)() = nullptr;   // test seam
    void (*after_copy)() = nullptr;    // test seam
    Guard guards[kGuards];
    int guarded = 0;                   // entries used
    bool installed[kNumSignals] = {};  // our handler replaced the default
    struct sigaction saved[kNumSignals] = {};
    char buf[65536];                   // the put-back's buffer, also in a handler
};
State state;

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether this process reaches its descriptor `fd` through /proc/self/fd:
// the way the writers open the new file and an unnamed file is given a
// name.  A process that changed its user is barred from it.
bool have_proc(int fd)
{
    struct stat st;
    return stat(fd_path(fd).c_str(), &st) == 0;
}

std::string hidden_name(const std::string &base)
{
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%ld.%u", static_cast<long>(getpid()), state.counter++);
    std::string name(1, '.');
    name += base.substr(0, kHiddenBase);
    name += tail;
    return name;
}

// A new file for reading and writing in `folder`: unnamed where the system
// makes them (*named then empty), else under a fresh name set in *named;
// -1 with errno set.
int fresh_file(const std::string &folder, std::string *named)
{
    named->clear();
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + "/zev_grid_XXXXXX";
    const int made = mkostemp(name.data(), O_CLOEXEC);
    if (made >= 0) *named = name;
    return made;
}

// Flushes the folder `folder`'s entries; errors are passed over (a
// folder that cannot be flushed still holds the entry until a power loss).
void sync_folder(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

// Makes the folder `path` and the folders above it that are missing, for
// this user only, each flushed into the folder above it; 0, or the errno
// of the step that failed.
int make_folder(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const size_t slash = path.rfind('/');
    const std::string up = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    if (up != path) {
        if (const int e = make_folder(up)) return e;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    sync_folder(up);
    return 0;
}

// Whether the folder `path` is kept in memory (tmpfs, ramfs): a power cut
// takes what it holds, flushed or not.  A folder not yet made is where
// the nearest folder above it that is.
bool in_memory(const std::string &path)
{
    struct statfs fs;
    std::string at = path;
    while (statfs(at.c_str(), &fs) != 0) {
        const size_t slash = at.rfind('/');
        if ((errno != ENOENT && errno != ENOTDIR) || slash == std::string::npos || at == "/") return false;
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type == static_cast<unsigned long>(TMPFS_MAGIC) || type == static_cast<unsigned long>(RAMFS_MAGIC);
}

// A name no other copy of the same file has: 16 hex digits.
std::string fresh_mark()
{
    unsigned char b[8] = {};
    if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
        struct timespec t {};
        clock_gettime(CLOCK_REALTIME, &t);
        const unsigned long long v = static_cast<unsigned long long>(t.tv_nsec) ^
                                     (static_cast<unsigned long long>(t.tv_sec) << 20) ^
                                     (static_cast<unsigned long long>(getpid()) << 40) ^ state.counter++;
        std::memcpy(b, &v, sizeof b);
    }
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", b[i]);
    return hex;
}

// Copies the whole content of `from` into `to` from offset 0; 0, or the
// errno of the read or write that failed.
int copy_all(int from, int to)
{
    char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(from, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = pwrite(to, buf + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            done += w;
        }
        at += n;
    }
}

// Writes the content of `copy` over the whole of `target` and flushes it;
// 0, or the errno of the call that failed.  Only calls that are safe in a
// signal handler.
int put_back(int copy, int target)
{
    if (ftruncate(target, 0) != 0 || lseek(target, 0, SEEK_SET) != 0 || lseek(copy, 0, SEEK_SET) != 0) return errno;
    for (;;) {
        const ssize_t n = read(copy, state.buf, sizeof state.buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(target, state.buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            done += w;
        }
    }
    return fsync(target) == 0 ? 0 : errno;
}

// Undoes one open write for a signal: the old content back, the file's
// mark and its copy gone (both kept when it cannot be put back), or the
// hidden new file gone.
void undo(const Guard &g)
{
    if (g.copy >= 0) {
        if (put_back(g.copy, g.target) == 0) {
            fremovexattr(g.target, GRD_KEPT_ATTR);
            unlink(g.name);
        }
    } else if (g.dir >= 0) {
        unlinkat(g.dir, g.name, 0);
    }
}

extern "C" void on_signal(int sig)
{
    const pid_t self = getpid();
    for (const Guard &g : state.guards)
        if (g.used && g.pid == self) undo(g);
    // The signal's own action, now that nothing is left to undo.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// The signals of kSignals held back while the guard table changes.
class Blocked {
public:
    Blocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSignals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~Blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    Blocked(const Blocked &) = delete;
    Blocked &operator=(const Blocked &) = delete;

private:
    sigset_t old_;
};

// Enters a write into the guard table (signals held back by the caller);
// the handlers are installed with the first entry, for the signals whose
// action is the default: an ignored signal ends nothing, and a caller's
// own handler stays the caller's.  The entry, or -1 when the table is full.
int guard_add(int target, int copy, int dir, const std::string &name)
{
    if (name.size() >= sizeof(Guard::name)) return -1;
    for (int i = 0; i < kGuards; ++i) {
        Guard &g = state.guards[i];
        if (g.used) continue;
        g.target = target;
        g.copy = copy;
        g.dir = dir;
        g.pid = getpid();
        std::memcpy(g.name, name.c_str(), name.size() + 1);
        g.used = true;
        if (state.guarded++ == 0) {
            for (int k = 0; k < kNumSignals; ++k) {
                struct sigaction now {};
                state.installed[k] = false;
                if (sigaction(kSignals[k], nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) ||
                    now.sa_handler != SIG_DFL)
                    continue;
                struct sigaction act {};
                act.sa_handler = on_signal;
                sigfillset(&act.sa_mask);
                state.installed[k] = sigaction(kSignals[k], &act, &state.saved[k]) == 0;
            }
        }
        return i;
    }
    return -1;
}

// Drops entry `i` (signals held back by the caller); the last one gives
// back the actions our handler replaced, where it still holds them.
void guard_drop(int i)
{
    if (i < 0 || i >= kGuards || !state.guards[i].used) return;
    state.guards[i] = Guard{};
    if (--state.guarded > 0) return;
    for (int k = 0; k < kNumSignals; ++k) {
        if (!state.installed[k]) continue;
        struct sigaction now {};
        if (sigaction(kSignals[k], nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == on_signal)
            sigaction(kSignals[k], &state.saved[k], nullptr);
        state.installed[k] = false;
    }
}

void close_fd(int &fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

void GRD_replace_seams(int unnamed, void (*before_name)())
{
    state.unnamed = unnamed != 0;
    state.before_name = before_name;
    state.after_copy = nullptr;
}

GRD_replace::~GRD_replace() { discard(); }

GRD_replace::GRD_replace(GRD_replace &&other) noexcept { *this = std::move(other); }

GRD_replace &GRD_replace::operator=(GRD_replace &&other) noexcept
{
    if (this == &other) return *this;
    discard();
    // After the discard this object holds no file: the swap leaves none to
    // `other` either.
    std::swap(mode_, other.mode_);
    std::swap(fd_, other.fd_);
    std::swap(dir_, other.dir_);
    std::swap(copy_, other.copy_);
    std::swap(guard_, other.guard_);
    std::swap(dir_sync_, other.dir_sync_);
    std::swap(existed_, other.existed_);
    std::swap(old_, other.old_);
    std::swap(base_, other.base_);
    std::swap(hidden_, other.hidden_);
    std::swap(label_, other.label_);
    std::swap(write_name_, other.write_name_);
    std::swap(kept_, other.kept_);
    std::swap(locked_, other.locked_);
    return *this;
}

void GRD_replace::close_all()
{
    if (guard_ >= 0) {
        Blocked b;
        guard_drop(guard_);
        guard_ = -1;
    }
    if (locked_) GRD_lock_write_end(fd_);
    locked_ = false;
    close_fd(fd_);
    close_fd(dir_);
    close_fd(copy_);
    hidden_.clear();
    write_name_.clear();
    kept_.clear();
    mode_ = Mode::none;
}

// In place, the target open in fd_ and locked: copies its content into
// this user's state folder on a disk, flushed with the folder, names the
// copy in a mark on the file, flushed too, and only then lets the write
// cut the file; the signal handlers then look after the write.  false with
// *why (after `head`) when no such copy can be kept.
bool GRD_replace::keep_old(const std::string &head, std::string *why)
{
    auto refuse = [&](const std::string &what) {
        if (why) *why = head + " and " + what;
        return false;
    };
    struct stat now;
    if (fstat(fd_, &now) != 0) return refuse("the file cannot be looked at (" + std::string(std::strerror(errno)) + ")");
    // What an earlier write of the file left: a file it cut is not written
    // in place again while its copy stands; this user's leftovers go.
    std::string left;
    if (GRD_kept_tidy(fd_, label_, &left) == 1)
        return refuse("the old content of an interrupted write of it is still kept in " + GRD_kept_printable(left));
    std::string none;
    const std::string folder = GRD_kept_folder(&none);
    if (folder.empty()) return refuse(none);
    // Looked at before anything is made, and again once the folder is.
    const std::string memory = "no copy of its content can be kept in " + folder + ", which is held in memory (a power cut empties it)";
    if (in_memory(folder)) return refuse(memory);
    if (const int e = make_folder(folder))
        return refuse("no copy of its content can be kept in " + folder + " (" + std::strerror(e) + ")");
    if (in_memory(folder)) return refuse(memory);
    // Copies kept of files since replaced by others are said once.
    GRD_kept_orphans(folder);
    const std::string kept = folder + "/" + GRD_KEPT_PREFIX + std::to_string(static_cast<unsigned long long>(now.st_dev)) +
                             "." + std::to_string(static_cast<unsigned long long>(now.st_ino)) + "." + fresh_mark();
    // The copy takes its name only once complete: a name never holds part
    // of the old content.
    std::string named;
    copy_ = fresh_file(folder, &named);
    int e = copy_ < 0 ? errno : copy_all(fd_, copy_);
    if (e == 0) {
        // The copy records the file it was taken of, so that a copy outliving
        // its file can be told by name (a folder without the attribute
        // keeps copies without it).
        char at[PATH_MAX];
        const ssize_t n = readlink(fd_path(dir_).c_str(), at, sizeof at - 1);
        if (n > 0 && at[0] == '/') {
            const std::string of = (n == 1 ? std::string("/") : std::string(at, static_cast<size_t>(n)) + "/") + base_;
            (void)fsetxattr(copy_, GRD_KEPT_OF_ATTR, of.data(), of.size(), 0);
        }
    }
    if (e == 0 && fsync(copy_) != 0) e = errno;
    if (e == 0) {
        const int made = named.empty()
                             ? linkat(AT_FDCWD, fd_path(copy_).c_str(), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW)
                             : link(named.c_str(), kept.c_str());
        if (made != 0) e = errno;
    }
    if (!named.empty()) unlink(named.c_str());
    if (e != 0) {
        close_fd(copy_);
        return refuse("no copy of its content can be kept in " + folder + " (" + std::strerror(e) + ")");
    }
    sync_folder(folder);
    // The mark tells every reader of the file, whoever it is, where the
    // copy is; it reaches the disk before the file is cut.
    GRD_kept_mark mark;
    const std::string text = GRD_kept_mark_of(fd_, kept, &mark) ? GRD_kept_encode(mark) : "";
    if (text.empty() || fsetxattr(fd_, GRD_KEPT_ATTR, text.data(), text.size(), 0) != 0 || fsync(fd_) != 0) {
        e = text.empty() ? EIO : errno;
        fremovexattr(fd_, GRD_KEPT_ATTR);
        unlink(kept.c_str());
        close_fd(copy_);
        return refuse("no mark naming a copy of its content can be put on the file (" + std::string(std::strerror(e)) + ")");
    }
    {
        Blocked b;
        kept_ = kept;
        guard_ = guard_add(fd_, copy_, -1, kept_);
    }
    MESS_print(kWarn, "Keeping the old content of grid file %s in: %s\n", label_.c_str(), kept_.c_str());
    if (state.after_copy) state.after_copy();
    return true;
}

// In place, the target open in fd_: the locks of a write in place (one
// writer at a time: two would mix their records; the reads in progress
// waited for, a bounded time, while no new read starts).  false with *why
// (after `head`) when the file is held.
bool GRD_replace::lock_in_place(const std::string &head, std::string *why)
{
    std::string held;
    if (GRD_lock_write_begin(fd_, &held) != 0) {
        if (why) *why = head + " and " + held;
        return false;
    }
    locked_ = true;
    return true;
}

bool GRD_replace::start(const std::string &file, const struct stat *old, const std::string &label, std::string *why)
{
    discard();
    label_ = label;
    existed_ = old != nullptr;
    if (old) old_ = *old;
    const size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    base_ = slash == std::string::npos ? file : file.substr(slash + 1);

    // The folder is held open: the file is named and renamed in the folder
    // it was made in, and the folder is flushed after the rename.  A folder
    // that may not be read is still reached for its entries.
    dir_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    dir_sync_ = dir_ >= 0;
    if (dir_ < 0) dir_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) return false;

    const bool proc = have_proc(dir_);
    int beside_errno = 0;
    // What writers killed before their rename left here goes first.
    GRD_leftover_sweep(dir_);
    if (state.unnamed && proc) {
        fd_ = openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) mode_ = Mode::unnamed;
        // Named before its rename: marked live for the sweeps meanwhile.
        if (fd_ >= 0) (void)GRD_leftover_hold(fd_);
    }
    for (int tries = 0; mode_ == Mode::none && tries < 100; ++tries) {
        const std::string name = hidden_name(base_);
        fd_ = openat(dir_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            mode_ = Mode::hidden;
            hidden_ = name;
            (void)GRD_leftover_hold(fd_);
            Blocked b;
            guard_ = guard_add(-1, -1, dir_, hidden_);
        } else if (errno != EEXIST) {
            beside_errno = errno;
            break;
        }
    }
    if (mode_ == Mode::none && existed_) {
        // The file itself, checked to be the one looked at before.
        const std::string head = "No new file can be made in its folder (" + std::string(std::strerror(beside_errno)) + ")";
        fd_ = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        struct stat now;
        if (fd_ < 0) {
            if (why) *why = head + " and the file cannot be opened to be written in place (" + std::strerror(errno) + ")";
        } else if (!proc) {
            // The writers would open the file by its name, and the netCDF
            // library removes by name a file it fails to create.
            if (why) *why = head + " and the file cannot be written in place without /proc/self/fd";
        } else if (fstat(fd_, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old_.st_dev ||
                   now.st_ino != old_.st_ino) {
            if (why) *why = head + " and the file changed while it was opened";
        } else if (!lock_in_place(head, why)) {
            // Refused: *why says who holds the file.
        } else if (keep_old(head, why)) {
            mode_ = Mode::in_place;
        }
    }
    if (mode_ == Mode::none) {
        close_all();
        return false;
    }
    write_name_ = proc ? fd_path(fd_) : mode_ == Mode::hidden ? dir + "/" + hidden_ : file;
    return true;
}

bool GRD_replace::commit(std::string *why)
{
    auto fail = [&](const char *what) {
        if (why) *why = std::string(what) + " (" + std::strerror(errno) + ")";
        discard();
        return false;
    };
    if (mode_ == Mode::none) return false;
    if (mode_ == Mode::in_place) {
        if (fsync(fd_) != 0) return fail("Unable to flush the grid file to the disk");
        // The new content is whole: the mark says so (its size and sum)
        // before anything goes, so that a writer stopped from here on
        // leaves a file no reader calls incomplete.
        if (GRD_kept_record_whole(fd_) == 0 && fsync(fd_) != 0)
            return fail("Unable to flush the grid file to the disk");
        if (state.before_name) state.before_name();
        {
            Blocked b;
            guard_drop(guard_);
            guard_ = -1;
        }
        // The copy goes, then the mark: a mark left naming a copy removed
        // tells readers nothing and goes at the file's next write; a copy
        // left with no mark would look like the copy of a file since
        // replaced.
        if (unlink(kept_.c_str()) != 0 && errno != ENOENT)
            MESS_print(kError, "Unable to remove the old content of grid file %s (%s): %s\n", label_.c_str(),
                       std::strerror(errno), kept_.c_str());
        else if (fremovexattr(fd_, GRD_KEPT_ATTR) != 0)
            MESS_print(kError, "Unable to remove the mark of the write from grid file (%s): %s\n", std::strerror(errno),
                       label_.c_str());
        close_all();
        return true;
    }
    if (existed_) {
        if (geteuid() == 0 && fchown(fd_, old_.st_uid, old_.st_gid) != 0)
            return fail("Unable to give the new grid file the owner of the old one");
        if (fchmod(fd_, old_.st_mode & 0777) != 0)
            return fail("Unable to give the new grid file the permissions of the old one");
    }
    if (fsync(fd_) != 0) return fail("Unable to flush the grid file to the disk");
    if (state.before_name) state.before_name();
    while (mode_ == Mode::unnamed) {
        const std::string name = hidden_name(base_);
        if (linkat(AT_FDCWD, fd_path(fd_).c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            mode_ = Mode::hidden;
            hidden_ = name;
        } else if (errno != EEXIST) {
            return fail("Unable to name the new grid file");
        }
    }
    if (renameat(dir_, hidden_.c_str(), dir_, base_.c_str()) != 0)
        return fail("Unable to put the new grid file in place of the old");
    hidden_.clear();
    // The rename is done: a folder that cannot be flushed leaves the new
    // file in place, with a word that it may not survive a power loss.
    if (dir_sync_ && fsync(dir_) != 0 && errno != EINVAL && errno != EROFS)
        MESS_print(kError, "Unable to flush the folder of grid file to the disk (%s): %s\n", std::strerror(errno),
                   label_.c_str());
    close_all();
    return true;
}

void GRD_replace::discard()
{
    if (mode_ == Mode::hidden && !hidden_.empty()) unlinkat(dir_, hidden_.c_str(), 0);
    if (mode_ == Mode::in_place) {
        const int e = put_back(copy_, fd_);
        {
            Blocked b;
            guard_drop(guard_);
            guard_ = -1;
        }
        if (e == 0) {
            fremovexattr(fd_, GRD_KEPT_ATTR);
            unlink(kept_.c_str());
        } else {
            MESS_print(kError, "Unable to put the old content back into grid file (%s): %s\n", std::strerror(e),
                       label_.c_str());
            MESS_print(kError, "The old content of grid file %s is kept in: %s\n", label_.c_str(), kept_.c_str());
        }
    }
    close_all();
}

bool GRD_tell_kept(const std::string &file, const std::string &label)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    // A file in the middle of a write in place is no leftover.
    const bool left = !GRD_lock_writing(fd) && GRD_kept_check(fd, label, false, true, nullptr) == 1;
    close(fd);
    return left;
}

void GRD_replace_after_copy(void (*after_copy)()) { state.after_copy = after_copy; }
