// The marks of a write in place on a grid file (see grd_kept.h): the
// attribute that names the copy of the old content, the readers' lock,
// and the judgement of a leftover: the file cut by the write, whole after
// all, or no longer the file the copy was taken of.
#include "gridfile/grd_kept.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/mess.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kWarn = 64;
constexpr const char *kStalePrefix = "zev_grid_stale.";
// Longest attribute text read: a path and six numbers.
constexpr size_t kMarkMax = 8192;

// A file by its device and inode.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId &o) const { return dev == o.dev && ino == o.ino; }
};

struct State {
    int wait_ms = 10000;   // the bound of a wait for a lock
    void (*read_seam)() = nullptr;
    // This process's reads in progress (the descriptors they lock) and
    // writes in place, so that a refusal names the holder truly.  Guarded
    // by `ids`.
    std::mutex ids;
    std::vector<int> reading;
    std::vector<FileId> writing;
};
State state;

// The file of `fd`'s identity and present size and time, no copy named.
bool identity(int fd, GRD_kept_mark *m)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    m->dev = st.st_dev;
    m->ino = st.st_ino;
    m->size = st.st_size;
    m->mtime_s = st.st_mtim.tv_sec;
    m->mtime_ns = st.st_mtim.tv_nsec;
    struct statx sx {};
    m->has_birth = statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME);
    if (m->has_birth) {
        m->birth_s = sx.stx_btime.tv_sec;
        m->birth_ns = sx.stx_btime.tv_nsec;
    }
    return true;
}

// Whether the mark was made of the file `now` describes: the same device
// and inode, and the same birth where both have one.  An attribute copied
// along with a file's content (cp -a, rsync -X) names another file.
bool same_file(const GRD_kept_mark &mark, const GRD_kept_mark &now)
{
    if (mark.dev != now.dev || mark.ino != now.ino) return false;
    if (mark.has_birth && now.has_birth) return mark.birth_s == now.birth_s && mark.birth_ns == now.birth_ns;
    return true;
}

// Whether the files of `a` and `b` hold the same bytes.
bool same_content(int a, int b)
{
    struct stat sa, sb;
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
    std::vector<char> ba(65536), bb(65536);
    for (off_t at = 0; at < sa.st_size;) {
        const ssize_t na = pread(a, ba.data(), ba.size(), at);
        if (na <= 0) return false;
        for (ssize_t got = 0; got < na;) {
            const ssize_t nb = pread(b, bb.data() + got, static_cast<size_t>(na - got), at + got);
            if (nb <= 0) return false;
            got += nb;
        }
        if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) return false;
        at += na;
    }
    return true;
}

// The mark of `fd`, when it carries one that reads as one.
bool read_mark(int fd, GRD_kept_mark *mark)
{
    std::string text(kMarkMax, '\0');
    const ssize_t n = fgetxattr(fd, GRD_KEPT_ATTR, text.data(), text.size());
    if (n <= 0) return false;
    text.resize(static_cast<size_t>(n));
    return GRD_kept_decode(text, mark);
}

// The mark goes, where the user may remove it (the file's owner, a user
// who may write it, root): a mark that tells nothing.
void drop_mark(int fd) { (void)fremovexattr(fd, GRD_KEPT_ATTR); }

bool same_inode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` is where this user's writes keep a copy of the file of
// `now`: "zev_grid_old.<device>.<inode>.<mark>" in the user's own state
// folder.
bool own_copy_of(const std::string &path, const GRD_kept_mark &now)
{
    std::string why;
    const std::string folder = GRD_kept_folder(&why);
    if (folder.empty()) return false;
    const std::string prefix =
        folder + "/" + GRD_KEPT_PREFIX + std::to_string(now.dev) + "." + std::to_string(now.ino) + ".";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path.find('/', prefix.size()) == std::string::npos;
}

// This user's copies taken of a file with the device and inode of `fd`'s
// file, other than `named` (the copy the file's mark names, or none):
// taken of a file since replaced.  One as whole as the file tells nothing
// and goes; another is stale: renamed so that it is said once and named
// as nobody's content again.
void stale_copies(int fd, const GRD_kept_mark &now, const std::string &named, const std::string &label)
{
    std::string why;
    const std::string folder = GRD_kept_folder(&why);
    if (folder.empty()) return;
    DIR *d = opendir(folder.c_str());
    if (!d) return;
    const std::string prefix = GRD_KEPT_PREFIX + std::to_string(now.dev) + "." + std::to_string(now.ino) + ".";
    struct stat kept {};
    const bool has_named = !named.empty() && stat(named.c_str(), &kept) == 0;
    std::vector<std::string> found;
    for (const dirent *e; (e = readdir(d)) != nullptr;)
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) found.emplace_back(e->d_name);
    closedir(d);
    for (const std::string &name : found) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        if (has_named && same_inode(st, kept)) continue;
        const int c = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (c < 0) continue;
        const bool whole = same_content(fd, c);
        close(c);
        if (whole) {
            unlink(path.c_str());
            continue;
        }
        const std::string stale = folder + "/" + kStalePrefix + name.substr(std::strlen(GRD_KEPT_PREFIX));
        if (rename(path.c_str(), stale.c_str()) != 0) continue;
        MESS_print(kWarn,
                   "The old content kept in %s is not that of grid file %s, which was replaced since; it stays "
                   "in: %s\n",
                   path.c_str(), label.c_str(), stale.c_str());
    }
}

}  // namespace

bool GRD_kept_mark_of(int fd, const std::string &copy, GRD_kept_mark *mark)
{
    if (!mark || !identity(fd, mark)) return false;
    mark->copy = copy;
    return true;
}

std::string GRD_kept_encode(const GRD_kept_mark &m)
{
    auto pair = [](long long s, long long ns) { return std::to_string(s) + "." + std::to_string(ns); };
    return "copy=" + m.copy + "\ndevice=" + std::to_string(m.dev) + "\ninode=" + std::to_string(m.ino) +
           "\nbirth=" + (m.has_birth ? pair(m.birth_s, m.birth_ns) : "-") + "\nsize=" + std::to_string(m.size) +
           "\nmtime=" + pair(m.mtime_s, m.mtime_ns) + "\n";
}

bool GRD_kept_decode(const std::string &text, GRD_kept_mark *m)
{
    if (!m) return false;
    GRD_kept_mark r;
    int seen = 0;
    auto number = [](const std::string &v, long long *out) {
        char *end = nullptr;
        errno = 0;
        *out = std::strtoll(v.c_str(), &end, 10);
        return !v.empty() && errno == 0 && end && *end == '\0';
    };
    auto pair = [&](const std::string &v, long long *s, long long *ns) {
        const size_t dot = v.find('.');
        return dot != std::string::npos && number(v.substr(0, dot), s) && number(v.substr(dot + 1), ns);
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = line.substr(0, eq), v = line.substr(eq + 1);
        long long n = 0;
        bool ok = true;
        if (key == "copy") {
            ok = !v.empty() && v[0] == '/';
            r.copy = v;
            seen |= 1;
        } else if (key == "device") {
            ok = number(v, &n) && n >= 0;
            r.dev = static_cast<unsigned long long>(n);
            seen |= 2;
        } else if (key == "inode") {
            ok = number(v, &n) && n >= 0;
            r.ino = static_cast<unsigned long long>(n);
            seen |= 4;
        } else if (key == "birth") {
            r.has_birth = v != "-";
            ok = !r.has_birth || pair(v, &r.birth_s, &r.birth_ns);
            seen |= 8;
        } else if (key == "size") {
            ok = number(v, &r.size) && r.size >= 0;
            seen |= 16;
        } else if (key == "mtime") {
            ok = pair(v, &r.mtime_s, &r.mtime_ns);
            seen |= 32;
        }
        if (!ok) return false;
    }
    if (seen != 63) return false;
    *m = r;
    return true;
}

std::string GRD_kept_folder(std::string *why)
{
    // XDG_STATE_HOME counts only as an absolute path, as the base
    // directory rules say.
    const char *xdg = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        std::string h = home && home[0] == '/' ? home : "";
        if (h.empty()) {
            if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') h = pw->pw_dir;
        }
        if (h.empty()) {
            if (why) *why = "there is no state folder for a copy of its content (no XDG_STATE_HOME or HOME)";
            return "";
        }
        base = h + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/zev";
}

int GRD_kept_check(int fd, const std::string &label, bool held, bool tell, std::string *copy)
{
    if (copy) copy->clear();
    GRD_kept_mark now;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !identity(fd, &now)) return 0;
    // A file in the middle of a write in place is no leftover.
    if (!held && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return 0;
    GRD_kept_mark mark;
    std::string named;
    int left = 0;
    if (read_mark(fd, &mark)) {
        if (!same_file(mark, now)) {
            drop_mark(fd);
        } else {
            // The mark is the writer's text, read here by any user who may
            // read the file: what it names is opened without waiting (a
            // FIFO would hold the reader) and counts only as a plain file.
            int c = open(mark.copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            const int open_errno = errno;
            struct stat named_st;
            if (c >= 0 && (fstat(c, &named_st) != 0 || !S_ISREG(named_st.st_mode))) {
                close(c);
                c = -1;
                drop_mark(fd);
            } else if (c < 0 && open_errno == ENOENT) {
                // The copy was removed: the file is what its user keeps.
                drop_mark(fd);
            } else {
                // Untouched since the copy (the writer stopped before it cut
                // the file), or the copy put back over it.
                bool whole = now.size == mark.size && now.mtime_s == mark.mtime_s && now.mtime_ns == mark.mtime_ns;
                if (!whole && c >= 0) whole = same_content(fd, c);
                struct stat cs, ps;
                if (whole) {
                    drop_mark(fd);
                    // Only a copy this user's own writes keep, of this file,
                    // goes: a mark naming any other file removes nothing.
                    if (c >= 0 && own_copy_of(mark.copy, now) && fstat(c, &cs) == 0 && cs.st_uid == geteuid() &&
                        lstat(mark.copy.c_str(), &ps) == 0 && same_inode(cs, ps))
                        unlink(mark.copy.c_str());
                } else {
                    named = mark.copy;
                    left = 1;
                }
                if (c >= 0) close(c);
            }
        }
    }
    stale_copies(fd, now, named, label);
    if (left) {
        if (copy) *copy = named;
        if (tell)
            MESS_print(kError,
                       "Grid file %s was left incomplete by an interrupted write; its old content is kept in: %s\n",
                       label.c_str(), named.c_str());
    }
    return left;
}

namespace {

// The two ranges of the locks (see grd_kept.h), far past any file's end.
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
// set by GRD_kept_wait runs out (EWOULDBLOCK): its answer.  The naps grow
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

// Whether a process holds an exclusive flock on the file `id` (a writer
// in place), as the system's table of locks shows.
bool flock_writer(const FileId &id)
{
    std::FILE *f = std::fopen("/proc/locks", "re");
    if (!f) return true;   // not known: taken to be one
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        // "<n>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> ..."; a
        // waiter's line has "->" after the number.
        char kind[16], mode[16], access[16];
        unsigned major_no = 0, minor_no = 0;
        unsigned long long ino = 0;
        long pid = 0;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid, &major_no, &minor_no,
                        &ino) != 7)
            continue;
        found = std::strcmp(kind, "FLOCK") == 0 && std::strcmp(access, "WRITE") == 0 && ino == id.ino &&
                major_no == major(id.dev) && minor_no == minor(id.dev);
    }
    std::fclose(f);
    return found;
}

}  // namespace

int GRD_kept_read_begin(int fd, const char *label)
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

void GRD_kept_read_end(int fd)
{
    {
        std::lock_guard lock(state.ids);
        const auto it = std::find(state.reading.begin(), state.reading.end(), fd);
        if (it != state.reading.end()) state.reading.erase(it);
    }
    let_go(fd, kData);
}

int GRD_kept_write_begin(int fd, std::string *why)
{
    FileId id;
    if (!file_id(fd, &id)) return 0;
    auto say = [why](const char *what) {
        if (why) *why = what;
    };
    // One writer in place at a time, by flock too: GRD_kept_check takes a
    // file so locked for one in the middle of its write.  A writer holds
    // it from before it marks the file: a file marked and locked is being
    // written; one locked exclusively but not yet marked is waited for.
    // Shared flocks are no writers': the HDF5 library holds one on a
    // netCDF-4 file for as long as its reader keeps the file open (the
    // package's readers lock each read below); they stop nothing.  A file
    // system without locks is written as before they were taken.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        if (fgetxattr(fd, GRD_KEPT_ATTR, nullptr, 0) > 0 ||
            (flock_writer(id) && GRD_kept_lock(fd, LOCK_EX) == EWOULDBLOCK)) {
            say("the file is being written in place by another writer");
            return EWOULDBLOCK;
        }
    }
    // Only writers ever hold the gate: one that keeps it is writing.
    int r = patiently([fd] { return try_range(fd, F_WRLCK, kGate); });
    if (r == EWOULDBLOCK) {
        say("the file is being written in place by another writer");
        return r;
    }
    if (r == 0) {
        r = patiently([fd] { return try_range(fd, F_WRLCK, kData); });
        if (r == EWOULDBLOCK) {
            let_go(fd, kGate);
            say(reading_here(id) ? "the file is being read by this program"
                                          : "the file is being read by another process");
            return r;
        }
    }
    // A file system without these locks is written as before they were
    // taken.
    std::lock_guard lock(state.ids);
    state.writing.push_back(id);
    return 0;
}

bool GRD_kept_writing(int fd)
{
    short gate = F_RDLCK;
    return range_lock(fd, F_OFD_GETLK, &gate, kGate) == 0 && gate != F_UNLCK;
}

void GRD_kept_write_end(int fd)
{
    FileId id;
    if (file_id(fd, &id)) {
        std::lock_guard lock(state.ids);
        const auto it = std::find(state.writing.begin(), state.writing.end(), id);
        if (it != state.writing.end()) state.writing.erase(it);
    }
    let_go(fd, kData);
    let_go(fd, kGate);
}

void GRD_kept_read_seam(void (*hold)()) { state.read_seam = hold; }

void GRD_kept_wait(int ms) { state.wait_ms = ms < 0 ? 0 : ms; }

int GRD_kept_wait_ms() { return state.wait_ms; }

int GRD_kept_lock(int fd, int how)
{
    return patiently([fd, how] {
        if (flock(fd, how | LOCK_NB) == 0) return 0;
        return errno == EINTR ? EWOULDBLOCK : errno;
    });
}
