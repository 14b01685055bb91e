// A slot that GRD_open opened for writing: reads through it see what it
// wrote, in every order of reads, rewinds and information calls, and never
// spoil the write; names that can hold no grid file are refused at the open
// with the reason; the new files of writers killed before their rename go
// at a later write in the folder, and only those.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "gridfile/grd_leftover.h"
#include "gridfile/grd_replace.h"
#include "zevgrd.h"

using namespace gridfix;

namespace {

constexpr int kNx = 4, kNy = 3, kRecords = 3;
constexpr float kOld = 0.0f, kNew = 5000.0f;

// Record r of version `base`: point i holds base + 100 r + i, its level
// and label its own.
void record(Grid &g, float base, int r)
{
    make_grid(g, kNx, kNy, [&](int i) { return base + 100.0f * static_cast<float>(r) + static_cast<float>(i); });
    g.r.level = 1000 - 100 * r;
    std::snprintf(g.r.info, sizeof g.r.info, "record %d", r);
}

bool write_record(int fd, float base, int r)
{
    Grid g;
    record(g, base, r);
    int n = r;
    return GRD_write(fd, &g.r, 0, &n) == 0;
}

// Whether record r of slot `fd` reads as record r of version `base` was
// written: every value, the level, the label, the domain's size.
::testing::AssertionResult reads_as(int fd, int r, float base)
{
    Grid got, want;
    record(want, base, r);
    int n = r;
    if (GRD_read(fd, &got.r, 0, &n) != 0)
        return ::testing::AssertionFailure() << "read of record " << r << " failed: " << all_messages();
    if (n != r || !got.r.grid || got.r.domain.nx != kNx || got.r.domain.ny != kNy || got.r.level != want.r.level ||
        std::string(got.r.info) != want.r.info)
        return ::testing::AssertionFailure() << "record " << r << " read as another (" << got.r.info << ")";
    for (int i = 0; i < kNx * kNy; ++i)
        if (got.r.grid[i] != want.r.grid[i])
            return ::testing::AssertionFailure() << "record " << r << " point " << i << ": " << got.r.grid[i];
    return ::testing::AssertionSuccess();
}

// Whether a fresh open of `file` reads `count` records of version `base`
// and no more.
::testing::AssertionResult holds(const std::string &file, float base, int count)
{
    int type = 0;
    const int fd = GRD_open(file.c_str(), 0, &type);
    if (fd < 0) return ::testing::AssertionFailure() << "no open of " << file;
    GRD_info info;
    ::testing::AssertionResult res = ::testing::AssertionSuccess();
    if (GRD_getinfo(fd, &info) != 0) res = ::testing::AssertionFailure() << "no information";
    for (int r = 0; r < count && res; ++r) res = reads_as(fd, r, base);
    Grid extra;
    int n = count;
    if (res && GRD_read(fd, &extra.r, 0, &n) == 0) res = ::testing::AssertionFailure() << "a record past " << count;
    GRD_close(fd);
    return res;
}

std::vector<std::string> names_in(const fs::path &dir)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

int exit_code(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

class WriteSlot : public GridTest {
protected:
    void TearDown() override
    {
        GRD_replace_seams(1, nullptr);
        GridTest::TearDown();
    }
    // `name` holding version kOld, `kRecords` records of `type`.
    std::string old_file(const std::string &name, int type)
    {
        const std::string p = path(name);
        int t = type;
        const int fd = GRD_open(p.c_str(), 1, &t);
        EXPECT_GE(fd, 0);
        GRD_info info = dated_info(kNx, kNy);
        EXPECT_EQ(GRD_putinfo(fd, &info), 0);
        for (int r = 0; r < kRecords; ++r) EXPECT_TRUE(write_record(fd, kOld, r));
        EXPECT_EQ(GRD_close(fd), 0);
        return p;
    }
    // A write of one record of `type` over `name` in the test's folder.
    void write_beside(const std::string &name, int type = GRD_TEXT)
    {
        const std::string p = path(name);
        int t = type;
        const int fd = GRD_open(p.c_str(), 1, &t);
        ASSERT_GE(fd, 0) << all_messages();
        GRD_info info = dated_info(kNx, kNy);
        ASSERT_EQ(GRD_putinfo(fd, &info), 0);
        ASSERT_TRUE(write_record(fd, kNew, 0));
        ASSERT_EQ(GRD_close(fd), 0) << all_messages();
    }
};

}  // namespace

// After each record written, the slot reads it back as written, then the
// first record again, whether the read comes first, after a rewind or
// after GRD_getinfo; a read past the last record written fails and the
// record written next lands all the same.  Meanwhile fresh opens read the
// old file; the close names the new one, every record of it, and nothing
// is said.  Text, binary and netCDF; a file replaced and a new one; new
// files unnamed and under a hidden name.
TEST_F(WriteSlot, ReadsBackWhatItWroteAndTheWriteLands)
{
    enum class Before { nothing, rewind, getinfo };
    struct Case {
        int type;
        Before before;
        bool existed;
        bool unnamed;
    };
    std::vector<Case> cases;
    for (int type : {GRD_TEXT, GRD_BINARY, GRD_NETCDF})
        for (Before b : {Before::nothing, Before::rewind, Before::getinfo}) cases.push_back({type, b, true, true});
    cases.push_back({GRD_TEXT, Before::nothing, false, true});
    cases.push_back({GRD_BINARY, Before::getinfo, true, false});
    cases.push_back({GRD_NETCDF, Before::rewind, false, false});
    for (const Case &c : cases) {
        const std::string what = "type " + std::to_string(c.type) + ", before the reads " +
                                 std::to_string(static_cast<int>(c.before)) + (c.existed ? ", replaced" : ", new") +
                                 (c.unnamed ? "" : ", hidden name");
        SCOPED_TRACE(what);
        GRD_replace_seams(c.unnamed ? 1 : 0, nullptr);
        const std::string file = c.existed ? old_file("grid", c.type) : path("grid");
        messages().clear();
        int t = c.type;
        const int fd = GRD_open(file.c_str(), 1, &t);
        ASSERT_GE(fd, 0) << all_messages();
        GRD_info info = dated_info(kNx, kNy);
        ASSERT_EQ(GRD_putinfo(fd, &info), 0);
        for (int r = 0; r < kRecords; ++r) {
            ASSERT_TRUE(write_record(fd, kNew, r));
            if (c.before == Before::rewind) {
                ASSERT_EQ(GRD_rewind(fd), 0);
            }
            GRD_info got{};
            if (c.before == Before::getinfo) {
                ASSERT_EQ(GRD_getinfo(fd, &got), 0);
                EXPECT_EQ(got.date.day, 15);
                EXPECT_EQ(got.date.hour, 12);
            }
            EXPECT_TRUE(reads_as(fd, r, kNew));
            EXPECT_TRUE(reads_as(fd, 0, kNew));
            // Not yet written: refused, the write goes on.
            Grid past;
            int n = r + 1;
            EXPECT_EQ(GRD_read(fd, &past.r, 0, &n), -1);
        }
        if (c.existed) {
            EXPECT_TRUE(holds(file, kOld, kRecords));
        } else {
            struct stat st;
            EXPECT_NE(stat(file.c_str(), &st), 0);
        }
        messages().clear();
        EXPECT_EQ(GRD_close(fd), 0);
        EXPECT_EQ(all_messages(), "");
        EXPECT_TRUE(holds(file, kNew, kRecords));
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"grid"});
        fs::remove(file);
    }
}

// A slot that read before it wrote anything, and one whose reads failed
// in every way (a record not there, a rewind, GRD_getinfo of a file
// without a record yet): every record written afterwards is in the file.
TEST_F(WriteSlot, ReadsBeforeTheFirstRecordSpoilNothing)
{
    for (int type : {GRD_TEXT, GRD_BINARY, GRD_NETCDF}) {
        SCOPED_TRACE(type);
        const std::string file = old_file("grid", type);
        int t = type;
        const int fd = GRD_open(file.c_str(), 1, &t);
        ASSERT_GE(fd, 0);
        GRD_info info = dated_info(kNx, kNy);
        {
            GRD_info got{};
            (void)GRD_getinfo(fd, &got);
            Grid g;
            int n = 0;
            EXPECT_EQ(GRD_read(fd, &g.r, 0, &n), -1);
            EXPECT_EQ(GRD_rewind(fd), 0);
        }
        ASSERT_EQ(GRD_putinfo(fd, &info), 0);
        for (int r = 0; r < kRecords; ++r) {
            Grid g;
            int n = r;
            EXPECT_EQ(GRD_read(fd, &g.r, 0, &n), -1);
            EXPECT_EQ(GRD_rewind(fd), 0);
            ASSERT_TRUE(write_record(fd, kNew, r));
            EXPECT_TRUE(reads_as(fd, r, kNew));
        }
        messages().clear();
        EXPECT_EQ(GRD_close(fd), 0);
        EXPECT_EQ(all_messages(), "");
        EXPECT_TRUE(holds(file, kNew, kRecords));
        fs::remove(file);
    }
}

// Names that can hold no grid file are refused at the open, with the
// reason and the name escaped; nothing is made or changed.
TEST_F(WriteSlot, OddNamesAreRefusedWithTheReason)
{
    const std::string folder = path("folder"), odd = path("odd\x1b[31m"), loop = path("loop"),
                      nowhere = path("nowhere"), missing = path("missing/grid");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    ASSERT_EQ(symlink("loop", loop.c_str()), 0);
    ASSERT_EQ(symlink("missing/grid", nowhere.c_str()), 0);
    const std::string netcdf_only = "GRD_open: A netCDF grid file is written only as a regular file: ";
    struct Case {
        std::string name;
        int type;
        std::string said;
    } cases[] = {
        {folder, GRD_TEXT, "GRD_open: Grid file may not be written (Is a directory): " + folder + "\n"},
        {folder, GRD_NETCDF, "GRD_open: Grid file may not be written (Is a directory): " + folder + "\n"},
        {odd, GRD_BINARY, "GRD_open: Grid file may not be written (Is a directory): " + path("odd\\x1b[31m") + "\n"},
        {loop, GRD_TEXT, "GRD_open: Grid file may not be written (Too many levels of symbolic links): " + loop + "\n"},
        {loop, GRD_NETCDF,
         "GRD_open: Grid file may not be written (Too many levels of symbolic links): " + loop + "\n"},
        // A link that leads nowhere is written as it is, where the system
        // makes what it names: here it refuses.
        {nowhere, GRD_TEXT, "GRD_open: Grid file may not be written (No such file or directory): " + nowhere + "\n"},
        {nowhere, GRD_NETCDF, netcdf_only + nowhere + "\n"},
        {"/dev/null", GRD_NETCDF, netcdf_only + "/dev/null\n"},
        {missing, GRD_TEXT,
         "GRD_open: No new grid file can be made in its folder (No such file or directory): " + missing + "\n"},
    };
    const std::vector<std::string> before = names_in(dir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + ", type " + std::to_string(c.type));
        messages().clear();
        int t = c.type;
        EXPECT_EQ(GRD_open(c.name.c_str(), 1, &t), -1);
        EXPECT_EQ(all_messages(), c.said);
        EXPECT_EQ(names_in(dir), before);
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A netCDF file created under a file size limit of 0: the open is refused
// with the system's reason, and the old file (or none) stays.
TEST_F(WriteSlot, NetcdfUnderAZeroSizeLimitSaysWhy)
{
    const std::string old = old_file("old.nc", GRD_NETCDF), old_bytes = slurp(old);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(result[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{0, 0};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(9);
        std::string said;
        for (const std::string &name : {old, path("new.nc")}) {
            messages().clear();
            int t = GRD_NETCDF;
            const int fd = GRD_open(name.c_str(), 1, &t);
            if (fd >= 0) {
                GRD_info info = dated_info(kNx, kNy);
                (void)GRD_putinfo(fd, &info);
                (void)GRD_close(fd);
                said += "opened: " + name + "\n";
            }
            said += all_messages();
        }
        (void)!::write(result[1], said.data(), said.size());
        _exit(0);
    }
    close(result[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(result[0]);
    ASSERT_EQ(exit_code(pid), 0);
    EXPECT_EQ(said, "GRD_open: Unable to create netCDF file (File too large): " + old +
                        "\nGRD_open: Unable to create netCDF file (File too large): " + path("new.nc") + "\n");
    EXPECT_EQ(slurp(old), old_bytes);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"old.nc"});
}

namespace {

int g_ready = -1, g_hold = -1;

// Tells the parent through g_ready, then waits until it closes g_hold.
void stop_here() { tell_and_wait(g_ready, g_hold, 's'); }

// A process that waits until *release is closed (its pid alive meanwhile).
pid_t sleeper(int *release)
{
    int hold[2];
    if (pipe(hold) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(hold[1]);
        char c;
        while (read(hold[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(hold[0]);
    *release = hold[1];
    return pid;
}

}  // namespace

// The new file of a writer killed before its rename (".grid.<pid>.<n>")
// stays while the writer lives and goes at the next write in the folder
// after its death.  Of the names of that form, only a regular file of one
// link, this user's, carrying the writers' attribute, of a pid that does
// not live, whose live mark nobody holds goes; anything else stays as it
// is, a link's target and a user's own file of that name too.
TEST_F(WriteSlot, LeftoversOfDeadWritersGoAtTheNextWrite)
{
    {
        // A folder without user attributes keeps every leftover.
        const std::string probe = path("probe");
        std::ofstream(probe) << "probe\n";
        const bool attrs = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
        unlink(probe.c_str());
        if (!attrs) GTEST_SKIP() << "the test folder takes no user attributes";
    }
    // A real writer, stopped with its new file under a hidden name.
    const std::string file = old_file("grid", GRD_TEXT), old_bytes = slurp(file);
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        close(ready[0]);
        close(hold[1]);
        g_ready = ready[1];
        g_hold = hold[0];
        GRD_replace_seams(0, nullptr);
        int t = GRD_TEXT;
        const int fd = GRD_open(file.c_str(), 1, &t);
        GRD_info info = dated_info(kNx, kNy);
        if (fd < 0 || GRD_putinfo(fd, &info) != 0 || !write_record(fd, kNew, 0)) _exit(10);
        stop_here();
        _exit(GRD_close(fd) == 0 ? 0 : 11);
    }
    close(ready[1]);
    close(hold[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // Its new file: ".grid.<pid>.<n>".
    std::string theirs;
    for (const std::string &n : names_in(dir))
        if (n.rfind(".grid." + std::to_string(writer) + ".", 0) == 0) theirs = n;
    ASSERT_FALSE(theirs.empty()) << "no new file under a hidden name";

    // A pid that lives no more.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_EQ(exit_code(dead), 0);
    const std::string d = std::to_string(dead);
    int release = -1;
    const pid_t alive = sleeper(&release);
    ASSERT_GT(alive, 0);
    // A file as a writer leaves it: its own attribute on it.
    auto make = [&](const std::string &name) {
        std::ofstream(path(name)) << "part of a new grid file\n";
        const int fd = open(path(name).c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            EXPECT_EQ(fsetxattr(fd, GRD_LEFTOVER_ATTR, "1", 1, 0), 0) << std::strerror(errno);
            close(fd);
        }
        return path(name);
    };
    const std::string gone = make(".grid." + d + ".0"), other_base = make("..hidden.nc." + d + ".17");
    // Held by a writer this process stands for (one of another pid
    // namespace, whose pid means nothing here).
    const std::string held = make(".grid." + d + ".1");
    const int held_fd = open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held_fd, 0);
    ASSERT_TRUE(GRD_leftover_hold(held_fd));
    std::vector<std::string> stay = {
        make(".grid." + std::to_string(alive) + ".0"),
        make(".grid." + std::to_string(getpid()) + ".0"),
        make(".grid.0" + d + ".2"),
        make(".grid." + d + ".03"),
        make("grid." + d + ".4"),
        make("." + d + ".5"),
        make(".grid." + d + ".x"),
        make(".grid." + d + "."),
    };
    // Files of the form that no writer made: a user's own, without the
    // attribute.
    for (const std::string &name : {".notes." + d + ".1", std::string(".profile.3999999.0")}) {
        std::ofstream(path(name)) << "a user's own file\n";
        stay.push_back(path(name));
    }
    const std::string linked = make(".grid." + d + ".6");
    ASSERT_EQ(link(linked.c_str(), path("second link").c_str()), 0);
    stay.push_back(linked);
    stay.push_back(path("second link"));
    const std::string target = make("target");
    ASSERT_EQ(symlink("target", path(".grid." + d + ".7").c_str()), 0);
    stay.push_back(path(".grid." + d + ".7"));
    stay.push_back(target);
    ASSERT_EQ(mkdir(path(".grid." + d + ".8").c_str(), 0700), 0);
    stay.push_back(path(".grid." + d + ".8"));
    if (geteuid() == 0) {
        const std::string others = make(".grid." + d + ".9");
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
        stay.push_back(others);
    }

    write_beside("beside");
    for (const std::string &p : stay) EXPECT_TRUE(fs::symlink_status(p).type() != fs::file_type::not_found) << p;
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(dir / theirs));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(other_base));

    // The writer killed, the mark let go, the sleeper ended: their files go
    // at the next write; the old file is as it was.
    kill(writer, SIGKILL);
    close(hold[1]);
    EXPECT_EQ(exit_code(writer), 100 + SIGKILL);
    close(held_fd);
    close(release);
    EXPECT_EQ(exit_code(alive), 0);
    write_beside("beside");
    EXPECT_FALSE(fs::exists(dir / theirs));
    EXPECT_FALSE(fs::exists(held));
    EXPECT_FALSE(fs::exists(stay[0]));
    for (size_t i = 1; i < stay.size(); ++i)
        EXPECT_TRUE(fs::symlink_status(stay[i]).type() != fs::file_type::not_found) << stay[i];
    EXPECT_EQ(slurp(file), old_bytes);
    // A file the writes put in place carries no writer's mark.
    EXPECT_LT(getxattr(path("beside").c_str(), GRD_LEFTOVER_ATTR, nullptr, 0), 0);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(all_messages(), "");
}
