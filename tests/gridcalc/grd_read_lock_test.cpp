// Readers of a grid file and writers in place of the same file, in one
// program and in several: a file held open blocks no write between its
// reads, and the read after a write reads the new content; readers that
// come without pause do not keep a writer out; a read never returns part
// of a grid; the file locked is the file read, whatever its name meanwhile
// holds.  Text, binary and netCDF files.  Reads of a file that did not
// change for a while take no lock and check the file after they read;
// the tests of readers and writers run both so and with every read locked
// (as on a file system whose times are not trusted).
//
// Run as root (as CI runs), the writers in place are an unprivileged user
// (65534) in child processes, as the folder that takes no new file stops
// only such a user; run as another user, the children stay that user.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/peer_tool.h"
#include "grd_replace_fixture.h"

using namespace gridcalc_test;

namespace {

using replace_test::drop_root;
using replace_test::in_child;
using replace_test::kNoDrop;
using replace_test::kNobody;

// Starts `body` in a child process; its pid.
pid_t start_child(const std::function<int()> &body) { return replace_test::fork_child({}, body); }

bool same(const Grid &a, const Grid &b)
{
    const int n = b.r.domain.nx * b.r.domain.ny;
    if (!a.r.grid || a.r.domain.nx != b.r.domain.nx || a.r.domain.ny != b.r.domain.ny) return false;
    for (int i = 0; i < n; ++i)
        if (a.at(i) != b.at(i)) return false;
    return true;
}

// What one read gave: one of the two grids whole, a refusal that says the
// file is being written, or anything else (a fault).
enum Outcome { kOld, kNew, kRefused, kBad };

// Whether the pipe end `fd` was closed by the other side.
bool closed(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

void hold_read() { nap_ms(30); }

class ReadLock : public GridFileTest {
protected:
    Grid old_grid, new_grid;
    GRD_info old_info{}, new_info{};
    fs::path shared;           // the folder only root may write
    const int types[3] = {2, 3, 11};
    void SetUp() override
    {
        GridFileTest::SetUp();
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        fs::create_directory(dir / "state");
        ASSERT_EQ(chmod((dir / "state").c_str(), 0777), 0);
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        shared = dir / "shared";
        fs::create_directory(shared);
        dated_grid(old_grid, 6, 4, [](int i) { return 0.25f * static_cast<float>(i); });
        dated_grid(new_grid, 120, 90, [](int i) { return 0.001f * static_cast<float>(i % 977); });
        GRD_set_info(&old_info, &old_grid.r.date, &old_grid.r.domain);
        GRD_set_info(&new_info, &new_grid.r.date, &new_grid.r.domain);
        FLAG_set(FLAG_FILE_PARAM, 1);
        for (int type : types) {
            const std::string rel = name(type);
            ASSERT_EQ(GRD_save_file(rel.c_str(), &old_grid.r, &old_info, type), 1) << all_messages();
            if (geteuid() == 0) {
                ASSERT_EQ(chown(path(rel).c_str(), kNobody, kNobody), 0);
            }
        }
        // The folder takes no new file from the writers: they write in place.
        ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    }
    void TearDown() override
    {
        GRD_lock_wait(10000);
        GRD_lock_read_seam(nullptr);
        GRD_lock_read_quick_seam(true);
        unsetenv("XDG_STATE_HOME");
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory()) chmod(e.path().c_str(), 0755);
        GridFileTest::TearDown();
    }
    static std::string name(int type) { return "shared/f" + std::to_string(type); }
    // Reads record 0 of the open slot `fd` (or, with -1, of the file `file`
    // opened anew) and says what it got.
    Outcome read_once(int fd, const std::string &file) const
    {
        messages().clear();
        Grid back;
        int n = 0, got = -1;
        if (fd >= 0) {
            got = GRD_read(fd, &back.r, 0, &n) == 0 ? 1 : 0;
        } else {
            GRD_info info;
            int t = 0;
            got = GRD_read_file((file + "#0").c_str(), &back.r, &info, &t);
        }
        if (got == 1) return same(back, old_grid) ? kOld : same(back, new_grid) ? kNew : kBad;
        const bool said = all_messages().find("Grid file is being written in place by another process: " + file +
                                              "\n") != std::string::npos;
        return said ? kRefused : kBad;
    }
};

}  // namespace

// One program holds the file open and has read it, reads it again through
// the calculator, then writes it in place with no wait allowed for any
// lock: the write goes on at once, nothing speaks of another process, and
// the slot held open reads the new grid.  While a write of the program is
// open, the program's own read of the file is refused at once, saying so.
// A netCDF-4 copy too (nccopy), whose library holds a lock of its own on
// the file for as long as it is open.
TEST_F(ReadLock, ProgramWritesWhatItHoldsOpen)
{
    std::vector<std::pair<std::string, int>> files;
    for (int type : types) files.emplace_back(name(type), type);
    if (peer::tool("nccopy")) {
        ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
        ASSERT_EQ(std::system(("nccopy -k nc4 " + path(name(11)) + " " + path("shared/nc4")).c_str()), 0);
        ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(path("shared/nc4").c_str(), kNobody, kNobody), 0);
        }
        files.emplace_back("shared/nc4", 11);
    }
    for (const auto &[rel, type] : files) {
        const std::string file = path(rel);
        const int code = in_child([&] {
            if (!drop_root()) return kNoDrop;
            GRD_lock_wait(0);
            int t = 0;
            const int fd = GRD_open(file.c_str(), 0, &t);
            GRD_info info;
            if (fd < 0 || GRD_getinfo(fd, &info) != 0 || read_once(fd, file) != kOld) return 10;
            Grid again;
            if (GRD_read_file((rel + "#0").c_str(), &again.r, &info, &t) != 1 || !same(again, old_grid)) return 11;
            messages().clear();
            if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) != 1) {
                std::fprintf(stderr, "%s", all_messages().c_str());
                return 12;
            }
            const std::string said = all_messages();
            if (said.find("Keeping the old content of grid file") == std::string::npos) return 13;
            if (said.find("another process") != std::string::npos) return 14;
            if (read_once(fd, file) != kNew) return 15;
            // Its own write open: the read says whose write it is.
            const int out = GRD_open_out_file(rel.c_str(), type);
            if (out < 0) return 16;
            messages().clear();
            Grid mid;
            int n = 0;
            if (GRD_read(fd, &mid.r, 0, &n) == 0 || mid.r.grid ||
                all_messages() != "Grid file is being written in place by this program: " + file + "\n")
                return 17;
            if (GRD_save_grid(out, &old_grid.r, &old_info) != 0 || read_once(fd, file) != kOld) return 18;
            GRD_close(fd);
            return 0;
        });
        if (WIFEXITED(code) && WEXITSTATUS(code) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
        EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << rel << " status " << code;
    }
}

namespace {

// The writer's side of ReadersMeetWritesInPlace: at each point of its
// write it asks every reader for one read (a byte on each reader's pipe)
// and waits until all of them read.
std::vector<int> g_ask;
int g_answers = -1;
void meet_readers()
{
    for (int fd : g_ask) (void)!write(fd, "m", 1);
    for (size_t i = 0; i < g_ask.size(); ++i) {
        char c;
        if (read(g_answers, &c, 1) != 1) break;
    }
}

}  // namespace

// Another process holds the file open and reads it, a third opens it anew
// for every read, while a writer in place rewrites it round after round
// and has both read at each point of each write: with the old content
// kept and before the file is cut, with the new content whole before its
// copy goes, and between writes.  Every write goes on, and every read gets
// the version written last whole (between writes) or a refusal that says
// the file is being written (the readers wait for nothing); never part of
// a grid.
TEST_F(ReadLock, ReadersMeetWritesInPlace)
{
    constexpr int kRounds = 10;
    for (bool quick : {true, false})
    for (int type : types) {
        const std::string rel = name(type), file = path(rel);
        int ask[2][2], answers[2], tally[2];
        ASSERT_EQ(pipe(ask[0]), 0);
        ASSERT_EQ(pipe(ask[1]), 0);
        ASSERT_EQ(pipe(answers), 0);
        ASSERT_EQ(pipe(tally), 0);
        // The readers: one holds the file open, one opens it for each read.
        std::vector<pid_t> readers;
        for (int k = 0; k < 2; ++k) {
            const bool held = k == 0;
            readers.push_back(start_child([&, held, k] {
                close(ask[k][1]);
                close(ask[1 - k][0]);
                close(ask[1 - k][1]);
                close(answers[0]);
                close(tally[0]);
                GRD_lock_wait(0);
                GRD_lock_read_quick_seam(quick);
                int t = 0;
                const int fd = held ? GRD_open(file.c_str(), 0, &t) : -1;
                GRD_info info;
                if (held && (fd < 0 || GRD_getinfo(fd, &info) != 0)) return 10;
                int seen[4] = {};
                // One read a byte asked, until the writer is done.
                std::string order;
                for (char c; read(ask[k][0], &c, 1) == 1;) {
                    const Outcome o = read_once(fd, file);
                    ++seen[o];
                    order += "ONRB"[o];
                    (void)!write(answers[1], "r", 1);
                }
                const Outcome last = read_once(fd, file);
                char line[96];
                const int n = std::snprintf(line, sizeof line, "%s %d %d %d %d: %s\n", held ? "held" : "fresh",
                                            seen[kOld], seen[kNew], seen[kRefused], seen[kBad], order.c_str());
                (void)!write(tally[1], line, static_cast<size_t>(n));
                // Between writes the version written last; within one, a
                // refusal; the last read, after the writes, their last grid.
                bool right = seen[kBad] == 0 && last == kOld;
                for (size_t i = 0; i + 2 < order.size(); i += 3)
                    right = right && order[i] == "ON"[i / 3 % 2] && order[i + 1] == 'R' && order[i + 2] == 'R';
                return right && order.size() == 3 * kRounds + 1 && order.back() == 'O' ? 0 : 11;
            }));
        }
        close(ask[0][0]);
        close(ask[1][0]);
        close(answers[1]);
        close(tally[1]);
        const pid_t writer = start_child([&] {
            close(tally[0]);
            if (!drop_root()) return kNoDrop;
            g_ask = {ask[0][1], ask[1][1]};
            g_answers = answers[0];
            for (int round = 0; round < kRounds; ++round) {
                // Between writes, then with the old content kept and
                // before the cut, then with the new grid whole.
                meet_readers();
                GRD_replace_seams(1, meet_readers);
                GRD_replace_after_copy(meet_readers);
                messages().clear();
                Grid &g = round % 2 ? old_grid : new_grid;
                GRD_info &i = round % 2 ? old_info : new_info;
                if (GRD_save_file(rel.c_str(), &g.r, &i, type) != 1 ||
                    all_messages().find("Keeping the old content") == std::string::npos) {
                    std::fprintf(stderr, "round %d: %s", round, all_messages().c_str());
                    return 20;
                }
            }
            meet_readers();
            return 0;
        });
        close(ask[0][1]);
        close(ask[1][1]);
        close(answers[0]);
        const int wrote = exit_code(writer);
        int results[2] = {exit_code(readers[0]), exit_code(readers[1])};
        std::string counts;
        char buf[256];
        for (ssize_t n; (n = read(tally[0], buf, sizeof buf)) > 0;) counts.append(buf, static_cast<size_t>(n));
        close(tally[0]);
        if (wrote == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
        const char *how = quick ? "reads without a lock where the file settled" : "every read locked";
        EXPECT_EQ(wrote, 0) << "type " << type << ", " << how;
        EXPECT_EQ(results[0], 0) << "type " << type << ", " << how << ": " << counts;
        EXPECT_EQ(results[1], 0) << "type " << type << ", " << how << ": " << counts;
        std::printf("type %d, %s, %d writes in place; reads (old, new, refused, other): %s", type, how, kRounds,
                    counts.c_str());
    }
}

// Four readers read the file without pause, each holding it 30 ms a read
// and starting before the others end, so that at no time is the file free
// of readers: a writer in place that waits for readers still writes, as it
// waits only for the reads in progress when it came.  The readers then go
// on and read the new grid.
TEST_F(ReadLock, ReadersWithoutPauseDoNotStarveAWriter)
{
    std::vector<std::string> olds;
    for (int type : types) olds.push_back(slurp(path(name(type))));
    for (bool quick : {true, false})
    for (size_t k = 0; k < olds.size(); ++k) {
        const int type = types[k];
        const std::string rel = name(type), file = path(rel);
        // The old grid, written back in place.
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << olds[k]; }
        int stop[2], tally[2], ready[2];
        ASSERT_EQ(pipe(stop), 0);
        ASSERT_EQ(pipe(tally), 0);
        ASSERT_EQ(pipe(ready), 0);
        std::vector<pid_t> readers;
        for (int r = 0; r < 4; ++r) {
            readers.push_back(start_child([&] {
                close(stop[1]);
                close(tally[0]);
                close(ready[0]);
                GRD_lock_wait(60000);
                GRD_lock_read_seam(hold_read);
                GRD_lock_read_quick_seam(quick);
                int t = 0;
                const int fd = GRD_open(file.c_str(), 0, &t);
                GRD_info info;
                if (fd < 0 || GRD_getinfo(fd, &info) != 0) return 10;
                int seen[4] = {};
                ++seen[read_once(fd, file)];
                (void)!write(ready[1], "r", 1);
                close(ready[1]);
                while (!closed(stop[0])) ++seen[read_once(fd, file)];
                ++seen[read_once(fd, file)];
                char line[64];
                const int n = std::snprintf(line, sizeof line, "%d %d %d %d\n", seen[kOld], seen[kNew], seen[kRefused],
                                            seen[kBad]);
                (void)!write(tally[1], line, static_cast<size_t>(n));
                return seen[kOld] > 0 && seen[kNew] > 0 && seen[kRefused] + seen[kBad] == 0 ? 0 : 11;
            }));
            nap_ms(8);
        }
        close(stop[0]);
        close(tally[1]);
        close(ready[1]);
        // Every reader is reading (and the next read of each starts before
        // the last one ends) when the writer comes.
        char c;
        for (int r = 0; r < 4; ++r) ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        nap_ms(50);
        const int wrote = in_child([&] {
            if (!drop_root()) return kNoDrop;
            GRD_lock_wait(5000);
            if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) == 1) return 0;
            std::fprintf(stderr, "%s", all_messages().c_str());
            return 20;
        });
        nap_ms(150);
        close(stop[1]);
        std::string counts;
        bool all = true;
        for (pid_t r : readers) all = exit_code(r) == 0 && all;
        char buf[256];
        for (ssize_t n; (n = read(tally[0], buf, sizeof buf)) > 0;) counts.append(buf, static_cast<size_t>(n));
        close(tally[0]);
        if (WIFEXITED(wrote) && WEXITSTATUS(wrote) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
        EXPECT_TRUE(WIFEXITED(wrote) && WEXITSTATUS(wrote) == 0) << "type " << type << (quick ? "" : ", locked")
                                                                  << " status " << wrote;
        EXPECT_TRUE(all) << "type " << type << (quick ? "" : ", locked")
                         << ", reads (old, new, refused, other) of each reader:\n" << counts;
        // The next type's readers start on its own old file.
    }
}

namespace {

// The test below renames `g_moved` onto `g_target` when the first message
// of the read comes: in the middle of the open.
std::string g_moved, g_target;
void rename_on_message(M_type type, const std::string &text)
{
    gridfix::capture(type, text);
    if (!g_moved.empty()) {
        (void)!std::rename(g_moved.c_str(), g_target.c_str());
        g_moved.clear();
    }
}

}  // namespace

// A file is renamed onto the name being opened, in the middle of the open
// (after the name was opened and locked, when a word on an interrupted
// write is said): the file renamed in is being written in place, its new
// grid cut short.  The read reads the file it locked, whole, never the one
// under the write.
TEST_F(ReadLock, LocksTheFileItReads)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the file renamed in comes from a folder its writer may not write";
    for (int type : types) {
        const std::string rel = name(type), moving = path(rel), target = path("read" + std::to_string(type));
        ASSERT_EQ(GRD_save_file(("read" + std::to_string(type)).c_str(), &old_grid.r, &old_info, type), 1);
        // The read's file carries the mark of a write of root's that was
        // cut: its copy, in root's state folder, differs from the file.
        const fs::path kept = dir / "state" / "zev";
        fs::create_directories(kept);
        ASSERT_EQ(chmod(kept.c_str(), 0700), 0);
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        const std::string copy = (kept / (std::string(GRD_KEPT_PREFIX) + std::to_string(st.st_dev) + "." +
                                          std::to_string(st.st_ino) + ".0123456789abcdef"))
                                     .string();
        { std::ofstream(copy) << "the old content\n"; }
        ASSERT_EQ(chmod(copy.c_str(), 0600), 0);
        {
            const int fd = open(target.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            GRD_kept_mark mark;
            ASSERT_TRUE(GRD_kept_mark_of(fd, copy, &mark));
            mark.size += 1;
            const std::string text = GRD_kept_encode(mark);
            ASSERT_EQ(fsetxattr(fd, GRD_KEPT_ATTR, text.data(), text.size(), 0), 0);
            close(fd);
        }
        // The file renamed in: written in place by the unprivileged user,
        // who stops with its header written.
        fs::create_directories(dir / "writer_state");
        ASSERT_EQ(chmod((dir / "writer_state").c_str(), 0777), 0);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t writer = start_child([&] {
            close(ready[0]);
            if (!drop_root()) return kNoDrop;
            setenv("XDG_STATE_HOME", (dir / "writer_state").c_str(), 1);
            const int out = GRD_open_out_file(rel.c_str(), type);
            if (out < 0 || GRD_putinfo(out, &new_info) != 0) return 10;
            (void)!write(ready[1], "w", 1);
            for (;;) pause();
        });
        close(ready[1]);
        char c;
        const bool stopped = read(ready[0], &c, 1) == 1;
        close(ready[0]);
        if (!stopped) {
            const int code = exit_code(writer);
            if (code == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
            FAIL() << "type " << type << ": the writer ended with " << code;
        }
        g_moved = moving;
        g_target = target;
        MESS_set_writer(rename_on_message);
        messages().clear();
        const Outcome got = read_once(-1, target);
        MESS_set_writer(gridfix::capture);
        const bool renamed = g_moved.empty();
        g_moved.clear();
        kill(writer, SIGTERM);
        exit_code(writer);
        EXPECT_TRUE(renamed) << "type " << type;
        EXPECT_TRUE(got == kOld || got == kRefused) << "type " << type << ": " << got << "\n" << all_messages();
        fs::remove(copy);
    }
}

namespace {

// Writes `bytes` over the open file `fd` in place, under the writers'
// locks (as a program that writes GRIB files and holds the package's
// locks does).  false when it could not.
bool write_locked(int fd, const std::string &bytes)
{
    std::string why;
    if (GRD_lock_write_begin(fd, &why) != 0) return false;
    const bool ok = ftruncate(fd, 0) == 0 &&
                    pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    GRD_lock_write_end(fd);
    return ok;
}

// The writer of the test below: a byte on `g_order` asks it for one write,
// and it answers on `g_written` once that write ended.  Armed, the read
// seam asks for a write and waits for it: the write comes whole in the
// middle of a read without a lock.
int g_order = -1, g_written = -1;
bool g_write_armed = false;
void write_in_read()
{
    if (!std::exchange(g_write_armed, false)) return;
    char c = 'w';
    if (write(g_order, &c, 1) == 1) (void)!read(g_written, &c, 1);
}

}  // namespace

// This program holds a file open and reads its first record again and
// again while another process writes it in place round after round: first
// each write after one more read of the program's, the reads meeting the
// writes as they come; then each write in the middle of a read that takes
// no lock (the file settled, looked at under the lock, then read without
// one), the read then checked and done again under the lock.  The two are
// kept in step through pipes, never by time.  Every read that returns a
// grid returns one whole version and prints nothing (what the read
// without a lock found of the new version through the old one's size is
// not said), and a read that fails says why.  Text and binary files
// written by the package's writer, and a GRIB file rewritten by a writer
// that holds the package's locks.
TEST_F(ReadLock, ReadsThatReturnAGridPrintNothing)
{
    constexpr int kWrites = 200, kInRead = 40;
    const std::string data = ZEV_SHARED_DATA;
    const std::string grib_a = data + "/grib2/ngm.grib2", grib_b = data + "/grib2/ds.sky.grib2";
    const bool have_grib = fs::exists(grib_a) && fs::exists(grib_b);
    if (!have_grib) std::printf("GRIB case left out: %s or %s not found\n", grib_a.c_str(), grib_b.c_str());
    // The GRIB variable tables, and the first record of each GRIB version,
    // read from a file of its own.
    RES_put("file_path", ZEV_ETC_DIR);
    Grid ga, gb;
    if (have_grib) {
        GRD_info info;
        int t = 0;
        ASSERT_EQ(GRD_read_file((grib_a + "#0").c_str(), &ga.r, &info, &t), 1);
        t = 0;
        ASSERT_EQ(GRD_read_file((grib_b + "#0").c_str(), &gb.r, &info, &t), 1);
        ASSERT_FALSE(same(ga, gb));
        { std::ofstream(path("shared/g.grib"), std::ios::binary) << slurp(grib_a); }
    }
    // The package's files hold a grid larger than a stream's buffer first
    // (a read of it after a write goes to the disk for the new octets), and
    // a larger one second.
    Grid mid;
    GRD_info mid_info{};
    dated_grid(mid, 60, 50, [](int i) { return 0.01f * static_cast<float>(i % 733); });
    GRD_set_info(&mid_info, &mid.r.date, &mid.r.domain);
    std::string table;
    for (int type : {GRD_TEXT, GRD_BINARY, GRD_GRIB}) {
        if (type == GRD_GRIB && !have_grib) continue;
        const std::string rel = type == GRD_GRIB ? "shared/g.grib" : name(type), file = path(rel);
        SCOPED_TRACE(rel);
        const Grid &first = type == GRD_GRIB ? ga : mid;
        const Grid &second = type == GRD_GRIB ? gb : new_grid;
        if (type != GRD_GRIB) {
            ASSERT_EQ(GRD_save_file(rel.c_str(), &mid.r, &mid_info, type), 1) << all_messages();
            if (geteuid() == 0) {
                ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
            }
        }
        int order[2], written[2];
        ASSERT_EQ(pipe(order), 0);
        ASSERT_EQ(pipe(written), 0);
        const std::string a = type == GRD_GRIB ? slurp(grib_a) : "", b = type == GRD_GRIB ? slurp(grib_b) : "";
        // Writes the versions in turn, the second first, one a byte asked,
        // until the pipe is closed; answers each write ('w', or 'f' when it
        // failed).
        const pid_t writer = replace_test::fork_child({order[1], written[0]}, [&] {
            int fd = -1;
            if (type == GRD_GRIB) {
                fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
                if (fd < 0) return 31;
            } else if (!drop_root()) {
                return kNoDrop;
            }
            // A read that took the lock after all is not waited for long.
            GRD_lock_wait(2000);
            int failures = 0;
            char c;
            for (int round = 0; read(order[0], &c, 1) == 1; ++round) {
                bool ok = true;
                if (type == GRD_GRIB) {
                    ok = write_locked(fd, round % 2 ? a : b);
                } else {
                    Grid &g = round % 2 ? mid : new_grid;
                    GRD_info &i = round % 2 ? mid_info : new_info;
                    ok = GRD_save_file(rel.c_str(), &g.r, &i, type) == 1;
                }
                failures += !ok;
                c = ok ? 'w' : 'f';
                if (write(written[1], &c, 1) != 1) return 34;
            }
            if (fd >= 0 && close(fd) != 0) return 33;
            return failures == 0 ? 0 : 20;
        });
        ASSERT_GT(writer, 0);
        close(order[0]);
        close(written[1]);
        int t = 0;
        const int fd = GRD_open(file.c_str(), 0, &t);
        ASSERT_GE(fd, 0) << all_messages();
        GRD_info info;
        ASSERT_EQ(GRD_getinfo(fd, &info), 0) << all_messages();
        int reads = 0, olds = 0, news = 0, others = 0, failed = 0, silent_failures = 0, lines = 0;
        std::string first_said;
        // One read of the slot, counted; the version it returned.
        const auto read_slot = [&]() -> const Grid * {
            messages().clear();
            Grid back;
            int n = 0;
            const int res = GRD_read(fd, &back.r, 0, &n);
            const std::string said = error_lines();
            ++reads;
            if (res != 0) {
                ++failed;
                silent_failures += said.empty();
                return nullptr;
            }
            if (!said.empty()) {
                for (char c : said) lines += c == '\n';
                if (first_said.empty()) first_said = said;
            }
            if (same(back, first)) return ++olds, &first;
            if (same(back, second)) return ++news, &second;
            ++others;
            return nullptr;
        };
        // The writes as they come, one more asked after each read.
        int asked = 0, answered = 0;
        ASSERT_EQ(fcntl(written[0], F_SETFL, O_NONBLOCK), 0);
        while (answered < kWrites) {
            read_slot();
            char c = 'w';
            if (asked < kWrites && write(order[1], &c, 1) == 1) ++asked;
            while (read(written[0], &c, 1) == 1) ++answered;
        }
        ASSERT_EQ(fcntl(written[0], F_SETFL, 0), 0);
        // Each write in the middle of a read without a lock (the writes so
        // far were even: the file holds the first version).
        int unlocked = 0;
        const int probe = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const bool times_tell = GRD_lock_times_tell(probe);
        if (probe >= 0) close(probe);
        g_order = order[1];
        g_written = written[0];
        GRD_lock_read_seam(write_in_read);
        for (int round = 0; times_tell && round < kInRead; ++round) {
            settle(file);
            const Grid *before = read_slot();
            g_write_armed = true;
            const Grid *after = read_slot();
            unlocked += !g_write_armed;
            g_write_armed = false;
            // The read returns the version written in its middle.
            EXPECT_TRUE(before && after && before != after) << "round " << round;
        }
        GRD_lock_read_seam(nullptr);
        close(order[1]);
        close(written[0]);
        GRD_close(fd);
        const int wrote = exit_code(writer);
        if (wrote == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
        EXPECT_EQ(wrote, 0);
        EXPECT_EQ(others, 0);
        EXPECT_EQ(lines, 0) << first_said;
        EXPECT_EQ(silent_failures, 0);
        EXPECT_GT(olds, 0);
        EXPECT_GT(news, 0);
        char row[240];
        std::snprintf(row, sizeof row,
                      "%s, %d writes in place, %d of them inside a read without a lock: %d reads, %d old, %d new, "
                      "%d other, %d failed, %d lines printed by reads that returned a grid\n",
                      rel.c_str(), kWrites + unlocked, unlocked, reads, olds, news, others, failed, lines);
        table += row;
    }
    std::printf("%s", table.c_str());
}
