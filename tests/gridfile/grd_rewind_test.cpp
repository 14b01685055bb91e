// GRD_rewind: after a rewind every record reads as after a fresh open,
// whatever was read before it, for text, binary and headerless text files,
// netCDF, GRIB (walked, and through an index file) and GRID code.  Every
// sequence of reads (header only and with values) and rewinds over records
// 0-3 is run, each read compared with what a fresh open reads for that
// number.  Also: files that begin with a record whose date line is empty
// or made of words are headerless text files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "grib_fixture.h"
#include "grid_fixture.h"
#include "zevgrd.h"

using namespace gridfix;

namespace {

constexpr int kRecords = 4;

// What a read gave: its result and what identifies its record.
struct Seen {
    int result = -9;
    int num = -9;
    std::string what;
    bool operator==(const Seen &) const = default;
};

Seen seen(int result, int num, const GRD_report &g, bool values)
{
    Seen s{result, num, ""};
    if (result != 0) return s;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s|%s|%d|%d|%d|%d|%dx%d", g.datim, g.info, g.ltype, g.level, g.time, g.var,
                  g.domain.nx, g.domain.ny);
    s.what = buf;
    if (values && g.grid) {
        const int n = g.domain.nx * g.domain.ny;
        for (int i : {0, n / 2, n - 1}) s.what += "|" + std::to_string(g.grid[i]);
    }
    return s;
}

// One step of a sequence: a read of record `rec` (with values, or the
// header only), or a rewind (rec -1).
struct Step {
    int rec;
    bool values;
};

std::string name_of(const std::vector<Step> &seq)
{
    std::string s;
    for (const Step &st : seq) {
        if (!s.empty()) s += ' ';
        s += st.rec < 0 ? "rewind" : (st.values ? "read " : "header ") + std::to_string(st.rec);
    }
    return s;
}

// Every sequence of `len` steps drawn from `steps`.
void sequences(const std::vector<Step> &steps, size_t len, std::vector<Step> &now,
               const std::function<void(const std::vector<Step> &)> &each)
{
    if (now.size() == len) {
        each(now);
        return;
    }
    for (const Step &s : steps) {
        now.push_back(s);
        sequences(steps, len, now, each);
        now.pop_back();
    }
}

class Rewind : public GribTest {
protected:
    // Opens `p` (type `type`, 0 detects it), with the index file `index`
    // when not empty, and reads its information; the slot or -1.
    int open(const std::string &p, int type, const std::string &index = "")
    {
        int t = type;
        const int fd = GRD_open(p.c_str(), 0, &t);
        if (fd < 0) return -1;
        if (!index.empty() && GRD_hdr_open(fd, index.c_str()) != 0) {
            GRD_close(fd);
            return -1;
        }
        GRD_info info{};
        if (GRD_getinfo(fd, &info) != 0) {
            GRD_close(fd);
            return -1;
        }
        return fd;
    }
    Seen read(int fd, int rec, bool values)
    {
        Grid g;
        int n = rec;
        const int r = GRD_read(fd, &g.r, values ? 0 : 1, &n);
        return seen(r, values ? n : rec, g.r, values);
    }
    // Every sequence of reads and rewinds over records 0-3 of `p`: each
    // read gives what a fresh open gives for its record.  Returns the
    // number of sequences run.
    int check_file(const std::string &p, int type, const std::string &index = "")
    {
        Seen fresh[2][kRecords + 1];
        for (int values = 0; values < 2; ++values) {
            for (int k = 0; k <= kRecords; ++k) {
                const int fd = open(p, type, index);
                EXPECT_GE(fd, 0) << p << all_messages();
                if (fd < 0) return 0;
                fresh[values][k] = read(fd, k, values);
                GRD_close(fd);
            }
            for (int k = 0; k < kRecords; ++k) EXPECT_EQ(fresh[values][k].result, 0) << p << " record " << k;
            for (int k = 1; k < kRecords; ++k)
                EXPECT_NE(fresh[values][k].what, fresh[values][k - 1].what) << p << " record " << k;
        }
        std::vector<Step> with_values{{-1, true}}, all{{-1, true}};
        for (int k = 0; k < kRecords; ++k) {
            with_values.push_back({k, true});
            all.push_back({k, true});
            all.push_back({k, false});
        }
        int runs = 0, faults = 0;
        auto run = [&](const std::vector<Step> &seq) {
            ++runs;
            const int fd = open(p, type, index);
            if (fd < 0) {
                ++faults;
                return;
            }
            for (size_t i = 0; i < seq.size() && faults < 5; ++i) {
                const Step &st = seq[i];
                if (st.rec < 0) {
                    if (GRD_rewind(fd) != 0) ADD_FAILURE() << p << ": " << name_of(seq) << ": rewind failed";
                    continue;
                }
                const Seen got = read(fd, st.rec, st.values);
                if (got == fresh[st.values][st.rec]) continue;
                ++faults;
                ADD_FAILURE() << p << ": " << name_of(seq) << ": step " << i << " gave " << got.result << " "
                              << got.num << " " << got.what << ", a fresh open " << fresh[st.values][st.rec].what;
            }
            GRD_close(fd);
        };
        std::vector<Step> now;
        sequences(with_values, 4, now, run);
        sequences(all, 3, now, run);
        EXPECT_EQ(messages().size(), 0u) << p << all_messages();
        return runs;
    }
    // Slots of `a` and `b` read in turn, one ahead of the other and one read
    // twice between: each read gives what a fresh open gives for its record.
    void check_in_turn(const std::string &a, const std::string &b)
    {
        Seen fresh[2][kRecords];
        for (int k = 0; k < kRecords; ++k) {
            for (int f = 0; f < 2; ++f) {
                const int fd = open(f == 0 ? a : b, 0);
                ASSERT_GE(fd, 0) << (f == 0 ? a : b) << all_messages();
                fresh[f][k] = read(fd, k, true);
                GRD_close(fd);
            }
        }
        const int fds[2] = {open(a, 0), open(b, 0)};
        ASSERT_GE(fds[0], 0);
        ASSERT_GE(fds[1], 0);
        const std::pair<int, int> order[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 2}, {0, 2},
                                             {0, 3}, {1, 3}, {0, 0}, {1, 1}, {0, 1}, {1, 0}};
        for (const auto &[f, rec] : order)
            EXPECT_EQ(read(fds[f], rec, true), fresh[f][rec])
                << (f == 0 ? a : b) << ", record " << rec << ", read in turn with " << (f == 0 ? b : a);
        GRD_close(fds[0]);
        GRD_close(fds[1]);
        EXPECT_EQ(messages().size(), 0u) << all_messages();
    }
    // Four records, each told apart by its level and values.
    void four(Grid (&grids)[kRecords], std::vector<GRD_report *> &reps, const char *datim = "12Z 15 MAR 24")
    {
        for (int k = 0; k < kRecords; ++k) {
            make_grid(grids[k], 3, 2, [k](int i) { return static_cast<float>(100 * k + i); });
            grids[k].r.level = 1000 - 100 * k;
            std::snprintf(grids[k].r.info, sizeof grids[k].r.info, "record %d", k);
            std::snprintf(grids[k].r.datim, sizeof grids[k].r.datim, "%s", datim);
            reps.push_back(&grids[k].r);
        }
    }
};

}  // namespace

// Package records: text with the file line (2), binary (3), headerless (1)
// also with an empty date label, and the package's netCDF schema.
TEST_F(Rewind, PackageFilesReadAsFreshAfterARewind)
{
    Grid grids[kRecords];
    std::vector<GRD_report *> reps;
    four(grids, reps);
    Grid unlabelled[kRecords];
    std::vector<GRD_report *> bare;
    four(unlabelled, bare, "");
    for (int type : {1, 2, 3}) EXPECT_GT(check_file(save("f" + std::to_string(type), type, reps), 0), 0);
    EXPECT_GT(check_file(save("unlabelled", 1, bare), 0), 0);
    EXPECT_GT(check_file(save_cdf("cdf", reps), 0), 0);
}

// A foreign (CF) netCDF file, whose records are its variables' fields.
TEST_F(Rewind, ForeignNetcdfReadsAsFreshAfterARewind)
{
    const std::string cf = std::string(ZEV_SHARED_DATA) + "/netcdf/GFS_Puerto_Rico_191km_20090729_0000.nc";
    NEED(cf);
    setenv("GRIDVAR", "Temperature_isobaric", 1);
    EXPECT_GT(check_file(cf, 0), 0);
    unsetenv("GRIDVAR");
}

// GRIB files walked product by product, and read through an index file
// that names each product's offset.
TEST_F(Rewind, GribFilesReadAsFreshAfterARewind)
{
    const std::string ngm = std::string(ZEV_SHARED_DATA) + "/grib2/ngm.grib2";
    const std::string era5 = std::string(ZEV_SHARED_DATA) + "/grib1/era5-levels-members.grib";
    NEED(ngm);
    NEED(era5);
    EXPECT_GT(check_file(ngm, 0), 0);
    EXPECT_GT(check_file(era5, 0), 0);

    // The index: one line per product, its offset, then a description
    // whose level tells the headers read from it apart.
    const std::vector<std::string> products = grib2_products(slurp(ngm));
    ASSERT_GE(products.size(), static_cast<size_t>(kRecords));
    const std::string index = grib_index(products, [](size_t k) {
        return "ngm / GRIB2 S7 M39 G211 T0 L100 H" + std::to_string(1000 - 50 * k) + " V7";
    });
    EXPECT_GT(check_file(ngm, 0, write("ngm.idx", index)), 0);
}

// Two GRIB files read through index files by two slots in turn: the
// description a header is built from is its own slot's line, also when
// the same record is asked for again after the other slot read a line
// (the line of the record a slot read last is not read again).  Every
// sequence of three header or values reads over records 0-3 of either
// slot gives what a fresh open of that file gives for the record.  File b
// holds the products of a shifted by one, and its index says other
// variables and levels, so that neither a header nor values of one file
// can pass for the other's.
TEST_F(Rewind, IndexedGribSlotsReadTheirOwnLines)
{
    const std::string ngm = std::string(ZEV_SHARED_DATA) + "/grib2/ngm.grib2";
    NEED(ngm);
    const std::vector<std::string> products = grib2_products(slurp(ngm));
    ASSERT_GE(products.size(), static_cast<size_t>(kRecords));
    std::vector<std::string> shifted(products.begin() + 1, products.end());
    shifted.push_back(products.front());
    std::string a_bytes, b_bytes;
    for (const std::string &p : products) a_bytes += p;
    for (const std::string &p : shifted) b_bytes += p;
    const std::string files[2] = {write("a.grib2", a_bytes), write("b.grib2", b_bytes)};
    const std::string indexes[2] = {
        write("a.idx", grib_index(products, [](size_t k) {
                  return "a / GRIB2 S7 M39 G211 T0 L100 H" + std::to_string(1000 - 50 * k) + " V7";
              })),
        write("b.idx", grib_index(shifted, [](size_t k) {
                  return "b / GRIB2 S7 M39 G211 T0 L100 H" + std::to_string(500 + 50 * k) + " V11";
              }))};

    Seen fresh[2][2][kRecords];  // [file][values][record]
    for (int f = 0; f < 2; ++f)
        for (int values = 0; values < 2; ++values)
            for (int k = 0; k < kRecords; ++k) {
                const int fd = open(files[f], GRD_GRIB, indexes[f]);
                ASSERT_GE(fd, 0) << files[f] << all_messages();
                fresh[f][values][k] = read(fd, k, values);
                GRD_close(fd);
                ASSERT_EQ(fresh[f][values][k].result, 0) << files[f] << " record " << k << all_messages();
            }
    for (int values = 0; values < 2; ++values)
        for (int k = 0; k < kRecords; ++k) EXPECT_NE(fresh[0][values][k].what, fresh[1][values][k].what) << k;

    struct Ask {
        int file, rec;
        bool values;
    };
    std::vector<Ask> asks;
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < kRecords; ++k)
            for (bool values : {false, true}) asks.push_back({f, k, values});
    int faults = 0, runs = 0;
    for (const Ask &x : asks)
        for (const Ask &y : asks)
            for (const Ask &z : asks) {
                ++runs;
                const int fds[2] = {open(files[0], GRD_GRIB, indexes[0]), open(files[1], GRD_GRIB, indexes[1])};
                ASSERT_GE(fds[0], 0);
                ASSERT_GE(fds[1], 0);
                std::string done;
                for (const Ask &s : {x, y, z}) {
                    done += std::string(s.file == 0 ? " a" : " b") + (s.values ? " read " : " header ") +
                            std::to_string(s.rec);
                    const Seen got = read(fds[s.file], s.rec, s.values);
                    if (got == fresh[s.file][s.values][s.rec] || ++faults > 5) continue;
                    ADD_FAILURE() << done << ": gave " << got.result << " " << got.what << ", a fresh open "
                                  << fresh[s.file][s.values][s.rec].what;
                }
                GRD_close(fds[0]);
                GRD_close(fds[1]);
            }
    EXPECT_EQ(runs, 4096);

    // An index attached in place of another gives its own lines, also for
    // the record the slot read last.
    const int fd = open(files[0], GRD_GRIB, indexes[0]);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read(fd, 0, false), fresh[0][0][0]);
    ASSERT_EQ(GRD_hdr_open(fd, indexes[1].c_str()), 0);
    Grid g;
    int n = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 1, &n), 0);
    EXPECT_EQ(g.r.var, 11);
    EXPECT_EQ(g.r.level, 500);
    GRD_close(fd);
    EXPECT_EQ(messages().size(), 0u) << all_messages();
}

// A GRID code file of four fields (areas 1 to 4, variables 11 to 14, each
// row of one value).
TEST_F(Rewind, GridCodeReadsAsFreshAfterARewind)
{
    std::string text = "GRID 00000 00000\n";
    for (int k = 0; k < kRecords; ++k) {
        char head[96];
        std::snprintf(head, sizeof head, "07%03d 11111 22222 1%02d 250 62403 70112 80006 44444 23 90000\n", k + 1,
                      11 + k);
        text += head;
        for (int r = 0; r < 15; ++r) {
            char row[32];
            std::snprintf(row, sizeof row, "55555 %03d 90000\n", 100 * k + r);
            text += row;
        }
    }
    EXPECT_GT(check_file(write("code", text), 0), 0);
}

// A record that is not in the file is never read: in a file of n records
// of every kind (one record, but for the foreign netCDF file), records n
// and n + 1 are refused each time they are asked for, header only or with
// values, before and after record 0 is read, and record 0 reads as a fresh
// open reads it throughout.
TEST_F(Rewind, RecordsPastTheEndRefusedEveryTime)
{
    Grid grids[kRecords];
    std::vector<GRD_report *> reps;
    four(grids, reps);
    std::string code = "GRID 00000 00000\n07001 11111 22222 111 250 62403 70112 80006 44444 23 90000\n";
    for (int r = 0; r < 15; ++r) code += "55555 " + std::to_string(100 + r) + " 90000\n";
    struct Case {
        std::string name, file, index;
        int type;
        const char *gridvar = nullptr;
    };
    std::vector<Case> cases = {
        {"text", save("one2", 2, {reps[0]}), "", 0},
        {"binary", save("one3", 3, {reps[0]}), "", 0},
        {"headerless", save("one1", 1, {reps[0]}), "", 0},
        {"netCDF", save_cdf("one.nc", {reps[0]}), "", 0},
        {"GRID code", write("one.grid", code), "", 0},
    };
    const std::string ngm = std::string(ZEV_SHARED_DATA) + "/grib2/ngm.grib2";
    if (fs::exists(ngm)) {
        const std::vector<std::string> products = grib2_products(slurp(ngm));
        ASSERT_FALSE(products.empty());
        const std::string one = write("one.grib2", products[0]);
        cases.push_back({"GRIB", one, "", GRD_GRIB});
        cases.push_back({"GRIB with an index", one, write("one.idx", "0 a / GRIB2 S7 M39 G211 T0 L100 H500 V7\n"),
                         GRD_GRIB});
    } else {
        std::printf("GRIB cases left out: shared data missing: %s\n", ngm.c_str());
    }
    const std::string cf = std::string(ZEV_SHARED_DATA) + "/netcdf/GFS_Puerto_Rico_191km_20090729_0000.nc";
    if (fs::exists(cf)) {
        cases.push_back({"foreign netCDF", cf, "", 0, "Temperature_isobaric"});
    } else {
        std::printf("Foreign netCDF case left out: shared data missing: %s\n", cf.c_str());
    }
    // (record, values) asked in turn: 0 is record 0, 1 and 2 the records
    // n and n + 1 past the end.
    const std::pair<int, bool> asks[] = {{1, true},  {1, true}, {1, false}, {1, false}, {0, false}, {1, false},
                                         {1, true},  {0, true}, {1, true},  {2, false}, {1, false}, {0, true},
                                         {2, true},  {1, true}, {0, false}, {1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.gridvar) setenv("GRIDVAR", c.gridvar, 1);
        else unsetenv("GRIDVAR");
        Seen fresh[2];
        for (int values = 0; values < 2; ++values) {
            const int fd = open(c.file, c.type, c.index);
            ASSERT_GE(fd, 0) << all_messages();
            fresh[values] = read(fd, 0, values);
            ASSERT_EQ(fresh[values].result, 0) << all_messages();
            GRD_close(fd);
        }
        int fd = open(c.file, c.type, c.index);
        ASSERT_GE(fd, 0);
        int records = 0;
        while (records < 10000 && read(fd, records, false).result == 0) ++records;
        GRD_close(fd);
        ASSERT_GE(records, 1);
        fd = open(c.file, c.type, c.index);
        ASSERT_GE(fd, 0);
        int step = 0;
        for (const auto &[ask, values] : asks) {
            const int rec = ask == 0 ? 0 : records - 1 + ask;
            const Seen got = read(fd, rec, values);
            if (rec == 0)
                EXPECT_EQ(got, fresh[values]) << "step " << step;
            else
                EXPECT_EQ(got.result, -1) << "step " << step << ": record " << rec << " read as " << got.what;
            ++step;
        }
        GRD_close(fd);
    }
    unsetenv("GRIDVAR");
}

// Files that begin with a record whose date line is no date starting with
// a digit: an empty label, a label of words, each followed by a whole
// record header.  Other files that begin so are not taken for grid files.
TEST_F(Rewind, HeaderlessRecordsBeginningWithAnyDateLabel)
{
    const std::string rec = "2-t\n1 2 1 0 100 500 0 11\nLL 40 -100 0.5 0.5 3 2\n1\n2\n3\n4\n5\n6\n";
    struct Case {
        const char *name;
        std::string bytes;
        int type;
    } cases[] = {
        {"empty label", "\n" + rec, 1},
        {"words", "Analysis of the day\n" + rec, 1},
        {"version 3", "x\n3-t\n1 3 1 0 100 500 0 11\nLL 40 -100 0.5 0.5 3 2\n", 1},
        // A date and an info line alone begin no whole header.
        {"header cut after its info line", "x\n3-t\n", -1},
        {"no version", "\nt\n", -1},
        {"control character", "a\x01\n" + rec, -1},
        {"label too long", std::string(50, 'a') + "\n" + rec, -1},
        {"a lone newline", "\n", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(GRD_chktype(write("f", c.bytes).c_str()), c.type) << c.name;
    Grid g;
    int t = 0;
    const int fd = GRD_open(write("f", "\n" + rec).c_str(), 0, &t);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    EXPECT_STREQ(info.datim, "");
    int n = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0) << all_messages();
    EXPECT_STREQ(g.r.datim, "");
    EXPECT_STREQ(g.r.info, "t");
    EXPECT_EQ(g.at(5), 6.0f);
    GRD_close(fd);
}

// Two slots read in turn: the positions of one file's records are no
// other file's (package records, the netCDF schema, GRIB, GRID code).
TEST_F(Rewind, SlotsReadInTurnKeepTheirOwnPlace)
{
    Grid grids[kRecords], others[kRecords];
    std::vector<GRD_report *> reps, other_reps;
    four(grids, reps);
    four(others, other_reps, "00Z 16 MAR 24");
    for (int k = 0; k < kRecords; ++k) {
        others[k].r.level = 50 + k;
        for (int i = 0; i < 6; ++i) others[k].r.grid[i] = -1000.0f - 10 * k - i;
    }
    for (int type : {1, 2, 3})
        check_in_turn(save("a" + std::to_string(type), type, reps), save("b" + std::to_string(type), type, other_reps));
    check_in_turn(save("a1", 1, reps), save("b3", 3, other_reps));
    check_in_turn(save_cdf("acdf", reps), save("b2", 2, other_reps));

    auto code = [&](int first) {
        std::string text = "GRID 00000 00000\n";
        for (int k = 0; k < kRecords; ++k) {
            char head[96];
            std::snprintf(head, sizeof head, "07%03d 11111 22222 1%02d 250 62403 70112 80006 44444 23 90000\n",
                          k + 1, first + k);
            text += head;
            for (int r = 0; r < 15; ++r) {
                char row[32];
                std::snprintf(row, sizeof row, "55555 %03d 90000\n", 100 * k + r + first);
                text += row;
            }
        }
        return write("code" + std::to_string(first), text);
    };
    check_in_turn(code(11), code(31));

    const std::string ngm = std::string(ZEV_SHARED_DATA) + "/grib2/ngm.grib2";
    const std::string era5 = std::string(ZEV_SHARED_DATA) + "/grib1/era5-levels-members.grib";
    NEED(ngm);
    NEED(era5);
    check_in_turn(ngm, era5);
    check_in_turn(ngm, code(51));
}
