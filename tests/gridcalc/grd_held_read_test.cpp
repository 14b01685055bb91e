// Slots that hold a grid file open while another program writes it in
// place: the write killed at each point of it, between two reads of the
// slot or in the middle of a read that takes no lock (text and binary
// files: netCDF files are always read under the lock), and the write left
// whole in the middle of such a read.  Every later read of the slot says
// what a fresh open of the file says then, returns -1 only with a message
// and never the old grid, with status 0, from a file the write cut.  Text,
// binary, netCDF and netCDF-4 files, larger than a stream's buffer.
//
// Run as root (as CI runs), the writers are an unprivileged user (65534)
// in child processes, and the folder takes no new file from them: they
// write in place.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/peer_tool.h"
#include "grd_replace_fixture.h"

namespace {

// What one read gave: its status, the grid it returned and what it said.
struct Answer {
    int res = -1;
    std::string grid;   // "old", "new", "other" or "" for none
    std::string said;
};

// The line a read said of what an interrupted write left ("" for none).
std::string mark_line(const std::string &said)
{
    for (const char *key : {" was left incomplete by an interrupted write", " carries ", "Grid file holds another"}) {
        const size_t at = said.find(key);
        if (at == std::string::npos) continue;
        const size_t start = said.rfind('\n', at);
        const size_t end = said.find('\n', at);
        return said.substr(start == std::string::npos ? 0 : start + 1,
                           end == std::string::npos ? std::string::npos : end - (start == std::string::npos ? 0 : start + 1));
    }
    return "";
}

std::string describe(const Answer &a)
{
    std::string said = a.said;
    for (size_t at; (at = said.find('\n')) != std::string::npos;) said.replace(at, 1, " | ");
    return std::to_string(a.res) + (a.grid.empty() ? "" : " " + a.grid) + (said.empty() ? " (nothing said)" : ": " + said);
}

using replace_test::settle;

// Run in the middle of the next read without a lock (the read seam).
std::function<void()> g_in_read;
bool g_ran = false;
void in_read()
{
    if (!g_in_read) return;
    const std::function<void()> f = std::move(g_in_read);
    g_in_read = nullptr;
    g_ran = true;
    f();
}

class HeldRead : public Interrupted {
protected:
    std::vector<std::pair<std::string, int>> files;   // below grid_path, with their type
    void SetUp() override
    {
        Interrupted::SetUp();
        // An old grid whose text file is larger than a stream's buffer (a
        // read of it goes to the disk after the write) and whose files are
        // all smaller than the file size at which the fixture stops a
        // writer in the middle of its values.
        dated_grid(old_grid, 20, 20, [](int i) { return 0.25f * static_cast<float>(i % 1013); });
        GRD_set_info(&old_info, &old_grid.r.date, &old_grid.r.domain);
        old_files("shared/");
        for (int type : types) files.emplace_back("shared/" + name(type), type);
        if (peer::tool("nccopy")) {
            ASSERT_EQ(std::system(("nccopy -k nc4 " + path("shared/" + name(11)) + " " + path("shared/nc4")).c_str()),
                      0);
            if (geteuid() == 0) {
                ASSERT_EQ(chown(path("shared/nc4").c_str(), kNobody, kNobody), 0);
            }
            files.emplace_back("shared/nc4", 11);
        }
        ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    }
    void TearDown() override
    {
        GRD_lock_read_seam(nullptr);
        g_in_read = nullptr;
        Interrupted::TearDown();
    }
    // The grid `g` holds: "old", "new" or "other".
    std::string which(const Grid &g) const
    {
        for (const auto &[grid, word] : {std::pair<const Grid *, const char *>{&old_grid, "old"},
                                         std::pair<const Grid *, const char *>{&new_grid, "new"}}) {
            const int n = grid->r.domain.nx * grid->r.domain.ny;
            bool same = g.r.grid && g.r.domain.nx == grid->r.domain.nx && g.r.domain.ny == grid->r.domain.ny;
            for (int i = 0; same && i < n; ++i) same = g.at(i) == grid->at(i);
            if (same) return word;
        }
        return "other";
    }
    // Record 0 read through the slot `fd`, or through a fresh open of
    // `file` with -1.
    Answer read0(int fd, const std::string &file) const
    {
        messages().clear();
        Grid back;
        Answer a;
        int n = 0;
        if (fd >= 0) {
            a.res = GRD_read(fd, &back.r, 0, &n);
        } else {
            GRD_info info;
            int t = 0;
            a.res = GRD_read_file((file + "#0").c_str(), &back.r, &info, &t) == 1 ? 0 : -1;
        }
        if (a.res == 0) a.grid = which(back);
        a.said = all_messages();
        return a;
    }
    // The file back to its old content, with no mark and no copy.
    void restore(const std::string &file, const std::string &before)
    {
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
        removexattr(file.c_str(), GRD_KEPT_ATTR);
        for (const std::string &c : copies()) fs::remove(state / "zev" / c);
    }
};

// Where the writer is killed: at a stop of the fixture's and, for
// `cut_to` of 0 or more, with the file then cut to that many bytes (what a
// writer killed right after it cut the file, or after its first bytes,
// leaves).
struct Kill {
    Stop stop;
    long cut_to;
    const char *name;
};
constexpr Kill kKills[] = {
    {Stop::copied, -1, "copied"},           {Stop::copied, 0, "cut to 0 bytes"},
    {Stop::copied, 32, "cut to 32 bytes"},  {Stop::opened, -1, "header written"},
    {Stop::mid_write, -1, "mid-write"},     {Stop::complete, -1, "complete"},
};

}  // namespace

// The writer killed after its copy (the file whole, marked; then also cut
// to 0 and to 32 bytes), with its header written (cut), in the middle of
// the values (cut) and with its new content whole, while a slot holds the
// file open: between two reads of the slot, or in the middle of a read
// without a lock.  The slot's two reads after it and the fresh opens
// before and between them say the same of the leftover: a cut file is
// said to be left incomplete, naming its copy, and read by no one (never
// -1 without a word, never the old grid); a whole one reads as it is.
TEST_F(HeldRead, SlotsAreToldWhatAFreshOpenIsTold)
{
    std::string table;
    for (const auto &[rel_, type_] : files) {
        const std::string rel = rel_, file = path(rel), before = slurp(file);
        const int type = type_;
        for (const Kill &k : kKills) {
            const Stop stop = k.stop;
            const long cut_to = k.cut_to;
            // The writer killed, and the file cut where the case says.
            auto kill_writer = [&](int *status) {
                const int killed = kill_at(rel, type, stop, status);
                if (killed == 1 && cut_to >= 0 && truncate(file.c_str(), cut_to) != 0) return -1;
                return killed;
            };
            for (bool inside : {false, true}) {
                // A netCDF file is never read without a lock.
                if (inside && type == GRD_NETCDF) continue;
                const std::string w = rel + ", " + k.name + (inside ? ", inside a read" : ", between reads");
                SCOPED_TRACE(w);
                restore(file, before);
                settle(file);
                int t = 0;
                const int fd = GRD_open(file.c_str(), 0, &t);
                ASSERT_GE(fd, 0) << all_messages();
                GRD_info info;
                ASSERT_EQ(GRD_getinfo(fd, &info), 0);
                ASSERT_EQ(read0(fd, file).grid, "old");
                int status = 0, killed = -1;
                if (inside) {
                    // The slot's look at the file settles: its next read takes no
                    // lock, and the writer comes in the middle of it.
                    settle(file);
                    g_ran = false;
                    g_in_read = [&] { killed = kill_writer(&status); };
                    GRD_lock_read_seam(in_read);
                } else {
                    killed = kill_writer(&status);
                }
                // A fresh open before the slot's next read (killed between
                // reads), the slot's read, a fresh open, the slot's read.
                Answer fresh0;
                if (!inside) fresh0 = read0(-1, file);
                const Answer held1 = read0(fd, file);
                GRD_lock_read_seam(nullptr);
                if (killed == 0) GTEST_SKIP() << "cannot take user 65534";
                ASSERT_EQ(killed, 1) << "status " << status << (inside && !g_ran ? " (the read took a lock)" : "");
                if (inside) fresh0 = read0(-1, file);
                const Answer fresh = read0(-1, file);
                const Answer held2 = read0(fd, file);
                GRD_close(fd);
                const std::string told = mark_line(fresh.said);
                // Cut: marked, and neither the old content (a writer killed
                // before it cut the file, or, for a netCDF-4 file larger than
                // the fixture's size limit, while it copied it) nor whole new
                // content.
                const bool untouched = slurp(file) == before;
                const bool cut = has_mark(file) && !untouched && stop != Stop::complete;
                if (cut) {
                    EXPECT_NE(told.find(" was left incomplete by an interrupted write; its old content is kept in: "),
                              std::string::npos)
                        << describe(fresh);
                }
                // Fresh opens, whatever a slot holds open: a cut file is
                // never read, a whole one reads as it is.
                for (const Answer *f : {&std::as_const(fresh0), &fresh}) {
                    EXPECT_EQ(mark_line(f->said), told) << describe(*f);
                    if (cut) {
                        EXPECT_NE(f->res, 0) << describe(*f);
                    } else {
                        EXPECT_EQ(f->grid, untouched ? "old" : "new") << describe(*f);
                    }
                }
                for (const Answer *held : {&held1, &held2}) {
                    EXPECT_EQ(mark_line(held->said), told) << describe(*held);
                    if (held->res != 0) {
                        EXPECT_FALSE(held->said.empty()) << describe(*held);
                    }
                    if (cut) {
                        EXPECT_NE(held->res, 0) << describe(*held);
                    } else {
                        EXPECT_EQ(held->res, 0) << describe(*held);
                        EXPECT_EQ(held->grid, untouched ? "old" : "new") << describe(*held);
                    }
                }
                table += w + (cut ? " (cut)" : "") + "\n  fresh open: " + describe(fresh0) + "\n  held, 1st:  " +
                         describe(held1) + "\n  fresh open: " + describe(fresh) + "\n  held, 2nd:  " + describe(held2) +
                         "\n";
            }
        }
        restore(file, before);
    }
    std::printf("%s", table.c_str());
}

// A writer in place that comes in the middle of a read without a lock (of
// a text or binary file: netCDF files are always read under the lock)
// and writes the whole new grid, allowed to wait for no reader: it writes
// at once (the read holds nothing it waits for), and the read returns the
// new grid whole, read again after the check found the file changed.  A
// netCDF file is read under the lock however long it has not changed: the
// writer is refused, and the read returns the old grid whole.
TEST_F(HeldRead, WriterInTheMiddleOfAReadWithoutALock)
{
    for (const auto &[rel, type] : files) {
        // A netCDF file is never read without a lock.
        if (type == GRD_NETCDF) continue;
        SCOPED_TRACE(rel);
        const std::string file = path(rel);
        settle(file);
        int t = 0;
        const int fd = GRD_open(file.c_str(), 0, &t);
        ASSERT_GE(fd, 0) << all_messages();
        GRD_info info;
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        ASSERT_EQ(read0(fd, file).grid, "old");
        settle(file);
        int wrote = -1;
        g_ran = false;
        const int kind = type;
        const std::string out = rel;
        g_in_read = [&] {
            wrote = in_child([&] {
                if (!drop_root()) return kNoDrop;
                child_folders();
                GRD_lock_wait(0);
                if (GRD_save_file(out.c_str(), &new_grid.r, &new_info, kind) == 1) return 0;
                std::fprintf(stderr, "%s", all_messages().c_str());
                return 20;
            });
        };
        GRD_lock_read_seam(in_read);
        const Answer got = read0(fd, file);
        GRD_lock_read_seam(nullptr);
        ASSERT_TRUE(g_ran) << "the read took a lock";
        if (WIFEXITED(wrote) && WEXITSTATUS(wrote) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
        if (type == GRD_NETCDF) {
            EXPECT_TRUE(WIFEXITED(wrote) && WEXITSTATUS(wrote) == 20) << "writer status " << wrote;
            EXPECT_EQ(got.res, 0) << describe(got);
            EXPECT_EQ(got.grid, "old") << describe(got);
            GRD_close(fd);
            continue;
        }
        EXPECT_TRUE(WIFEXITED(wrote) && WEXITSTATUS(wrote) == 0) << "writer status " << wrote;
        EXPECT_EQ(got.res, 0) << describe(got);
        EXPECT_EQ(got.grid, "new") << describe(got);
        // Read again, without a lock once the file settles.
        settle(file);
        const Answer again = read0(fd, file);
        EXPECT_EQ(again.grid, "new") << describe(again);
        GRD_close(fd);
    }
}
