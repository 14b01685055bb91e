// Created and replaced grid files, as other processes and users meet them:
// a file the user may write in a folder the user may not (written in place,
// its old content put back when the write fails), writers stopped by
// signals at points of their write (in place and renamed), two writers of
// one file at once, a file the user may not write, and what a replaced
// file keeps of the old one (permission bits, owner, hard links).  Text,
// binary and netCDF files.
//
// Run as root (as CI runs), the writes of an unprivileged user happen in a
// child process that takes the user and group 65534.
#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "gridcalc/grd_replace.h"

using namespace gridcalc_test;

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kNoDrop = 90;   // the child could not take the unprivileged user

// Runs `body` in a child process and returns its wait status.  The child
// ends with _exit: nothing of the test program runs twice.
int in_child(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}

// In a child: the unprivileged user and group when run as root.  The
// process is then made dumpable again, as a process the user starts is:
// a process that changed its user may not reach its own /proc/self/fd.
bool drop_root()
{
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 && geteuid() == kNobody &&
           prctl(PR_SET_DUMPABLE, 1) == 0;
}

std::vector<std::string> names_in(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Ends the blocked writer's wait: the parent kills it instead.
int g_ready = -1, g_hold = -1;
void block_before_name()
{
    const char c = 'x';
    (void)!write(g_ready, &c, 1);
    char r;
    while (read(g_hold, &r, 1) != 0) {
    }
    pause();
}

class Replace : public GridFileTest {
protected:
    Grid old_grid, new_grid;
    GRD_info old_info{}, new_info{};
    const int types[3] = {2, 3, 11};
    void SetUp() override
    {
        GridFileTest::SetUp();
        // The unprivileged user passes through the test folder.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        dated_grid(old_grid, 6, 4, [](int i) { return 0.25f * static_cast<float>(i); });
        dated_grid(new_grid, 200, 200, [](int i) { return 0.001f * static_cast<float>(i % 977); });
        GRD_set_info(&old_info, &old_grid.r.date, &old_grid.r.domain);
        GRD_set_info(&new_info, &new_grid.r.date, &new_grid.r.domain);
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    void TearDown() override
    {
        GRD_replace_seams(1, nullptr);
        // Folders made read-only are opened again for the removal.
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory()) chmod(e.path().c_str(), 0755);
        GridFileTest::TearDown();
    }
    static std::string name(int type) { return "f" + std::to_string(type); }
    // Whether `file` reads back as `grid` (record 0).
    static bool holds(const std::string &file, const Grid &grid)
    {
        Grid back;
        GRD_info info;
        int type = 0;
        if (GRD_read_file((file + "#0").c_str(), &back.r, &info, &type) != 1) return false;
        const int n = grid.r.domain.nx * grid.r.domain.ny;
        if (back.r.domain.nx * back.r.domain.ny != n) return false;
        for (int i = 0; i < n; ++i)
            if (back.at(i) != grid.at(i)) return false;
        return true;
    }
};

}  // namespace

// A file the user may write in a folder the user may not: replaced in
// place in every format; under a file size limit the write fails and the
// old content is put back; with no temporary folder for the copy of the
// old content the write is refused with a message saying why.  Nothing is
// left in either folder.
TEST_F(Replace, WritableFileInAFolderThatIsNot)
{
    const fs::path shared = dir / "shared", temp = dir / "tmp";
    fs::create_directory(shared);
    fs::create_directory(temp);
    ASSERT_EQ(chmod(temp.c_str(), 0777), 0);
    std::string before[12];
    for (int type : types) {
        ASSERT_EQ(GRD_save_file(("shared/" + name(type)).c_str(), &old_grid.r, &old_info, type), 1) << all_messages();
        const std::string file = (shared / name(type)).string();
        if (geteuid() == 0) {
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        before[type] = slurp(file);
        ASSERT_LT(before[type].size(), 8192u);
    }
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::vector<std::string> files = names_in(shared);

    // A limit above the old files and below the new.
    int status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        setenv("TMPDIR", temp.c_str(), 1);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{8192, 8192};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) return 1;
        for (int type : types) {
            messages().clear();
            const std::string p = "shared/" + name(type);
            if (GRD_save_file(p.c_str(), &new_grid.r, &new_info, type) != 0 ||
                all_messages().find("GRD_save_file: Unable to write grid file: " + path(p) + "\n") == std::string::npos) {
                std::fprintf(stderr, "%s", all_messages().c_str());
                return 10 + type;
            }
        }
        return 0;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int type : types) EXPECT_EQ(slurp((shared / name(type)).string()), before[type]) << type;
    EXPECT_EQ(names_in(shared), files);
    EXPECT_TRUE(fs::is_empty(temp));

    // No folder for the copy: refused, and the message says why.
    const std::string none = (dir / "none").string();
    status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        setenv("TMPDIR", none.c_str(), 1);
        for (int type : types) {
            messages().clear();
            const std::string p = path("shared/" + name(type));
            const std::string m = "GRD_save_file: No new file can be made in its folder (Permission denied) and no "
                                  "copy of its content can be kept in " +
                                  none + " (No such file or directory): " + p + "\n" +
                                  "GRD_save_file: Unable to create grid file: " + p + "\n";
            if (GRD_save_file(("shared/" + name(type)).c_str(), &new_grid.r, &new_info, type) != 0 ||
                all_messages().find(m) == std::string::npos) {
                std::fprintf(stderr, "%s", all_messages().c_str());
                return 10 + type;
            }
        }
        return 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int type : types) EXPECT_EQ(slurp((shared / name(type)).string()), before[type]) << type;

    // Without a limit: every format replaced, the file keeps its owner and
    // mode (it is the same file).
    status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        setenv("TMPDIR", temp.c_str(), 1);
        for (int type : types) {
            if (GRD_save_file(("shared/" + name(type)).c_str(), &new_grid.r, &new_info, type) != 1) {
                std::fprintf(stderr, "%s", all_messages().c_str());
                return 10 + type;
            }
        }
        return 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int type : types) {
        const std::string file = (shared / name(type)).string();
        EXPECT_TRUE(holds(file, new_grid)) << type;
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << type;
        if (geteuid() == 0) {
            EXPECT_EQ(st.st_uid, kNobody) << type;
        }
    }
    EXPECT_EQ(names_in(shared), files);
    EXPECT_TRUE(fs::is_empty(temp));
}

// A writer killed (SIGKILL) once its new content is complete, right before
// the content is given a name: the folder holds the old file and nothing
// else, while the writer waits and after it is gone.
TEST_F(Replace, KilledWriterLeavesTheOldFile)
{
    for (int type : types) {
        ASSERT_EQ(GRD_save_file(name(type).c_str(), &old_grid.r, &old_info, type), 1);
        const std::string before = slurp(path(name(type)));
        const std::vector<std::string> files = names_in(dir);
        int ready[2], hold[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(hold), 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            close(hold[1]);
            g_ready = ready[1];
            g_hold = hold[0];
            GRD_replace_seams(1, block_before_name);
            GRD_save_file(name(type).c_str(), &new_grid.r, &new_info, type);
            _exit(1);
        }
        close(ready[1]);
        close(hold[0]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1) << type;   // the writer waits at its rename
        EXPECT_EQ(names_in(dir), files) << type;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(ready[0]);
        close(hold[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << type;
        EXPECT_EQ(names_in(dir), files) << type;
        EXPECT_EQ(slurp(path(name(type))), before) << type;
    }
}

// A replaced file is a new file under the old name: it takes the old one's
// permission bits less setuid and setgid and, written by root, its owner
// and group; a hard link to the old file keeps the old content.  A new
// file has the usual bits of a new file.
TEST_F(Replace, ReplacedFileTakesTheOldOnesBits)
{
    const mode_t mask = umask(0);
    umask(mask);
    for (int unnamed : {1, 0}) {
        GRD_replace_seams(unnamed, nullptr);
        for (int type : types) {
            const std::string what = std::to_string(type) + (unnamed ? " unnamed" : " hidden");
            const std::string file = path(name(type));
            ASSERT_EQ(GRD_save_file(name(type).c_str(), &old_grid.r, &old_info, type), 1);
            struct stat st;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << what;
            const std::string before = slurp(file);
            if (geteuid() == 0) {
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        }
            ASSERT_EQ(chmod(file.c_str(), 06750), 0);
            ASSERT_EQ(link(file.c_str(), path("link").c_str()), 0);
            ASSERT_EQ(GRD_save_file(name(type).c_str(), &new_grid.r, &new_info, type), 1) << all_messages();
            EXPECT_TRUE(holds(file, new_grid)) << what;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0750u) << what;
            EXPECT_EQ(st.st_nlink, 1u) << what;
            if (geteuid() == 0) {
                EXPECT_EQ(st.st_uid, kNobody) << what;
                EXPECT_EQ(st.st_gid, kNobody) << what;
            }
            EXPECT_EQ(slurp(path("link")), before) << what;
            fs::remove(path("link"));
            fs::remove(file);
            EXPECT_EQ(names_in(dir), std::vector<std::string>{"name_conv"}) << what;
        }
    }
}

namespace {

// Where a stopped writer is: its output opened and its header written (the
// old content gone from the name), in the middle of the grid's values (a
// file size limit stops it), or with the whole new content flushed.
enum class Stop { opened, mid_write, complete };

int g_mess = -1;   // the stopped writer's messages go to the parent here

// The writer tells the parent it is stopped and waits to be killed or,
// given a hold pipe, for the parent to close it.
void stop_here()
{
    const std::string m = all_messages();
    (void)!write(g_mess, m.data(), m.size());
    close(g_mess);
    const char c = 'x';
    (void)!write(g_ready, &c, 1);
    if (g_hold >= 0) {
        char r;
        while (read(g_hold, &r, 1) > 0) {
        }
        return;
    }
    for (;;) pause();
}

// In the middle of the write: only calls safe in a signal handler.
void stop_on_limit(int)
{
    close(g_mess);
    const char c = 'x';
    (void)!write(g_ready, &c, 1);
    for (;;) pause();
}

// The replaced file's content copy that an interrupted write in place
// keeps, as the README names it.
std::string kept_name(const fs::path &tmpdir, const std::string &file)
{
    struct stat st {};
    stat(file.c_str(), &st);
    return (tmpdir / ("zev_grid_old." + std::to_string(st.st_dev) + "." + std::to_string(st.st_ino))).string();
}

class Interrupted : public Replace {
protected:
    fs::path shared, temp;
    void SetUp() override
    {
        Replace::SetUp();
        shared = dir / "shared";
        temp = dir / "tmp";
        fs::create_directory(shared);
        fs::create_directory(temp);
        ASSERT_EQ(chmod(temp.c_str(), 0777), 0);
    }
    // Writes the old grid as `rel` (below grid_path) of every type, owned
    // by the unprivileged user.
    void old_files(const std::string &rel)
    {
        for (int type : types) {
            const std::string p = rel + name(type);
            ASSERT_EQ(GRD_save_file(p.c_str(), &old_grid.r, &old_info, type), 1) << all_messages();
            if (geteuid() == 0) {
                ASSERT_EQ(chown(path(p).c_str(), kNobody, kNobody), 0);
            }
        }
    }
    // Starts a writer of the new grid over `rel` that stops at `stop`, as
    // the unprivileged user when `nobody`.  Its pid, its messages so far in
    // *mess; -1 when it ended without stopping (its status in *status).
    // With `release`, a writer stopped at Stop::complete goes on once the
    // parent closes *release.
    pid_t stopped_writer(const std::string &rel, int type, Stop stop, bool nobody, bool unnamed, std::string *mess,
                         int *status, int *release = nullptr)
    {
        int ready[2], out[2], hold[2] = {-1, -1};
        if (pipe(ready) != 0 || pipe(out) != 0 || (release && pipe(hold) != 0)) return -1;
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(out[0]);
            if (release) close(hold[1]);
            g_ready = ready[1];
            g_mess = out[1];
            g_hold = hold[0];
            if (nobody && !drop_root()) _exit(kNoDrop);
            setenv("TMPDIR", temp.c_str(), 1);
            messages().clear();
            GRD_replace_seams(unnamed, nullptr);
            if (stop == Stop::opened) {
                const int fd = GRD_open_out_file(rel.c_str(), type);
                if (fd < 0 || GRD_putinfo(fd, &new_info) != 0) _exit(2);
                stop_here();
            } else if (stop == Stop::mid_write) {
                std::signal(SIGXFSZ, stop_on_limit);
                rlimit r{8192, 8192};
                if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
            } else {
                GRD_replace_seams(unnamed, stop_here);
            }
            if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) == 1) _exit(0);
            std::fprintf(stderr, "%s", all_messages().c_str());
            _exit(4);
        }
        close(ready[1]);
        close(out[1]);
        if (release) {
            close(hold[0]);
            *release = hold[1];
        }
        char c = 0;
        const bool stopped = pid > 0 && read(ready[0], &c, 1) == 1;
        mess->clear();
        char buf[4096];
        for (ssize_t n; stopped && (n = read(out[0], buf, sizeof buf)) > 0;) mess->append(buf, static_cast<size_t>(n));
        close(ready[0]);
        close(out[0]);
        if (stopped) return pid;
        if (pid > 0) waitpid(pid, status, 0);
        return -1;
    }
};

constexpr int kSignalsSent[] = {SIGKILL, SIGTERM, SIGINT};
constexpr Stop kStops[] = {Stop::opened, Stop::mid_write, Stop::complete};

std::string what(int type, Stop stop, int sig)
{
    return "type " + std::to_string(type) + ", stop " + std::to_string(static_cast<int>(stop)) + ", signal " +
           std::to_string(sig);
}

}  // namespace

// A file written in place (the folder takes no new file) whose writer is
// killed before, in the middle of and after writing the new grid.  A signal
// the writer may catch puts the old content back under the name and removes
// its copy; after SIGKILL the copy named at the start of the write holds
// the old content byte for byte, the next read says where it is and the
// next write in place is refused until it is gone.
TEST_F(Interrupted, InPlaceWriteKeepsTheOldContent)
{
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::vector<std::string> files = names_in(shared);
    for (int type : types) {
        const std::string rel = "shared/" + name(type), file = path(rel);
        const std::string before = slurp(file), kept = kept_name(temp, file);
        for (Stop stop : kStops) {
            for (int sig : kSignalsSent) {
                const std::string w = what(type, stop, sig);
                std::string mess;
                int status = 0;
                const pid_t pid = stopped_writer(rel, type, stop, true, true, &mess, &status);
                if (pid < 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
                ASSERT_GT(pid, 0) << w << " status " << status;
                if (stop != Stop::mid_write) {
                    EXPECT_NE(mess.find("Keeping the old content of grid file " + file + " in: " + kept + "\n"),
                              std::string::npos) << w << mess;
                }
                EXPECT_EQ(slurp(kept), before) << w;
                kill(pid, sig);
                waitpid(pid, &status, 0);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << w << " status " << status;
                EXPECT_EQ(names_in(shared), files) << w;
                if (sig != SIGKILL) {
                    EXPECT_EQ(slurp(file), before) << w;
                    EXPECT_TRUE(fs::is_empty(temp)) << w;
                    continue;
                }
                EXPECT_EQ(names_in(temp), std::vector<std::string>{fs::path(kept).filename().string()}) << w;
                EXPECT_EQ(slurp(kept), before) << w;
                // The next read and write, as the same user.
                status = in_child([&] {
                    if (!drop_root()) return kNoDrop;
                    setenv("TMPDIR", temp.c_str(), 1);
                    messages().clear();
                    Grid back;
                    GRD_info info;
                    int t = 0;
                    GRD_read_file((file + "#0").c_str(), &back.r, &info, &t);
                    if (all_messages().find("Grid file " + file +
                                            " was left incomplete by an interrupted write; its old content is "
                                            "kept in: " + kept + "\n") == std::string::npos)
                        return 10;
                    messages().clear();
                    if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) != 0 ||
                        all_messages().find("GRD_save_file: No new file can be made in its folder (Permission "
                                            "denied) and the old content of an interrupted write of it is still "
                                            "kept in " + kept + ": " + file + "\n") == std::string::npos)
                        return 11;
                    return 0;
                });
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w << " status " << status;
                EXPECT_EQ(slurp(kept), before) << w;
                // The user puts the old content back.
                { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
                fs::remove(kept);
            }
        }
    }
}

// The same writers in a folder that takes new files: whatever stops them,
// the folder holds the old file and nothing beside it.  A new file under a
// hidden name (where no unnamed one can be made) is removed by the signals
// that may be caught.
TEST_F(Interrupted, RenamedWriteLeavesTheOldFile)
{
    old_files("");
    const std::vector<std::string> files = names_in(dir);
    for (int unnamed : {1, 0}) {
        for (int type : types) {
            const std::string file = path(name(type)), before = slurp(file);
            for (Stop stop : kStops) {
                for (int sig : kSignalsSent) {
                    // A killed writer cannot remove a name it gave.
                    if (!unnamed && sig == SIGKILL) continue;
                    const std::string w = what(type, stop, sig) + (unnamed ? " unnamed" : " hidden");
                    std::string mess;
                    int status = 0;
                    const pid_t pid = stopped_writer(name(type), type, stop, false, unnamed, &mess, &status);
                    ASSERT_GT(pid, 0) << w << " status " << status;
                    kill(pid, sig);
                    waitpid(pid, &status, 0);
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << w << " status " << status;
                    EXPECT_EQ(names_in(dir), files) << w;
                    EXPECT_EQ(slurp(file), before) << w;
                }
            }
        }
    }
    EXPECT_TRUE(fs::is_empty(temp));
}

// A file the user may not write is refused, though its folder takes new
// files: mode 0444 of the user's own, 0644 of another user.  The content
// and the folder stay as they were.
TEST_F(Replace, FileTheUserMayNotWriteIsRefused)
{
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    struct Case {
        const char *name;
        mode_t mode;
        bool own;
    };
    const Case cases[] = {{"read_only", 0444, true}, {"others", 0644, false}};
    std::vector<std::string> before;
    for (const Case &c : cases) {
        for (int type : types) {
            const std::string n = c.name + name(type);
            ASSERT_EQ(GRD_save_file(n.c_str(), &old_grid.r, &old_info, type), 1);
            if (geteuid() == 0 && c.own) {
                ASSERT_EQ(chown(path(n).c_str(), kNobody, kNobody), 0);
            }
            ASSERT_EQ(chmod(path(n).c_str(), c.mode), 0);
            before.push_back(slurp(path(n)));
        }
    }
    const std::vector<std::string> files = names_in(dir);
    const int status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        int code = 10;
        for (const Case &c : cases) {
            // A user who owns every file here meets no other user's.
            if (geteuid() != kNobody && !c.own) continue;
            for (int type : types) {
                ++code;
                const std::string n = c.name + name(type), p = path(n);
                messages().clear();
                if (GRD_save_file(n.c_str(), &new_grid.r, &new_info, type) != 0 ||
                    all_messages() != "GRD_save_file: Grid file may not be written (Permission denied): " + p +
                                          "\nGRD_save_file: Unable to overwrite grid file: " + p + "\n")
                    return code;
                messages().clear();
                if (GRD_open_out_file(n.c_str(), type) != -1 ||
                    all_messages().find("GRD_open_out_file: Unable to overwrite grid file: " + p + "\n") ==
                        std::string::npos)
                    return code + 50;
            }
        }
        return 0;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    size_t i = 0;
    for (const Case &c : cases)
        for (int type : types) EXPECT_EQ(slurp(path(c.name + name(type))), before[i++]) << c.name << type;
    EXPECT_EQ(names_in(dir), files);
}

// Two writers of one file at once.  In place, the second is refused while
// the first holds the file (and a read then finds no leftover of an
// interrupted write); once the first is done the file is its whole grid,
// and the second may write.  A write in place leaves the signal actions
// as they were.  Where the folder takes new files each writer has a file
// of its own, and the name holds one of them whole: the last one renamed.
TEST_F(Interrupted, OneWriterAtATime)
{
    Grid small;
    dated_grid(small, 3, 2, [](int i) { return 100.0f + static_cast<float>(i); });
    GRD_info small_info;
    GRD_set_info(&small_info, &small.r.date, &small.r.domain);
    old_files("shared/");
    old_files("");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::vector<std::string> files = names_in(shared), top = names_in(dir);
    for (int type : types) {
        const std::string rel = "shared/" + name(type), file = path(rel);
        std::string mess;
        int status = 0, release = -1;
        const pid_t first = stopped_writer(rel, type, Stop::complete, true, true, &mess, &status, &release);
        if (first < 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
        ASSERT_GT(first, 0) << type << " status " << status;
        status = in_child([&] {
            if (!drop_root()) return kNoDrop;
            setenv("TMPDIR", temp.c_str(), 1);
            messages().clear();
            if (GRD_save_file(rel.c_str(), &small.r, &small_info, type) != 0 ||
                all_messages().find("GRD_save_file: No new file can be made in its folder (Permission denied) and "
                                    "the file is being written in place by another writer: " + file + "\n") ==
                    std::string::npos)
                return 10;
            messages().clear();
            Grid back;
            GRD_info info;
            int t = 0;
            GRD_read_file(rel.c_str(), &back.r, &info, &t);
            return all_messages().find("interrupted") == std::string::npos ? 0 : 11;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        close(release);
        waitpid(first, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        EXPECT_TRUE(holds(file, new_grid)) << type;
        EXPECT_TRUE(fs::is_empty(temp)) << type;

        // Now the second may write; the caller's own handler stays.
        status = in_child([&] {
            if (!drop_root()) return kNoDrop;
            setenv("TMPDIR", temp.c_str(), 1);
            struct sigaction own {};
            own.sa_handler = [](int) {};
            if (sigaction(SIGHUP, &own, nullptr) != 0) return 9;
            if (GRD_save_file(rel.c_str(), &small.r, &small_info, type) != 1) return 10;
            struct sigaction now {};
            sigaction(SIGHUP, nullptr, &now);
            if (now.sa_handler != own.sa_handler) return 11;
            for (int sig : {SIGINT, SIGQUIT, SIGTERM})
                if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return 12;
            return 0;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        EXPECT_TRUE(holds(file, small)) << type;
        EXPECT_EQ(names_in(shared), files) << type;

        // Renamed: the first writer stopped with its whole file, the second
        // renames its own, then the first renames its.
        ASSERT_EQ(GRD_save_file(name(type).c_str(), &new_grid.r, &new_info, type), 1);
        const std::string whole_new = slurp(path(name(type)));
        ASSERT_EQ(GRD_save_file(name(type).c_str(), &old_grid.r, &old_info, type), 1);
        const pid_t renamer = stopped_writer(name(type), type, Stop::complete, false, true, &mess, &status, &release);
        ASSERT_GT(renamer, 0) << type << " status " << status;
        EXPECT_EQ(GRD_save_file(name(type).c_str(), &small.r, &small_info, type), 1) << type;
        EXPECT_TRUE(holds(path(name(type)), small)) << type;
        close(release);
        waitpid(renamer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        EXPECT_EQ(slurp(path(name(type))), whole_new) << type;
        EXPECT_EQ(names_in(dir), top) << type;
    }
}
