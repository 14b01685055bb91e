// The mark of a write in place (user.zev.kept) as input: any user who may
// write a grid file can set it, and every reader of the file, root
// included, reads it.  Root reading a file of user 65534 whose mark names
// devices, FIFOs, links, root's or another user's files, paths that do not
// exist and names with control characters opens none of them, shows none
// of them as the file's old content, prints no control character, answers
// alike whether a root-only path exists or not, and removes nothing.  Also
// the judgement of a file on a file system of whole seconds, the state
// folder's name, and how names from a mark are printed.
//
// The opens are seen from inside the process: every path this program
// passes to open() while a read runs is recorded, and the files a mark
// names are watched with inotify.
#include <dlfcn.h>
#include <sys/inotify.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <mutex>

#include "grd_replace_fixture.h"

namespace {

// The paths opened while g_watch is set.
std::atomic<bool> g_watch{false};
std::mutex g_lock;
std::vector<std::string> &opened()
{
    static std::vector<std::string> paths;
    return paths;
}

void note_open(const char *path)
{
    if (!g_watch.load() || !path) return;
    std::lock_guard<std::mutex> hold(g_lock);
    opened().emplace_back(path);
}

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int mode_of(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, int) : 0;
}

}  // namespace

// Every open of this program goes through these first.
extern "C" {
int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    note_open(path);
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    return real(path, flags, mode);
}
int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    note_open(path);
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}
int openat(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    note_open(path);
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat");
    return real(dir, path, flags, mode);
}
int openat64(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    note_open(path);
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat64");
    return real(dir, path, flags, mode);
}
}

namespace {

constexpr uid_t kOtherUser = 65533;

// Puts on `file` the mark of its own device, inode, birth and time, naming
// `copy`, with a size other than the file's (so that only a copy can tell
// the file whole).
void set_mark(const std::string &file, const std::string &copy)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    GRD_kept_mark mark;
    ASSERT_TRUE(GRD_kept_mark_of(fd, copy, &mark));
    close(fd);
    mark.size += 1;
    const std::string text = GRD_kept_encode(mark);
    ASSERT_EQ(setxattr(file.c_str(), GRD_KEPT_ATTR, text.data(), text.size(), 0), 0) << std::strerror(errno);
}

// The text of `file`'s mark, "" when none.
std::string mark_text(const std::string &file)
{
    std::string text(8192, '\0');
    const ssize_t n = getxattr(file.c_str(), GRD_KEPT_ATTR, text.data(), text.size());
    return n > 0 ? text.substr(0, static_cast<size_t>(n)) : "";
}

// Whether `text` holds a control character other than the line ends.
bool has_control(const std::string &text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\n') || u == 0x7f;
    });
}

// The inotify watch of one file a mark may name.
struct Watch {
    int fd = -1;
    Watch() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~Watch()
    {
        if (fd >= 0) close(fd);
    }
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;
    int add(const std::string &path) const
    {
        return inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_DONT_FOLLOW);
    }
    // The watches (their descriptors) opened since the last call.
    std::vector<int> drain() const
    {
        std::vector<int> seen;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                seen.push_back(e->wd);
                p += sizeof(inotify_event) + e->len;
            }
        return seen;
    }
};

}  // namespace

// As root, a grid file of user 65534 whose owner set its mark to name
// things that are no copy of it.  Root's read opens none of them (neither
// by the paths this program opens nor by what the watches see), says that
// the mark names no copy (the path escaped), or, for another user's plain
// file under the copy's name (a writer in place the rule does not trust),
// names it with the reason it is not used; never that the old content is
// kept there, and changes nothing: every file named stays, and so does the
// mark.  A root-only path gets the same answer whether it exists or not.
// The owner's real copy of the file, and only it, is opened and named.
TEST_F(Replace, RootOpensNothingAMarkNamesButACopy)
{
    if (geteuid() != 0) GTEST_SKIP() << "run as root: the marks are set by another user, user 65534";
    ASSERT_EQ(GRD_save_file("marked", &old_grid.r, &old_info, 2), 1) << all_messages();
    const std::string file = path("marked");
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    struct stat fst {};
    ASSERT_EQ(stat(file.c_str(), &fst), 0);
    const std::string stem = GRD_KEPT_PREFIX + std::to_string(fst.st_dev) + "." + std::to_string(fst.st_ino) + ".";

    // The owner's state folder and real copy of the file.
    const fs::path zev = state / "zev";
    fs::create_directory(zev);
    ASSERT_EQ(chown(zev.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(zev.c_str(), 0700), 0);
    auto owned = [](const fs::path &p, uid_t uid) { return lchown(p.c_str(), uid, uid) == 0; };
    const fs::path copy = zev / (stem + "0123456789abcdef");
    { std::ofstream(copy) << "the old content\n"; }
    ASSERT_TRUE(owned(copy, kNobody));
    // Things of the copy's name that are none: a FIFO, a terminal device
    // (as /dev/ptmx), a link to the real copy.
    const fs::path named_fifo = zev / (stem + "1111111111111111"), named_ptmx = zev / (stem + "2222222222222222"),
                   named_link = zev / (stem + "3333333333333333");
    ASSERT_EQ(mkfifo(named_fifo.c_str(), 0600), 0);
    ASSERT_EQ(mknod(named_ptmx.c_str(), S_IFCHR | 0666, makedev(5, 2)), 0);
    fs::create_symlink(copy, named_link);
    for (const fs::path &p : {named_fifo, named_ptmx, named_link}) ASSERT_TRUE(owned(p, kNobody));
    // Another user's copy of the same name, in that user's folder.
    const fs::path other = dir / "other" / "zev", others_copy = other / (stem + "4444444444444444");
    fs::create_directories(other);
    { std::ofstream(others_copy) << "another user's file\n"; }
    ASSERT_TRUE(owned(dir / "other", kOtherUser) && owned(other, kOtherUser) && owned(others_copy, kOtherUser));
    ASSERT_EQ(chmod(other.c_str(), 0700), 0);
    // Root's own: a folder only root may enter, a file in it.
    const fs::path root_only = dir / "root_only", secret = root_only / "secret";
    fs::create_directory(root_only);
    ASSERT_EQ(chmod(root_only.c_str(), 0700), 0);
    { std::ofstream(secret) << "root's secret\n"; }
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(owned(fifo, kNobody));
    const std::string control = (dir / "\x1b]2;owned\x07\x1b[2J\x1b[31m").string() + stem + "5555555555555555";

    struct Case {
        const char *what;
        std::string path;
        bool copy;   // the owner's real copy
    };
    const std::vector<Case> cases = {
        {"/dev/null", "/dev/null", false},
        {"/dev/ptmx", "/dev/ptmx", false},
        {"root-only file", secret.string(), false},
        {"FIFO", fifo.string(), false},
        {"FIFO of a copy's name", named_fifo.string(), false},
        {"terminal device of a copy's name", named_ptmx.string(), false},
        {"link to the copy", named_link.string(), false},
        {"another user's copy", others_copy.string(), false},
        {"name with control characters", control, false},
        {"the owner's copy", copy.string(), true},
    };
    const std::vector<fs::path> named = {copy,       named_fifo, named_ptmx, others_copy, secret,
                                         fifo,       root_only,  zev,        other};
    Watch watch;
    ASSERT_GE(watch.fd, 0);
    std::vector<int> wd;
    for (const fs::path &p : named) wd.push_back(watch.add(p.string()));
    const int copy_wd = wd[0], zev_wd = wd[7];

    // Root's read of the file: its answer, the paths it opened, the watched
    // files it opened.
    struct Read {
        std::string said;
        std::vector<std::string> paths;
        std::vector<int> seen;
    };
    auto read_as_root = [&]() {
        Read r;
        watch.drain();
        {
            std::lock_guard<std::mutex> hold(g_lock);
            opened().clear();
        }
        messages().clear();
        g_watch = true;
        EXPECT_TRUE(holds(file, old_grid));
        g_watch = false;
        r.said = all_messages();
        {
            std::lock_guard<std::mutex> hold(g_lock);
            r.paths = opened();
        }
        r.seen = watch.drain();
        return r;
    };

    std::printf("%-34s | %-8s | %s\n", "the mark names", "opened", "root's read said");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_mark(file, c.path);
        const std::string mark = mark_text(file);
        const Read r = read_as_root();
        // Opened: nothing a mark names but the owner's copy.
        for (const std::string &p : r.paths) {
            if (c.copy && p == c.path) continue;
            for (const Case &o : cases) EXPECT_NE(p, o.path) << "opened " << GRD_kept_printable(p);
            for (const fs::path &n : named) EXPECT_NE(p, n.string()) << "opened " << GRD_kept_printable(p);
        }
        // (A folder's watch sees the opens of what it holds too.)
        for (int w : r.seen) EXPECT_TRUE(c.copy && (w == copy_wd || w == zev_wd)) << "watch " << w << " saw an open";
        if (c.copy) {
            // Both ways of seeing an open see the copy's.
            EXPECT_NE(std::find(r.seen.begin(), r.seen.end(), copy_wd), r.seen.end());
            EXPECT_NE(std::find(r.paths.begin(), r.paths.end(), c.path), r.paths.end());
        }
        EXPECT_FALSE(has_control(r.said)) << GRD_kept_printable(r.said);
        if (c.copy) {
            EXPECT_NE(r.said.find("Grid file " + file +
                                  " was left incomplete by an interrupted write; its old content is kept in: " +
                                  c.path + "\n"),
                      std::string::npos)
                << r.said;
        } else if (c.path == others_copy.string()) {
            // A plain file under the copy's name, of a user the rule does
            // not trust: named, with the reason it is not used.
            EXPECT_EQ(r.said.find("its old content is kept in"), std::string::npos) << r.said;
            EXPECT_NE(r.said.find("Grid file " + file + " carries a mark of an interrupted write naming " + c.path +
                                  ", which is not taken for a copy of it: it is owned by user "),
                      std::string::npos)
                << r.said;
            EXPECT_NE(r.said.find(std::to_string(kOtherUser)), std::string::npos) << r.said;
            EXPECT_NE(r.said.find(", neither the grid file's owner nor this user\n"), std::string::npos) << r.said;
        } else {
            EXPECT_EQ(r.said.find("its old content is kept in"), std::string::npos) << r.said;
            EXPECT_NE(r.said.find("Grid file " + file + " carries a mark of an interrupted write that names no copy "
                                  "of it: " + GRD_kept_printable(c.path) + "\n"),
                      std::string::npos)
                << GRD_kept_printable(r.said);
        }
        // Root changed nothing of the owner's.
        EXPECT_EQ(mark_text(file), mark);
        std::printf("%-34s | %-8s | %s", c.what, r.seen.empty() ? "nothing" : "the copy",
                    r.said.substr(0, r.said.find('\n')).c_str());
        std::printf("\n");
    }

    // A root-only path: the same answer whether it exists or not.
    set_mark(file, secret.string());
    const Read exists = read_as_root();
    ASSERT_EQ(unlink(secret.c_str()), 0);
    const Read gone = read_as_root();
    EXPECT_EQ(exists.said, gone.said);
    EXPECT_EQ(exists.paths, gone.paths);
    EXPECT_TRUE(gone.seen.empty());
    { std::ofstream(secret) << "root's secret\n"; }

    // Nothing removed or renamed, by any read.
    for (const fs::path &p : {copy, named_fifo, named_ptmx, named_link, others_copy, secret, fifo}) {
        struct stat st;
        EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    }
    EXPECT_EQ(slurp(copy.string()), "the old content\n");
    EXPECT_EQ(names_in(zev).size(), 4u);
    EXPECT_TRUE(names_in(dir / "own_state" / "zev").empty());
}

// On a file system whose times have no part below the second, a file cut
// and written again within the second keeps its size and time: the bytes
// are compared with the copy before the file is called whole.  A file
// that holds the copy's bytes is whole: a reader says nothing and leaves
// the leftovers, the writer's housekeeping removes them.
TEST_F(Replace, WholeSecondTimesAreNoProofOfAWholeFile)
{
    const std::string folder = (dir / "own_state" / "zev").string();
    fs::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    for (bool same_bytes : {false, true}) {
        SCOPED_TRACE(same_bytes ? "the copy's bytes" : "other bytes of the same size");
        const std::string file = path("whole_seconds");
        { std::ofstream(file, std::ios::trunc) << "old content, 28 bytes long.\n"; }
        const timespec second[2] = {{1700000000, 0}, {1700000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), second, 0), 0);
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        const std::string copy = folder + "/" + GRD_KEPT_PREFIX + std::to_string(st.st_dev) + "." +
                                 std::to_string(st.st_ino) + ".00000000000000aa";
        { std::ofstream(copy, std::ios::trunc) << "old content, 28 bytes long.\n"; }
        int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        GRD_kept_mark mark;
        ASSERT_TRUE(GRD_kept_mark_of(fd, copy, &mark));
        close(fd);
        ASSERT_EQ(mark.mtime_ns, 0);
        const std::string text = GRD_kept_encode(mark);
        ASSERT_EQ(setxattr(file.c_str(), GRD_KEPT_ATTR, text.data(), text.size(), 0), 0);
        // Written again within that second.
        if (!same_bytes) {
            std::ofstream(file, std::ios::trunc) << "NEW CONTENT, 28 bytes long.\n";
        }
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), second, 0), 0);
        fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        messages().clear();
        std::string named;
        const int left = GRD_kept_check(fd, file, false, true, &named);
        std::string tidied;
        const bool said = !all_messages().empty();
        // The read changed nothing.
        EXPECT_TRUE(has_mark(file));
        EXPECT_TRUE(fs::exists(copy));
        const int writer_left = GRD_kept_tidy(fd, file, &tidied);
        close(fd);
        EXPECT_EQ(writer_left, left);
        EXPECT_EQ(tidied, named);
        if (same_bytes) {
            EXPECT_EQ(left, 0);
            EXPECT_FALSE(said) << all_messages();
            EXPECT_FALSE(has_mark(file));
            EXPECT_FALSE(fs::exists(copy));
        } else {
            EXPECT_EQ(left, 1);
            EXPECT_EQ(named, copy);
            EXPECT_NE(all_messages().find("was left incomplete by an interrupted write; its old content is kept in: " +
                                          copy + "\n"),
                      std::string::npos)
                << all_messages();
            EXPECT_TRUE(has_mark(file));
            EXPECT_TRUE(fs::exists(copy));
        }
        fs::remove(copy);
        fs::remove(file);
    }
}

// The state folder's name: one slash between its parts, whatever the
// variables end in.
TEST(KeptFolder, PartsJoinedByOneSlash)
{
    const char *xdg = std::getenv("XDG_STATE_HOME"), *home = std::getenv("HOME");
    const std::string saved_xdg = xdg ? xdg : "", saved_home = home ? home : "";
    struct Case {
        const char *xdg, *home, *folder;
    } cases[] = {
        {"/", nullptr, "/zev"},
        {"//", nullptr, "/zev"},
        {"/var/state/", nullptr, "/var/state/zev"},
        {"/var//state", nullptr, "/var/state/zev"},
        {nullptr, "/", "/.local/state/zev"},
        {nullptr, "/home/u/", "/home/u/.local/state/zev"},
        {"relative", "/home/u", "/home/u/.local/state/zev"},
    };
    for (const Case &c : cases) {
        if (c.xdg) setenv("XDG_STATE_HOME", c.xdg, 1);
        else unsetenv("XDG_STATE_HOME");
        if (c.home) setenv("HOME", c.home, 1);
        std::string why;
        EXPECT_EQ(GRD_kept_folder(&why), c.folder) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
    if (xdg) setenv("XDG_STATE_HOME", saved_xdg.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
    if (home) setenv("HOME", saved_home.c_str(), 1);
    else unsetenv("HOME");
}

// Names from a mark as they are printed: controls, C1 controls, bytes that
// are no UTF-8 and backslashes escaped; UTF-8 text kept.
TEST(KeptFolder, NamesArePrintedWithTheirControlsEscaped)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/.local/state/zev/a", "/home/u/.local/state/zev/a"},
        {"/x/\x1b[31mred\x07", "/x/\\x1b[31mred\\x07"},
        {"a\nb\rc\td\x7f", "a\\x0ab\\x0dc\\x09d\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"csi \xc2\x9b" "2J", "csi \\xc2\\x9b2J"},
        {"bad \xff\xc3", "bad \\xff\\xc3"},
        {"over long \xc0\xaf", "over long \\xc0\\xaf"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(GRD_kept_printable(in), out) << out;
}
