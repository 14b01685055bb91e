// The marks of a write in place on a grid file (see grd_kept.h): the
// attribute that names the copy of the old content and the judgement of a
// leftover: the file cut by the write, whole after all, or no longer the
// file the copy was taken of.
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
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/mess.h"
#include "core/string.h"
#include "gridfile/grd_io.h"
#include "gridfile/grd_lock.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kWarn = 64;
constexpr const char *kStalePrefix = "zev_grid_stale.";
// Longest attribute text read: a path and a few numbers.
constexpr size_t kMarkMax = 8192;
// Hex digits of the part that tells one copy of a file from another.
constexpr size_t kMarkHex = 16;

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
        const size_t want = static_cast<size_t>(std::min<off_t>(sa.st_size - at, static_cast<off_t>(ba.size())));
        if (GRD_read_at(a, at, ba.data(), want) != want || GRD_read_at(b, at, bb.data(), want) != want ||
            std::memcmp(ba.data(), bb.data(), want) != 0)
            return false;
        at += static_cast<off_t>(want);
    }
    return true;
}

// The size and a 64-bit FNV-1a sum of the whole content of `fd`; false
// when it cannot be read.
bool content_sum(int fd, long long *size, unsigned long long *sum)
{
    std::vector<unsigned char> buf(65536);
    unsigned long long h = 14695981039346656037ULL;
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) h = (h ^ buf[static_cast<size_t>(i)]) * 1099511628211ULL;
        at += n;
    }
    *size = at;
    *sum = h;
    return true;
}

// What a file's attribute holds: none, a mark, or a text that is none.
enum class Found { none, mark, garbled };

Found read_mark(int fd, GRD_kept_mark *mark)
{
    std::string text(kMarkMax, '\0');
    const ssize_t n = fgetxattr(fd, GRD_KEPT_ATTR, text.data(), text.size());
    if (n < 0) return errno == ERANGE ? Found::garbled : Found::none;
    if (n == 0) return Found::garbled;
    text.resize(static_cast<size_t>(n));
    return GRD_kept_decode(text, mark) ? Found::mark : Found::garbled;
}

void drop_mark(int fd) { (void)fremovexattr(fd, GRD_KEPT_ATTR); }

bool same_inode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name the writer gives a copy of the file with device `dev` and inode
// `ino`, less its last part.
std::string copy_stem(unsigned long long dev, unsigned long long ino)
{
    return GRD_KEPT_PREFIX + std::to_string(dev) + "." + std::to_string(ino) + ".";
}

// Whether `name` is a name the writer gives a copy of that file, as it
// is made ("zev_grid_old.") or, with `stale`, as the housekeeping renames
// it ("zev_grid_stale.").
bool copy_name_of(const std::string &name, unsigned long long dev, unsigned long long ino, bool stale = false)
{
    const std::string stem = copy_stem(dev, ino);
    const std::string head = stale ? kStalePrefix + stem.substr(std::strlen(GRD_KEPT_PREFIX)) : stem;
    if (name.size() != head.size() + kMarkHex || name.compare(0, head.size(), head) != 0) return false;
    return std::all_of(name.begin() + static_cast<long>(head.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The stale name of the copy `name` ("zev_grid_old.<...>").
std::string stale_name(const std::string &name) { return kStalePrefix + name.substr(std::strlen(GRD_KEPT_PREFIX)); }

// Whether `path` is where this user's writes keep a copy of the file with
// device `dev` and inode `ino`, under either of its names, in the user's
// own state folder.
bool own_copy_of(const std::string &path, unsigned long long dev, unsigned long long ino)
{
    std::string why;
    const std::string folder = GRD_kept_folder(&why);
    const size_t slash = path.rfind('/');
    if (folder.empty() || slash == std::string::npos || slash != folder.size() || path.compare(0, slash, folder) != 0)
        return false;
    const std::string base = path.substr(slash + 1);
    return copy_name_of(base, dev, ino) || copy_name_of(base, dev, ino, true);
}

// What a mark's path turned out to be.
struct Named {
    int fd = -1;            // the copy, opened, when it is one
    std::string path;       // where it was found: the name the mark gives, or its stale name
    struct stat st {};      // its status
    bool gone = false;      // a copy's name in a copies' folder, and no such file under either name
    // A file under a copy's name that is not taken for the copy: why (its
    // owner, its links, its folder), for the reader's message; empty where
    // nothing stands there that this reader may see.
    std::string refused;
};

// A user for a message: "name (uid)", or the number alone.
std::string user_name(uid_t uid)
{
    const passwd *pw = getpwuid(uid);
    const std::string id = std::to_string(static_cast<unsigned long>(uid));
    return pw && pw->pw_name ? string_printable(pw->pw_name) + " (" + id + ")" : id;
}

// Whether the path `path` that a mark names is a copy the writer made of
// the file with device `dev` and inode `ino`, owned by `owner` (the file's
// owner): "zev_grid_old.<device>.<inode>.<mark>", or the same renamed
// "zev_grid_stale.<...>" by its owner's housekeeping, a plain file owned
// by that owner or by this user, in a folder "zev" that no one else may
// write, owned by the copy's owner or root.  The mark is the text of
// whoever may write the file and every reader acts on it: nothing is
// opened before the name and the status of the path and its folder (never
// followed through a link) say it is such a copy, and what is opened is
// checked to be what was looked at.  A device, a FIFO, a link, another
// user's file or a path the reader may not look at is no copy, and which
// of them it is changes nothing in the answer.
//
// The copy has one link, but where its owner owns the folder too: a
// backup by hard links (cp -al) links the owner's copy again, and more
// links to a file of the folder's owner make it no other file.  A file of
// another owner linked in under a copy's name has more than one.
Named open_copy(const std::string &path, unsigned long long dev, unsigned long long ino, uid_t owner)
{
    Named r;
    const size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash == 0) return r;
    const std::string folder = path.substr(0, slash), base = path.substr(slash + 1);
    const size_t up = folder.rfind('/');
    if (!copy_name_of(base, dev, ino) || folder.compare(up + 1, std::string::npos, "zev") != 0) return r;
    const uid_t me = geteuid();
    struct stat fs;
    if (lstat(folder.c_str(), &fs) != 0 || !S_ISDIR(fs.st_mode)) return r;
    // A folder others may write, or of a third user's, is no copies' folder:
    // what stands in it may have been put there by anyone.
    const bool folder_ok =
        (fs.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (fs.st_uid == 0 || fs.st_uid == owner || fs.st_uid == me);
    // The copy under the name the mark gives, else under the name its
    // owner's housekeeping gave it; neither there (and the folder seen):
    // the copy was removed.
    std::string at = path;
    struct stat ps;
    if (lstat(at.c_str(), &ps) != 0) {
        if (errno != ENOENT) return r;
        at = folder + "/" + stale_name(base);
        if (lstat(at.c_str(), &ps) != 0) {
            r.gone = errno == ENOENT && folder_ok;
            return r;
        }
    }
    // Anything but a plain file is no copy, and is said to be none.  A plain
    // file under the name is refused with the reason, for the reader's
    // message: it may well be the old content, of a writer the rule does
    // not trust.
    if (!S_ISREG(ps.st_mode)) return r;
    r.path = at;
    if (ps.st_uid != owner && ps.st_uid != me)
        r.refused = "it is owned by user " + user_name(ps.st_uid) + ", neither the grid file's owner nor this user";
    else if ((fs.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        r.refused = "its folder may be written by others than its owner";
    else if (fs.st_uid != 0 && fs.st_uid != ps.st_uid)
        r.refused = "its folder is owned by user " + user_name(fs.st_uid) + ", not by the copy's owner";
    else if (ps.st_nlink != 1 && ps.st_uid != fs.st_uid)
        r.refused = "it has " + std::to_string(static_cast<unsigned long long>(ps.st_nlink)) + " links";
    if (!r.refused.empty()) return r;
    const int c = open(at.c_str(), O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (c < 0) {
        r.refused = "it cannot be opened (" + std::string(std::strerror(errno)) + ")";
        return r;
    }
    struct stat cs;
    if (fstat(c, &cs) != 0 || !S_ISREG(cs.st_mode) || !same_inode(cs, ps) || cs.st_uid != ps.st_uid) {
        close(c);
        r.refused = "it changed while it was opened";
        return r;
    }
    r.fd = c;
    r.st = cs;
    return r;
}

// How the file of `fd` (`now`) is known to be whole, if it is: as when
// the mark was made, by its size and modification time as recorded (where
// the time has a part below the second: on a file system of whole seconds
// a write within the second keeps it); as its writer's new content once it
// was complete, by the size and sum recorded then; or by the bytes of the
// copy.
enum class Whole { no, as_marked, complete, as_copy };

Whole whole(int fd, const GRD_kept_mark &mark, const GRD_kept_mark &now, int copy)
{
    if (now.size == mark.size && now.mtime_s == mark.mtime_s && now.mtime_ns == mark.mtime_ns &&
        !(mark.mtime_ns == 0 && now.mtime_ns == 0))
        return Whole::as_marked;
    long long size = 0;
    unsigned long long sum = 0;
    if (mark.done && now.size == mark.done_size && content_sum(fd, &size, &sum) && size == mark.done_size &&
        sum == mark.done_sum)
        return Whole::complete;
    return copy >= 0 && same_content(fd, copy) ? Whole::as_copy : Whole::no;
}

// What the mark of a regular file tells, judged without changing
// anything.
struct Verdict {
    enum Kind {
        none,      // no mark
        garbled,   // a text that decodes to no mark
        foreign,   // the mark of another file, copied along with its content (cp -a)
        no_copy,   // of this file, naming nothing that is a copy of it
        gone,      // of this file, naming a copy since removed
        whole,     // of this file, naming its copy; the file is whole after all
        cut,       // of this file, naming its copy; the file was cut by the write
    } kind = none;
    GRD_kept_mark mark;     // the mark, where one decodes
    GRD_kept_mark now;      // the file as it is
    Whole is = Whole::no;
    std::string copy;       // whole, cut, foreign: where the copy was found
    struct stat copy_st {};
    // no_copy: a file found under the copy's name, and why it is not taken
    // for the copy (empty: none this reader may see).
    std::string refused_at, refused;
};

// The verdict on the open regular file `fd` of status `st`.  Only the
// copy the mark names is opened (see open_copy), and the file and the
// copy are read only where the file's size and times do not tell.
Verdict judge(int fd, const struct stat &st)
{
    Verdict v;
    if (!identity(fd, &v.now)) return v;
    const Found found = read_mark(fd, &v.mark);
    if (found == Found::none) return v;
    if (found == Found::garbled) {
        v.kind = Verdict::garbled;
        return v;
    }
    const bool own = same_file(v.mark, v.now);
    Named c = open_copy(v.mark.copy, own ? v.now.dev : v.mark.dev, own ? v.now.ino : v.mark.ino, st.st_uid);
    if (!own) {
        v.kind = Verdict::foreign;
        v.is = whole(fd, v.mark, v.now, c.fd);
    } else if (c.gone) {
        v.kind = Verdict::gone;
    } else {
        v.is = whole(fd, v.mark, v.now, c.fd);
        v.kind = c.fd < 0 ? Verdict::no_copy : v.is == Whole::no ? Verdict::cut : Verdict::whole;
        if (c.fd < 0 && !c.refused.empty()) {
            v.refused_at = c.path;
            v.refused = c.refused;
        }
    }
    if (c.fd >= 0) {
        v.copy = c.path;
        v.copy_st = c.st;
        close(c.fd);
    }
    return v;
}

// Whether a writer in place holds the open file `fd`: its gate shut, or
// an exclusive flock taken (a writer's where the file system has no range
// locks, or a program outside the package writing a netCDF-4 file); the
// shared one taken here to see is let go.
bool under_write(int fd)
{
    if (GRD_lock_writing(fd)) return true;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    (void)flock(fd, LOCK_UN);
    return false;
}

// The writer's housekeeping, for the file of `fd` (`v` its verdict) that
// it holds locked to write in place: this user's copies taken of a file
// with that device and inode, other than the copy the file's mark names:
// taken of a file since replaced, or of an earlier write.  One as whole
// as the file tells nothing and goes; another is stale: renamed so that
// it is said once and named as nobody's content again.  Nothing goes
// where the mark cannot be read: what it names is not known.
void stale_copies(int fd, const Verdict &v, const std::string &label)
{
    if (v.kind == Verdict::garbled) return;
    std::string why;
    const std::string folder = GRD_kept_folder(&why);
    if (folder.empty()) return;
    const bool names = v.kind != Verdict::none && v.kind != Verdict::foreign;
    DIR *d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> found;
    for (const dirent *e; (e = readdir(d)) != nullptr;)
        if (copy_name_of(e->d_name, v.now.dev, v.now.ino)) found.emplace_back(e->d_name);
    closedir(d);
    for (const std::string &name : found) {
        const std::string path = folder + "/" + name;
        if (names && path == v.mark.copy) continue;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        if (!v.copy.empty() && same_inode(st, v.copy_st)) continue;
        const int c = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (c < 0) continue;
        const bool same = same_content(fd, c);
        close(c);
        if (same) {
            unlink(path.c_str());
            continue;
        }
        const std::string stale = folder + "/" + stale_name(name);
        if (rename(path.c_str(), stale.c_str()) != 0) continue;
        MESS_print(kWarn,
                   "The old content kept in %s is not that of grid file %s, which was replaced since; it stays "
                   "in: %s\n",
                   GRD_kept_printable(path).c_str(), label.c_str(), GRD_kept_printable(stale).c_str());
    }
}

// The copy `copy` of this user's, taken of the file `file` that stands
// where it was taken (device `dev`, inode `ino`), goes where that file's
// mark names it and the file is whole: the leftover of a writer stopped
// before it cut the file or once its new content was complete.  The mark
// stays (its file is not locked here): naming a copy removed, it tells
// nothing, and the file's next write drops it.  A file being written is
// left to its writer.
void drop_leftover(const std::string &copy, const std::string &file, unsigned long long dev, unsigned long long ino)
{
    const int fd = open(file.c_str(), O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino && !under_write(fd)) {
        const Verdict v = judge(fd, st);
        struct stat cs;
        if (v.kind == Verdict::whole && v.mark.copy == copy && v.copy == copy && lstat(copy.c_str(), &cs) == 0 &&
            same_inode(cs, v.copy_st))
            unlink(copy.c_str());
    }
    close(fd);
}

// `a` and `b` joined by one slash, runs of slashes in either taken as one.
std::string join(const std::string &a, const std::string &b)
{
    std::string out;
    for (char c : a + "/" + b)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

std::string GRD_kept_printable(const std::string &text) { return string_printable(text); }

bool GRD_kept_mark_of(int fd, const std::string &copy, GRD_kept_mark *mark)
{
    if (!mark || !identity(fd, mark)) return false;
    mark->copy = copy;
    return true;
}

std::string GRD_kept_encode(const GRD_kept_mark &m)
{
    auto pair = [](long long s, long long ns) { return std::to_string(s) + "." + std::to_string(ns); };
    std::string text = "copy=" + m.copy + "\ndevice=" + std::to_string(m.dev) + "\ninode=" + std::to_string(m.ino) +
                       "\nbirth=" + (m.has_birth ? pair(m.birth_s, m.birth_ns) : "-") +
                       "\nsize=" + std::to_string(m.size) + "\nmtime=" + pair(m.mtime_s, m.mtime_ns) + "\n";
    if (m.done) text += "whole=" + std::to_string(m.done_size) + "." + std::to_string(m.done_sum) + "\n";
    return text;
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
        } else if (key == "whole") {
            // The sum is unsigned: read as such, not through strtoll.
            const size_t dot = v.find('.');
            char *stop = nullptr;
            errno = 0;
            const std::string sum = dot == std::string::npos ? "" : v.substr(dot + 1);
            r.done_sum = std::strtoull(sum.c_str(), &stop, 10);
            ok = dot != std::string::npos && number(v.substr(0, dot), &r.done_size) && r.done_size >= 0 &&
                 !sum.empty() && sum[0] != '-' && errno == 0 && stop && *stop == '\0';
            r.done = ok;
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
        base = join(h, ".local/state");
    }
    return join(base, "zev");
}

int GRD_kept_record_whole(int fd)
{
    GRD_kept_mark mark;
    if (read_mark(fd, &mark) != Found::mark) return EINVAL;
    if (!content_sum(fd, &mark.done_size, &mark.done_sum)) return errno ? errno : EIO;
    mark.done = true;
    const std::string text = GRD_kept_encode(mark);
    return fsetxattr(fd, GRD_KEPT_ATTR, text.data(), text.size(), XATTR_REPLACE) == 0 ? 0 : errno;
}

void GRD_kept_orphans(const std::string &folder)
{
    DIR *d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> found;
    for (const dirent *e; (e = readdir(d)) != nullptr;)
        if (std::strncmp(e->d_name, GRD_KEPT_PREFIX, std::strlen(GRD_KEPT_PREFIX)) == 0) found.emplace_back(e->d_name);
    closedir(d);
    for (const std::string &name : found) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        unsigned long long dev = 0, ino = 0;
        const std::string rest = name.substr(std::strlen(GRD_KEPT_PREFIX));
        if (std::sscanf(rest.c_str(), "%llu.%llu.", &dev, &ino) != 2 || !copy_name_of(name, dev, ino)) continue;
        // The file the copy was taken of, as its writer recorded it; a copy
        // without that record is left as it is.
        char of[PATH_MAX + 1];
        const ssize_t n = getxattr(path.c_str(), GRD_KEPT_OF_ATTR, of, sizeof of - 1);
        if (n <= 0 || of[0] != '/') continue;
        of[n] = '\0';
        const std::string file(of, static_cast<size_t>(n));
        if (file.find('\0') != std::string::npos) continue;
        // Told only where the file's folder stands on the copy's device: a
        // folder gone, or a file system not mounted now, tells nothing.
        const size_t slash = file.rfind('/');
        const std::string up = slash == 0 ? "/" : file.substr(0, slash);
        struct stat fs, us;
        if (lstat(up.c_str(), &us) != 0 || !S_ISDIR(us.st_mode) || us.st_dev != dev) continue;
        // A name that holds nothing, or nothing this user may see, tells
        // nothing either: the file may have been moved or linked anywhere,
        // and its mark still names the copy.  Only another file under the
        // name makes the copy stale.
        if (lstat(file.c_str(), &fs) != 0) continue;
        struct stat to;
        if ((fs.st_dev == dev && fs.st_ino == ino) ||
            (S_ISLNK(fs.st_mode) && stat(file.c_str(), &to) == 0 && to.st_dev == dev && to.st_ino == ino)) {
            if (S_ISREG(fs.st_mode)) drop_leftover(path, file, dev, ino);
            continue;
        }
        const std::string stale = folder + "/" + kStalePrefix + rest;
        if (rename(path.c_str(), stale.c_str()) != 0) continue;
        MESS_print(kWarn,
                   "The old content kept in %s was taken of grid file %s, which was replaced or removed since; it "
                   "stays in: %s\n",
                   GRD_kept_printable(path).c_str(), GRD_kept_printable(file).c_str(),
                   GRD_kept_printable(stale).c_str());
    }
}

int GRD_kept_check(int fd, const std::string &label, bool held, bool tell, std::string *copy)
{
    if (copy) copy->clear();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // A file in the middle of a write in place is no leftover.
    if (!held && under_write(fd)) return 0;
    // Readers report what the mark tells and change nothing: the mark and
    // the copy are the housekeeping of the writer whose copy it is
    // (GRD_kept_tidy, GRD_kept_orphans).
    const Verdict v = judge(fd, st);
    switch (v.kind) {
    case Verdict::garbled:
        if (tell)
            MESS_print(kWarn, "Grid file %s carries a mark of an interrupted write that names no copy of it\n",
                       label.c_str());
        break;
    case Verdict::foreign:
        // Copied along with another file's content (cp -a): that file was
        // being written in place, and this one may be cut as it was.
        if (tell && v.is == Whole::no) {
            if (!v.copy.empty())
                MESS_print(kError,
                           "Grid file %s carries the mark of another file left incomplete by an interrupted write; "
                           "that file's old content is kept in: %s\n",
                           label.c_str(), GRD_kept_printable(v.copy).c_str());
            else
                MESS_print(kError,
                           "Grid file %s carries the mark of another file left incomplete by an interrupted write\n",
                           label.c_str());
        }
        break;
    case Verdict::no_copy:
        // Nothing that mark names is shown as the file's content.  A file
        // its writer completed says nothing: the copy may be gone already,
        // the mark about to go.
        // A file that stands under the copy's name is named with the
        // reason it is not taken for the copy (another user's, say, who
        // wrote the file in place but whom the rule does not trust): the
        // user may judge it and recover from it by hand.
        if (tell && v.is != Whole::complete && !v.refused.empty())
            MESS_print(kWarn,
                       "Grid file %s carries a mark of an interrupted write naming %s, which is not taken for a copy "
                       "of it: %s\n",
                       label.c_str(), GRD_kept_printable(v.refused_at).c_str(), v.refused.c_str());
        else if (tell && v.is != Whole::complete)
            MESS_print(kWarn, "Grid file %s carries a mark of an interrupted write that names no copy of it: %s\n",
                       label.c_str(), GRD_kept_printable(v.mark.copy).c_str());
        break;
    case Verdict::cut:
        if (copy) *copy = v.copy;
        if (tell)
            MESS_print(kError,
                       "Grid file %s was left incomplete by an interrupted write; its old content is kept in: %s\n",
                       label.c_str(), GRD_kept_printable(v.copy).c_str());
        return 1;
    default:
        // No mark; a copy removed (the file is what its owner kept); a
        // file whole after all: nothing to tell.
        break;
    }
    return 0;
}

int GRD_kept_tidy(int fd, const std::string &label, std::string *copy)
{
    if (copy) copy->clear();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    const Verdict v = judge(fd, st);
    if (v.kind == Verdict::cut) {
        if (copy) *copy = v.copy;
    } else if (v.kind == Verdict::whole) {
        // Untouched since the copy (the writer stopped before it cut the
        // file), complete (stopped after its new content was whole), or the
        // copy put back over it.  Only a copy this user's own writes keep,
        // of this file, in this user's state folder goes, and the mark with
        // it: the copy first, so that a mark left naming none tells
        // nothing, where a copy left unnamed would seem stale.
        struct stat ps;
        if (v.copy_st.st_uid == geteuid() && own_copy_of(v.copy, v.now.dev, v.now.ino) &&
            lstat(v.copy.c_str(), &ps) == 0 && same_inode(v.copy_st, ps) && unlink(v.copy.c_str()) == 0)
            drop_mark(fd);
    } else if (v.kind == Verdict::gone && own_copy_of(v.mark.copy, v.now.dev, v.now.ino)) {
        // This user's copy was removed: the file is what the user keeps.
        drop_mark(fd);
    }
    stale_copies(fd, v, label);
    return v.kind == Verdict::cut ? 1 : 0;
}
