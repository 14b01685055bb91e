// The creation or replacement of one grid file (see grd_replace.h): the
// new content in a file of its own beside the target, given the target's
// name once complete; or, where the folder takes no new file, the target
// written in place with its old content kept aside.
#include "gridfile/grd_replace.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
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
#include <vector>

#include "core/mess.h"
#include "gridfile/grd_io.h"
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

// Whether this process holds the capability `cap` in its effective set;
// a capget that fails is a no.  (The kernel grants it on a file only where
// the file's owner is mapped in the process's user namespace; where it is
// not, a yes here meets the kernel's refusal at the close, which says so.)
bool has_cap(int cap)
{
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &head, data) != 0) return false;
    const unsigned word = static_cast<unsigned>(cap) / 32;
    return word < _LINUX_CAPABILITY_U32S_3 && (data[word].effective & (1u << (cap % 32))) != 0;
}

// The attribute of a file's access ACL.
constexpr const char *kAclAccess = "system.posix_acl_access";

// The extended attributes of one file, reached by `path`: the file's entry
// in /proc/self/fd (followed), or its name, whose last part is no link
// (not followed).  Values and lists are bounded by the system's own
// bounds (64 KiB).
class Attrs {
public:
    Attrs(std::string path, bool follow) : path_(std::move(path)), follow_(follow) {}
    // The value of `name` in *value: 0, or an errno (ENODATA: none).
    int get(const char *name, std::string *value) const
    {
        for (int tries = 0; tries < 4; ++tries) {
            const ssize_t size = follow_ ? getxattr(path_.c_str(), name, nullptr, 0)
                                         : lgetxattr(path_.c_str(), name, nullptr, 0);
            if (size < 0) return errno;
            if (size > kMax) return E2BIG;
            value->assign(static_cast<size_t>(size), '\0');
            const ssize_t n = follow_ ? getxattr(path_.c_str(), name, value->data(), value->size())
                                      : lgetxattr(path_.c_str(), name, value->data(), value->size());
            if (n >= 0) {
                value->resize(static_cast<size_t>(n));
                return 0;
            }
            // ERANGE: it grew between the two calls.
            if (errno != ERANGE) return errno;
        }
        return ERANGE;
    }
    // The names of the file's attributes: 0, or an errno.
    int names(std::vector<std::string> *out) const
    {
        out->clear();
        std::string list;
        for (int tries = 0;; ++tries) {
            const ssize_t size = follow_ ? listxattr(path_.c_str(), nullptr, 0) : llistxattr(path_.c_str(), nullptr, 0);
            if (size < 0) return errno;
            if (size > kMax) return E2BIG;
            list.assign(static_cast<size_t>(size), '\0');
            const ssize_t n = follow_ ? listxattr(path_.c_str(), list.data(), list.size())
                                      : llistxattr(path_.c_str(), list.data(), list.size());
            if (n >= 0) {
                list.resize(static_cast<size_t>(n));
                break;
            }
            if (errno != ERANGE || tries == 3) return errno;
        }
        // Names end with a NUL each; a list not so ended keeps no last name.
        for (size_t at = 0; at < list.size();) {
            const size_t end = list.find('\0', at);
            if (end == std::string::npos) break;
            if (end > at) out->push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return 0;
    }

private:
    static constexpr ssize_t kMax = 65536;
    std::string path_;
    bool follow_;
};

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
// errno of the read or write that failed.  A read that brings nothing
// short of the file's size is a failure (EIO when it left no errno).
int copy_all(int from, int to)
{
    char buf[65536];
    off_t at = 0;
    for (;;) {
        errno = 0;
        const size_t n = GRD_read_at(from, at, buf, sizeof buf);
        if (n == 0) {
            const int e = errno;
            struct stat st;
            if (fstat(from, &st) != 0) return errno;
            if (at >= st.st_size) return 0;
            return e != 0 && e != EINTR ? e : EIO;
        }
        for (size_t done = 0; done < n;) {
            const ssize_t w = pwrite(to, buf + done, n - done, at + static_cast<off_t>(done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            if (w == 0) return EIO;
            done += static_cast<size_t>(w);
        }
        at += static_cast<off_t>(n);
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
    // The seal of an appending slot's close vouches for the file's end by
    // its size and times; a write in place of the same size within the
    // file clock's tick would leave both, so the seal goes first.
    if (fremovexattr(fd_, GRD_SEAL_ATTR) != 0 && errno != ENODATA && errno != ENOTSUP) {
        e = errno;
        fremovexattr(fd_, GRD_KEPT_ATTR);
        unlink(kept.c_str());
        close_fd(copy_);
        return refuse("its seal cannot be taken off (" + std::string(std::strerror(e)) + ")");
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

// Before a new file is made for the existing target (old_): why the
// kernel would not let a new file take the target's name, or the new file
// could not have the target's owner; "" when neither holds.
//
// A rename over a file in a sticky folder (mode 1777, as /tmp) is allowed
// to the file's owner, the folder's owner and a process that may act as
// any file's owner (CAP_FOWNER); a new file is the writer's own, and only
// a process that may give files away (CAP_CHOWN) gives it the target's
// owner.  A folder that cannot be looked at answers nothing, and that is
// no yes.
std::string GRD_replace::rename_refused() const
{
    const uid_t me = geteuid();
    if (old_.st_uid == me) return "";
    struct stat folder;
    if (fstat(dir_, &folder) != 0)
        return "Its folder cannot be looked at (" + std::string(std::strerror(errno)) + ")";
    if ((folder.st_mode & S_ISVTX) && folder.st_uid != me && !has_cap(CAP_FOWNER))
        return "Its folder is sticky and lets only the file's owner put a new file in its place";
    if (!has_cap(CAP_CHOWN)) return "A new file in its place would not keep the file's owner";
    return "";
}

// Gives the new file (fd_, just made) what it keeps of the old one from
// the start: its group, its access ACL (or none, where the folder's
// default ACL gave it one the old file has not) and its "user." attributes
// but the package's own marks, read through `old_fd` (O_PATH) where
// /proc/self/fd is reached (`proc`), else by the name `file`.  "" when all
// is kept; otherwise what is not, and why.
std::string GRD_replace::take_over(int old_fd, bool proc, const std::string &file)
{
    auto err = [](int e) { return " (" + std::string(std::strerror(e)) + ")"; };
    struct stat made;
    if (fstat(fd_, &made) != 0) return "The new file cannot be looked at" + err(errno);
    if (made.st_gid != old_.st_gid && fchown(fd_, static_cast<uid_t>(-1), old_.st_gid) != 0)
        return "A new file in its place cannot keep the file's group" + err(errno);
    const Attrs attrs = proc ? Attrs(fd_path(old_fd), true) : Attrs(file, false);
    std::string value;
    int e = attrs.get(kAclAccess, &value);
    if (e == 0) {
        if (fsetxattr(fd_, kAclAccess, value.data(), value.size(), 0) != 0)
            return "A new file in its place cannot keep the file's access ACL" + err(errno);
    } else if (e == ENODATA || e == ENOTSUP) {
        if (fremovexattr(fd_, kAclAccess) != 0 && errno != ENODATA && errno != ENOTSUP)
            return "A new file in its place cannot drop the access ACL its folder gives it" + err(errno);
    } else {
        return "The file's access ACL cannot be read to be kept" + err(e);
    }
    std::vector<std::string> names;
    e = attrs.names(&names);
    if (e != 0 && e != ENOTSUP) return "The file's extended attributes cannot be read to be kept" + err(e);
    const std::string own = GRD_KEPT_ATTR_PREFIX;
    for (const std::string &name : names) {
        if (name.compare(0, 5, "user.") != 0 || name.compare(0, own.size(), own) == 0) continue;
        e = attrs.get(name.c_str(), &value);
        if (e == ENODATA) continue;   // removed since the list was read
        if (e != 0) return "The file's attribute " + GRD_kept_printable(name) + " cannot be read to be kept" + err(e);
        if (fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) != 0)
            return "A new file in its place cannot keep the file's attribute " + GRD_kept_printable(name) + err(errno);
    }
    // Read by the name: the name still held the file looked at.
    struct stat now;
    if (!proc && (lstat(file.c_str(), &now) != 0 || now.st_dev != old_.st_dev || now.st_ino != old_.st_ino))
        return "The file changed while its attributes were read";
    return "";
}

// Drops the new file that start made (it keeps too little of the old one).
void GRD_replace::drop_new()
{
    if (mode_ == Mode::hidden && !hidden_.empty()) unlinkat(dir_, hidden_.c_str(), 0);
    hidden_.clear();
    if (guard_ >= 0) {
        Blocked b;
        guard_drop(guard_);
        guard_ = -1;
    }
    close_fd(fd_);
    mode_ = Mode::none;
}

// Gives the new file, complete under its hidden name, the target's name:
// false with *why (the write then dropped by the caller) when the target
// is not as it was when the write started, or cannot be locked.
//
// Over a file that existed, the rename is made under the writers' locks
// of the file the name holds (grd_lock.h): an append or a write in place
// in progress is waited for, and one that comes waits in turn and then
// finds the name holding another file.  Under the locks the name must
// still hold the file looked at by start, of the same size and times:
// every append grows the file, and every other change of its content or
// attributes moves its change time (a change within the file clock's tick
// of start's look, of the same size, goes unseen; no append is such).
// A name that was free takes the file only while it still is
// (RENAME_NOREPLACE, or a link where the file system has no such rename):
// a file made there meanwhile, by an append too, is never replaced.
bool GRD_replace::put_in_place(std::string *why)
{
    auto say = [why](const std::string &what) {
        if (why) *why = what;
        return false;
    };
    auto err = [](int e) { return " (" + std::string(std::strerror(e)) + ")"; };
    const char *unable = "Unable to put the new grid file in place of the old";
    bool free_name = !existed_;
    if (existed_) {
        const int cur = openat(dir_, base_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (cur < 0 && errno == ENOENT) {
            // Removed since the start: nothing of it is lost.
            free_name = true;
        } else {
            const int open_errno = errno;
            struct Locked {
                int fd;
                bool locked = false;
                ~Locked()
                {
                    if (locked) GRD_lock_write_end(fd);
                    if (fd >= 0) close(fd);
                }
            } lock{cur};
            std::string held;
            if (cur >= 0) {
                if (const int e = GRD_lock_write_begin(cur, &held)) {
                    return say(std::string(unable) + (held.empty() ? err(e) : ": " + held));
                }
                lock.locked = true;
            }
            struct stat named, open_st;
            if (fstatat(dir_, base_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return say(std::string(unable) + err(errno));
                free_name = true;
            } else if (named.st_dev != old_.st_dev || named.st_ino != old_.st_ino ||
                       (cur >= 0 && (fstat(cur, &open_st) != 0 || open_st.st_dev != named.st_dev ||
                                     open_st.st_ino != named.st_ino))) {
                return say("Grid file was replaced by another file since it was opened for writing; the new content "
                           "is dropped");
            } else if (cur < 0) {
                return say(std::string(unable) + err(open_errno));
            } else if (named.st_size != old_.st_size || !GRD_same_time(named.st_mtim, old_.st_mtim) ||
                       !GRD_same_time(named.st_ctim, old_.st_ctim)) {
                return say("Grid file changed since it was opened for writing; the new content is dropped and the "
                           "file keeps what it holds now");
            } else if (renameat(dir_, hidden_.c_str(), dir_, base_.c_str()) != 0) {
                return say(std::string(unable) + err(errno));
            } else {
                return true;
            }
        }
    }
    if (!free_name) return say(unable);
    int r = renameat2(dir_, hidden_.c_str(), dir_, base_.c_str(), RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without that rename: the link is as exclusive, and
        // the hidden name goes after it (a writer stopped between the two
        // leaves the hidden name beside the file).
        r = linkat(dir_, hidden_.c_str(), dir_, base_.c_str(), 0);
        if (r == 0) (void)unlinkat(dir_, hidden_.c_str(), 0);
    }
    if (r == 0) return true;
    if (errno == EEXIST)
        return say("Grid file was made by another since it was opened for writing; the new content is dropped");
    return say(std::string(unable) + err(errno));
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
    // What a new file would not keep of the old one: the reason the old
    // one is written in place instead ("" while nothing would be lost).
    std::string lost;
    struct Held {
        int fd = -1;
        ~Held()
        {
            if (fd >= 0) close(fd);
        }
    } held;
    if (existed_) {
        // The file under its name, checked to be the one looked at before;
        // its status now is what the close finds it as, or drops the write.
        held.fd = openat(dir_, base_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat now;
        if (held.fd < 0 || fstat(held.fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old_.st_dev ||
            now.st_ino != old_.st_ino) {
            if (why) *why = "Grid file changed while it was opened for writing";
            close_all();
            return false;
        }
        old_ = now;
        // An append-only file (chattr +a) takes no new file in its place and
        // is not cut either: the kernel refuses both, even to root.  A file
        // system that does not say is written as before.
        struct statx sx {};
        if (statx(dir_, base_.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
            (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_APPEND)) {
            if (why) *why = "Grid file is append-only (records may be added to it) and is not written over";
            close_all();
            return false;
        }
        lost = rename_refused();
    }
    int beside_errno = 0;
    // What writers killed before their rename left here goes first.
    GRD_leftover_sweep(dir_);
    if (lost.empty() && state.unnamed && proc) {
        fd_ = openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) mode_ = Mode::unnamed;
        // Named before its rename: marked live for the sweeps meanwhile.
        if (fd_ >= 0) (void)GRD_leftover_hold(fd_);
    }
    for (int tries = 0; lost.empty() && mode_ == Mode::none && tries < 100; ++tries) {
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
    if (mode_ != Mode::none && existed_) {
        lost = take_over(held.fd, proc, file);
        if (!lost.empty()) drop_new();
    }
    if (mode_ == Mode::none && existed_) {
        // The file itself, checked to be the one looked at before.
        const std::string head =
            !lost.empty() ? lost : "No new file can be made in its folder (" + std::string(std::strerror(beside_errno)) + ")";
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
        // The bits, while the file is still the writer's, then the owner,
        // where start found the writer may give it (the group was given at
        // the start).  Neither touches the ACL's entries but its mask,
        // which the old bits hold.
        struct stat made;
        if (fchmod(fd_, old_.st_mode & 0777) != 0)
            return fail("Unable to give the new grid file the permissions of the old one");
        if (fstat(fd_, &made) != 0) return fail("Unable to look at the new grid file");
        if (made.st_uid != old_.st_uid && fchown(fd_, old_.st_uid, old_.st_gid) != 0)
            return fail("Unable to give the new grid file the owner of the old one");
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
    if (!put_in_place(why)) {
        discard();
        return false;
    }
    hidden_.clear();
    // The file is the grid file now, no leftover: its mark goes.  Taken off
    // before the rename, a writer killed between the two would leave a
    // leftover no sweep takes; after it, one killed here leaves the mark on
    // a grid file, where no sweep looks but at a name of a leftover's form
    // and no replacement carries it over (take_over).
    GRD_leftover_unmark(fd_);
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
