// Reads of a grid file on an overlay (a container's root file system)
// while another process writes it in place through the overlay.  A file of
// the lower layer is copied up by its first write: a slot that held it open
// from before reads the copy, and the copy's change time tells the slot's
// reads without a lock that the file changed.  Text and binary files
// written by the package's writer, and a GRIB file rewritten by a writer
// that holds the package's locks.
//
// Needs root: the overlay is mounted in a child process in a mount
// namespace of its own (the test is skipped where that is refused).  The
// package's writers are the unprivileged user 65534, in a folder that
// takes no new file from it, so that they write in place.
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "grd_replace_fixture.h"

using namespace gridcalc_test;

namespace {

using replace_test::drop_root;
using replace_test::exit_code;
using replace_test::fork_child;
using replace_test::kNobody;
using replace_test::kNoDrop;
using replace_test::settle;

constexpr int kNoMount = 91;   // the child could not mount the overlay

bool same(const Grid &a, const Grid &b)
{
    const int n = b.r.domain.nx * b.r.domain.ny;
    if (!a.r.grid || a.r.domain.nx != b.r.domain.nx || a.r.domain.ny != b.r.domain.ny) return false;
    for (int i = 0; i < n; ++i)
        if (a.at(i) != b.at(i)) return false;
    return true;
}

// The shared data folder: ZEV_SHARED_DATA, else shared/data beside this
// tree or a folder above it; "" when there is none.
std::string shared_data()
{
    if (fs::is_directory(ZEV_SHARED_DATA)) return ZEV_SHARED_DATA;
    for (fs::path up = fs::path(ZEV_TEST_DATA).parent_path(); up.has_relative_path(); up = up.parent_path())
        if (fs::is_directory(up / "shared" / "data")) return (up / "shared" / "data").string();
    return "";
}

// Writes `bytes` over the open file `fd` in place, under the writers'
// locks (as a program that writes GRIB files and holds the package's locks
// does).
bool write_locked(int fd, const std::string &bytes)
{
    std::string why;
    if (GRD_lock_write_begin(fd, &why) != 0) return false;
    const bool ok = ftruncate(fd, 0) == 0 &&
                    pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    GRD_lock_write_end(fd);
    return ok;
}

// The read seam: counts the reads that hold a lock and those that do not
// (a lock of the slot's shows to a descriptor of its own on the file) and,
// armed, has the writer write once in the middle of a read without a lock:
// a byte on `g_order` asks for the write, its answer on `g_written` says
// it ended.
std::string g_file;
int g_order = -1, g_written = -1;
int g_locked = 0, g_unlocked = 0;
bool g_counting = false, g_armed = false;
void count_and_write()
{
    if (!g_counting) return;
    const int fd = open(g_file.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const bool locked = fd < 0 || fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type != F_UNLCK;
    if (fd >= 0) close(fd);
    ++(locked ? g_locked : g_unlocked);
    // A write waits for a locked read: it would only run out its wait.
    if (locked || !std::exchange(g_armed, false)) return;
    char c = 'w';
    if (write(g_order, &c, 1) == 1) (void)!read(g_written, &c, 1);
}

// One file of the overlay and what is done to it.
struct Case {
    std::string name;
    int type;
    bool upper;    // the file lies in the upper layer (else in the lower one)
    bool inside;   // the write comes in the middle of a read without a lock
    bool stream;   // many writes, read after read, instead of one
    bool twin;     // the new version has the old one's size: only the times tell
};

class OverlayRead : public GridFileTest {
protected:
    Grid mid, new_grid, twin, ga, gb;
    GRD_info mid_info{}, new_info{};
    std::string grib_a, grib_b;
    void SetUp() override
    {
        GridFileTest::SetUp();
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        fs::create_directory(dir / "state");
        ASSERT_EQ(chmod((dir / "state").c_str(), 0777), 0);
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        // The first grid is larger than a stream's buffer: a read of it
        // after a write goes to the file for the new octets.
        dated_grid(mid, 60, 50, [](int i) { return 0.01f * static_cast<float>(i % 733); });
        dated_grid(new_grid, 120, 90, [](int i) { return 0.001f * static_cast<float>(i % 977); });
        // The first grid's values moved by one point: a file of the same
        // size.
        dated_grid(twin, 60, 50, [](int i) { return 0.01f * static_cast<float>((i + 1) % 3000 % 733); });
        GRD_set_info(&mid_info, &mid.r.date, &mid.r.domain);
        GRD_set_info(&new_info, &new_grid.r.date, &new_grid.r.domain);
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    void TearDown() override
    {
        GRD_lock_wait(10000);
        GRD_lock_read_seam(nullptr);
        unsetenv("XDG_STATE_HOME");
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory()) chmod(e.path().c_str(), 0755);
        GridFileTest::TearDown();
    }
    // Puts the first version of `c` into its layer, owned by the
    // unprivileged user.
    void lay(const Case &c)
    {
        const std::string rel = std::string(c.upper ? "upper" : "lower") + "/s/" + c.name;
        if (c.type == GRD_GRIB) {
            std::ofstream(path(rel), std::ios::binary) << slurp(grib_a);
        } else {
            ASSERT_EQ(GRD_save_file(rel.c_str(), &mid.r, &mid_info, c.type), 1) << all_messages();
        }
        ASSERT_EQ(chown(path(rel).c_str(), kNobody, kNobody), 0);
    }
    // In the child, on the overlay: runs `c` and adds its figures to
    // `report`, and a line for each fault; the number of faults.
    int run(const Case &c, std::string &report)
    {
        int faults = 0;
        const std::string rel = std::string("merged/s/") + c.name, file = path(rel);
        const auto fault = [&](const std::string &what) {
            ++faults;
            report += std::string("FAULT ") + c.name + ": " + what + "\n";
        };
        const bool grib = c.type == GRD_GRIB;
        const Grid &first = grib ? ga : mid;
        const Grid &second = grib ? gb : c.twin ? twin : new_grid;
        const std::string a = grib ? slurp(grib_a) : "", b = grib ? slurp(grib_b) : "";
        int order[2], written[2];
        if (pipe(order) != 0 || pipe(written) != 0) return 1;
        // Writes the versions in turn, the second first, one a byte asked,
        // until the pipe is closed; answers each write ('w', or 'f' when it
        // failed or was not made in place).
        const pid_t writer = fork_child({order[1], written[0]}, [&] {
            if (!grib && !drop_root()) return kNoDrop;
            GRD_lock_wait(2000);
            int failures = 0;
            char ask;
            for (int round = 0; read(order[0], &ask, 1) == 1; ++round) {
                bool ok = true;
                messages().clear();
                if (grib) {
                    // Opened for each write: the open for writing is what
                    // copies a file of the lower layer up.
                    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
                    ok = fd >= 0 && write_locked(fd, round % 2 ? a : b);
                    if (fd >= 0) ok = close(fd) == 0 && ok;
                } else {
                    Grid &g = round % 2 ? mid : c.twin ? twin : new_grid;
                    GRD_info &i = round % 2 || c.twin ? mid_info : new_info;
                    ok = GRD_save_file(rel.c_str(), &g.r, &i, c.type) == 1 &&
                         all_messages().find("Keeping the old content") != std::string::npos;
                }
                if (!ok) std::fprintf(stderr, "%s round %d: %s", c.name.c_str(), round, all_messages().c_str());
                failures += !ok;
                const char answer = ok ? 'w' : 'f';
                if (write(written[1], &answer, 1) != 1) return 34;
            }
            return failures == 0 ? 0 : 20;
        });
        close(order[0]);
        close(written[1]);
        if (writer < 0) return 1;
        int writes = 0, failed_writes = 0;
        const auto ask_write = [&] {
            char w = 'w';
            if (write(order[1], &w, 1) != 1 || read(written[0], &w, 1) != 1) w = 'f';
            ++writes;
            failed_writes += w != 'w';
        };

        g_file = file;
        g_order = order[1];
        g_written = written[0];
        g_locked = g_unlocked = 0;
        GRD_lock_read_seam(count_and_write);

        settle(file);
        int t = 0;
        const int fd = GRD_open(file.c_str(), 0, &t);
        GRD_info info;
        if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
            fault("the slot does not open: " + all_messages());
            close(order[1]);
            close(written[0]);
            exit_code(writer);
            return faults;
        }
        // The reads of the slot from here on.
        g_locked = g_unlocked = 0;
        {
            // The file system the slot reads: the overlay, whose times are
            // trusted.
            const int probe = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            struct statfs f {};
            if (probe < 0 || fstatfs(probe, &f) != 0 || static_cast<unsigned long>(f.f_type) != OVERLAYFS_SUPER_MAGIC)
                fault("not on the overlay");
            if (!GRD_lock_times_tell(probe)) fault("the overlay's times are not trusted");
            if (probe >= 0) close(probe);
        }
        int reads = 0, olds = 0, news = 0, others = 0, failed = 0, silent_failures = 0, lines = 0;
        std::string first_said;
        // One read of the slot, counted; the version it returned.
        const auto read_slot = [&]() -> const Grid * {
            messages().clear();
            Grid back;
            int n = 0;
            g_counting = true;
            const int res = GRD_read(fd, &back.r, 0, &n);
            g_counting = false;
            const std::string said = error_lines();
            ++reads;
            if (res != 0) {
                ++failed;
                silent_failures += said.empty();
                if (first_said.empty()) first_said = said;
                return nullptr;
            }
            if (!said.empty()) {
                for (char ch : said) lines += ch == '\n';
                if (first_said.empty()) first_said = said;
            }
            if (same(back, first)) return ++olds, &first;
            if (same(back, second)) return ++news, &second;
            ++others;
            return nullptr;
        };
        const auto in_upper = [&] { return fs::exists(dir / "upper" / "s" / c.name); };
        const bool was_upper = in_upper();
        if (was_upper != c.upper) fault("the file starts in the wrong layer");

        struct stat was {};
        (void)stat(file.c_str(), &was);
        int unlocked_before = 0;
        if (!c.stream) {
            // Read once, settled, without a lock; then one write, between
            // two reads or in the middle of the second.
            if (read_slot() != &first) fault("the first read is not the first version");
            // A plain descriptor opened before the write: what the slot
            // relies on, its change time moved by the write and its reads
            // reading the file as a fresh open does.
            const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat before {};
            if (held < 0 || fstat(held, &before) != 0) fault("no descriptor held");
            unlocked_before = g_unlocked;
            if (unlocked_before != 1 || g_locked != 0) fault("the settled first read took a lock");
            const Grid *after = nullptr;
            if (c.inside) {
                g_armed = true;
                after = read_slot();
                if (g_armed) fault("no write in the middle of a read without a lock");
                g_armed = false;
                ++writes;   // asked by the seam, answered before the read went on
            } else {
                ask_write();
                after = read_slot();
            }
            if (after != &second) fault("the read after the write is not the new version, whole");
            struct stat moved {};
            if (fstat(held, &moved) != 0 || (moved.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                                             moved.st_ctim.tv_nsec == before.st_ctim.tv_nsec))
                fault("the write did not move the change time seen through a descriptor held");
            std::string through(static_cast<size_t>(moved.st_size), '\0');
            if (pread(held, through.data(), through.size(), 0) != moved.st_size || through != slurp(file))
                fault("a descriptor held does not read what a fresh open reads");
            if (held >= 0) close(held);
            Grid fresh;
            GRD_info fresh_info;
            int ft = 0;
            if (GRD_read_file((rel + "#0").c_str(), &fresh.r, &fresh_info, &ft) != 1 || !same(fresh, second))
                fault("a fresh open does not read the new version");
            struct stat now {};
            if (c.twin && (stat(file.c_str(), &now) != 0 || now.st_size != was.st_size))
                fault("the new version's size differs from the old one's");
        } else {
            // The writes as they come, one more asked after each read; then
            // each write in the middle of a read without a lock, the file
            // settled before it.
            constexpr int kWrites = 200, kInRead = 30;
            int asked = 0, answered = 0;
            if (fcntl(written[0], F_SETFL, O_NONBLOCK) != 0) fault("pipe");
            while (answered < kWrites) {
                read_slot();
                char w = 'w';
                if (asked < kWrites && write(order[1], &w, 1) == 1) ++asked;
                while (read(written[0], &w, 1) == 1) {
                    ++answered;
                    failed_writes += w != 'w';
                }
            }
            writes += answered;
            if (fcntl(written[0], F_SETFL, 0) != 0) fault("pipe");
            // The writes so far were even: the file holds the first version.
            for (int round = 0; round < kInRead; ++round) {
                settle(file);
                const Grid *before = read_slot();
                g_armed = true;
                const Grid *after = read_slot();
                if (!g_armed) ++writes;
                else fault("round " + std::to_string(round) + ": no write in the middle of a read without a lock");
                g_armed = false;
                if (!before || !after || before == after)
                    fault("round " + std::to_string(round) + ": the read did not return the version written in it");
            }
            if (olds == 0 || news == 0) fault("the reads did not see both versions");
        }
        GRD_lock_read_seam(nullptr);
        GRD_close(fd);
        close(order[1]);
        close(written[0]);
        const int wrote = exit_code(writer);
        if (wrote != 0) fault("the writer ended with " + std::to_string(wrote));
        if (failed_writes) fault(std::to_string(failed_writes) + " writes failed");
        if (!in_upper()) fault("the write did not copy the file up");
        if (others) fault(std::to_string(others) + " reads returned neither version whole");
        if (lines) fault(std::to_string(lines) + " lines printed by reads that returned a grid: " + first_said);
        if (silent_failures) fault(std::to_string(silent_failures) + " reads failed saying nothing");
        if (failed) fault(std::to_string(failed) + " reads failed: " + first_said);
        char row[320];
        std::snprintf(row, sizeof row,
                      "%-16s %s layer, %s%s: %d writes, %d reads (%d old, %d new, %d other, %d failed), %d lines "
                      "printed; read passes: %d without a lock, %d under the lock\n",
                      c.name.c_str(), c.upper ? "upper" : "lower",
                      c.stream ? "writes read after read" : c.inside ? "write inside a read" : "write between reads",
                      c.twin ? " (same size)" : "",
                      writes, reads, olds, news, others, failed, lines, g_unlocked, g_locked);
        report += row;
        return faults;
    }
};

}  // namespace

// A slot holds a file of the overlay open and has read it once settled,
// without a lock; another process writes it in place through the overlay,
// between two reads or in the middle of a read without a lock, the file in
// the lower layer (the write copies it up) or already in the upper one:
// the slot's next read returns the new grid whole, at status 0, saying
// nothing, and a fresh open agrees.  Then a slot reads a file of the lower
// layer read after read while it is written many times: every read returns
// one whole version and prints nothing.  The writes are kept in step with
// the reads through pipes, never by time.
TEST_F(OverlayRead, HeldSlotsReadEachWriteWhole)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount an overlay";
    const std::string data = shared_data();
    grib_a = data + "/grib2/ngm.grib2";
    grib_b = data + "/grib2/ds.sky.grib2";
    const bool have_grib = !data.empty() && fs::exists(grib_a) && fs::exists(grib_b);
    // The GRIB variable tables, and the first record of each GRIB version,
    // read from a file of its own.
    RES_put("file_path", ZEV_ETC_DIR);
    if (have_grib) {
        GRD_info info;
        int t = 0;
        ASSERT_EQ(GRD_read_file((grib_a + "#0").c_str(), &ga.r, &info, &t), 1);
        t = 0;
        ASSERT_EQ(GRD_read_file((grib_b + "#0").c_str(), &gb.r, &info, &t), 1);
        ASSERT_FALSE(same(ga, gb));
    }
    std::vector<Case> cases;
    for (int type : {GRD_TEXT, GRD_BINARY, GRD_GRIB}) {
        if (type == GRD_GRIB && !have_grib) continue;
        const std::string k = type == GRD_TEXT ? "text" : type == GRD_BINARY ? "binary" : "grib";
        for (bool upper : {false, true})
            for (bool inside : {false, true})
                for (bool twin : {false, true}) {
                    if (twin && type == GRD_GRIB) continue;
                    cases.push_back({k + (upper ? "_up" : "_low") + (inside ? "_in" : "_by") + (twin ? "_same" : ""),
                                     type, upper, inside, false, twin});
                }
        for (bool twin : {false, true})
            if (!twin || type != GRD_GRIB) cases.push_back({k + "_stream" + (twin ? "_same" : ""), type, false, false, true, twin});
    }
    for (const char *d : {"lower/s", "upper/s", "work", "merged"}) fs::create_directories(dir / d);
    for (const Case &c : cases) ASSERT_NO_FATAL_FAILURE(lay(c));
    // The folder takes no new file from the writers: they write in place.
    ASSERT_EQ(chmod((dir / "lower" / "s").c_str(), 0555), 0);
    ASSERT_EQ(chmod((dir / "upper" / "s").c_str(), 0555), 0);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork_child({out[0]}, [&] {
        const std::string options = "lowerdir=" + path("lower") + ",upperdir=" + path("upper") +
                                    ",workdir=" + path("work");
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("overlay", path("merged").c_str(), "overlay", 0, options.c_str()) != 0)
            return kNoMount;
        std::string report;
        int faults = 0;
        for (const Case &c : cases) faults += run(c, report);
        (void)!write(out[1], report.data(), report.size());
        return faults == 0 ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    close(out[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(out[0]);
    const int code = exit_code(child);
    if (code == kNoMount) GTEST_SKIP() << "cannot mount an overlay here";
    if (report.find("the writer ended with " + std::to_string(kNoDrop)) != std::string::npos)
        GTEST_SKIP() << "cannot take user 65534";
    EXPECT_EQ(code, 0) << report;
    if (!have_grib) std::printf("no GRIB files in the shared data: GRIB not tried\n");
    std::printf("%s", report.c_str());
}
