// netCDF grid files (classic and netCDF-4) held open by readers while they
// are written: in place, by the package's writer and by a writer that holds
// the package's write locks and writes with the netCDF library, and
// replaced by new files renamed over them.  Every read gives one whole
// version of the file, the old grid or the new one, and the library that
// parses the file never reads a version under the metadata of another
// (under AddressSanitizer, a reader that reads past a buffer ends with an
// error status).
//
// The writer and the readers take turns through pipes: after each write
// the writer tells every reader and waits until each has begun a read
// since; the readers read on without pause meanwhile, so that their reads
// meet the next write.
//
// Run as root (as CI runs), the writers in place are an unprivileged user
// (65534) in child processes, as the folder that takes no new file stops
// only such a user.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../support/peer_tool.h"
#include "../support/pipe.h"
#include "grd_replace_fixture.h"

using namespace gridcalc_test;

namespace {

using replace_test::drop_root;
using replace_test::exit_code;
using replace_test::fork_child;
using replace_test::kNoDrop;
using replace_test::kNobody;

bool same(const Grid &a, const Grid &b)
{
    const int n = b.r.domain.nx * b.r.domain.ny;
    if (!a.r.grid || a.r.domain.nx != b.r.domain.nx || a.r.domain.ny != b.r.domain.ny) return false;
    for (int i = 0; i < n; ++i)
        if (a.at(i) != b.at(i)) return false;
    return true;
}

// What the reads of one reader gave.
struct Tally {
    int old_grid = 0, new_grid = 0, refused = 0, bad = 0;
    int fresh_bad = 0;               // of those bad, fresh opens
    long long slowest_open_ms = 0;   // the longest fresh open, for the record
    std::string first_bad;           // what the first bad read said
};

// The two ends a reader talks to the writer through.
struct Line {
    Pipe rounds;   // writer -> reader: a byte a write; closed at the end
    Pipe acks;     // reader -> writer: a byte a read begun after a write
    Pipe tally;    // reader -> test: its counts
};

// Which grid the last reads, after the last write, read: the held slots'
// and a fresh open's (true: the new one).
struct Last {
    bool held, fresh;
    // A read may be refused after its wait for a write in place (which a
    // busy machine may draw out); a replacement never refuses one.
    bool may_refuse = false;
};

class NetcdfRewrite : public GridFileTest {
protected:
    Grid old_grid, new_grid;
    GRD_info old_info{}, new_info{};
    fs::path folder;   // the folder of the file read and written
    void SetUp() override
    {
        GridFileTest::SetUp();
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        fs::create_directory(dir / "state");
        ASSERT_EQ(chmod((dir / "state").c_str(), 0777), 0);
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        folder = dir / "shared";
        fs::create_directory(folder);
        // A small grid and a larger one, whose reads take a while.
        dated_grid(old_grid, 6, 4, [](int i) { return 0.25f * static_cast<float>(i); });
        dated_grid(new_grid, 90, 70, [](int i) { return 0.001f * static_cast<float>(i % 977); });
        GRD_set_info(&old_info, &old_grid.r.date, &old_grid.r.domain);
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
    // Writes both grids as classic netCDF files and, with `nc4`, converts
    // them to netCDF-4: the sources the writers copy (`old_src`, `new_src`).
    bool sources(bool nc4)
    {
        for (auto [rel, g, i] : {std::tuple{"old.nc", &old_grid, &old_info}, {"new.nc", &new_grid, &new_info}}) {
            if (GRD_save_file(rel, &g->r, i, 11) != 1) return false;
            if (nc4) {
                const std::string cmd = "nccopy -k nc4 " + path(rel) + " " + path(rel) + "4";
                if (std::system(cmd.c_str()) != 0) return false;
                fs::rename(path(std::string(rel) + "4"), path(rel));
            }
        }
        return true;
    }
    std::string src(bool is_new) const { return path(is_new ? "new.nc" : "old.nc"); }
    // The sources of `nc4`, and `file` a copy of the old one.
    bool start_file(bool nc4, const std::string &file)
    {
        std::error_code ec;
        fs::remove(file, ec);
        return sources(nc4) && fs::copy_file(src(false), file, ec);
    }
    // Reads record 0 of slot `fd` (or, with -1, of `file` opened anew,
    // timing the open) into the tally.  A header read alone that fails
    // counts as the read.
    void read_once(int fd, const std::string &file, Tally &t) const
    {
        messages().clear();
        Grid back;
        int n = 0, res = -1;
        if (fd >= 0) {
            // As the calculator reads: the header, then header and values.
            Grid head;
            res = GRD_read(fd, &head.r, 1, &n);
            if (res == 0) res = GRD_read(fd, &back.r, 0, &n);
        } else {
            const auto start = std::chrono::steady_clock::now();
            int type = 0;
            const int f = GRD_open(file.c_str(), 0, &type);
            const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start).count();
            t.slowest_open_ms = std::max(t.slowest_open_ms, ms);
            GRD_info info;
            if (f >= 0 && GRD_getinfo(f, &info) == 0) res = GRD_read(f, &back.r, 0, &n);
            if (f >= 0) GRD_close(f);
        }
        if (res == 0 && same(back, old_grid)) {
            ++t.old_grid;
        } else if (res == 0 && same(back, new_grid)) {
            ++t.new_grid;
        } else if (res != 0 && all_messages().find("Grid file is being written in place by another process: ") !=
                                   std::string::npos) {
            ++t.refused;
        } else {
            if (fd < 0) ++t.fresh_bad;
            if (t.bad++ == 0) t.first_bad = "status " + std::to_string(res) + ": " + all_messages();
        }
    }
    // A reader in a child: holds `held` slots of `file` open and, with
    // `fresh`, opens it anew for a read too, reading them all in turn
    // until the writer closes its end of `line.rounds`; then reads once
    // more.  Answers each write with a byte on `line.acks` once a read has
    // begun after it, on a look at the file that settled (so that the
    // slots' next reads would take no lock where a file may be so read).
    // Exit 0 when every read gave a whole grid and the last ones the grids
    // `last` says (true: the new one) for the held slots and a fresh open.
    int reader(const std::string &file, int held, bool fresh, Line &line, Last last) const
    {
        std::vector<int> slots;
        for (int i = 0; i < held; ++i) {
            int type = 0;
            const int fd = GRD_open(file.c_str(), 0, &type);
            GRD_info info;
            if (fd < 0 || GRD_getinfo(fd, &info) != 0) return 10;
            slots.push_back(fd);
        }
        Tally t;
        auto read_all = [&] {
            for (int fd : slots) read_once(fd, file, t);
            if (fresh) read_once(-1, file, t);
        };
        (void)!write(line.acks.w, "r", 1);
        for (;;) {
            // A write told since the last turn is answered after this one.
            pollfd p{line.rounds.r, POLLIN, 0};
            bool told = false, end = false;
            if (poll(&p, 1, 0) > 0) {
                char c;
                if (read(line.rounds.r, &c, 1) == 1)
                    told = true;
                else
                    end = true;
            }
            if (end) break;
            if (told) {
                replace_test::settle(file);
                read_all();
                (void)!write(line.acks.w, "a", 1);
            }
            read_all();
        }
        const Tally before = t;
        read_all();
        const bool last_right =
            t.new_grid - before.new_grid == (last.held ? held : 0) + (last.fresh && fresh ? 1 : 0) &&
            t.old_grid - before.old_grid == (last.held ? 0 : held) + (!last.fresh && fresh ? 1 : 0);
        char out[512];
        const int n = std::snprintf(out, sizeof out, "%d %d %d %d %d %lld %s", t.old_grid, t.new_grid, t.refused, t.bad,
                                    t.fresh_bad, t.slowest_open_ms, t.first_bad.substr(0, 300).c_str());
        (void)!write(line.tally.w, out, static_cast<size_t>(n));
        for (int fd : slots) GRD_close(fd);
        return t.bad == 0 && (t.refused == 0 || last.may_refuse) && last_right ? 0 : 11;
    }
    // Runs `readers` readers of `file` (each as `reader` above) against
    // `write`, called for rounds 0 .. rounds-1 in a child of its own; the
    // last round writes the grid `last_new` says.  Says and checks what
    // every process did; the tallies summed go to *sum.
    void run(const std::string &file, int readers, int held, bool fresh, int rounds, Last last,
             const std::function<int(int)> &write_round, const std::string &what, Tally *sum)
    {
        std::vector<std::unique_ptr<Line>> lines;
        for (int i = 0; i < readers; ++i) lines.push_back(std::make_unique<Line>());
        std::vector<pid_t> pids;
        for (int i = 0; i < readers; ++i) {
            // A reader keeps only its own ends: a reader that dies ends its
            // pipes.
            std::vector<int> others;
            for (const auto &l : lines) {
                others.insert(others.end(), {l->rounds.w, l->acks.r, l->tally.r});
                if (l.get() != lines[static_cast<size_t>(i)].get())
                    others.insert(others.end(), {l->rounds.r, l->acks.w, l->tally.w});
            }
            Line &mine = *lines[static_cast<size_t>(i)];
            pids.push_back(fork_child(others, [&] { return reader(file, held, fresh, mine, last); }));
        }
        for (const auto &l : lines) {
            close(std::exchange(l->rounds.r, -1));
            close(std::exchange(l->acks.w, -1));
            close(std::exchange(l->tally.w, -1));
            char c;
            ASSERT_EQ(read(l->acks.r, &c, 1), 1) << what << ": a reader did not start";
        }
        std::vector<int> writer_ends;
        for (const auto &l : lines) writer_ends.insert(writer_ends.end(), {l->tally.r});
        const pid_t writer = fork_child(writer_ends, [&] {
            for (int round = 0; round < rounds; ++round) {
                if (const int code = write_round(round)) return code;
                for (const auto &l : lines) {
                    char c = 'w';
                    if (::write(l->rounds.w, &c, 1) != 1 || read(l->acks.r, &c, 1) != 1) return 30;
                }
            }
            return 0;
        });
        const int wrote = exit_code(writer);
        for (const auto &l : lines) close(std::exchange(l->rounds.w, -1));
        std::vector<int> codes;
        std::vector<std::string> all_counts;
        for (size_t i = 0; i < lines.size(); ++i) {
            const int code = exit_code(pids[i]);
            std::string counts;
            char buf[512];
            for (ssize_t n; (n = read(lines[i]->tally.r, buf, sizeof buf)) > 0;) counts.append(buf, static_cast<size_t>(n));
            Tally t;
            char first[400] = "";
            std::sscanf(counts.c_str(), "%d %d %d %d %d %lld %399[^\n]", &t.old_grid, &t.new_grid, &t.refused, &t.bad,
                        &t.fresh_bad, &t.slowest_open_ms, first);
            sum->old_grid += t.old_grid;
            sum->new_grid += t.new_grid;
            sum->refused += t.refused;
            sum->bad += t.bad;
            sum->fresh_bad += t.fresh_bad;
            sum->slowest_open_ms = std::max(sum->slowest_open_ms, t.slowest_open_ms);
            codes.push_back(code);
            all_counts.push_back(counts);
        }
        if (wrote == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
        for (size_t i = 0; i < codes.size(); ++i)
            EXPECT_EQ(codes[i], 0) << what << ": reader " << i << " (old, new, refused, other, other of fresh opens, slowest open ms): "
                                   << all_counts[i];
        EXPECT_EQ(wrote, 0) << what << ": the writer";
        std::printf("%s, %d writes; reads: %d old, %d new, %d refused, %d other (%d of fresh opens); slowest fresh "
                    "open %lld ms\n",
                    what.c_str(), rounds, sum->old_grid, sum->new_grid, sum->refused, sum->bad, sum->fresh_bad,
                    sum->slowest_open_ms);
    }
};

// Copies the file `from` over the open file `fd` with the netCDF library
// (nccopy, to the format `kind`), under the write locks the package's
// writers take: 0, or an exit code.
int locked_nccopy(const std::string &file, const std::string &from, const char *kind)
{
    const int fd = open(file.c_str(), O_RDWR);
    if (fd < 0) return 40;
    std::string why;
    if (GRD_lock_write_begin(fd, &why) != 0) {
        std::fprintf(stderr, "locked writer: %s\n", why.c_str());
        close(fd);
        return 41;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The library writes the very file locked through its descriptor; its
        // own lock would meet the writers' shared flock on it.
        setenv("HDF5_USE_FILE_LOCKING", "FALSE", 1);
        const std::string to = "/proc/self/fd/" + std::to_string(fd);
        execlp("nccopy", "nccopy", "-k", kind, from.c_str(), to.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    const int copied = pid > 0 ? exit_code(pid) : -1;
    GRD_lock_write_end(fd);
    close(fd);
    return copied == 0 ? 0 : 42;
}

}  // namespace

// Readers hold a classic and a netCDF-4 file open, two slots a process,
// and open it anew for reads too, while it is written in place round after
// round, by the package's writer (which writes classic netCDF) and by a
// writer that holds the package's write locks and copies the other grid
// over it with the netCDF library (in the file's own format): every read
// is the old grid or the new one, whole, with no sanitizer report; the
// last reads read the last grid.
TEST_F(NetcdfRewrite, HeldReadersMeetWritesInPlace)
{
    if (!peer::tool("nccopy")) GTEST_SKIP() << "nccopy is not installed";
    constexpr int kRounds = 60;
    for (bool nc4 : {false, true}) {
        const std::string file = path("shared/f.nc");
        ASSERT_TRUE(start_file(nc4, file)) << all_messages();
        if (geteuid() == 0) {
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        }
        // The folder takes no new file from the writers: they write in place.
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        const char *kind = nc4 ? "nc4" : "classic";
        Tally sum;
        run(file, 3, 2, true, kRounds, Last{true, true, true}, [&](int round) {
            if (round == 0 && !drop_root()) return kNoDrop;
            // The grids alternate, the new one last; the package's writer
            // writes every third round, the locked writer the two between,
            // one version of the file's format over another.
            const bool is_new = round % 2 == 1;
            if (round % 3 == 0) {
                Grid &g = is_new ? new_grid : old_grid;
                GRD_info i = is_new ? new_info : old_info;
                if (GRD_save_file("shared/f.nc", &g.r, &i, 11) != 1) {
                    std::fprintf(stderr, "round %d: %s", round, all_messages().c_str());
                    return 20;
                }
                return 0;
            }
            return locked_nccopy(file, src(is_new), kind);
        }, std::string(nc4 ? "netCDF-4" : "classic netCDF") + " written in place", &sum);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(sum.bad, 0);
        EXPECT_GT(sum.old_grid, 0);
        EXPECT_GT(sum.new_grid, 0);
    }
}

// Readers hold a classic and a netCDF-4 file open, two slots a process,
// and open it anew for reads too, while it is replaced 100 times by a new
// file renamed over it (classic files by the package's writer, netCDF-4
// files copied beside it and renamed): no read is refused, and every read
// is one grid, whole: a held slot reads on the file it opened (the old
// grid), a fresh open the file its name held.
TEST_F(NetcdfRewrite, ReplacedFilesReadWhole)
{
    if (!peer::tool("nccopy")) GTEST_SKIP() << "nccopy is not installed";
    constexpr int kRounds = 100;
    for (bool nc4 : {false, true}) {
        const std::string file = path("shared/f.nc");
        ASSERT_TRUE(start_file(nc4, file)) << all_messages();
        Tally sum;
        // The held slots read on the file they opened, the old grid.
        run(file, 3, 2, true, kRounds, Last{false, true}, [&](int round) {
            const bool is_new = round % 2 == 0 || round == kRounds - 1;
            if (!nc4) {
                Grid &g = is_new ? new_grid : old_grid;
                GRD_info i = is_new ? new_info : old_info;
                return GRD_save_file("shared/f.nc", &g.r, &i, 11) == 1 ? 0 : 20;
            }
            const std::string beside = path("shared/.f.nc.new");
            std::error_code e;
            if (!fs::copy_file(src(is_new), beside, fs::copy_options::overwrite_existing, e)) return 21;
            return std::rename(beside.c_str(), file.c_str()) == 0 ? 0 : 22;
        }, std::string(nc4 ? "netCDF-4" : "classic netCDF") + " replaced by rename", &sum);
        EXPECT_EQ(sum.bad, 0);
        EXPECT_EQ(sum.refused, 0);
        EXPECT_GT(sum.new_grid, 0);
    }
}

namespace {

// The replacement the read seam makes once, in the middle of an open or a
// read, under its lock: `g_from` renamed over `g_to`.
std::string g_from, g_to;
void replace_in_read()
{
    if (g_from.empty()) return;
    std::rename(g_from.c_str(), g_to.c_str());
    g_from.clear();
}

}  // namespace

// A file replaced by a new file while an open of it holds its lock (the
// name then holds another file before the library opens the first), and
// while a held slot's read holds it: the open reads the file it opened,
// and the slot the file it holds, the old grid, whole, with status 0 and
// nothing said; the next open reads the new grid.
TEST_F(NetcdfRewrite, ReplacedDuringAnOpenOrARead)
{
    if (!peer::tool("nccopy")) GTEST_SKIP() << "nccopy is not installed";
    for (bool nc4 : {false, true}) {
        ASSERT_TRUE(sources(nc4)) << all_messages();
        const std::string what = nc4 ? "netCDF-4" : "classic netCDF";
        const std::string file = path("shared/f.nc"), beside = path("shared/g.nc");
        auto expect_grid = [&](int fd, const Grid &want, const char *when) {
            Grid back;
            int n = 0;
            messages().clear();
            EXPECT_EQ(GRD_read(fd, &back.r, 0, &n), 0) << what << ", " << when << ": " << all_messages();
            EXPECT_TRUE(same(back, want)) << what << ", " << when;
            EXPECT_EQ(all_messages(), "") << what << ", " << when;
        };
        for (bool in_open : {true, false}) {
            std::error_code ec;
            fs::remove(file, ec);
            ASSERT_TRUE(fs::copy_file(src(false), file));
            ASSERT_TRUE(fs::copy_file(src(true), beside, fs::copy_options::overwrite_existing));
            g_to = file;
            g_from = in_open ? beside : "";
            GRD_lock_read_seam(replace_in_read);
            int type = 0;
            messages().clear();
            const int fd = GRD_open(file.c_str(), 0, &type);
            ASSERT_GE(fd, 0) << what << ": " << all_messages();
            GRD_info info;
            ASSERT_EQ(GRD_getinfo(fd, &info), 0) << what << ": " << all_messages();
            if (!in_open) g_from = beside;   // in the slot's next read
            expect_grid(fd, old_grid, in_open ? "replaced in the open" : "replaced in a read");
            EXPECT_TRUE(g_from.empty()) << what << ": the file was not replaced";
            expect_grid(fd, old_grid, "read again");
            GRD_lock_read_seam(nullptr);
            const int again = GRD_open(file.c_str(), 0, &type);
            ASSERT_GE(again, 0) << what;
            ASSERT_EQ(GRD_getinfo(again, &info), 0) << what;
            expect_grid(again, new_grid, "opened anew");
            GRD_close(again);
            GRD_close(fd);
        }
    }
}

namespace {

// Run once by the read seam: in the middle of a read, before it reads a
// byte (without a lock where the file may be read so, else under it).
std::function<void()> g_in_read;
void in_read()
{
    if (!g_in_read) return;
    const std::function<void()> f = std::move(g_in_read);
    g_in_read = nullptr;
    f();
}

}  // namespace

// A slot holds a classic or netCDF-4 file open, its dataset opened and its
// header read, the file settled, and a writer that holds the package's
// write locks and waits for no reader comes in the middle of the slot's
// next read, to write the other grid over it with the netCDF library: the
// read holds the lock, so the writer is refused, and the read returns the
// grid it began with, whole (in a child process: a read that reads past a
// buffer ends it with the sanitizer's status).
TEST_F(NetcdfRewrite, LockedWriterInTheMiddleOfARead)
{
    if (!peer::tool("nccopy")) GTEST_SKIP() << "nccopy is not installed";
    for (bool nc4 : {false, true}) {
        const std::string file = path("shared/f.nc");
        for (bool held_new : {true, false}) {
            const std::string what = std::string(nc4 ? "netCDF-4" : "classic netCDF") + ", held " +
                                     (held_new ? "new" : "old");
            std::error_code ec;
            fs::remove(file, ec);
            ASSERT_TRUE(sources(nc4)) << all_messages();
            ASSERT_TRUE(fs::copy_file(src(held_new), file)) << what;
            if (geteuid() == 0) {
                ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
            }
            ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
            const int code = replace_test::in_child([&] {
                replace_test::settle(file);
                int type = 0;
                const int fd = GRD_open(file.c_str(), 0, &type);
                GRD_info info;
                Grid head;
                int n = 0;
                if (fd < 0 || GRD_getinfo(fd, &info) != 0 || GRD_read(fd, &head.r, 1, &n) != 0) return 10;
                replace_test::settle(file);
                int wrote = -1;
                g_in_read = [&] {
                    wrote = replace_test::in_child([&] {
                        if (!drop_root()) return kNoDrop;
                        GRD_lock_wait(0);
                        return locked_nccopy(file, src(!held_new), nc4 ? "nc4" : "classic");
                    });
                };
                GRD_lock_read_seam(in_read);
                Grid back;
                const int res = GRD_read(fd, &back.r, 0, &n);
                GRD_lock_read_seam(nullptr);
                if (WIFEXITED(wrote) && WEXITSTATUS(wrote) == kNoDrop) return kNoDrop;
                const Grid &held = held_new ? new_grid : old_grid, &other = held_new ? old_grid : new_grid;
                if (!WIFEXITED(wrote) || WEXITSTATUS(wrote) != 41) {
                    std::fprintf(stderr, "%s: writer status %d, read %d %s\n", what.c_str(), wrote, res,
                                 res == 0 && same(back, other) ? "(the new content)" : "");
                    return 11;
                }
                return res == 0 && same(back, held) ? 0 : 12;
            });
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            if (WIFEXITED(code) && WEXITSTATUS(code) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
            EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << what << ": reader status " << code;
        }
    }
}

namespace {

std::string bytes_of(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `content` over the file `file` in place, as a program outside the
// package that holds the package's write lock does: only the octets that
// differ from what the file holds (one point of a grid changed writes one
// value), the size set to the content's, and the modification time put
// back as it was (`touch -m -d`, `cp -p` over the file, `rsync --inplace
// -t`).  Through `through` when it is an open descriptor of the file (one
// that no name may hold any longer).  0, or an exit code.
int write_back_dated(const std::string &file, const std::string &content, int through = -1)
{
    const int fd = through >= 0 ? through : open(file.c_str(), O_RDWR);
    if (fd < 0) return 50;
    struct stat was {};
    std::string why;
    if (fstat(fd, &was) != 0) return 51;
    if (GRD_lock_write_begin(fd, &why) != 0) {
        std::fprintf(stderr, "dated writer: %s\n", why.c_str());
        return 52;
    }
    std::string held(static_cast<size_t>(was.st_size), '\0');
    if (pread(fd, held.data(), held.size(), 0) != static_cast<ssize_t>(held.size())) return 53;
    for (size_t at = 0; at < content.size();) {
        if (at < held.size() && held[at] == content[at]) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < content.size() && (end >= held.size() || held[end] != content[end])) ++end;
        if (pwrite(fd, content.data() + at, end - at, static_cast<off_t>(at)) != static_cast<ssize_t>(end - at))
            return 54;
        at = end;
    }
    if (ftruncate(fd, static_cast<off_t>(content.size())) != 0) return 55;
    const timespec times[2] = {{0, UTIME_OMIT}, was.st_mtim};
    if (futimens(fd, times) != 0) return 56;
    GRD_lock_write_end(fd);
    if (through < 0) close(fd);
    return 0;
}

// The lines of this process's memory map that map the file `file` (a
// file no name holds any longer is named with " (deleted)").
std::vector<std::string> maps_of(const std::string &file)
{
    std::vector<std::string> found;
    std::ifstream in("/proc/self/maps");
    for (std::string line; std::getline(in, line);)
        if (line.find(" " + file + " (deleted)") != std::string::npos ||
            (line.size() >= file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0))
            found.push_back(line);
    return found;
}

// The lines of this process's memory map that map an unnamed file made in
// `folder` (named "<folder>/#<inode> (deleted)").
std::vector<std::string> copies_in(const std::string &folder)
{
    std::vector<std::string> found;
    std::ifstream in("/proc/self/maps");
    for (std::string line; std::getline(in, line);)
        if (line.find(" " + folder + "/#") != std::string::npos && line.find(" (deleted)") != std::string::npos)
            found.push_back(line);
    return found;
}

// What one read of a held slot gave, against the versions the file held.
struct Seen {
    int old_grid = 0, new_grid = 0, torn = 0, refused = 0;
    std::string first_torn;
};

}  // namespace

// A slot holds a classic or a netCDF-4 file open, its last look settled,
// while another process that holds the package's write lock writes another
// version in place and puts the modification time back: a version of the
// same size with other values, one of another layout (the grid's rows and
// columns swapped, padded to the same size), and one that differs from it
// in one point (5555).  Every read of the slot after such a write returns
// the new version whole, with status 0 and nothing said, round after round.
// Then the file is replaced by a new file renamed over it: the slot reads
// on the version it holds, whole (from a copy of its own, mapped read
// only, gone once the slot is closed); and that file, which no name holds
// any longer, written in place through a descriptor a program kept of it,
// its time put back again, is read as its new content.
TEST_F(NetcdfRewrite, HeldSlotSeesWritesThatPutTheirTimeBack)
{
    if (!peer::tool("nccopy")) GTEST_SKIP() << "nccopy is not installed";
    constexpr int kRounds = 12;
    // Grids larger than what the library reads of a file at once.
    Grid held, same_size, swapped, point;
    auto value = [](int i) { return 1000.0f + 0.25f * static_cast<float>(i % 1000); };
    dated_grid(held, 120, 90, value);
    dated_grid(same_size, 120, 90, [](int i) { return 9000.0f + 0.5f * static_cast<float>(i % 1000); });
    dated_grid(swapped, 90, 120, [](int i) { return 7000.0f + static_cast<float>(i % 1000); });
    dated_grid(point, 120, 90, [&](int i) { return i == 5000 ? 5555.0f : value(i); });
    struct Version {
        const char *what;
        const Grid *grid;
    };
    const Version versions[] = {{"same size, other values", &same_size}, {"other layout", &swapped},
                                {"one point 5555", &point}};
    for (bool nc4 : {false, true}) {
        const std::string kind = nc4 ? "netCDF-4" : "classic netCDF";
        // Every version as a file of the format, all padded to one size.
        std::vector<std::string> content;
        size_t size = 0;
        for (Grid *g : {&held, &same_size, &swapped, &point}) {
            GRD_info i{};
            GRD_set_info(&i, &g->r.date, &g->r.domain);
            const std::string rel = "v" + std::to_string(content.size()) + ".nc";
            ASSERT_EQ(GRD_save_file(rel.c_str(), &g->r, &i, 11), 1) << all_messages();
            if (nc4) {
                ASSERT_EQ(std::system(("nccopy -k nc4 " + path(rel) + " " + path(rel) + "4").c_str()), 0);
                fs::rename(path(rel + "4"), path(rel));
            }
            content.push_back(bytes_of(path(rel)));
            size = std::max(size, content.back().size());
        }
        for (std::string &c : content) c.resize(size, '\0');
        const std::string file = path("shared/f.nc");
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << content[0];
        }
        for (size_t v = 0; v < std::size(versions); ++v) {
            const std::string what = kind + ", " + versions[v].what;
            // The slot holds the file as it is now (the old grid).
            replace_test::settle(file);
            int type = 0;
            messages().clear();
            const int fd = GRD_open(file.c_str(), 0, &type);
            ASSERT_GE(fd, 0) << what << ": " << all_messages();
            GRD_info info;
            ASSERT_EQ(GRD_getinfo(fd, &info), 0) << what;
            // As the calculator reads: the header, then header and values.
            auto read_held = [&](const Grid &want, const Grid &other, Seen &seen) {
                messages().clear();
                Grid head, back;
                int n = 0;
                int res = GRD_read(fd, &head.r, 1, &n);
                if (res == 0) res = GRD_read(fd, &back.r, 0, &n);
                if (res != 0) {
                    ++seen.refused;
                } else if (same(back, want) && all_messages().empty()) {
                    ++seen.new_grid;
                } else if (same(back, other)) {
                    ++seen.old_grid;
                } else if (seen.torn++ == 0) {
                    // What the first torn read holds: points of either
                    // version, and the first of neither.
                    const int n = back.r.domain.nx * back.r.domain.ny;
                    int of_new = 0, of_old = 0;
                    std::string neither;
                    for (int i = 0; i < n; ++i) {
                        const bool in_new = i < want.r.domain.nx * want.r.domain.ny && back.at(i) == want.at(i);
                        const bool in_old = i < other.r.domain.nx * other.r.domain.ny && back.at(i) == other.at(i);
                        of_new += in_new;
                        of_old += in_old;
                        if (!in_new && !in_old && neither.empty()) neither = std::to_string(back.at(i));
                    }
                    seen.first_torn = std::to_string(back.r.domain.nx) + " x " + std::to_string(back.r.domain.ny) +
                                      ", " + std::to_string(of_new) + " points new, " + std::to_string(of_old) +
                                      " old, first of neither " + (neither.empty() ? "none" : neither) + "; " +
                                      all_messages();
                }
            };
            Seen seen, settled;
            read_held(held, held, settled);
            for (int round = 0; round < kRounds; ++round) {
                // The other version goes in, then the old one again, each
                // over a look of the slot that settled.
                const bool to_new = round % 2 == 0;
                replace_test::settle(file);
                read_held(to_new ? held : *versions[v].grid, to_new ? *versions[v].grid : held, settled);
                struct stat before {}, after {};
                ASSERT_EQ(stat(file.c_str(), &before), 0);
                const int code = replace_test::in_child(
                    [&] { return write_back_dated(file, content[to_new ? v + 1 : 0]); });
                ASSERT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << what << ": writer status " << code;
                ASSERT_EQ(stat(file.c_str(), &after), 0);
                ASSERT_EQ(after.st_size, before.st_size) << what;
                ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << what;
                ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << what;
                read_held(to_new ? *versions[v].grid : held, to_new ? held : *versions[v].grid, seen);
            }
            std::printf("%s, %d writes in place with the time put back; reads after them: %d new, %d old, %d torn, "
                        "%d refused\n",
                        what.c_str(), kRounds, seen.new_grid, seen.old_grid, seen.torn, seen.refused);
            EXPECT_EQ(seen.new_grid, kRounds) << what << ": " << seen.old_grid << " old, " << seen.torn << " torn ("
                                              << seen.first_torn << "), " << seen.refused << " refused";
            EXPECT_EQ(settled.new_grid, kRounds + 1) << what << ": reads of a file that did not change";
            GRD_close(fd);
        }

        // A file replaced by rename: the held slot reads on its version; that
        // file then written in place through a descriptor kept of it, its
        // time put back, reads as its new content.
        const std::string what = kind + ", replaced by rename";
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << content[0];
        }
        replace_test::settle(file);
        int type = 0;
        messages().clear();
        const int fd = GRD_open(file.c_str(), 0, &type);
        ASSERT_GE(fd, 0) << what << ": " << all_messages();
        GRD_info info;
        ASSERT_EQ(GRD_getinfo(fd, &info), 0) << what;
        auto expect_held = [&](const Grid &want, const char *when) {
            messages().clear();
            Grid back;
            int n = 0;
            EXPECT_EQ(GRD_read(fd, &back.r, 0, &n), 0) << what << ", " << when << ": " << all_messages();
            EXPECT_TRUE(same(back, want)) << what << ", " << when;
            EXPECT_EQ(all_messages(), "") << what << ", " << when;
        };
        expect_held(held, "before");
        const int kept = open(file.c_str(), O_RDWR);
        ASSERT_GE(kept, 0);
        replace_test::settle(file);
        const std::string beside = path("shared/g.nc");
        {
            std::ofstream out(beside, std::ios::binary | std::ios::trunc);
            out << content[1];
        }
        ASSERT_EQ(std::rename(beside.c_str(), file.c_str()), 0);
        expect_held(held, "after the rename");
        replace_test::settle(file);
        expect_held(held, "after the rename, settled");
        // A file no name holds is read from an unnamed copy of its own in
        // its folder, mapped read only and private; nothing of the file
        // itself is mapped (another program may cut it).
        EXPECT_TRUE(maps_of(file).empty()) << what << ": " << maps_of(file)[0];
        const std::vector<std::string> copies = copies_in(folder.string());
        ASSERT_EQ(copies.size(), 1u) << what;
        EXPECT_EQ(copies[0].substr(copies[0].find(' ') + 1, 4), "r--p") << copies[0];
        const int code = replace_test::in_child([&] { return write_back_dated(file, content[3], kept); });
        ASSERT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << what << ": writer status " << code;
        expect_held(point, "its old file written in place");
        close(kept);
        GRD_close(fd);
        EXPECT_TRUE(copies_in(folder.string()).empty()) << what << ": a copy mapped after the slot closed";
        // A fresh open reads what the name holds.
        Grid fresh;
        GRD_info fi;
        int ft = 0;
        ASSERT_EQ(GRD_read_file((file + "#0").c_str(), &fresh.r, &fi, &ft), 1) << all_messages();
        EXPECT_TRUE(same(fresh, same_size)) << what;
    }
}
