// Records appended to grid files: an append waits for a write in place and
// a writer for an append; a slot held open for appending keeps no writer
// out, and notices a file replaced, removed or rewritten since it was
// opened; files that cannot take a record are refused with a message and
// left as they were, a file whose last record an append killed in its
// write left cut among them; a program appends to a file it reads; two
// appenders and a reader meet on one file; headerless files of grids
// without a date label take records.  (AppendRounds meets every point of a
// write in place with an append.)
//
// Run as root (as CI runs), the writers in place are an unprivileged user
// (65534) in child processes.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "grd_replace_fixture.h"
#include "gridfile/grd_format.h"

namespace {

// An append that holds its lock until the parent closes the pipe, after
// passing `g_append_pass` locks (an append's open takes one, each of its
// records one).
int g_append_ready = -1, g_append_hold = -1, g_append_pass = 0;
void hold_append()
{
    if (g_append_pass-- > 0) return;
    hold_until_closed(g_append_ready, g_append_hold, 'a');
}

bool same(const GRD_report &a, const Grid &b)
{
    const int n = b.r.domain.nx * b.r.domain.ny;
    if (!a.grid || a.domain.nx != b.r.domain.nx || a.domain.ny != b.r.domain.ny) return false;
    for (int i = 0; i < n; ++i)
        if (a.grid[i] != b.at(i)) return false;
    return true;
}

class Append : public Interrupted {
protected:
    Grid added;
    GRD_info added_info{};
    void SetUp() override
    {
        Interrupted::SetUp();
        dated_grid(new_grid, 60, 40, [](int i) { return 0.001f * static_cast<float>(i % 977); });
        GRD_set_info(&new_info, &new_grid.r.date, &new_grid.r.domain);
        dated_grid(added, 5, 3, [](int i) { return 500.0f + static_cast<float>(i); });
        GRD_set_info(&added_info, &added.r.date, &added.r.domain);
    }
    // The bytes of `grid` written alone as a file of `type`.
    std::string alone(Grid &grid, GRD_info &info, int type)
    {
        FLAG_set(FLAG_FILE_PARAM, 1);
        EXPECT_EQ(GRD_save_file("scratch", &grid.r, &info, type), 1);
        const std::string b = slurp(path("scratch"));
        fs::remove(path("scratch"));
        return b;
    }
    // What appending `added` as `type` adds to a file.
    std::string added_bytes(int type)
    {
        FLAG_set(FLAG_FILE_PARAM, 1);
        EXPECT_EQ(GRD_save_file("scratch", &old_grid.r, &old_info, 2), 1);
        const size_t before = slurp(path("scratch")).size();
        FLAG_set(FLAG_FILE_PARAM, 2);
        EXPECT_EQ(GRD_save_file("scratch", &added.r, &added_info, type), 1);
        FLAG_set(FLAG_FILE_PARAM, 1);
        const std::string after = slurp(path("scratch"));
        fs::remove(path("scratch"));
        return after.substr(before);
    }
    // An appender of `added` to `rel` as the unprivileged user, waiting up
    // to `wait_ms`: exit 0 when the append reported success.
    pid_t appender(const std::string &rel, int type, int wait_ms, const std::vector<int> &close_fds)
    {
        return fork_child(close_fds, [&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            GRD_lock_wait(wait_ms);
            FLAG_set(FLAG_FILE_PARAM, 2);
            if (GRD_save_file(rel.c_str(), &added.r, &added_info, type) == 1) return 0;
            std::fprintf(stderr, "%s", all_messages().c_str());
            return 1;
        });
    }
    // A writer in place of the new grid over `rel`, as the unprivileged
    // user, waiting up to `wait_ms`: exit 0 when written.
    pid_t writer(const std::string &rel, int type, int wait_ms, const std::vector<int> &close_fds)
    {
        return fork_child(close_fds, [&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            GRD_lock_wait(wait_ms);
            FLAG_set(FLAG_FILE_PARAM, 1);
            if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) == 1) return 0;
            std::fprintf(stderr, "%s", all_messages().c_str());
            return 1;
        });
    }
    // A fresh file of the old grid as `rel`, of the unprivileged user.
    void fresh(const std::string &rel, int type)
    {
        std::error_code ec;
        fs::remove(path(rel), ec);
        FLAG_set(FLAG_FILE_PARAM, 1);
        ASSERT_EQ(GRD_save_file(rel.c_str(), &old_grid.r, &old_info, type), 1) << all_messages();
        if (geteuid() == 0) {
            ASSERT_EQ(chown(path(rel).c_str(), kNobody, kNobody), 0);
        }
        messages().clear();
    }
    bool can_drop()
    {
        const int code = in_child([] { return drop_root() ? 0 : kNoDrop; });
        return !(WIFEXITED(code) && WEXITSTATUS(code) == kNoDrop);
    }
};

}  // namespace

// An append that comes while a writer in place holds the file waits for
// it and adds its record after the writer's grid.  A writer in place that
// comes while an append holds the file waits for the append, then writes
// its grid over the file: the last one wins.  A slot held open for
// appending between its records keeps no writer out: the writer goes on
// without waiting, and the slot's record then follows the writer's grid.
TEST_F(Append, WaitsForAWriteInPlaceAndAWriterForAnAppend)
{
    if (!can_drop()) GTEST_SKIP() << "cannot take user 65534";
    for (int type : {2, 3}) {
        const std::string rel = "shared/" + name(type), file = path(rel);
        const std::string old_bytes = alone(old_grid, old_info, type), new_bytes = alone(new_grid, new_info, type);
        const std::string add = added_bytes(type);
        ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
        fresh(rel, type);
        ASSERT_EQ(chmod(shared.c_str(), 0555), 0);

        // The writer first, held with its whole grid written.  An append
        // that does not wait is refused meanwhile; one that waits (or comes
        // once the writer is done) follows the writer's grid.
        std::string mess;
        int status = 0, release = -1;
        const pid_t first = stopped_writer(rel, type, Stop::complete, true, true, &mess, &status, &release);
        ASSERT_GT(first, 0) << type << " status " << status;
        EXPECT_EQ(exit_code(appender(rel, type, 0, {release})), 1) << type << ": the append did not wait";
        const pid_t app = appender(rel, type, 20000, {release});
        close(release);
        EXPECT_EQ(exit_code(first), 0) << type;
        EXPECT_EQ(exit_code(app), 0) << type;
        EXPECT_EQ(slurp(file), new_bytes + add) << type;

        // The append first, held inside the lock of its record (past the
        // lock of its open).  A writer that does not wait is refused
        // meanwhile; one that waits (or comes once the append is done)
        // writes its grid over the file with the record.
        ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
        fresh(rel, type);
        ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
        int ready[2], hold[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(hold), 0);
        const pid_t held = fork_child({ready[0], hold[1]}, [&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            g_append_ready = ready[1];
            g_append_hold = hold[0];
            g_append_pass = 1;
            GRD_lock_append_seam(hold_append);
            FLAG_set(FLAG_FILE_PARAM, 2);
            return GRD_save_file(rel.c_str(), &added.r, &added_info, type) == 1 ? 0 : 1;
        });
        close(ready[1]);
        close(hold[0]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1) << type;
        close(ready[0]);
        EXPECT_EQ(exit_code(writer(rel, type, 0, {hold[1]})), 1) << type << ": the writer did not wait";
        EXPECT_EQ(slurp(file), old_bytes) << type;
        const pid_t second = writer(rel, type, 20000, {hold[1]});
        close(hold[1]);
        EXPECT_EQ(exit_code(held), 0) << type;
        EXPECT_EQ(exit_code(second), 0) << type;
        EXPECT_EQ(slurp(file), new_bytes) << type;
        EXPECT_TRUE(copies().empty()) << type;

        // A slot held open for appending, the writer between its open and
        // its record.
        ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
        fresh(rel, type);
        ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
        int opened[2], go[2];
        ASSERT_EQ(pipe(opened), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t slot = fork_child({opened[0], go[1]}, [&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            FLAG_set(FLAG_FILE_PARAM, 2);
            const int fd = GRD_open_out_file(rel.c_str(), type);
            const char o = 'o';
            (void)!write(opened[1], &o, 1);
            char r = 0;
            (void)!read(go[0], &r, 1);
            return fd >= 0 && GRD_save_grid(fd, &added.r, &added_info) == 0 ? 0 : 1;
        });
        close(opened[1]);
        close(go[0]);
        ASSERT_EQ(read(opened[0], &c, 1), 1) << type;
        close(opened[0]);
        EXPECT_EQ(exit_code(writer(rel, type, 0, {go[1]})), 0) << type;
        EXPECT_EQ(slurp(file), new_bytes) << type;
        ASSERT_EQ(write(go[1], "g", 1), 1);
        close(go[1]);
        EXPECT_EQ(exit_code(slot), 0) << type;
        EXPECT_EQ(slurp(file), new_bytes + add) << type;
    }
}

// A slot opened for appending whose name has since been given to another
// file (a replacement by rename) or removed: its record would go with a
// file no name holds, and is refused with a message; the file that holds
// the name keeps its bytes, and a removed name stays free.  Through the
// calculator's split form and through GRD_open, GRD_putinfo and GRD_write.
TEST_F(Append, SlotOfAFileReplacedOrRemovedIsRefused)
{
    for (int type : {2, 3}) {
        const std::string rel = name(type), file = path(rel);
        fresh(rel, type);
        FLAG_set(FLAG_FILE_PARAM, 2);
        int fd = GRD_open_out_file(rel.c_str(), type);
        ASSERT_GE(fd, 0) << all_messages();
        FLAG_set(FLAG_FILE_PARAM, 1);
        ASSERT_EQ(GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type), 1);
        const std::string replaced = slurp(file);
        messages().clear();
        EXPECT_EQ(GRD_save_grid(fd, &added.r, &added_info), -1) << type;
        EXPECT_NE(all_messages().find("GRD_write: Grid file was replaced by another file since it was opened for "
                                      "appending: " + file + "\n"),
                  std::string::npos)
            << all_messages();
        EXPECT_EQ(slurp(file), replaced) << type;

        FLAG_set(FLAG_FILE_PARAM, 2);
        fd = GRD_open_out_file(rel.c_str(), type);
        ASSERT_GE(fd, 0) << all_messages();
        ASSERT_EQ(unlink(file.c_str()), 0);
        messages().clear();
        EXPECT_EQ(GRD_save_grid(fd, &added.r, &added_info), -1) << type;
        EXPECT_NE(all_messages().find("GRD_write: Grid file was removed since it was opened for appending: " + file +
                                      "\n"),
                  std::string::npos)
            << all_messages();
        EXPECT_FALSE(fs::exists(file)) << type;

        // The library's calls, the replacement between the file line and
        // the record: neither goes anywhere.
        fresh(rel, type);
        int t = type;
        fd = GRD_open(file.c_str(), 2, &t);
        ASSERT_GE(fd, 0);
        GRD_info info = added_info;
        EXPECT_EQ(GRD_putinfo(fd, &info), 0);
        FLAG_set(FLAG_FILE_PARAM, 1);
        ASSERT_EQ(GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type), 1);
        messages().clear();
        int n = 0;
        EXPECT_EQ(GRD_write(fd, &added.r, 0, &n), -1) << type;
        EXPECT_NE(all_messages().find("GRD_write: Grid file was replaced by another file"), std::string::npos);
        EXPECT_EQ(GRD_close(fd), 0) << type;
        EXPECT_EQ(slurp(file), replaced) << type;
    }
}

// Files that cannot take a record are refused before anything is written,
// each with a message saying why, and keep their bytes: files of another
// kind (netCDF, GRIB, the old "VEDOZAV4" layout), a file that ends inside a
// line, one that carries a mark of an interrupted write, one the user may
// write but not read.  An empty file takes the record.
TEST_F(Append, FilesThatTakeNoRecordIsRefused)
{
    ASSERT_EQ(GRD_save_file("cdf", &old_grid.r, &old_info, 11), 1);
    ASSERT_EQ(GRD_save_file("whole", &old_grid.r, &old_info, 2), 1);
    const std::string text_file = slurp(path("whole"));
    text("cut", text_file.substr(0, text_file.size() - 1));
    text("grib", std::string("GRIB\0\0\x1c\x01", 8) + std::string(40, '\x7f'));
    text("old", "VEDOZAV4\n00Z 16 MAR 24\nrecord\n");
    ASSERT_EQ(GRD_save_file("marked", &old_grid.r, &old_info, 2), 1);
    ASSERT_EQ(setxattr(path("marked").c_str(), GRD_KEPT_ATTR, "x", 1, 0), 0);
    const std::string kinds = "GRD_open: Records are appended only to grid files of text or binary records: ";
    struct Case {
        std::string name, why;
    } cases[] = {
        {"cdf", kinds},
        {"grib", kinds},
        {"old", kinds},
        {"cut", "GRD_open: Grid file ends inside a line, where no record can be appended: "},
        {"marked", "GRD_open: Nothing is appended to grid file " + path("marked") +
                       " while it carries the mark of an interrupted write\n"},
    };
    FLAG_set(FLAG_FILE_PARAM, 2);
    for (const Case &c : cases) {
        for (int type : {2, 3}) {
            const std::string before = slurp(path(c.name));
            messages().clear();
            EXPECT_EQ(GRD_save_file(c.name.c_str(), &added.r, &added_info, type), 0) << c.name;
            const std::string why = c.why.back() == '\n' ? c.why : c.why + path(c.name) + "\n";
            EXPECT_NE(all_messages().find(why), std::string::npos) << c.name << all_messages();
            EXPECT_NE(all_messages().find("GRD_save_file: Unable to open grid file: " + path(c.name) + "\n"),
                      std::string::npos)
                << c.name << all_messages();
            EXPECT_EQ(slurp(path(c.name)), before) << c.name;
        }
    }
    text("empty", "");
    EXPECT_EQ(GRD_save_file("empty", &added.r, &added_info, 3), 1) << all_messages();
    Grid back;
    EXPECT_EQ(read_record("empty", 0, &back.r), 0);
    EXPECT_TRUE(same(back.r, added));

    if (geteuid() != 0 || !can_drop()) return;
    // Written but not read by its user: what it holds cannot be checked.
    ASSERT_EQ(chown(path("whole").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(path("whole").c_str(), 0222), 0);
    const int code = in_child([&] {
        if (!drop_root()) return kNoDrop;
        messages().clear();
        FLAG_set(FLAG_FILE_PARAM, 2);
        if (GRD_save_file("whole", &added.r, &added_info, 2) != 0) return 10;
        return all_messages().find("GRD_open: Grid file may not be read, and is not appended to unread: " +
                                   path("whole") + "\n") == std::string::npos
                   ? 11
                   : 0;
    });
    EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << code;
    EXPECT_EQ(slurp(path("whole")), text_file);
}

// A program appends to a file it holds open for reading: the slot held
// open reads the record after the old one.  A program that writes the file
// in place at that moment is refused at once when it appends to it, saying
// so, and appends once its write is done.
TEST_F(Append, ProgramAppendsToAFileItReadsOrWrites)
{
    for (int type : {2, 3}) {
        const std::string rel = name(type), file = path(rel);
        fresh(rel, type);
        int t = 0;
        const int fd = GRD_open(file.c_str(), 0, &t);
        ASSERT_GE(fd, 0);
        GRD_info info;
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        Grid back;
        int n = 0;
        ASSERT_EQ(GRD_read(fd, &back.r, 0, &n), 0);
        EXPECT_TRUE(same(back.r, old_grid));
        FLAG_set(FLAG_FILE_PARAM, 2);
        EXPECT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, type), 1) << all_messages();
        for (int k : {1, 0}) {
            n = k;
            ASSERT_EQ(GRD_read(fd, &back.r, 0, &n), 0) << type << " " << k;
            EXPECT_TRUE(same(back.r, k ? added : old_grid)) << type << " " << k;
        }
        GRD_close(fd);
    }
    if (!can_drop()) GTEST_SKIP() << "cannot take user 65534";
    for (int type : {2, 3}) {
        const std::string rel = "shared/" + name(type), file = path(rel);
        const std::string new_bytes = alone(new_grid, new_info, type), add = added_bytes(type);
        ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
        fresh(rel, type);
        ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
        const int code = in_child([&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            GRD_lock_wait(60000);
            FLAG_set(FLAG_FILE_PARAM, 1);
            const int out = GRD_open_out_file(rel.c_str(), type);
            if (out < 0) return 10;
            messages().clear();
            FLAG_set(FLAG_FILE_PARAM, 2);
            if (GRD_save_file(rel.c_str(), &added.r, &added_info, type) != 0) return 11;
            if (all_messages().find("Grid file is being written in place by this program: " + file + "\n") ==
                std::string::npos)
                return 12;
            if (GRD_save_grid(out, &new_grid.r, &new_info) != 0) return 13;
            return GRD_save_file(rel.c_str(), &added.r, &added_info, type) == 1 ? 0 : 14;
        });
        EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << type << " status " << code;
        EXPECT_EQ(slurp(file), new_bytes + add) << type;
    }
}

// Two processes append records to one file while a third reads the whole
// file again and again: every record appended is in the file, each
// appender's in its order, every record whole; the reader never reads
// part of a record.
TEST_F(Append, TwoAppendersAndAReader)
{
    constexpr int kEach = 12;
    // Appender a's record k: 5 x 3 values 1000 a + 10 k + i.
    auto record = [](Grid &g, int a, int k) {
        dated_grid(g, 5, 3, [=](int i) { return static_cast<float>(1000 * a + 10 * k + i); });
    };
    for (int type : {2, 3}) {
        const std::string rel = name(type), file = path(rel);
        fresh(rel, type);
        int stop[2];
        ASSERT_EQ(pipe(stop), 0);
        const pid_t reader = fork_child({stop[1]}, [&] {
            int faults = 0;
            for (int round = 0; round < 10000; ++round) {
                int t = 0;
                const int fd = GRD_open(file.c_str(), 0, &t);
                GRD_info info;
                if (fd >= 0 && GRD_getinfo(fd, &info) == 0) {
                    for (int n = 0;; ++n) {
                        Grid g;
                        int k = n;
                        if (GRD_read(fd, &g.r, 0, &k) != 0) break;
                        if (n == 0) {
                            faults += same(g.r, old_grid) ? 0 : 1;
                            continue;
                        }
                        // Whole: 15 values that step by one from a record's base.
                        const int cells = g.r.domain.nx * g.r.domain.ny;
                        bool whole = cells == 15;
                        for (int i = 0; whole && i < cells; ++i) whole = g.at(i) == g.at(0) + static_cast<float>(i);
                        faults += whole ? 0 : 1;
                    }
                }
                if (fd >= 0) GRD_close(fd);
                pollfd p{stop[0], POLLIN, 0};
                if (poll(&p, 1, 0) > 0) break;
            }
            return faults == 0 ? 0 : 1;
        });
        close(stop[0]);
        std::vector<pid_t> appenders;
        for (int a : {1, 2}) {
            appenders.push_back(fork_child({stop[1]}, [&] {
                FLAG_set(FLAG_FILE_PARAM, 2);
                for (int k = 0; k < kEach; ++k) {
                    Grid g;
                    record(g, a, k);
                    GRD_info info;
                    GRD_set_info(&info, &g.r.date, &g.r.domain);
                    if (GRD_save_file(rel.c_str(), &g.r, &info, type) != 1) return 10 + k;
                }
                return 0;
            }));
        }
        for (pid_t p : appenders) EXPECT_EQ(exit_code(p), 0) << type;
        close(stop[1]);
        EXPECT_EQ(exit_code(reader), 0) << type;

        // The old grid, then both appenders' records, each in its order.
        int t = 0;
        const int fd = GRD_open(file.c_str(), 0, &t);
        ASSERT_GE(fd, 0);
        GRD_info info;
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        int next[3] = {0, 0, 0};
        for (int n = 0;; ++n) {
            Grid g;
            int k = n;
            if (GRD_read(fd, &g.r, 0, &k) != 0) {
                EXPECT_EQ(n, 1 + 2 * kEach) << type;
                break;
            }
            if (n == 0) {
                EXPECT_TRUE(same(g.r, old_grid)) << type;
                continue;
            }
            const int a = static_cast<int>(g.at(0)) / 1000;
            ASSERT_TRUE(a == 1 || a == 2) << type << " record " << n;
            Grid want;
            record(want, a, next[a]);
            EXPECT_TRUE(same(g.r, want)) << type << " record " << n;
            ++next[a];
        }
        GRD_close(fd);
        EXPECT_EQ(next[1], kEach) << type;
        EXPECT_EQ(next[2], kEach) << type;
    }
}

// Appends killed at every byte of their record's write (a file size limit
// stops the write, and its signal ends the process), each followed by the
// record of a slot opened before the kill and by an append of its own:
// each is refused with a message, or is in the file after the records
// before it; no record reads at status 0 with values it was not written
// with.  Every value of the killed binary record ends with the byte 0x0a,
// so that its cuts end at a newline byte as often as the text record's.
TEST_F(Append, KilledAtEveryByteIsNeverFollowedByALostRecord)
{
    Grid killed, held_slot, later;
    dated_grid(killed, 3, 2, [](int i) { return std::bit_cast<float>(0x410a0a0au + (static_cast<uint32_t>(i) << 16)); });
    dated_grid(held_slot, 2, 2, [](int i) { return 700.0f + static_cast<float>(i); });
    dated_grid(later, 2, 3, [](int i) { return 900.0f + static_cast<float>(i); });
    GRD_info info{};
    GRD_set_info(&info, &killed.r.date, &killed.r.domain);
    for (int type : {2, 3}) {
        const std::string rel = name(type), file = path(rel);
        fresh(rel, type);
        const size_t base = slurp(file).size();
        FLAG_set(FLAG_FILE_PARAM, 2);
        ASSERT_EQ(GRD_save_file(rel.c_str(), &killed.r, &info, type), 1);
        const size_t len = slurp(file).size() - base;
        int refused = 0, appended = 0;
        for (size_t k = 0; k <= len; ++k) {
            SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(k) + " of " + std::to_string(len) +
                         " bytes");
            fresh(rel, type);
            int t = type;
            const int slot = GRD_open(file.c_str(), 2, &t);
            ASSERT_GE(slot, 0) << all_messages();
            ASSERT_EQ(GRD_putinfo(slot, &info), 0);
            const pid_t pid = fork_child({}, [&] {
                rlimit none{0, 0}, limit{static_cast<rlim_t>(base + k), static_cast<rlim_t>(base + k)};
                std::signal(SIGXFSZ, SIG_DFL);
                if (setrlimit(RLIMIT_CORE, &none) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
                FLAG_set(FLAG_FILE_PARAM, 2);
                return GRD_save_file(rel.c_str(), &killed.r, &info, type) == 1 ? 0 : 1;
            });
            ASSERT_EQ(exit_code(pid), k < len ? 128 + SIGXFSZ : 0);
            const bool whole = k == 0 || k == len;
            messages().clear();
            int n = 0;
            const int slot_result = GRD_write(slot, &held_slot.r, 0, &n);
            EXPECT_EQ(GRD_close(slot), 0);
            FLAG_set(FLAG_FILE_PARAM, 2);
            const int own_result = GRD_save_file(rel.c_str(), &later.r, &info, type);
            appended += slot_result == 0 && own_result == 1;
            refused += slot_result == -1 && own_result == 0;
            if (whole) {
                EXPECT_EQ(slot_result, 0) << all_messages();
                EXPECT_EQ(own_result, 1) << all_messages();
            } else {
                EXPECT_EQ(slot_result, -1);
                EXPECT_EQ(own_result, 0);
                const std::string m = all_messages();
                EXPECT_NE(m.find("GRD_write: Grid file ends inside a"), std::string::npos) << m;
                EXPECT_NE(m.find("GRD_open: Grid file ends inside a"), std::string::npos) << m;
                EXPECT_NE(m.find(", where no record can be appended: " + file + "\n"), std::string::npos) << m;
            }
            std::vector<const Grid *> want = {&old_grid};
            if (k == len) want.push_back(&killed);
            if (whole) {
                want.push_back(&held_slot);
                want.push_back(&later);
            }
            for (size_t r = 0; r <= want.size() + 1; ++r) {
                Grid back;
                const int got = read_record(rel, static_cast<int>(r), &back.r);
                if (r < want.size()) {
                    EXPECT_EQ(got, 0) << "record " << r;
                    EXPECT_TRUE(same(back.r, *want[r])) << "record " << r;
                } else if (got == 0) {
                    // Binary values cut before only their newline are whole.
                    EXPECT_TRUE(r == want.size() && same(back.r, killed)) << "record " << r << " read at status 0";
                }
            }
        }
        std::printf("type %d: %zu offsets, %d refused, %d appended\n", type, len + 1, refused, appended);
        EXPECT_EQ(refused + appended, static_cast<int>(len + 1));
    }
}

// A slot appending record after record notices a file cut between its
// records by another hand, wherever the cut falls (inside a line, or at a
// newline inside its last record), and refuses its next record;
// a file rewritten with its very bytes takes it.
TEST_F(Append, SlotNoticesItsFileCutBetweenItsRecords)
{
    for (int type : {2, 3}) {
        struct Cut {
            const char *name;
            size_t drop;   // bytes cut from the end (0: rewritten as it was)
            bool takes;
        } cuts[] = {{"inside a line", 3, false},
                    // The last value's line; the binary values with their newline.
                    {"at a newline", type == 3 ? 61u : 15u, false},
                    {"rewritten as it was", 0, true}};
        for (const Cut &c : cuts) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            const std::string rel = name(type), file = path(rel);
            fresh(rel, type);
            int t = type;
            const int slot = GRD_open(file.c_str(), 2, &t);
            ASSERT_GE(slot, 0);
            ASSERT_EQ(GRD_putinfo(slot, &added_info), 0);
            int n = 0;
            ASSERT_EQ(GRD_write(slot, &added.r, 0, &n), 0) << all_messages();
            ASSERT_EQ(GRD_write(slot, &added.r, 0, &n), 0) << all_messages();
            const std::string whole = slurp(file);
            text(rel, whole.substr(0, whole.size() - c.drop));
            if (c.drop > 3) {
                ASSERT_EQ(slurp(file).back(), '\n');
            }
            messages().clear();
            EXPECT_EQ(GRD_write(slot, &added.r, 0, &n), c.takes ? 0 : -1) << all_messages();
            EXPECT_EQ(GRD_close(slot), 0);
            if (!c.takes) {
                EXPECT_NE(all_messages().find(", where no record can be appended: " + file + "\n"), std::string::npos)
                    << all_messages();
                continue;
            }
            Grid back;
            EXPECT_EQ(read_record(rel, 3, &back.r), 0);
            EXPECT_TRUE(same(back.r, added));
        }
    }
}

// A grid written without a date label as a headerless text file begins
// with an empty line: it is read, appended to (through the calculator and
// through GRD_open) and read back, and the calculator finds its grids.
TEST_F(Append, HeaderlessFilesWithoutDateLabelsAreReadAndAppendedTo)
{
    Grid a, b, c;
    dated_grid(a, 3, 2, [](int i) { return 1.0f + static_cast<float>(i); });
    dated_grid(b, 3, 2, [](int i) { return 10.0f + static_cast<float>(i); }, 11, 700);
    dated_grid(c, 4, 2, [](int i) { return 20.0f + static_cast<float>(i); }, 11, 850);
    for (Grid *g : {&a, &b, &c}) g->r.datim[0] = '\0';
    GRD_info info{};
    GRD_set_info(&info, &a.r.date, &a.r.domain);
    FLAG_set(FLAG_FILE_PARAM, 1);
    ASSERT_EQ(GRD_save_file("bare", &a.r, &info, 1), 1) << all_messages();
    ASSERT_EQ(slurp(path("bare")).substr(0, 3), "\n2-");
    FLAG_set(FLAG_FILE_PARAM, 2);
    ASSERT_EQ(GRD_save_file("bare", &b.r, &info, 1), 1) << all_messages();
    int t = 1;
    const int fd = GRD_open(path("bare").c_str(), 2, &t);
    ASSERT_GE(fd, 0) << all_messages();
    int n = 0;
    ASSERT_EQ(GRD_putinfo(fd, &info), 0);
    ASSERT_EQ(GRD_write(fd, &c.r, 0, &n), 0) << all_messages();
    ASSERT_EQ(GRD_close(fd), 0);
    EXPECT_EQ(GRD_chktype(path("bare").c_str()), 1);
    const Grid *want[] = {&a, &b, &c};
    for (int r = 0; r < 4; ++r) {
        Grid back;
        const int got = read_record("bare", r, &back.r);
        if (r == 3) {
            EXPECT_EQ(got, -1);
            continue;
        }
        ASSERT_EQ(got, 0) << r << all_messages();
        EXPECT_TRUE(same(back.r, *want[r])) << r;
        EXPECT_STREQ(back.r.datim, "") << r;
        EXPECT_EQ(back.r.level, want[r]->r.level) << r;
    }
    Grid found;
    GRD_info found_info{};
    int type = 0;
    EXPECT_EQ(GRD_read_file((path("bare") + "#2").c_str(), &found.r, &found_info, &type), 1) << all_messages();
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(same(found.r, c));
}

// A file of many lines that each may begin a record, none of which holds
// the values it claims (1,000,000 a record, one given): no start frames a
// whole record, and the check gives up after a few starts instead of
// reading from each of them to the end.  The append is refused: the first
// record takes the next one's date line for a value, which is no number.
TEST_F(Append, FileOfManyRecordsThatFrameNothingIsRefused)
{
    const std::string r = "12Z 15 MAR 24\n2-x\n7 1 89 212 100 500 12 11\nLL 40 -100 0.5 0.5 1000000 1\n1\n";
    std::string bytes = "VEDOZAV\n";
    while (bytes.size() < (1u << 20)) bytes += r;
    const std::string rel = "many.grd";
    text(rel, bytes);
    int t = 2;
    EXPECT_EQ(GRD_open(path(rel).c_str(), 2, &t), -1);
    EXPECT_NE(all_messages().find("Grid file holds a value that is no number, after which no record reads, where "
                                  "no record can be appended"),
              std::string::npos)
        << all_messages();
    EXPECT_EQ(slurp(path(rel)), bytes);
}

// A slot open for appending holds a shared flock on its file from the open
// to the close (where the file system has the range locks), and takes the
// ranges alone for each record: a program outside this package that
// flocks the file exclusively to write it cannot meanwhile, one that takes
// it shared (as this package's writers do) can, and after the close the
// exclusive flock is free.  A writer in place between the records is the
// first test's.
TEST_F(Append, SlotHoldsASharedFlockFromOpenToClose)
{
    const std::string rel = name(2), file = path(rel);
    fresh(rel, 2);
    int t = 2;
    const int fd = GRD_open(file.c_str(), 2, &t);
    ASSERT_GE(fd, 0);
    int n = 0;
    ASSERT_EQ(GRD_write(fd, &added.r, 0, &n), 0) << all_messages();
    const int other = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_len = 1;
    if (fcntl(other, F_OFD_GETLK, &probe) != 0) {
        close(other);
        GRD_close(fd);
        GTEST_SKIP() << "no range locks of open files here";
    }
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(flock(other, LOCK_UN), 0);
    ASSERT_EQ(GRD_write(fd, &added.r, 0, &n), 0) << all_messages();
    EXPECT_EQ(GRD_close(fd), 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    // The slot wrote no file line (no GRD_putinfo): its two records alone.
    std::string record = added_bytes(2);
    if (record.rfind("VEDOZAV\n", 0) == 0) record.erase(0, 8);
    EXPECT_EQ(slurp(file), alone(old_grid, old_info, 2) + record + record);
}

// A whole binary file of one record whose values pass the 256 MiB a tail of
// the file was once read to: its records are framed by their headers from
// the file's start, the values sought over, never read, so the append is
// taken and the appended record reads back after the large one.  The file
// is made sparse (its values a hole of zeros) where the file system allows.
TEST_F(Append, BinaryFileOfOneLargeRecordTakesAnAppend)
{
    constexpr long long kValues = 8200LL * 8200 * 4;   // 268,960,000 bytes
    ASSERT_GT(kValues, 256LL << 20);
    const std::string head = "VEDOZAV\n12Z 15 MAR 24\n3-large\n1 3 1 0 100 500 0 11:K\nLL 40 -100 0.01 0.01 8200 8200\n";
    const std::string rel = "large.grdb";
    const long long size = static_cast<long long>(head.size()) + kValues + 1;
    {
        const int fd = ::open(path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(pwrite(fd, "\n", 1, size - 1), 1);
        ASSERT_EQ(::close(fd), 0);
    }
    FLAG_set(FLAG_FILE_PARAM, 2);
    messages().clear();
    ASSERT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, 3), 1) << all_messages();
    EXPECT_NE(all_messages().find("Appending to grid file: " + path(rel)), std::string::npos) << all_messages();
    EXPECT_EQ(static_cast<long long>(fs::file_size(path(rel))), size + static_cast<long long>(added_bytes(3).size()));
    // The large record's header, then the appended record whole.
    int t = 0;
    const int fd = GRD_open(path(rel).c_str(), 0, &t);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    Grid large, back;
    int n = 0;
    ASSERT_EQ(GRD_read(fd, &large.r, 1, &n), 0) << all_messages();
    EXPECT_EQ(large.r.domain.nx, 8200);
    EXPECT_EQ(large.r.domain.ny, 8200);
    n = 1;
    ASSERT_EQ(GRD_read(fd, &back.r, 0, &n), 0) << all_messages();
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(same(back.r, added));
    n = 2;
    EXPECT_EQ(GRD_read(fd, &back.r, 1, &n), -1);
    EXPECT_EQ(GRD_close(fd), 0);
}

// A binary file cut just after values whose bytes spell a whole text
// record: the record that holds them claims more values than the file
// has, and framed from the file's start by its own header it is cut.  The
// append is refused with a message (once a tail of the file was framed
// from the spelled record, the append taken and the record never read
// back), and the earlier record still reads.
TEST_F(Append, BinaryValuesThatSpellARecordAreNoRecord)
{
    const std::string first = alone(added, added_info, 3);
    const std::string spelled = "12Z 15 MAR 24\n2-x\n1 2 1 0 100 500 0 11:K\nLL 40 -100 0.5 0.5 3 2\n1\n2\n3\n4\n5\n6\n";
    // 20 x 10 values claimed (800 bytes); 12 bytes of them, then the text.
    const std::string cut = first + "12Z 15 MAR 24\n3-y\n1 3 1 0 100 500 0 11:K\nLL 40 -100 0.5 0.5 20 10\n" +
                            std::string("\x42\x28\0\0\x42\x29\0\0\x41\x0b\0\0", 12) + "\n" + spelled;
    const std::string rel = "spelled.grdb";
    text(rel, cut);
    for (int type : {2, 3}) {
        FLAG_set(FLAG_FILE_PARAM, 2);
        messages().clear();
        EXPECT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, type), 0) << type;
        EXPECT_NE(all_messages().find("GRD_open: Grid file ends inside a record, where no record can be appended: " +
                                      path(rel) + "\n"),
                  std::string::npos)
            << all_messages();
        EXPECT_EQ(slurp(path(rel)), cut);
        Grid back;
        EXPECT_EQ(read_record(rel, 0, &back.r), 0) << all_messages();
        EXPECT_TRUE(same(back.r, added));
        messages().clear();
        EXPECT_EQ(read_record(rel, 1, &back.r), -1);
        EXPECT_NE(all_messages().find("Grid file ends inside the values of record 1"), std::string::npos)
            << all_messages();
    }
}

// Headerless files the package writes read back as what they are, whatever
// their date label: one that begins as GRID code, a netCDF file or a
// GRIB wrapper does, and an empty one.  Each takes an appended record too.
// A file of notes whose second line only looks like an info line is of no
// kind the package reads, and one of notes that begins with a digit (a
// headerless file to the first byte) fails its read: each says why.
TEST_F(Append, HeaderlessFilesReadBackWhateverTheirDateLabel)
{
    for (const char *label : {"GRID 12Z 15 MAR 24", "CDF run 12Z 15 MAR 24", "*12Z 15 MAR 24", "GRIB 12Z", ""}) {
        SCOPED_TRACE(label);
        Grid a;
        dated_grid(a, 4, 3, [](int i) { return 2.5f * static_cast<float>(i) - 3.0f; });
        std::snprintf(a.r.datim, sizeof a.r.datim, "%s", label);
        GRD_info info{};
        GRD_set_info(&info, &a.r.date, &a.r.domain);
        FLAG_set(FLAG_FILE_PARAM, 1);
        messages().clear();
        ASSERT_EQ(GRD_save_file("bare", &a.r, &info, 1), 1) << all_messages();
        ASSERT_EQ(slurp(path("bare")).substr(0, std::strlen(label) + 3), std::string(label) + "\n2-");
        EXPECT_EQ(GRD_chktype(path("bare").c_str()), 1);
        FLAG_set(FLAG_FILE_PARAM, 2);
        ASSERT_EQ(GRD_save_file("bare", &added.r, &added_info, 1), 1) << all_messages();
        const Grid *want[] = {&a, &added};
        messages().clear();
        for (int r = 0; r < 2; ++r) {
            Grid back;
            int type = 0;
            ASSERT_EQ(read_record("bare", r, &back.r, type), 0) << r << all_messages();
            EXPECT_TRUE(same(back.r, *want[r])) << r;
            EXPECT_STREQ(back.r.datim, r == 0 ? label : added.r.datim) << r;
        }
        EXPECT_TRUE(messages().empty()) << all_messages();
        fs::remove(path("bare"));
    }
    text("notes", "notes\n1-2-2024 meeting\n");
    text("digit notes", "2024 notes\nmeeting at ten\n");
    messages().clear();
    int type = 0;
    EXPECT_EQ(GRD_open(path("notes").c_str(), 0, &type), -1);
    EXPECT_EQ(all_messages(), "GRD_open: Grid file is of no kind the package reads (grid records, GRIB, GRID code, "
                              "netCDF): " + path("notes") + "\n");
    messages().clear();
    Grid back;
    EXPECT_EQ(read_record("digit notes", 0, &back.r), -1);
    EXPECT_EQ(all_messages(), "GRD_read: Grid file ends inside the header of record 0: " + path("digit notes") + "\n");
}

// A whole text file of more than a gibibyte of values (one record of
// 24,000 x 24,000 one-digit values, 1.15 GB) takes an append, framed from
// its start as no seal vouches for it yet, and reads the appended record
// back; the slot's close seals it, and the next open takes a record too.
TEST_F(Append, TextFilePastAGibibyteOfValuesTakesAnAppend)
{
    const std::string rel = "huge.grd", file = path(rel);
    {
        FILE_ptr out(std::fopen(file.c_str(), "w"));
        ASSERT_TRUE(out);
        std::fputs("VEDOZAV\n12Z 15 MAR 24\n2-huge\n1 2 1 0 100 500 0 11\nLL 40 -100 0.01 0.01 24000 24000\n",
                   out.get());
        const std::string block = [] {
            std::string b;
            for (int i = 0; i < 1 << 19; ++i) b += "1\n";
            return b;
        }();
        const long long values = 24000LL * 24000;
        for (long long done = 0; done < values; done += 1 << 19) {
            const size_t n = static_cast<size_t>(std::min<long long>(1 << 19, values - done));
            if (std::fwrite(block.data(), 2, n, out.get()) != n) GTEST_SKIP() << "no room for a 1.15 GB file";
        }
        if (std::fflush(out.get()) != 0) GTEST_SKIP() << "no room for a 1.15 GB file";
    }
    struct Remove {
        std::string f;
        ~Remove() { unlink(f.c_str()); }
    } remove{file};
    const off_t size = static_cast<off_t>(fs::file_size(file));
    ASSERT_GT(size, 1LL << 30);
    // The first append frames the whole file; the second finds it sealed.
    for (int round = 0; round < 2; ++round) {
        FLAG_set(FLAG_FILE_PARAM, 2);
        messages().clear();
        EXPECT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, 2), 1) << round << all_messages();
    }
    // The values are as they were, and the two records follow them: read
    // from a file of their own octets, as reading them through the large
    // record again would take the test's time twice over.
    FILE_ptr in(std::fopen(file.c_str(), "r"));
    ASSERT_TRUE(in);
    ASSERT_EQ(std::fseek(in.get(), size - 4, SEEK_SET), 0);
    std::string tail(4, '\0');
    ASSERT_EQ(std::fread(tail.data(), 1, 4, in.get()), 4u);
    EXPECT_EQ(tail, "1\n1\n");
    std::string added_octets;
    for (char buf[4096]; const size_t n = std::fread(buf, 1, sizeof buf, in.get());) added_octets.append(buf, n);
    {
        FILE_ptr out(std::fopen(path("tail.grd").c_str(), "w"));
        ASSERT_TRUE(out);
        std::fputs("VEDOZAV\n", out.get());
        ASSERT_EQ(std::fwrite(added_octets.data(), 1, added_octets.size(), out.get()), added_octets.size());
    }
    for (int num = 0; num < 2; ++num) {
        Grid back;
        EXPECT_EQ(read_record("tail.grd", num, &back.r), 0) << num << all_messages();
        EXPECT_TRUE(same(back.r, added)) << num;
    }
}

// The seal an appending slot leaves on its file at its close vouches for
// the file only while nothing changed it since.  Each change below leaves
// the file cut inside its last record (a grid size that claims one row
// more than its values) and is made after a seal: in place of the very
// same size with the modification time put back, by another program's
// append of a cut record, by a cut, and by a file renamed into its place
// that carries the old seal and time.  Each is framed from its start and
// refused as cut, and keeps its bytes; the sealed file left alone takes
// the record.
TEST_F(Append, FileChangedSinceItsSealIsFramedFromItsStart)
{
    const auto changes = std::vector<std::string>{"untouched", "rewritten, time put back", "appended outside",
                                                  "cut", "renamed over with the seal"};
    for (int type : {2, 3}) {
        for (const std::string &change : changes) {
            SCOPED_TRACE(change + ", type " + std::to_string(type));
            const std::string rel = name(type), file = path(rel);
            fresh(rel, type);
            // A close held up between setting the seal and the file's
            // times leaves none: the record is appended again then.
            char seal[128] = {};
            ssize_t sealed = -1;
            int records = 1;
            for (; sealed <= 0 && records < 6; ++records) {
                FLAG_set(FLAG_FILE_PARAM, 2);
                ASSERT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, type), 1) << all_messages();
                sealed = getxattr(file.c_str(), "user.zev.end", seal, sizeof seal - 1);
                if (sealed < 0 && errno == ENOTSUP) GTEST_SKIP() << "no user attributes on this file system";
            }
            ASSERT_GT(sealed, 0);
            struct stat st;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            const std::string vouches = "2 " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " ";
            EXPECT_EQ(std::string(seal).substr(0, vouches.size()), vouches);
            // The last record's grid size, "5 3", claims one row more.
            std::string bytes = slurp(file);
            std::string cut = bytes;
            const size_t at = cut.rfind(" 5 3\n");
            ASSERT_NE(at, std::string::npos);
            cut[at + 3] = '4';
            const timespec times[2] = {st.st_atim, st.st_mtim};
            if (change == "rewritten, time put back") {
                bytes = cut;
                text(rel, bytes);
                ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
                struct stat now;
                ASSERT_EQ(stat(file.c_str(), &now), 0);
                ASSERT_EQ(now.st_size, st.st_size);
                ASSERT_EQ(now.st_ino, st.st_ino);
            } else if (change == "appended outside") {
                const std::string record = alone(added, added_info, type).substr(8);
                bytes += record.substr(0, record.rfind('\n', 60) + 1);
                text(rel, bytes);
            } else if (change == "cut") {
                bytes.resize(bytes.size() - 7);
                ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(bytes.size())), 0);
            } else if (change == "renamed over with the seal") {
                bytes = cut;
                text("new", bytes);
                ASSERT_EQ(setxattr(path("new").c_str(), "user.zev.end", seal, static_cast<size_t>(sealed), 0), 0);
                ASSERT_EQ(utimensat(AT_FDCWD, path("new").c_str(), times, 0), 0);
                ASSERT_EQ(rename(path("new").c_str(), file.c_str()), 0);
            }
            messages().clear();
            const bool takes = change == "untouched";
            FLAG_set(FLAG_FILE_PARAM, 2);
            EXPECT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, type), takes ? 1 : 0) << all_messages();
            if (takes) {
                Grid back;
                EXPECT_EQ(read_record(rel, records, &back.r), 0) << all_messages();
                EXPECT_TRUE(same(back.r, added));
                continue;
            }
            const char *why = change == "cut" ? "inside a line" : "inside a record";
            EXPECT_NE(all_messages().find(std::string("GRD_open: Grid file ends ") + why +
                                          ", where no record can be appended: " + file + "\n"),
                      std::string::npos)
                << all_messages();
            EXPECT_EQ(slurp(file), bytes);
        }
    }
}

// A whole file with blank lines, or blanks after its last newline, reads
// every record and takes an append: the blanks after the last record go,
// and the record read back follows it.  Blanks after a last value that has
// no newline leave the file ending inside a line, refused as before.
TEST_F(Append, BlankLinesAfterTheLastRecordTakeAnAppend)
{
    struct Tail {
        const char *name, *bytes;
        bool takes;
    } tails[] = {
        {"an empty line", "\n", true},         {"empty lines", "\n\n\n", true},
        {"blanks on a line", "  \t\n", true},  {"blanks after the newline", "   ", true},
        {"a CR LF line", "\r\n", true},        {"blanks and no newline", "", false},
    };
    for (int type : {2, 3}) {
        for (const Tail &t : tails) {
            SCOPED_TRACE(std::string(t.name) + ", type " + std::to_string(type));
            const std::string rel = name(type);
            std::string whole = alone(new_grid, new_info, type);
            if (!t.takes) whole = whole.substr(0, whole.size() - 1) + "  ";
            const std::string before = whole + t.bytes;
            text(rel, before);
            Grid back;
            messages().clear();
            if (t.takes) {
                EXPECT_EQ(read_record(rel, 0, &back.r), 0) << all_messages();
            }
            FLAG_set(FLAG_FILE_PARAM, 2);
            messages().clear();
            EXPECT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, type), t.takes ? 1 : 0) << all_messages();
            if (!t.takes) {
                // Binary values must be followed by their newline.
                const std::string why = type == 2 ? "inside a line" : "inside a record";
                EXPECT_NE(all_messages().find("GRD_open: Grid file ends " + why + ", where no record can be "
                                              "appended: " + path(rel) + "\n"),
                          std::string::npos)
                    << all_messages();
                EXPECT_EQ(slurp(path(rel)), before);
                continue;
            }
            EXPECT_EQ(slurp(path(rel)).substr(0, whole.size()), whole);
            messages().clear();
            EXPECT_EQ(read_record(rel, 0, &back.r), 0) << all_messages();
            EXPECT_TRUE(same(back.r, new_grid));
            EXPECT_EQ(read_record(rel, 1, &back.r), 0) << all_messages();
            EXPECT_TRUE(same(back.r, added));
        }
    }
}

// Any user who may write a file may set its seal.  Set by hand on a file
// whose last line has lost its newline, or whose last record's grid size
// claims one row more than its values, with the file's times then set to
// now as a sealed file's are, a seal must leave the append refused as the
// file framed from its start is: a seal of garbage, of numbers past any
// range, of a time that is no time, of another size, of a start past the
// end, of the older form, and even one that names the file's very inode,
// size and clock with its start at the file's start or at the last record.
TEST_F(Append, SealSetByHandNeverLetsARecordFollowACutOne)
{
    struct At {
        unsigned long long ino;
        long long size, last;
        timespec now;
    };
    auto seal = [](const At &a, long long size, long long sec, long long nsec, long long start) {
        return "2 " + std::to_string(a.ino) + " " + std::to_string(size) + " " + std::to_string(sec) + " " +
               std::to_string(nsec) + " " + std::to_string(start);
    };
    const std::vector<std::pair<std::string, std::function<std::string(const At &)>>> forged = {
        {"garbage", [](const At &) { return std::string("seal \xff\x01"); }},
        {"a number past any range",
         [](const At &a) { return "2 " + std::to_string(a.ino) + " 99999999999999999999999 1 1 0"; }},
        {"seconds past any time",
         [&](const At &a) { return seal(a, a.size, 9223372036854775807LL, 999999999, a.last); }},
        {"nanoseconds past a second",
         [&](const At &a) { return seal(a, a.size, a.now.tv_sec - 1, a.now.tv_nsec + 1'000'000'000, a.last); }},
        {"negative nanoseconds",
         [&](const At &a) {
             return "2 " + std::to_string(a.ino) + " " + std::to_string(a.size) + " " +
                    std::to_string(a.now.tv_sec + 1) + " -" + std::to_string(1'000'000'000 - a.now.tv_nsec) + " " +
                    std::to_string(a.last);
         }},
        {"another size", [&](const At &a) { return seal(a, a.size - 7, a.now.tv_sec, a.now.tv_nsec, a.last); }},
        {"a start past the end", [&](const At &a) { return seal(a, a.size, a.now.tv_sec, a.now.tv_nsec, a.size); }},
        {"the older form",
         [](const At &a) {
             return "1 " + std::to_string(a.ino) + " " + std::to_string(a.size) + " " + std::to_string(a.now.tv_sec) +
                    " " + std::to_string(a.now.tv_nsec);
         }},
        {"the older form, seconds past any time",
         [](const At &a) {
             return "1 " + std::to_string(a.ino) + " " + std::to_string(a.size) + " 9223372036854775807 999999999";
         }},
        {"the file's own, from its start", [&](const At &a) { return seal(a, a.size, a.now.tv_sec, a.now.tv_nsec, 0); }},
        {"the file's own, from its last record",
         [&](const At &a) { return seal(a, a.size, a.now.tv_sec, a.now.tv_nsec, a.last); }},
    };
    for (int type : {2, 3}) {
        for (const bool unended : {true, false}) {
            for (const auto &[what, value] : forged) {
                SCOPED_TRACE(what + (unended ? ", no last newline" : ", last record cut") + ", type " +
                             std::to_string(type));
                const std::string rel = name(type), file = path(rel);
                fresh(rel, type);
                const long long last = static_cast<long long>(slurp(file).size());
                FLAG_set(FLAG_FILE_PARAM, 2);
                ASSERT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, type), 1) << all_messages();
                std::string bytes = slurp(file);
                ASSERT_EQ(bytes.back(), '\n');
                if (unended) {
                    bytes.pop_back();
                } else {
                    const size_t at = bytes.rfind(" 5 3\n");
                    ASSERT_NE(at, std::string::npos);
                    bytes[at + 3] = '4';
                }
                text(rel, bytes);
                struct stat st;
                ASSERT_EQ(stat(file.c_str(), &st), 0);
                At a{static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size), last, {}};
                ASSERT_EQ(clock_gettime(CLOCK_REALTIME_COARSE, &a.now), 0);
                const std::string v = value(a);
                if (setxattr(file.c_str(), "user.zev.end", v.data(), v.size(), 0) != 0 && errno == ENOTSUP)
                    GTEST_SKIP() << "no user attributes on this file system";
                const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
                ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
                messages().clear();
                FLAG_set(FLAG_FILE_PARAM, 2);
                EXPECT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, type), 0) << all_messages();
                const std::string why = unended ? "inside a line" : "inside a record";
                EXPECT_NE(all_messages().find("GRD_open: Grid file ends " + why +
                                              ", where no record can be appended: " + file + "\n"),
                          std::string::npos)
                    << all_messages();
                EXPECT_EQ(slurp(file), bytes);
            }
        }
    }
}

// A text file whose records hold a value that is no number reads up to
// that record only: a record appended after it would be acknowledged and
// never read.  Such a file takes no record, whether the word stands in the
// last record or a record short of a value swallows the next one's first
// line; the file keeps its bytes.
TEST_F(Append, TextValueThatIsNoNumberTakesNoRecord)
{
    const std::string rel = name(2), file = path(rel), tail = added_bytes(2);
    const std::vector<std::pair<std::string, std::function<bool(std::string &)>>> damages = {
        {"a word for the last record's sixth value",
         [&](std::string &b) {
             const size_t at = b.rfind("5.05");
             if (at == std::string::npos) return false;
             b.replace(at, b.find('\n', at) - at, "x");
             return true;
         }},
        {"the last record short of a value, a whole record after it",
         [&](std::string &b) {
             const size_t at = b.rfind("5.05");
             if (at == std::string::npos) return false;
             b.erase(at, b.find('\n', at) + 1 - at);
             b += tail;
             return true;
         }},
    };
    for (const auto &[what, damage] : damages) {
        SCOPED_TRACE(what);
        fresh(rel, 2);
        FLAG_set(FLAG_FILE_PARAM, 2);
        ASSERT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, 2), 1) << all_messages();
        std::string bytes = slurp(file);
        ASSERT_TRUE(damage(bytes)) << bytes.substr(bytes.size() > 400 ? bytes.size() - 400 : 0);
        text(rel, bytes);
        messages().clear();
        FLAG_set(FLAG_FILE_PARAM, 2);
        EXPECT_EQ(GRD_save_file(rel.c_str(), &added.r, &added_info, 2), 0);
        EXPECT_NE(all_messages().find("GRD_open: Grid file holds a value that is no number, after which no record "
                                      "reads, where no record can be appended: " + file + "\n"),
                  std::string::npos)
            << all_messages();
        EXPECT_EQ(slurp(file), bytes);
    }
}
