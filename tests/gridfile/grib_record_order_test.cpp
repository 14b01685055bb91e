// GRIB records read in any order: record n is the n-th field of the file,
// whatever was read before it, checked against ecCodes' own listing
// (grib_get) and values (grib_get_data) of the same files, read in file
// order, backwards, skipping, twice, through "file#n" requests and with two
// files open at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <utility>

#include "core/resrc.h"
#include "gridcalc/grd_tool.h"
#include "gridfile/grd_format.h"
#include "gridfile/grd_lock.h"
#include "gridfile/grib2_ahead.h"
#include "gridfile/grib_intern.h"
#include "grid_fixture.h"
#include "../support/peer_tool.h"

using namespace gridfix;

namespace {

const std::string kShared = ZEV_SHARED_DATA;
const std::string kNam = kShared + "/grib2/nam.t00z.awp21100.tm00.grib2";
const std::string kNgmOne = kShared + "/damaged/ngm_five_fields_one_message.grib2";
const std::string kWave3 = kShared + "/damaged/wave_three_messages.grib2";
const std::string kWave7 = kShared + "/damaged/wave_section7_past_end.grib2";
const std::string kSmallBitmap = kShared + "/grib2/scanning_mode_with_bitmap.grib2";

bool peers_available() { return peer::tool("grib_get_data"); }

// Output of a shell command, "" when it fails.
std::string run(const std::string &cmd)
{
    FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return pclose(p) == 0 ? out : std::string();
}

// One field as ecCodes gives it: its short name, level and level type
// (grib_get -p shortName,level,typeOfLevel) and the count and sum of its
// values that are not missing (grib_get_data -m -9999).
struct Field {
    std::string name, ltype;
    int level = 0;
    long count = 0;
    double sum = 0;
};

// The fields of `file` in file order, as ecCodes reads them; none when it
// cannot read the values of all of them, unless `partly`.
std::vector<Field> peer_fields(const std::string &file, bool partly = false)
{
    std::vector<Field> f;
    std::istringstream list(run("grib_get -p shortName,level,typeOfLevel " + file));
    Field x;
    while (list >> x.name >> x.level >> x.ltype) f.push_back(x);
    std::istringstream data(run("grib_get_data -m -9999 " + file + "; true"));
    std::string line;
    int block = -1;
    while (std::getline(data, line)) {
        if (line.rfind("Latitude", 0) == 0) {
            ++block;
            continue;
        }
        double lat, lon, v;
        if (block < 0 || block >= static_cast<int>(f.size()) ||
            std::sscanf(line.c_str(), "%lf %lf %lf", &lat, &lon, &v) != 3 || v == -9999)
            continue;
        ++f[static_cast<size_t>(block)].count;
        f[static_cast<size_t>(block)].sum += v;
    }
    if (!partly && block + 1 != static_cast<int>(f.size())) f.clear();
    return f;
}

// Variable numbers of the short names the checks below know.
int var_of(const std::string &name)
{
    static const struct { const char *name; int var; } known[] = {
        {"gh", 7}, {"t", 11}, {"pt", 13}, {"r", 52}, {"u", 33}, {"v", 34}};
    for (const auto &k : known)
        if (name == k.name) return k.var;
    return -1;
}

// Checks a record read against the field ecCodes gives.
void expect_field(const GRD_report &r, const Field &want)
{
    ASSERT_NE(r.grid, nullptr);
    long count = 0;
    double sum = 0;
    for (int j = 0; j < r.domain.nx * r.domain.ny; ++j) {
        if (r.grid[j] == -9999.0f) continue;
        ++count;
        sum += r.grid[j];
    }
    EXPECT_EQ(count, want.count) << want.name;
    EXPECT_NEAR(sum, want.sum, 1e-5 * std::fabs(want.sum) + 0.05) << want.name;
    if (want.ltype == "isobaricInhPa") {
        EXPECT_EQ(r.ltype, 100);
        EXPECT_EQ(r.level, want.level);
    }
    if (var_of(want.name) >= 0) {
        EXPECT_EQ(r.var, var_of(want.name)) << want.name;
    }
}

constexpr int kRefused = -1;   // a record that is refused
constexpr int kPastEnd = -2;   // no such record

class GribRecordOrder : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        GRIB_reset();
        RES_put("file_path", ZEV_ETC_DIR);
    }
    void TearDown() override
    {
        GRD_lock_read_seam(nullptr);
        RES_put("file_path", "");
        RES_put("grid_path", "");
        GridTest::TearDown();
    }
    int open(const std::string &p)
    {
        int t = GRD_GRIB;
        const int fd = GRD_open(p.c_str(), 0, &t);
        EXPECT_GE(fd, 0) << p;
        GRD_info info{};
        EXPECT_EQ(GRD_getinfo(fd, &info), 0) << p;
        return fd;
    }
    // Reads the records of `order` from a fresh open of `file`; `want[n]`
    // is the index into `fields` of record n, kRefused or kPastEnd.  Each
    // record is also read header first, as the grid calculator does.
    void read_in_order(const std::string &file, const std::vector<int> &order, const std::vector<int> &want,
                       const std::vector<Field> &fields)
    {
        const int fd = open(file);
        for (int n : order) {
            SCOPED_TRACE("record " + std::to_string(n));
            const int expect = n < static_cast<int>(want.size()) ? want[static_cast<size_t>(n)] : kPastEnd;
            for (int rep : {1, 0}) {
                Grid g;
                int num = n;
                messages().clear();
                const int res = GRD_read(fd, &g.r, rep, &num);
                if (expect < 0) {
                    EXPECT_EQ(res, -1);
                    // A refused record says why, the same in every order.
                    if (expect == kRefused) {
                        EXPECT_NE(all_messages(), "");
                    }
                    continue;
                }
                ASSERT_EQ(res, 0) << all_messages();
                EXPECT_EQ(num, n);
                if (rep == 0) expect_field(g.r, fields[static_cast<size_t>(expect)]);
            }
        }
        GRD_close(fd);
    }
};

#define NEED(p) \
    if (!fs::exists(p)) GTEST_SKIP() << "shared data missing: " << (p)
#define NEED_PEERS() \
    if (!peers_available()) GTEST_SKIP() << "grib_get_data not installed"

const std::vector<std::vector<int>> kOrders = {
    {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1}, {2}, {0, 2}, {1, 3}, {2, 2, 1, 1}, {3, 0, 4, 1},
};

// All records of the NAM file in file order, then orders around its first
// message of two fields (records 6 and 7: u and v at 100 mb, one offset
// in grib_get -p count,offset): record 8 is 150 mb height however it is
// reached.
TEST_F(GribRecordOrder, NamFileInAnyOrder)
{
    NEED(kNam);
    NEED_PEERS();
    const std::vector<Field> f = peer_fields(kNam);
    ASSERT_EQ(f.size(), 181u);
    ASSERT_EQ(f[8].name, "gh");
    ASSERT_EQ(f[8].level, 150);
    std::vector<int> all(181), want(181);
    for (int i = 0; i < 181; ++i) all[static_cast<size_t>(i)] = want[static_cast<size_t>(i)] = i;
    all.push_back(181);
    read_in_order(kNam, all, want, f);
    const std::vector<std::vector<int>> orders = {
        {6, 8}, {6, 7, 8}, {8}, {6, 10}, {6, 12}, {7}, {12, 11, 10, 9, 8, 7, 6}, {7, 7, 6, 6, 8}, {180, 7, 0, 8},
    };
    for (const auto &o : orders) {
        SCOPED_TRACE(::testing::PrintToString(o));
        read_in_order(kNam, o, want, f);
    }
    // "file#n" requests, each a fresh open.
    RES_put("grid_path", (kShared + "/grib2").c_str());
    for (int n : {8, 7, 12}) {
        SCOPED_TRACE(n);
        Grid g;
        GRD_info info{};
        int type = 0;
        const std::string name = "nam.t00z.awp21100.tm00.grib2#" + std::to_string(n);
        ASSERT_EQ(GRD_read_file(name.c_str(), &g.r, &info, &type), 1) << all_messages();
        expect_field(g.r, f[static_cast<size_t>(n)]);
    }
}

// The five NGM fields in one message: read alone, out of order, twice,
// and as "file#n" requests of the grid calculator.
TEST_F(GribRecordOrder, FieldsOfOneMessage)
{
    NEED(kNgmOne);
    NEED_PEERS();
    const std::vector<Field> f = peer_fields(kNgmOne);
    ASSERT_EQ(f.size(), 5u);
    const std::vector<int> want = {0, 1, 2, 3, 4};
    for (const auto &o : kOrders) {
        SCOPED_TRACE(::testing::PrintToString(o));
        read_in_order(kNgmOne, o, want, f);
    }
    read_in_order(kNgmOne, {5, 0, 6}, want, f);

    RES_put("grid_path", (kShared + "/damaged").c_str());
    for (int n : {1, 4, 0, 3, 2}) {
        SCOPED_TRACE(n);
        Grid g;
        GRD_info info{};
        int type = 0;
        const std::string name = "ngm_five_fields_one_message.grib2#" + std::to_string(n);
        ASSERT_EQ(GRD_read_file(name.c_str(), &g.r, &info, &type), 1) << all_messages();
        expect_field(g.r, f[static_cast<size_t>(n)]);
    }
    Grid g;
    GRD_info info{};
    int type = 0;
    EXPECT_EQ(GRD_read_file("ngm_five_fields_one_message.grib2#5", &g.r, &info, &type), 0);
}

// Two files open at once, read in turns: nothing of one file's walk is
// taken for the other's.
TEST_F(GribRecordOrder, TwoFilesReadInTurns)
{
    NEED(kNam);
    NEED(kNgmOne);
    NEED_PEERS();
    const std::vector<Field> nam = peer_fields(kNam), ngm = peer_fields(kNgmOne);
    ASSERT_EQ(nam.size(), 181u);
    ASSERT_EQ(ngm.size(), 5u);
    const int a = open(kNam), b = open(kNgmOne);
    const struct { int fd, record; } reads[] = {{b, 3}, {a, 8}, {b, 1}, {a, 7}, {a, 6}, {b, 4}, {b, 0}, {a, 9}};
    for (const auto &rd : reads) {
        SCOPED_TRACE(std::to_string(rd.fd) + " " + std::to_string(rd.record));
        Grid g;
        int num = rd.record;
        ASSERT_EQ(GRD_read(rd.fd, &g.r, 0, &num), 0) << all_messages();
        expect_field(g.r, (rd.fd == a ? nam : ngm)[static_cast<size_t>(rd.record)]);
    }
    GRD_close(a);
    GRD_close(b);
}

// The sections of the edition 2 message in `bytes` after its indicator,
// by section number (the last of each number).
std::vector<std::string> sections(const std::string &bytes)
{
    std::vector<std::string> s(8);
    size_t at = 16;
    while (at + 5 <= bytes.size() && bytes.compare(at, 4, "7777") != 0) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        const size_t len = size_t{p[0]} << 24 | size_t{p[1]} << 16 | size_t{p[2]} << 8 | p[3];
        if (len < 5 || p[4] > 7) break;
        s[p[4]] = bytes.substr(at, len);
        at += len;
    }
    return s;
}

// One message from the indicator of `like` and `body`, its length set.
std::string message(const std::string &like, const std::string &body)
{
    std::string m = like.substr(0, 8);
    const uint64_t total = 16 + body.size() + 4;
    for (int k = 7; k >= 0; --k) m += static_cast<char>(total >> (8 * k) & 0xFF);
    return m + body + "7777";
}

// A message whose first field defines a bitmap (indicator 0), whose second
// has none (255) and whose third reuses the first's (254), made from the
// six-point field with a bitmap: the second field is that field repacked
// without a bitmap and doubled, the third is potential temperature with
// the first field's data.  ecCodes reads the first two fields of it; the
// third it reads as the second field of a message where the 254 follows
// the 0 directly, which it decodes with the first field's bitmap.
TEST_F(GribRecordOrder, BitmapDefinedAbsentReused)
{
    NEED(kSmallBitmap);
    NEED_PEERS();
    const std::string nobm = path("nobm.grib2"), doubled = path("doubled.grib2"), pt = path("pt.grib2");
    ASSERT_NE(run("grib_set -r -s bitmapPresent=0 " + kSmallBitmap + " " + nobm + " && echo ok"), "");
    ASSERT_NE(run("grib_set -s scaleValuesBy=2 " + nobm + " " + doubled + " && echo ok"), "");
    ASSERT_NE(run("grib_set -s parameterNumber=2 " + kSmallBitmap + " " + pt + " && echo ok"), "");
    const std::string src = slurp(kSmallBitmap);
    const std::vector<std::string> a = sections(src), b = sections(slurp(doubled)), c = sections(slurp(pt));
    ASSERT_EQ(static_cast<unsigned char>(a[6].at(5)), 0);
    ASSERT_EQ(static_cast<unsigned char>(b[6].at(5)), 255);
    const std::string reuse("\0\0\0\x06\x06\xFE", 6);
    const std::string three = write("three.grib2", message(src, a[1] + a[3] + a[4] + a[5] + a[6] + a[7] + b[4] + b[5] +
                                                                    b[6] + b[7] + c[4] + c[5] + reuse + a[7]));
    const std::string two = write("two.grib2", message(src, a[1] + a[3] + a[4] + a[5] + a[6] + a[7] + c[4] + c[5] +
                                                                reuse + a[7]));
    const std::vector<Field> f2 = peer_fields(two);
    ASSERT_EQ(f2.size(), 2u);
    // The expected fields: ecCodes' first two of the three, and the field
    // with the reused bitmap of the other message.
    std::vector<Field> want = peer_fields(three, true);
    ASSERT_EQ(want.size(), 3u);
    EXPECT_EQ(want[2].name, "pt");
    want[2].count = f2[1].count;
    want[2].sum = f2[1].sum;
    ASSERT_EQ(want[0].count, 5);
    ASSERT_EQ(want[1].count, 6);
    ASSERT_EQ(want[2].count, 5);
    for (const auto &o : std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 0}, {2}, {1, 2}, {2, 0, 2, 3}}) {
        SCOPED_TRACE(::testing::PrintToString(o));
        read_in_order(three, o, {0, 1, 2}, want);
    }
}

// The wave messages 11 to 13, the first with two more data sections after
// its field (the second past the message's end): its second record, a
// data section without a product of its own, is refused and ends that
// message; records 2 and 3 are the other two messages, in every order.
TEST_F(GribRecordOrder, DataSectionsPastTheirField)
{
    NEED(kWave7);
    NEED_PEERS();
    const std::vector<Field> f = peer_fields(kWave3);
    ASSERT_EQ(f.size(), 3u);
    const std::vector<int> want = {0, kRefused, 1, 2};
    for (const auto &o : kOrders) {
        SCOPED_TRACE(::testing::PrintToString(o));
        read_in_order(kWave7, o, want, f);
    }
    // The refusal says the same whatever was read before.
    for (const std::vector<int> &before : {std::vector<int>{}, std::vector<int>{3}, std::vector<int>{0}}) {
        const int fd = open(kWave7);
        Grid g;
        for (int n : before) {
            int num = n;
            GRD_read(fd, &g.r, 1, &num);
        }
        messages().clear();
        int num = 1;
        EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
        EXPECT_EQ(all_messages(), "GRD_read: GRIB field without its own section 4\n");
        GRD_close(fd);
    }
}

// A field whose first section 6 reuses a bitmap (254) the message has not
// defined, then defines its own (0): ecCodes refuses the message ("missing
// bitmap"), and so does the package, alone, after a field with a bitmap of
// another file and after one of the same file, in every order: a field
// reads only its own message's bitmaps.
TEST_F(GribRecordOrder, BitmapReusedBeforeTheMessageDefinesOne)
{
    NEED(kSmallBitmap);
    NEED_PEERS();
    const std::string pt = path("pt.grib2");
    ASSERT_NE(run("grib_set -s parameterNumber=2 " + kSmallBitmap + " " + pt + " && echo ok"), "");
    const std::string src = slurp(kSmallBitmap);
    const std::vector<std::string> a = sections(src), c = sections(slurp(pt));
    const std::string reuse("\0\0\0\x06\x06\xFE", 6);
    const std::string orphan = message(src, a[1] + a[3] + c[4] + c[5] + reuse + a[6] + a[7]);
    const std::string alone = write("orphan.grib2", orphan);
    EXPECT_EQ(run("grib_get_data " + alone), "");  // ecCodes reads no field of it
    // Record 0 the orphan reuse, record 1 the bitmap field.
    const std::string both = write("both.grib2", orphan + src);
    const std::vector<Field> f = peer_fields(kSmallBitmap);
    ASSERT_EQ(f.size(), 1u);
    const std::string refusal = "GRD_read: GRIB field reuses a bitmap its message does not hold\n";
    for (const auto &o : std::vector<std::vector<int>>{{0, 1}, {1, 0}, {1, 0, 1, 0}, {0}}) {
        SCOPED_TRACE(::testing::PrintToString(o));
        read_in_order(both, o, {kRefused, 0}, f);
    }
    // The orphan field alone, before and after another file's bitmap field,
    // with that file open or closed.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int other = open(kSmallBitmap);
        if (round > 0) {
            Grid g;
            int num = 0;
            ASSERT_EQ(GRD_read(other, &g.r, 0, &num), 0) << all_messages();
            expect_field(g.r, f[0]);
        }
        if (round == 2) GRD_close(other);
        const int fd = open(alone);
        Grid g;
        int num = 0;
        messages().clear();
        EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
        EXPECT_EQ(all_messages(), refusal);
        GRD_close(fd);
        if (round != 2) GRD_close(other);
    }
}

// What one read of a record gives: its result, and for a field read its
// header, size and the count and sum of its values; for a refusal whether
// it said why.
struct Outcome {
    int res = 0;
    int nx = 0, ny = 0, var = 0, ltype = 0, level = 0, time = 0;
    long count = 0;
    double sum = 0;
    bool said = false;
};

std::string describe(const Outcome &o)
{
    std::ostringstream s;
    s << "res " << o.res << " " << o.nx << "x" << o.ny << " var " << o.var << " level " << o.ltype << "/" << o.level
      << " time " << o.time << " count " << o.count << " sum " << o.sum << (o.said ? " (said why)" : "");
    return s.str();
}

// Reads record k of slot `fd`, header first and then with values, as the
// grid calculator does.
Outcome read_one(int fd, int k)
{
    {
        Outcome o;
        Grid head, g;
        int num = k;
        messages().clear();
        o.res = GRD_read(fd, &head.r, 1, &num);
        if (o.res == 0) {
            num = k;
            o.res = GRD_read(fd, &g.r, 0, &num);
        }
        o.said = o.res != 0 && !all_messages().empty();
        if (o.res == 0) {
            o.nx = g.r.domain.nx;
            o.ny = g.r.domain.ny;
            o.var = g.r.var;
            o.ltype = g.r.ltype;
            o.level = g.r.level;
            o.time = g.r.time;
            for (int j = 0; j < o.nx * o.ny; ++j) {
                if (g.r.grid[j] == -9999.0f) continue;
                ++o.count;
                o.sum += g.r.grid[j];
            }
        }
        return o;
    }
}

// Reads records 0 to n-1 of slot `fd`.
std::vector<Outcome> read_all(int fd, int n)
{
    std::vector<Outcome> out;
    for (int k = 0; k < n; ++k) out.push_back(read_one(fd, k));
    return out;
}

// A file rewritten in place (the same name and inode, new content) while
// it is open: after GRD_rewind every record reads as on a fresh open of
// the new content, whatever the old file's layout was, and a record
// refused says why.  Without a rewind a file whose size changed is walked
// afresh too.  Cases: GRIB 1 of 61 x 61 to GRIB 1 of 16 x 31, GRIB 1 to
// GRIB 2 (five messages), one message of five fields to three single-field
// messages of JPEG 2000 fields (decoded ahead on worker threads), those
// three to one GRIB 1 field, and the three to the same three with other
// values (grib_set -s scaleValuesBy=2, the same layout).  The fresh reads
// are checked against ecCodes' fields too.
TEST_F(GribRecordOrder, FileRewrittenInPlaceIsWalkedAgain)
{
    const std::string fnmoc = kShared + "/grib1/fnmoc_airtmp_mercator.grib1";
    const std::string surface1 = kShared + "/grib1/regular_latlon_surface.grib1";
    const std::string ngm = kShared + "/grib2/ngm.grib2";
    for (const std::string &p : {fnmoc, surface1, ngm, kNgmOne, kWave3}) NEED(p);
    NEED_PEERS();
    const std::string scaled = path("wave_scaled.grib2");
    ASSERT_NE(run("grib_set -s scaleValuesBy=2 " + kWave3 + " " + scaled + " && echo ok"), "");
    GRIB2_ahead_force_workers(2);
    struct Case {
        std::string from, to;
    } cases[] = {
        {fnmoc, surface1}, {fnmoc, ngm}, {kNgmOne, kWave3}, {kWave3, surface1}, {kWave3, scaled},
    };
    for (const Case &c : cases) {
        for (bool rewind : {true, false}) {
            SCOPED_TRACE(c.from + " -> " + c.to + (rewind ? ", rewound" : ", not rewound"));
            const std::string old_bytes = slurp(c.from), new_bytes = slurp(c.to);
            // The same size would not tell a rewrite from the old file
            // without a rewind.
            if (!rewind && old_bytes.size() == new_bytes.size()) continue;
            const std::vector<Field> want = peer_fields(c.to);
            ASSERT_FALSE(want.empty());
            const int n = static_cast<int>(want.size()) + 2;

            const int fresh = open(write("fresh.grib", new_bytes));
            const std::vector<Outcome> expect = read_all(fresh, n);
            GRD_close(fresh);
            for (size_t k = 0; k < want.size(); ++k) {
                SCOPED_TRACE("fresh record " + std::to_string(k));
                ASSERT_EQ(expect[k].res, 0);
                EXPECT_EQ(expect[k].count, want[k].count);
                EXPECT_NEAR(expect[k].sum, want[k].sum, 1e-5 * std::fabs(want[k].sum) + 0.05);
            }

            const std::string file = write("file.grib", old_bytes);
            struct stat before {};
            ASSERT_EQ(stat(file.c_str(), &before), 0);
            const int fd = open(file);
            // The old file read through past its end, then the header of its
            // first record, as the grid calculator looks for a field.
            const std::vector<Outcome> old = read_all(fd, n);
            ASSERT_EQ(old[0].res, 0);
            {
                Grid head;
                int num = 0;
                ASSERT_EQ(GRD_read(fd, &head.r, 1, &num), 0);
            }
            {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out.write(new_bytes.data(), static_cast<std::streamsize>(new_bytes.size()));
                out.close();
                ASSERT_TRUE(out.good());
            }
            struct stat after {};
            ASSERT_EQ(stat(file.c_str(), &after), 0);
            ASSERT_EQ(after.st_ino, before.st_ino);
            if (rewind) {
                ASSERT_EQ(GRD_rewind(fd), 0);
            }
            const std::vector<Outcome> got = read_all(fd, n);
            for (int k = 0; k < n; ++k) {
                SCOPED_TRACE("record " + std::to_string(k));
                EXPECT_EQ(describe(got[static_cast<size_t>(k)]), describe(expect[static_cast<size_t>(k)]));
            }
            GRD_close(fd);
        }
    }
    GRIB2_ahead_reset();
}

// A file appended to while it is read (model output arriving): a record
// past the end found before is looked for again once the file is larger,
// without GRD_getinfo; a message cut short by the writer reads as absent,
// without a message, and whole once the rest of it arrives (one found cut
// again at the same size is said to be cut); GRD_rewind walks the file
// afresh.  Edition 2 and
// edition 1 files, checked against ecCodes' fields of the whole file.
TEST_F(GribRecordOrder, FileThatGrowsIsReadToItsNewEnd)
{
    const std::string ed1 = kShared + "/grib1/regular_latlon_surface.grib1";
    const std::string ed2 = kShared + "/grib2/regular_latlon_surface.grib2";
    NEED(ed1);
    NEED(ed2);
    NEED_PEERS();
    for (const std::string &sample : {ed2, ed1}) {
        SCOPED_TRACE(sample);
        // Three messages of different values: the sample, doubled, tripled
        // (grib_set -s scaleValuesBy=N).
        std::vector<std::string> msg = {slurp(sample)};
        for (int k : {2, 3}) {
            const std::string out = path("scaled" + std::to_string(k));
            ASSERT_NE(run("grib_set -s scaleValuesBy=" + std::to_string(k) + " " + sample + " " + out + " && echo ok"), "");
            msg.push_back(slurp(out));
        }
        const std::string whole = write("whole.grib", msg[0] + msg[1] + msg[2]);
        const std::vector<Field> f = peer_fields(whole);
        ASSERT_EQ(f.size(), 3u);
        ASSERT_NE(f[0].sum, f[1].sum);

        const std::string growing = write("growing.grib", msg[0]);
        const auto append = [&](const std::string &bytes) {
            std::ofstream out(growing, std::ios::binary | std::ios::app);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            ASSERT_TRUE(out.good());
        };
        const auto read = [&](int fd, int n) {
            Grid g;
            int num = n;
            messages().clear();
            const int res = GRD_read(fd, &g.r, 0, &num);
            if (res == 0) expect_field(g.r, f[static_cast<size_t>(n)]);
            return res;
        };
        const int fd = open(growing);
        EXPECT_EQ(read(fd, 0), 0);
        EXPECT_EQ(read(fd, 1), -1);
        append(msg[1]);
        EXPECT_EQ(read(fd, 1), 0) << all_messages();
        EXPECT_EQ(read(fd, 2), -1);
        // The writer has written half of the third message: absent without
        // a message (it is not yet written whole), then read whole once the
        // rest is there.  Found cut again at the same size, it is cut for
        // good and said so; so is it in a file written long ago.
        const size_t half = msg[2].size() / 2;
        append(msg[2].substr(0, half));
        EXPECT_EQ(read(fd, 2), -1);
        EXPECT_EQ(all_messages(), "");
        EXPECT_EQ(read(fd, 2), -1);
        EXPECT_NE(all_messages(), "");
        GRIB_grd_settled(true);
        const int cut = open(write("cut.grib", msg[0] + msg[1] + msg[2].substr(0, half)));
        EXPECT_EQ(read(cut, 2), -1);
        EXPECT_NE(all_messages(), "");
        GRD_close(cut);
        GRIB_grd_settled(false);
        append(msg[2].substr(half));
        EXPECT_EQ(read(fd, 2), 0) << all_messages();
        EXPECT_EQ(read(fd, 3), -1);
        EXPECT_EQ(read(fd, 0), 0);
        GRD_close(fd);

        // Past the end, appended to, then rewound: the walk starts again.
        write("growing.grib", msg[0]);
        const int again = open(growing);
        EXPECT_EQ(read(again, 1), -1);
        append(msg[1]);
        ASSERT_EQ(GRD_rewind(again), 0);
        EXPECT_EQ(read(again, 1), 0) << all_messages();
        EXPECT_EQ(read(again, 0), 0);
        GRD_close(again);
    }
}

// The pieces of `bytes` that end where each bare GRIB product after the
// first begins (padding after a product goes with it): the file as a
// writer appends it product by product.
std::vector<std::string> by_product(const std::string &bytes)
{
    const auto u = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::vector<size_t> starts;
    size_t at = bytes.find("GRIB");
    while (at != std::string::npos && at + 16 <= bytes.size()) {
        starts.push_back(at);
        size_t len = 0;
        if (u(at + 7) == 2) {
            for (size_t i = 8; i < 16; ++i) len = len << 8 | u(at + i);
        } else {
            len = static_cast<size_t>(u(at + 4)) << 16 | u(at + 5) << 8 | u(at + 6);
        }
        if (len < 8) break;
        at = bytes.find("GRIB", at + len);
    }
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t k = 1; k < starts.size(); ++k) {
        pieces.push_back(bytes.substr(from, starts[k] - from));
        from = starts[k];
    }
    pieces.push_back(bytes.substr(from));
    return pieces;
}

// The pieces of `bytes` of `n` octets each: a writer's appends that end
// anywhere, inside a heading, an indicator, a section or a message of
// several fields.
std::vector<std::string> by_octets(const std::string &bytes, size_t n)
{
    std::vector<std::string> pieces;
    for (size_t at = 0; at < bytes.size(); at += n) pieces.push_back(bytes.substr(at, n));
    return pieces;
}

// The pieces a growing file is still to take, appended one at a time by
// the read seam: the file grows in the middle of each read, whether it
// takes a lock or not.
struct Grower {
    std::string file;
    std::vector<std::string> pieces;
    size_t next = 0;
    bool failed = false;
    bool armed = false;   // the next seam call grows the file
    int seams = 0;        // seam calls since counted
    bool done() const { return next >= pieces.size(); }
    void grow()
    {
        if (done()) return;
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out.write(pieces[next].data(), static_cast<std::streamsize>(pieces[next].size()));
        out.close();
        failed = failed || !out.good();
        ++next;
    }
};
Grower g_grower;
void grow_in_read()
{
    ++g_grower.seams;
    if (std::exchange(g_grower.armed, false)) g_grower.grow();
}

// Naps until a change of `file` made now would move its change time: the
// next look at it under the read lock is settled, and the reads after that
// look take no lock until the file changes.
void settle(const std::string &file)
{
    for (int i = 0; i < 400; ++i) {
        struct stat st {};
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (stat(file.c_str(), &st) != 0) return;
        const long long ctime = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
        const long long clock = now.tv_sec * 1000000000LL + now.tv_nsec;
        if (clock > ctime + (st.st_ctim.tv_nsec == 0 ? 1000000000LL : 0) + 20000000LL) return;
        const timespec nap{0, 5000000L};
        nanosleep(&nap, nullptr);
    }
}

// Whether reads of `file` may go without a lock on its file system.
bool times_tell(const std::string &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool tell = GRD_lock_times_tell(fd);
    if (fd >= 0) close(fd);
    return tell;
}

// A process that keeps a processor busy while it lives.
class BusyProcessor {
public:
    BusyProcessor()
    {
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            for (;;) asm volatile("" ::: "memory");
        }
    }
    ~BusyProcessor()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    BusyProcessor(const BusyProcessor &) = delete;
    BusyProcessor &operator=(const BusyProcessor &) = delete;

private:
    pid_t pid_ = -1;
};

// A file appended to while one slot reads record after record (a model
// writing its output): every record reads as on a fresh open of the whole
// file, as soon as it is whole and after, and the walk goes on from where
// it ended instead of starting again at each growth; a record not yet
// whole reads as absent without a message.  The GFS file (307
// messages, 343 fields) product by product; the NDFD file with bulletin
// headings followed by bare NGM products, ERA5 GRIB 1 members, and the NGM
// message of five fields followed by a bare product, each in pieces that
// end anywhere.  A reader fast against its writer (the file grows between
// reads, once every record whole so far was read) and one slow against it
// (the file grows in the middle of every read, so that a read without a
// lock finds it changed after the read and is done again under the lock),
// with another process keeping a processor busy beside them.
TEST_F(GribRecordOrder, GrowingFileIsWalkedOnFromWhereItEnded)
{
    const BusyProcessor busy;
    const std::string gfs = kShared + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";
    const std::string ngm = kShared + "/grib2/ngm.grib2";
    const std::string dspr = kShared + "/grib2/dspr.temp.bin";
    const std::string era5 = kShared + "/grib1/era5-levels-members.grib";
    for (const std::string &p : {gfs, ngm, dspr, era5, kNgmOne}) NEED(p);
    const std::string bare = slurp(ngm);
    struct Case {
        const char *name;
        std::vector<std::string> pieces;
    } cases[] = {
        {"GFS product by product", by_product(slurp(gfs))},
        {"NDFD with headings, then NGM, 997 octets at a time", by_octets(slurp(dspr) + bare, 997)},
        {"ERA5 members, 4001 octets at a time", by_octets(slurp(era5), 4001)},
        {"NGM fields in one message, then a product, 613 octets at a time",
         by_octets(slurp(kNgmOne) + bare.substr(0, by_product(bare)[0].size()), 613)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string whole;
        for (const std::string &p : c.pieces) whole += p;
        const int ffd = open(write("fresh.grib", whole));
        std::vector<Outcome> expect;
        for (int k = 0;; ++k) {
            expect.push_back(read_one(ffd, k));
            if (expect.back().res != 0) break;
        }
        GRD_close(ffd);
        const size_t records = expect.size() - 1;
        ASSERT_GT(records, 4u);

        for (bool slow : {false, true}) {
            SCOPED_TRACE(slow ? "reader slower than its writer" : "reader faster than its writer");
            const std::string file = write("growing.grib", c.pieces[0]);
            g_grower = Grower{file, std::vector<std::string>(c.pieces.begin() + 1, c.pieces.end())};
            const long walks = GRIB_grd_walks_begun();
            const int fd = open(file);
            size_t next = 0;  // the first record not read yet
            size_t reads = 0, again = 0;
            // One read of the next record; false when it is not there (yet).
            const auto read_next = [&]() -> bool {
                const Outcome got = read_one(fd, static_cast<int>(next));
                ++reads;
                // A record not yet written whole is no failure yet: it
                // reads as absent, without a message of a cut product.
                if (got.res != 0) {
                    EXPECT_FALSE(got.said) << "record " << next << ": " << all_messages();
                    return false;
                }
                EXPECT_LT(next, records);
                EXPECT_EQ(describe(got), describe(next < records ? expect[next] : Outcome{}))
                    << "record " << next;
                ++next;
                return true;
            };
            if (!slow) {
                // Every record that is whole now, then one past them; then
                // the file grows.
                for (;;) {
                    while (read_next() && next <= records) {
                    }
                    if (g_grower.done()) break;
                    g_grower.grow();
                }
            } else {
                // Each piece comes in the middle of a read without a lock:
                // the file settles, a read under the lock looks at it, and
                // the next read, checked after it read, finds it grown.
                // (The read under the lock reads the record before: one not
                // whole found so twice at one size would be cut for good.)
                GRD_lock_read_seam(grow_in_read);
                for (bool more = true; (more || !g_grower.done()) && next <= records;) {
                    settle(file);
                    if (next > 0) {
                        ++reads;
                        EXPECT_EQ(describe(read_one(fd, static_cast<int>(next - 1))), describe(expect[next - 1]));
                    }
                    // The header of the next record, read as the file grows.
                    g_grower.armed = true;
                    g_grower.seams = 0;
                    Grid head;
                    int num = static_cast<int>(next);
                    messages().clear();
                    const int res = GRD_read(fd, &head.r, 1, &num);
                    ++reads;
                    g_grower.armed = false;
                    // Checked without a lock, then read under it: done again.
                    again += g_grower.seams == 2;
                    if (res == 0 && next < records) {
                        EXPECT_EQ(head.r.var, expect[next].var) << "record " << next;
                        EXPECT_EQ(head.r.level, expect[next].level) << "record " << next;
                    } else {
                        EXPECT_EQ(all_messages(), "") << "record " << next;
                    }
                    more = read_next();
                }
                while (read_next() && next <= records) {
                }
            }
            GRD_lock_read_seam(nullptr);
            ASSERT_FALSE(g_grower.failed);
            EXPECT_EQ(next, records);
            const long walked = GRIB_grd_walks_begun() - walks;
            EXPECT_EQ(walked, 1);
            std::printf("[ growing  ] %s, %s: %zu pieces, %zu reads (%zu done again under the lock), %zu records, "
                        "%ld walks from the start\n",
                        c.name, slow ? "slow reader" : "fast reader", c.pieces.size(), reads, again, records, walked);
            // The slow reader's reads met the growth without a lock, where
            // the file system's times allow such reads.
            if (slow && times_tell(file)) {
                EXPECT_GT(again, 0u);
            }
            // All of them again, backwards.
            for (size_t k = records + 1; k-- > 0;) {
                SCOPED_TRACE("record " + std::to_string(k));
                EXPECT_EQ(describe(read_one(fd, static_cast<int>(k))), describe(expect[k]));
            }
            GRD_close(fd);
        }
    }
}

// A bare product behind a bulletin heading of the form NDFD files carry
// ("****" and the product length, the heading, CR CR LF).
std::string wrapped(const std::string &heading, const std::string &product)
{
    char len[11];
    std::snprintf(len, sizeof len, "%010zu", product.size());
    return std::string("****") + len + "****\n" + heading + "\r\r\n" + product;
}

// The edition 2 message `msg` (one message) with the runs of sections 4 to
// 7 of its fields in reverse order: the same length and the same first
// octets, other fields at other offsets.
std::string fields_reversed(const std::string &msg)
{
    const auto u = [&](size_t at) { return static_cast<unsigned char>(msg[at]); };
    std::string prefix = msg.substr(0, 16);
    std::vector<std::string> fields;
    size_t at = 16;
    while (at + 4 <= msg.size() && msg.compare(at, 4, "7777") != 0) {
        const size_t len = static_cast<size_t>(u(at)) << 24 | u(at + 1) << 16 | u(at + 2) << 8 | u(at + 3);
        const int sect = u(at + 4);
        if (len < 5 || at + len > msg.size()) return {};
        if (sect == 4) fields.emplace_back();
        (fields.empty() ? prefix : fields.back()) += msg.substr(at, len);
        at += len;
    }
    std::string out = prefix;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) out += *it;
    return out + msg.substr(at);
}

// A file rewritten in place between reads, however its reader learns of
// it: every record reads as on a fresh open of the new content (checked
// against ecCodes), or is refused with a message that says the file
// changed.  The reader learns of it by GRD_rewind; by the change of size
// or times alone; or, with the size and times kept (a rewrite within one
// tick of the file clock, set up through the seam), by each read's check
// of its record; or by the change of size or times of a file its walk
// found unchanged for an hour, whose reads check nothing of their records
// (so a file that only grew is told from one written anew by how its
// first and last products walked frame).  Meanwhile another file with bulletin headings is read in
// the other slot, so that what its reads leave behind has no say in how
// this file is walked.  Cases, each both ways: bare NGM products and the
// NDFD file with headings followed by them; one NGM message of five fields
// and the same message with its fields in reverse order (the same size,
// the same first octets), and that message grown by a product; ERA5 GRIB 1
// members in two orders (the same size and first octets), and a file of
// GRIB 1 products with headings followed by a bare one; a bare product
// followed by the message of five fields twice, and that message followed
// by a bare product, then grown with the fields reversed (the last or the
// first product changed, and a product between them).
TEST_F(GribRecordOrder, RewrittenFileReadsAsItsNewContent)
{
    const std::string ngm = kShared + "/grib2/ngm.grib2";
    const std::string dspr = kShared + "/grib2/dspr.temp.bin";
    const std::string era5 = kShared + "/grib1/era5-levels-members.grib";
    const std::string fnmoc = kShared + "/grib1/fnmoc_airtmp_mercator.grib1";
    for (const std::string &p : {ngm, dspr, era5, fnmoc, kNgmOne}) NEED(p);
    NEED_PEERS();
    const std::string one = slurp(kNgmOne), bare = slurp(ngm), ndfd = slurp(dspr), e = slurp(era5);
    const std::string reversed = fields_reversed(one);
    const std::string first = by_product(bare)[0];
    ASSERT_EQ(reversed.size(), one.size());
    ASSERT_NE(reversed, one);
    ASSERT_EQ(reversed.substr(0, 32), one.substr(0, 32));
    const size_t m = 14760;  // one ERA5 product and its padding
    const std::string m0 = e.substr(0, m), m1 = e.substr(m, m), m2 = e.substr(2 * m, m);
    struct Case {
        const char *name;
        std::string a, b;
    } cases[] = {
        {"bare NGM / NDFD with headings, then NGM", bare, ndfd + bare},
        {"NGM fields in one message / reversed", one, reversed},
        {"NGM fields in one message / reversed, grown", one, reversed + bare.substr(0, 1961)},
        {"a product, then NGM fields in one message twice / reversed, grown", first + one + one,
         first + reversed + reversed + first},
        {"NGM fields in one message, then a product / reversed, grown", one + first, reversed + first + first},
        {"ERA5 members / other order", m0 + m1 + m2, m2 + m0 + m1},
        {"GRIB 1 with headings, then bare", m0 + m1, wrapped("YTAA98 KWBN 292156", m0) + wrapped("YTAB98 KWBN 292156", m2) +
                                                         slurp(fnmoc)},
    };
    const char *how[] = {"rewound", "size or times changed", "size and times kept",
                         "size or times changed, walked long after its last change"};
    for (const Case &c : cases) {
        for (bool forth : {true, false}) {
            const std::string &from = forth ? c.a : c.b, &to = forth ? c.b : c.a;
            const std::string fresh = write("fresh.grib", to);
            const std::vector<Field> want = peer_fields(fresh);
            ASSERT_FALSE(want.empty()) << c.name;
            const int n = static_cast<int>(want.size()) + 1;
            const int ffd = open(fresh);
            const std::vector<Outcome> expect = read_all(ffd, n);
            GRD_close(ffd);
            for (size_t k = 0; k < want.size(); ++k) {
                SCOPED_TRACE(std::string(c.name) + ": fresh record " + std::to_string(k));
                ASSERT_EQ(expect[k].res, 0);
                EXPECT_EQ(expect[k].count, want[k].count);
                EXPECT_NEAR(expect[k].sum, want[k].sum, 1e-5 * std::fabs(want[k].sum) + 0.05);
            }
            for (int mode = 0; mode < 4; ++mode) {
                SCOPED_TRACE(std::string(c.name) + (forth ? "" : " (the other way)") + ", " + how[mode]);
                const std::string file = write("file.grib", from);
                // A file its walk finds unchanged for long: its reads
                // check nothing of their records, so a file that grew is
                // taken up only when its products frame as they did.
                GRIB_grd_settled(mode == 3);
                struct stat before {};
                ASSERT_EQ(stat(file.c_str(), &before), 0);
                const int fd = open(file);
                const int other = open(write("other.grib", ndfd + bare));
                read_all(fd, n);
                read_one(other, 1);
                {
                    std::ofstream out(file, std::ios::binary | std::ios::trunc);
                    out.write(to.data(), static_cast<std::streamsize>(to.size()));
                    out.close();
                    ASSERT_TRUE(out.good());
                }
                struct stat after {};
                ASSERT_EQ(stat(file.c_str(), &after), 0);
                ASSERT_EQ(after.st_ino, before.st_ino);
                if (mode == 0) {
                    ASSERT_EQ(GRD_rewind(fd), 0);
                }
                GRIB_grd_stat_blind(mode == 2);
                // Every record forwards, the other file read between them,
                // then backwards.
                std::vector<int> order;
                for (int k = 0; k < n; ++k) order.push_back(k);
                for (int k = n - 1; k >= 0; --k) order.push_back(k);
                for (size_t i = 0; i < order.size(); ++i) {
                    const int k = order[i];
                    SCOPED_TRACE("record " + std::to_string(k));
                    if (i < static_cast<size_t>(n)) read_one(other, k % 4);
                    messages().clear();
                    const Outcome got = read_one(fd, k);
                    if (got.res != 0 && expect[static_cast<size_t>(k)].res == 0) {
                        EXPECT_NE(all_messages().find("GRIB file changed"), std::string::npos) << describe(got);
                    } else {
                        EXPECT_EQ(describe(got), describe(expect[static_cast<size_t>(k)]));
                    }
                }
                GRIB_grd_stat_blind(false);
                GRIB_grd_settled(false);
                GRD_close(other);
                GRD_close(fd);
            }
        }
    }
}

// The walk of a file depends neither on what the reads of another file
// left behind nor on the style the file's products had before a rewrite:
// the NGM file opened, rewritten in place as the NDFD file with bulletin
// headings followed by the NGM products and rewound, then read in turns
// with a second open of it (headers and fields, in an order that once
// made the walk step over the first bare product after the headings),
// gives ecCodes' fields.
TEST_F(GribRecordOrder, WalkOwesNothingToAnotherFilesReads)
{
    const std::string ngm = kShared + "/grib2/ngm.grib2";
    const std::string dspr = kShared + "/grib2/dspr.temp.bin";
    NEED(ngm);
    NEED(dspr);
    NEED_PEERS();
    const std::string file = write("mixed.grib2", slurp(dspr) + slurp(ngm));
    const std::vector<Field> want = peer_fields(file);
    ASSERT_EQ(want.size(), 9u);
    // The first open learns the NGM file's style (bare products) before
    // the file is rewritten in place and rewound.
    write("mixed.grib2", slurp(ngm));
    const int a = open(file);
    write("mixed.grib2", slurp(dspr) + slurp(ngm));
    ASSERT_EQ(GRD_rewind(a), 0);
    const int b = open(file);
    const struct {
        int fd, record, rep;
    } turns[] = {{a, 3, 1}, {a, 3, 0}, {b, 8, 1}, {b, 3, 1}, {a, 1, 0}, {a, 6, 0}, {b, 4, 0}, {a, 8, 0}, {a, 5, 0}};
    for (const auto &t : turns) {
        SCOPED_TRACE((t.fd == a ? "first open, record " : "second open, record ") + std::to_string(t.record));
        Grid g;
        int num = t.record;
        ASSERT_EQ(GRD_read(t.fd, &g.r, t.rep, &num), 0) << all_messages();
        if (t.rep == 0) expect_field(g.r, want[static_cast<size_t>(t.record)]);
    }
    GRD_close(b);
    GRD_close(a);
}

}  // namespace
