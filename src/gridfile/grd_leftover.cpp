// The new files that writers killed before their rename left in a folder,
// and their removal by a later write there (see grd_leftover.h).
#include "gridfile/grd_leftover.h"

#include "gridfile/grd_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace {

// The live mark: one byte past the ranges of the readers' and writers'
// locks (grd_lock.cpp: 2^62 and the byte after it), far past the end of
// any grid file, locked as an open-file-description lock, so that it
// belongs to the writer's open file and ends with it (or with the writer).
constexpr off_t kLive = (off_t{1} << 62) + 2;

// A decimal number of at most 10 digits without a leading zero ("0"
// alone for zero), at most INT_MAX; -1 for anything else.
long long decimal(const std::string &s)
{
    if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return -1;
    long long v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v <= INT_MAX ? v : -1;
}

// The writer's pid in a name ".<name>.<pid>.<n>", or -1 for a name of any
// other form.
pid_t writer_of(const std::string &name)
{
    if (name.size() < 6 || name[0] != '.') return -1;
    const size_t last = name.rfind('.');
    if (last == std::string::npos || last < 4 || decimal(name.substr(last + 1)) < 0) return -1;
    const size_t mid = name.rfind('.', last - 1);
    if (mid == std::string::npos || mid < 2) return -1;
    const long long pid = decimal(name.substr(mid + 1, last - mid - 1));
    return pid > 0 ? static_cast<pid_t>(pid) : -1;
}

// Whether a writer holds the live mark of the open file `fd`.  A lock that
// cannot be looked at counts as held.
// The live mark's byte, locked as `type`.
struct flock live_mark(short type)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = kLive;
    l.l_len = 1;
    return l;
}

bool held(int fd)
{
    struct flock l = live_mark(F_RDLCK);
    if (fcntl(fd, F_OFD_GETLK, &l) != 0) return true;
    return l.l_type != F_UNLCK;
}

bool same_inode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the entry `name` of the folder `dir`, written by `pid`, is a
// leftover to remove, and removes it.
bool remove_leftover(int dir, const std::string &name, pid_t pid)
{
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_uid != geteuid())
        return false;
    // A process of that pid, whoever's (EPERM: another user's), may be the
    // writer: only "no such process" is an answer.
    if (kill(pid, 0) == 0 || errno != ESRCH) return false;
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened, now;
    const bool gone = fstat(fd, &opened) == 0 && same_inode(opened, st) &&
                      fgetxattr(fd, GRD_LEFTOVER_ATTR, nullptr, 0) >= 0 && !held(fd) &&
                      fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(now, st) &&
                      unlinkat(dir, name.c_str(), 0) == 0;
    close(fd);
    return gone;
}

}  // namespace

bool GRD_leftover_hold(int fd)
{
    // The live mark first: a file that carries the attribute is always
    // held while its writer lives, even by a writer whose pid a sweeper in
    // another pid namespace takes for a dead one.
    struct flock l = live_mark(F_WRLCK);
    return fcntl(fd, F_OFD_SETLK, &l) == 0 && fsetxattr(fd, GRD_LEFTOVER_ATTR, "1", 1, 0) == 0;
}

void GRD_leftover_unmark(int fd) { (void)fremovexattr(fd, GRD_LEFTOVER_ATTR); }

void GRD_leftover_sweep(int dir)
{
    // Only on a file system of this host alone (those whose times are
    // trusted are the local disk and memory ones): in a folder that other
    // hosts share, a pid names no process of theirs.
    if (dir < 0 || !GRD_lock_times_tell(dir)) return;
    // Its own descriptor: reading the folder moves the offset of the one
    // read.
    const int own = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return;
    DIR *d = fdopendir(own);
    if (!d) {
        close(own);
        return;
    }
    const pid_t me = getpid();
    std::vector<std::pair<std::string, pid_t>> found;
    for (const dirent *e; (e = readdir(d)) != nullptr;) {
        if (e->d_name[0] != '.') continue;
        const pid_t pid = writer_of(e->d_name);
        if (pid > 0 && pid != me) found.emplace_back(e->d_name, pid);
    }
    closedir(d);
    for (const auto &[name, pid] : found) (void)remove_leftover(dir, name, pid);
}
