// A slot holding a file of package records (headerless text, text and
// binary) while the file changes between its reads: a file that only grew
// keeps the slot's place, and every other change (a rewrite in place that
// moves a record, one that keeps every record where it was, a truncation
// and a new content, a replacement by rename, a growth with the mark of a
// write in place) is read as a fresh open reads it.  Each read of the slot
// after the change is compared with a fresh open's read of that record
// number of the file the slot holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gridfile/grd_kept.h"
#include "gridfile/grd_lock.h"
#include "grid_fixture.h"
#include "zevgrd.h"

using namespace gridfix;

namespace {

// What a read gave: its result and what identifies its record.
std::string seen(int result, const GRD_report &g)
{
    if (result != 0) return "result " + std::to_string(result);
    const int n = g.domain.nx * g.domain.ny;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %dx%d %g %g", g.datim, g.domain.nx, g.domain.ny, g.grid ? g.grid[0] : -1.0f,
                  g.grid ? g.grid[n - 1] : -1.0f);
    return buf;
}

// Record n read through slot `fd`: its header, then its values.
std::string read_rec(int fd, int n)
{
    Grid g;
    int num = n;
    if (const int r = GRD_read(fd, &g.r, 1, &num); r != 0) return seen(r, g.r);
    num = n;
    const int r = GRD_read(fd, &g.r, 0, &num);
    if (r == 0 && num != n) return "record " + std::to_string(num) + " for " + std::to_string(n);
    return seen(r, g.r);
}

// Record n of `file` as a fresh open reads it.
std::string fresh(const std::string &file, int n)
{
    int t = 0;
    const int fd = GRD_open(file.c_str(), 0, &t);
    GRD_info info{};
    if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
        if (fd >= 0) GRD_close(fd);
        return "no open";
    }
    std::string s;
    for (int k = 0; k <= n; ++k) s = read_rec(fd, k);
    GRD_close(fd);
    return s;
}

// A record: "REC <k>", nx by 3 points of value 1000 k + i + shift.
struct Rec {
    int k, nx;
    float shift = 0;
};

// Every read takes the lock (no read checked after it instead), so that
// the places kept are counted whatever the time between the reads: a read
// without a lock leaves the place it found untaken, and a slow processor
// would turn reads into such reads.
class GrowTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        GRD_lock_read_quick_seam(false);
    }
    void TearDown() override
    {
        GRD_lock_read_quick_seam(true);
        GridTest::TearDown();
    }
    // The bytes of a file of `type` holding `recs`.
    std::string bytes_of(int type, const std::vector<Rec> &recs)
    {
        std::vector<Grid> grids(recs.size());
        std::vector<GRD_report *> ptrs;
        for (size_t i = 0; i < recs.size(); ++i) {
            const Rec r = recs[i];
            make_grid(grids[i], r.nx, 3, [r](int p) { return 1000.0f * r.k + static_cast<float>(p) + r.shift; });
            std::snprintf(grids[i].r.datim, sizeof grids[i].r.datim, "REC %d", r.k);
            ptrs.push_back(&grids[i].r);
        }
        return slurp(save("scratch", type, ptrs));
    }
    // Writes `bytes` over the file at offset 0 (no truncation), or after
    // cutting it to nothing.
    static void overwrite(const std::string &file, const std::string &bytes, bool cut)
    {
        const int fd = ::open(file.c_str(), O_WRONLY | (cut ? O_TRUNC : 0));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(close(fd), 0);
    }
};

const std::vector<Rec> kOld = {{0, 4}, {1, 4}, {2, 4}, {3, 4}};

}  // namespace

// The slot has read records 0 and 1 when the file changes; its reads of
// records 1 to 5 then (and of record 0 after them) are a fresh open's.
// Only the file that only grew keeps the place; the others are read from
// their start.
TEST_F(GrowTest, OnlyAFileThatOnlyGrewKeepsTheSlotsPlace)
{
    struct Change {
        const char *name;
        // What is done to the file `f` (of `type`); the file the slot reads
        // from then (the name's, or a copy of the old one).
        std::function<std::string(const std::string &f, int type)> apply;
        int kept;   // 1: the place is kept; 0: read from the start; -1: either
    };
    const std::vector<Change> changes = {
        {"appended through a slot", [this](const std::string &f, int type) {
             int at = type;
             const int fd = GRD_open(f.c_str(), 2, &at);
             EXPECT_GE(fd, 0);
             Grid g;
             for (int k : {4, 5}) {
                 make_grid(g, 4, 3, [k](int p) { return 1000.0f * k + static_cast<float>(p); });
                 std::snprintf(g.r.datim, sizeof g.r.datim, "REC %d", k);
                 int n = k;
                 EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), 0);
             }
             EXPECT_EQ(GRD_close(fd), 0);
             return f;
         }, 1},
        {"rewritten in place, record 1 larger", [this](const std::string &f, int type) {
             overwrite(f, bytes_of(type, {{0, 4}, {1, 9}, {2, 4}, {3, 4}, {4, 4}}), false);
             return f;
         }, 0},
        {"rewritten in place, records where they were, values changed", [this](const std::string &f, int type) {
             overwrite(f, bytes_of(type, {{0, 4, 0.5f}, {1, 4, 0.5f}, {2, 4, 0.5f}, {3, 4, 0.5f}, {4, 4}}), false);
             return f;
         }, -1},
        {"cut and written again, record 0 the same", [this](const std::string &f, int type) {
             overwrite(f, bytes_of(type, {{0, 4}, {7, 5}, {8, 4}, {9, 4}, {10, 4}, {11, 4}}), true);
             return f;
         }, 0},
        {"cut and written again, records 0 and 1 the same", [this](const std::string &f, int type) {
             overwrite(f, bytes_of(type, {{0, 4}, {1, 4}, {8, 5}, {9, 4}, {10, 4}, {11, 4}}), true);
             return f;
         }, 0},
        {"replaced by rename", [this](const std::string &f, int type) {
             const std::string copy = write("old-copy", slurp(f));
             write("new", bytes_of(type, {{5, 4}, {6, 6}, {7, 4}, {8, 4}, {9, 4}, {10, 4}}));
             EXPECT_EQ(std::rename(path("new").c_str(), f.c_str()), 0);
             return copy;
         }, 0},
    };
    for (int type : {GRD_TEXT_BARE, GRD_TEXT, GRD_BINARY}) {
        for (const Change &c : changes) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            const std::string f = write("held", bytes_of(type, kOld));
            int t = 0;
            const int fd = GRD_open(f.c_str(), 0, &t);
            ASSERT_GE(fd, 0);
            GRD_info info{};
            ASSERT_EQ(GRD_getinfo(fd, &info), 0);
            EXPECT_EQ(read_rec(fd, 0), "REC 0 4x3 0 11");
            EXPECT_EQ(read_rec(fd, 1), "REC 1 4x3 1000 1011");
            const long before = GRD_places_kept();
            const std::string now = c.apply(f, type);
            for (int n : {2, 3, 4, 5, 1, 0}) EXPECT_EQ(read_rec(fd, n), fresh(now, n)) << "record " << n;
            if (c.kept == 1) {
                EXPECT_GT(GRD_places_kept(), before);
            } else if (c.kept == 0) {
                EXPECT_EQ(GRD_places_kept(), before);
            }
            EXPECT_EQ(GRD_close(fd), 0);
            EXPECT_EQ(all_messages(), "");
            messages().clear();
        }
    }
}

// A file that grew with the mark of a write in place on it is read from
// its start, as a fresh open reads it; and a slot whose reads followed the
// growth record by record keeps its place at every read.
TEST_F(GrowTest, MarkedFileIsReadFromItsStartAndAFollowerKeepsItsPlace)
{
    for (int type : {GRD_TEXT_BARE, GRD_TEXT, GRD_BINARY}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const std::string f = write("held", bytes_of(type, kOld));
        int t = 0, at = type;
        const int fd = GRD_open(f.c_str(), 0, &t);
        const int wr = GRD_open(f.c_str(), 2, &at);
        ASSERT_GE(fd, 0);
        ASSERT_GE(wr, 0);
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        // One record read, one appended, 40 times over.
        const long before = GRD_places_kept();
        Grid g;
        std::string missed;
        for (int k = 0; k < 40; ++k) {
            const long was = GRD_places_kept();
            const std::string got = read_rec(fd, k);
            if (k > 0 && GRD_places_kept() == was) missed += " " + std::to_string(k);
            ASSERT_EQ(got, fresh(f, k)) << "record " << k;
            make_grid(g, 4, 3, [k](int p) { return 1000.0f * (k + 4) + static_cast<float>(p); });
            std::snprintf(g.r.datim, sizeof g.r.datim, "REC %d", k + 4);
            int n = k + 4;
            ASSERT_EQ(GRD_write(wr, &g.r, 0, &n), 0);
        }
        // Every read after the first found the file grown, and kept its place.
        EXPECT_EQ(GRD_places_kept() - before, 39) << "not kept at" << missed;
        EXPECT_EQ(GRD_close(wr), 0);

        // The mark of a write in place, then a record at the end.
        if (setxattr(f.c_str(), GRD_KEPT_ATTR, "x", 1, 0) != 0) {
            std::printf("file system keeps no marks: the marked growth is left out\n");
            GRD_close(fd);
            continue;
        }
        const std::string more = bytes_of(type, {{44, 4}});
        const std::string tail = type == GRD_TEXT_BARE ? more : more.substr(8);   // less "VEDOZAV\n"
        const int raw = ::open(f.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(raw, 0);
        ASSERT_EQ(::write(raw, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
        ASSERT_EQ(close(raw), 0);
        const long marked = GRD_places_kept();
        messages().clear();
        const std::string slot = read_rec(fd, 40);
        const std::string said = all_messages();
        messages().clear();
        EXPECT_EQ(slot, fresh(f, 40));
        EXPECT_EQ(said, all_messages());
        EXPECT_EQ(GRD_places_kept(), marked);
        EXPECT_EQ(GRD_close(fd), 0);
        messages().clear();
        std::remove(f.c_str());
    }
}
