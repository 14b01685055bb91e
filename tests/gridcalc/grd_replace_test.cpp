// Created and replaced grid files, as other processes and users meet them:
// a file the user may write in a folder the user may not (written in place,
// its old content put back when the write fails), a writer killed in the
// middle of its write, and what a replaced file keeps of the old one
// (permission bits, owner, hard links).  Text, binary and netCDF files.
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
