// A grid file written through GRD_open for writing over an existing file:
// the new content goes into a new file of its own in the folder, which
// takes the name only at the close, whole and flushed.  A writer stopped
// at any point (killed, terminated, or stopped before its file is named)
// leaves the old file whole, and readers meanwhile, one holding the file
// open and fresh opens, read one whole version at status 0 and are told
// nothing.  What the close checks and says.  Text, binary and netCDF.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "gridfile/grd_replace.h"
#include "zevgrd.h"

using namespace gridfix;

namespace {

constexpr int kRecords = 3;
constexpr int kNx = 4, kNy = 3;
constexpr float kOld = 0.0f, kNew = 5000.0f;

// Record r of version `base`: point i holds base + 100 r + i.
void record(Grid &g, float base, int r)
{
    make_grid(g, kNx, kNy, [&](int i) { return base + 100.0f * static_cast<float>(r) + static_cast<float>(i); });
}

// Writes records [from, to) of version `base` into slot `fd`.
bool write_records(int fd, float base, int from, int to)
{
    for (int r = from; r < to; ++r) {
        Grid g;
        record(g, base, r);
        int n = r;
        if (GRD_write(fd, &g.r, 0, &n) != 0) return false;
    }
    return true;
}

// The version the reads of records 0 to 2 of slot `fd` return: kOld or
// kNew, -1 when a read fails or the records mix versions.
float version_of(int fd)
{
    float seen = -1.0f;
    for (int r = 0; r < kRecords; ++r) {
        Grid g;
        int n = r;
        if (GRD_read(fd, &g.r, 0, &n) != 0 || !g.r.grid || g.r.domain.nx != kNx || g.r.domain.ny != kNy) return -1.0f;
        const float base = g.r.grid[0] - 100.0f * static_cast<float>(r);
        if ((base != kOld && base != kNew) || (r > 0 && base != seen)) return -1.0f;
        for (int i = 0; i < kNx * kNy; ++i)
            if (g.r.grid[i] != base + 100.0f * static_cast<float>(r) + static_cast<float>(i)) return -1.0f;
        seen = base;
    }
    return seen;
}

// The version a fresh open of `file` reads.
float fresh_version(const std::string &file)
{
    int type = 0;
    const int fd = GRD_open(file.c_str(), 0, &type);
    if (fd < 0) return -1.0f;
    GRD_info info;
    const float v = GRD_getinfo(fd, &info) == 0 ? version_of(fd) : -1.0f;
    GRD_close(fd);
    return v;
}

// The version slot `fd`, held open, reads from its first record.
float held_version(int fd)
{
    if (GRD_rewind(fd) != 0) return -1.0f;
    return version_of(fd);
}

std::vector<std::string> names_in(const fs::path &dir)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Where the writer stops: after its first records (its stream flushed),
// or with its file whole and flushed, right before it is named.
enum class Stop { midway, before_name };

int g_ready = -1, g_hold = -1;

// Tells the parent through g_ready, then waits until it closes g_hold.
void stop_here()
{
    (void)!write(g_ready, "s", 1);
    char c;
    while (read(g_hold, &c, 1) > 0) {
    }
}

class OpenWrite : public GridTest {
protected:
    // A writer of the new version over `file` through GRD_open, in a child
    // process stopped at `stop` until the parent closes *release; new files
    // start unnamed, or under a hidden name.  Exit 0 when its GRD_close
    // reported success.
    pid_t writer(const std::string &file, int type, Stop stop, bool unnamed, int *release)
    {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0) return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(hold[1]);
            g_ready = ready[1];
            g_hold = hold[0];
            GRD_replace_seams(unnamed, stop == Stop::before_name ? stop_here : nullptr);
            messages().clear();
            int t = type;
            const int fd = GRD_open(file.c_str(), 1, &t);
            GRD_info info = dated_info(kNx, kNy);
            if (fd < 0 || GRD_putinfo(fd, &info) != 0 || !write_records(fd, kNew, 0, kRecords - 1)) _exit(10);
            if (GRD_get_gfile(fd)->file && std::fflush(GRD_get_gfile(fd)->file) != 0) _exit(11);
            if (stop == Stop::midway) stop_here();
            if (!write_records(fd, kNew, kRecords - 1, kRecords)) _exit(12);
            if (GRD_close(fd) != 0 || !messages().empty()) {
                std::fprintf(stderr, "%s", all_messages().c_str());
                _exit(13);
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        char c = 0;
        const bool stopped = pid > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
        *release = hold[1];
        if (!stopped && pid > 0) {
            close(hold[1]);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        return pid;
    }
    // The old version as `name` of `type`.
    std::string old_file(const std::string &name, int type)
    {
        const std::string p = path(name);
        int t = type;
        const int fd = GRD_open(p.c_str(), 1, &t);
        GRD_info info = dated_info(kNx, kNy);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(GRD_putinfo(fd, &info), 0);
        EXPECT_TRUE(write_records(fd, kOld, 0, kRecords));
        EXPECT_EQ(GRD_close(fd), 0);
        return p;
    }
};

int exit_code(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

// A writer over an existing file, stopped midway (its first records in its
// new file) or with its new file whole but not named, then killed, ended
// by SIGTERM, or let go.  While it is stopped, and after it was killed,
// the name holds the old file, byte for byte; a slot that holds the file
// open and a fresh open both read the old version whole at status 0 and
// nothing is said.  A writer let go gives the name the new version: fresh
// opens read it whole, and the slot held open reads on the old file.  A
// killed writer leaves no name in the folder, except one whose new file
// already had a hidden name (SIGKILL gives it no chance to remove it).
TEST_F(OpenWrite, WriterStoppedAnywhereLeavesTheOldFileWhole)
{
    struct Case {
        const char *what;
        Stop stop;
        bool unnamed;
        int end;   // SIGKILL, SIGTERM, or 0: let go
        bool leftover;
    } cases[] = {
        {"killed midway", Stop::midway, true, SIGKILL, false},
        {"killed midway, hidden name", Stop::midway, false, SIGKILL, true},
        {"terminated midway, hidden name", Stop::midway, false, SIGTERM, false},
        {"killed before the name", Stop::before_name, true, SIGKILL, false},
        {"let go midway", Stop::midway, true, 0, false},
        {"let go before the name, hidden name", Stop::before_name, false, 0, false},
    };
    for (int type : {GRD_TEXT, GRD_BINARY, GRD_NETCDF}) {
        for (const Case &c : cases) {
            const std::string what = std::string(c.what) + ", type " + std::to_string(type);
            const std::string file = old_file("grid", type);
            const std::string old_bytes = slurp(file);
            const std::vector<std::string> before = names_in(dir);
            int t = 0;
            const int held = GRD_open(file.c_str(), 0, &t);
            GRD_info info;
            ASSERT_GE(held, 0) << what;
            ASSERT_EQ(GRD_getinfo(held, &info), 0) << what;
            ASSERT_EQ(held_version(held), kOld) << what;

            int release = -1;
            const pid_t pid = writer(file, type, c.stop, c.unnamed, &release);
            ASSERT_GT(pid, 0) << what;
            messages().clear();
            EXPECT_EQ(fresh_version(file), kOld) << what;
            EXPECT_EQ(held_version(held), kOld) << what;
            EXPECT_EQ(slurp(file), old_bytes) << what;
            EXPECT_EQ(all_messages(), "") << what;

            if (c.end != 0) {
                kill(pid, c.end);
                close(release);
                EXPECT_EQ(exit_code(pid), 100 + c.end) << what;
                EXPECT_EQ(slurp(file), old_bytes) << what;
                EXPECT_EQ(fresh_version(file), kOld) << what;
                EXPECT_EQ(held_version(held), kOld) << what;
                std::vector<std::string> after = names_in(dir);
                if (c.leftover) {
                    // The hidden new file, beside the old one: ".grid.<pid>.<n>".
                    ASSERT_EQ(after.size(), before.size() + 1) << what;
                    const std::string hidden = ".grid." + std::to_string(pid) + ".";
                    const auto it = std::find_if(after.begin(), after.end(),
                                                 [&](const std::string &n) { return n.rfind(hidden, 0) == 0; });
                    ASSERT_NE(it, after.end()) << what;
                    fs::remove(dir / *it);
                    after.erase(it);
                }
                EXPECT_EQ(after, before) << what;
            } else {
                close(release);
                EXPECT_EQ(exit_code(pid), 0) << what;
                EXPECT_EQ(fresh_version(file), kNew) << what;
                EXPECT_EQ(held_version(held), kOld) << what;
                EXPECT_EQ(names_in(dir), before) << what;
            }
            EXPECT_EQ(all_messages(), "") << what;
            GRD_close(held);
            fs::remove(file);
        }
    }
}

// A file replaced through GRD_open: others read the old file until the
// close, every record then; the new file keeps the old one's permission
// bits.
TEST_F(OpenWrite, ReplacedFileKeepsTheOldOnesBits)
{
    const std::string file = old_file("grid", GRD_NETCDF);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    int t = GRD_NETCDF;
    const int fd = GRD_open(file.c_str(), 1, &t);
    ASSERT_GE(fd, 0);
    GRD_info info = dated_info(kNx, kNy);
    ASSERT_EQ(GRD_putinfo(fd, &info), 0);
    ASSERT_TRUE(write_records(fd, kNew, 0, kRecords));
    EXPECT_EQ(fresh_version(file), kOld);
    EXPECT_EQ(GRD_close(fd), 0);
    EXPECT_EQ(fresh_version(file), kNew);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(all_messages(), "");
}

// What the close checks: a file the writer cannot write whole (a file
// size limit) keeps the old content, and GRD_close fails and says so; a
// file the user may not write is refused at the open with a message and
// left as it is; a name that holds no regular file (a FIFO's reader
// aside, /dev/null here) is written as it is.
TEST_F(OpenWrite, CloseSaysWhatKeptTheOldFile)
{
    const std::string file = old_file("grid", GRD_TEXT);
    const std::string old_bytes = slurp(file);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{static_cast<rlim_t>(old_bytes.size()), static_cast<rlim_t>(old_bytes.size())};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(9);
        messages().clear();
        int t = GRD_TEXT;
        const int fd = GRD_open(file.c_str(), 1, &t);
        GRD_info info = dated_info(kNx, kNy);
        if (fd < 0 || GRD_putinfo(fd, &info) != 0) _exit(10);
        // The records overflow the limit; the stream may hold the last of
        // them until the close.
        (void)write_records(fd, kNew, 0, kRecords);
        (void)write_records(fd, kNew, 0, kRecords);
        if (GRD_close(fd) != -1) _exit(11);
        const std::string said = all_messages();
        // (The writer of the records may say first what it could not write.)
        if (said.find("GRD_close: Grid file did not close cleanly and keeps what it held: " + file + "\n") ==
            std::string::npos) {
            std::fprintf(stderr, "%s", said.c_str());
            _exit(12);
        }
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_code(pid), 0);
    EXPECT_EQ(slurp(file), old_bytes);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"grid"});

    // Mode 0444, in a folder its user may write, as that user (root may
    // write any file: the child takes user 65534 when run as root).
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    const pid_t user = fork();
    if (user == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
        messages().clear();
        int t = GRD_TEXT;
        if (GRD_open(file.c_str(), 1, &t) != -1) _exit(10);
        if (all_messages() != "GRD_open: Grid file may not be written (Permission denied): " + file + "\n") {
            std::fprintf(stderr, "%s", all_messages().c_str());
            _exit(11);
        }
        _exit(0);
    }
    ASSERT_GT(user, 0);
    EXPECT_EQ(exit_code(user), 0);
    EXPECT_EQ(slurp(file), old_bytes);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"grid"});

    int t = GRD_TEXT;
    const int null = GRD_open("/dev/null", 1, &t);
    ASSERT_GE(null, 0);
    GRD_info info = dated_info(kNx, kNy);
    EXPECT_EQ(GRD_putinfo(null, &info), 0);
    EXPECT_TRUE(write_records(null, kNew, 0, 1));
    EXPECT_EQ(GRD_close(null), 0);
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}
