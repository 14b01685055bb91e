// GRIB edition 2 values of real files (shared data folder) against
// ecCodes and a reference decode: every packing the package reads, the
// packings and grids it does not read, and truncated copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/date.h"
#include "core/var_tool.h"
#include "gridfile/grib2_ahead.h"
#include "grib2_fixture.h"
#include "../support/peer_tool.h"
#include "maps/plt_labl.h"
#include "../support/peer_tool.h"

using namespace gridfix;
using namespace g2;

// Hands the sanitizer allocator's quarantine and caches back to the
// system; absent without a sanitizer.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

namespace {

const std::string kData = ZEV_SHARED_DATA "/grib2/";

class Grib2Files : public Grib2Test {
protected:
    // Reads record n of `path` with values into g: the result of GRD_read.
    int values(const std::string &path, Grid &g, int n)
    {
        const int fd = open(path);
        if (fd < 0) return -1;
        int result = -1;
        for (int i = 0; i <= n; ++i) {
            int num = i;
            result = GRD_read(fd, &g.r, i == n ? 0 : 1, &num);
            if (result != 0) break;
        }
        GRD_close(fd);
        return result;
    }
};

// Minimum, maximum and mean over the points with a value, their count and
// three values in place.  Reference values:
//   grib_get -F %.6g -w count=N -p Ni,Nj,max,min,average,numberOfMissing FILE
//   grib_get_data -m -9999 -F %.6g -w count=N FILE   (values in message order)
// The tolerance is half the packing's step 2^E 10^-D (binaryScaleFactor,
// decimalScaleFactor) plus the six digits printed.
TEST_F(Grib2Files, ValuesMatchEcCodes)
{
    struct Case {
        const char *file;
        int record;       // from 0 (ecCodes' count - 1)
        int nx, ny;
        double max, min, mean;
        int missing;
        double step;
        int at[3];        // grid points (row 0 the northern row) ...
        float value[3];   // ... and their values
    } cases[] = {
        // Complex packing and spatial differencing of order 1 (GFS 2.5 degrees).
        {"gfs.t12z.pgrbf120.2p5deg.grib2", 0, 144, 73, 31878.3, 28072, 30734.3, 0, 0.01, {0, 1, 2}, {28294.8f, 28294.8f, 28294.8f}},
        // ... with a bitmap.
        {"gfs.t12z.pgrbf120.2p5deg.grib2", 206, 144, 73, 312.05, 227.02, 264.806, 6919, 0.01, {0, 543, 544}, {-9999, 249.62f, 250.87f}},
        // Order 2 on a Lambert grid, rows south to north (message row 0 is grid row 64).
        {"nam.t00z.awp21100.tm00.grib2", 0, 93, 65, 102822, 100071, 101494, 0, 0.16, {64 * 93, 64 * 93 + 1, 64 * 93 + 2}, {100746, 100758, 100778}},
        // Complex packing with missing value management, alternating rows.
        {"ds.snow.grib2", 0, 1073, 689, 0, 0, 0, 399721, 0.001, {0, 1, 2}, {-9999, -9999, -9999}},
        {"ds.sky.grib2", 0, 177, 129, 47, 15, 16.9309, 3756, 1, {128 * 177, 128 * 177 + 1, 128 * 177 + 2}, {-9999, -9999, -9999}},
        {"dspr.temp.bin", 0, 339, 224, 307, 294.3, 302.032, 406, 0.1, {223 * 339, 223 * 339 + 1, 223 * 339 + 2}, {-9999, 302, 302}},
        // JPEG 2000: an image of the grid, rows south to north.
        {"sref_eta.grib2", 0, 139, 107, 31.6385, 0.763504, 8.01787, 0, 0.125, {106 * 139, 106 * 139 + 1, 106 * 139 + 2}, {24.7635f, 24.3885f, 23.3885f}},
        // JPEG 2000: one row of the values, with a bitmap.
        {"gdaswave.t00z.wcoast.0p16.f000.grib2", 0, 241, 151, 16.43, 0.1, 5.64625, 25350, 0.01, {89, 90, 92}, {-9999, 14.76f, 14.51f}},
        {"gdaswave.t00z.wcoast.0p16.f000.grib2", 18, 241, 151, 359.94, 0.1, 219.313, 26044, 0.01, {0, 1, 2}, {-9999, -9999, -9999}},
        // Simple packing.
        {"regular_latlon_surface.grib2", 0, 16, 31, 311.099, 270.467, 291.585, 0, 0.001, {0, 1, 2}, {279, 279.961f, 278.531f}},
        {"ngm.grib2", 0, 53, 45, 52, 0, 17.0335, 0, 1, {44 * 53, 44 * 53 + 1, 44 * 53 + 2}, {42, 42, 42}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " #" + std::to_string(c.record));
        const std::string p = kData + c.file;
        NEED(p);
        Grid g;
        ASSERT_EQ(values(p, g, c.record), 0) << all_messages();
        ASSERT_EQ(g.r.domain.nx, c.nx);
        ASSERT_EQ(g.r.domain.ny, c.ny);
        double lo = 1e30, hi = -1e30, sum = 0;
        int have = 0;
        for (int i = 0; i < c.nx * c.ny; ++i) {
            const float v = g.at(i);
            if (v == -9999.0f) continue;
            lo = std::min(lo, double(v));
            hi = std::max(hi, double(v));
            sum += v;
            ++have;
        }
        EXPECT_EQ(c.nx * c.ny - have, c.missing);
        const auto tol = [&](double ref) { return c.step / 2 + 1e-5 * std::fabs(ref) + 1e-6; };
        if (have > 0) {
            EXPECT_NEAR(hi, c.max, tol(c.max));
            EXPECT_NEAR(lo, c.min, tol(c.min));
            EXPECT_NEAR(sum / have, c.mean, tol(c.mean));
        }
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(g.at(c.at[k]), c.value[k], tol(c.value[k])) << "point " << c.at[k];
    }
}

// Every field of the GFS (343) and wave (19) files decodes.
TEST_F(Grib2Files, EveryFieldDecodes)
{
    for (const auto &[file, count] : {std::pair<const char *, int>{"gfs.t12z.pgrbf120.2p5deg.grib2", 343},
                                      {"gdaswave.t00z.wcoast.0p16.f000.grib2", 19}}) {
        const std::string p = kData + file;
        NEED(p);
        EXPECT_EQ(walk(p, 0), count) << file << "\n" << all_messages();
    }
}

// Points consecutive along columns, south to north, with a bitmap (2 x 3,
// scanning mode 0x60).  ecCodes (grib_get_data) places 1 at (1N, 0E),
// 2 at (2N, 0E), 3 at (0N, 1E), 4 at (1N, 1E), 5 at (2N, 1E); (0N, 0E)
// has no value.
TEST_F(Grib2Files, ColumnsConsecutiveWithBitmap)
{
    const std::string p = kData + "scanning_mode_with_bitmap.grib2";
    NEED(p);
    Grid g;
    ASSERT_EQ(values(p, g, 0), 0);
    ASSERT_EQ(g.r.domain.nx, 2);
    ASSERT_EQ(g.r.domain.ny, 3);
    EXPECT_EQ(std::vector<float>(g.r.grid, g.r.grid + 6), (std::vector<float>{2, 5, 1, 4, -9999, 3}));
}

// Run length with level values: the fourth field of the JMA nowcast equals
// the reference decode point for point (tornado-wgrib2-le.bin.xz: 86016
// little-endian floats in message order, 9.999e20 where undefined).
TEST_F(Grib2Files, RunLengthMatchesTheReferenceDecode)
{
    const std::string p = kData + "Z__C_RJTD_20160822020000_NOWC_GPV_Ggis10km_Pphw10_FH0000-0100_grib2.bin";
    const std::string ref = kData + "tornado-wgrib2-le.bin.xz";
    NEED(p);
    NEED(ref);
    std::vector<float> want(86016);
    if (!peer::tool("xz")) GTEST_SKIP() << "xz (xz-utils) not installed";
    FILE *xz = popen(("xz -dc '" + ref + "'").c_str(), "r");
    ASSERT_NE(xz, nullptr);
    const size_t got = std::fread(want.data(), sizeof(float), want.size(), xz);
    ASSERT_EQ(pclose(xz), 0) << "xz cannot unpack " << ref;
    ASSERT_EQ(got, want.size()) << ref;
    Grid g;
    ASSERT_EQ(values(p, g, 3), 0) << all_messages();
    ASSERT_EQ(g.r.domain.nx * g.r.domain.ny, 86016);
    int differ = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const float w = want[i] > 1e20f ? -9999.0f : want[i];
        differ += g.at(static_cast<int>(i)) != w;
    }
    EXPECT_EQ(differ, 0);
}

// Forecast times in minutes: the JMA nowcast's seven fields are 0 to 60
// minutes from 02:00Z 22 August 2016 (grib_ls -p indicatorOfUnitOfTimeRange,
// forecastTime,validityDate,validityTime: unit 0, 0 10 ... 60, valid 200
// 210 ... 300).  Whole hours go into the time code; the minutes the code
// cannot hold move the date the field is counted from, so that the date
// plus the forecast hours is the valid time.
TEST_F(Grib2Files, ForecastTimesInMinutes)
{
    const std::string p = kData + "Z__C_RJTD_20160822020000_NOWC_GPV_Ggis10km_Pphw10_FH0000-0100_grib2.bin";
    NEED(p);
    const int fd = open(p);
    ASSERT_GE(fd, 0);
    Date base{};
    base.year = 2016;
    base.month = 8;
    base.day = 22;
    base.hour = 2;
    for (int n = 0; n < 7; ++n) {
        SCOPED_TRACE(n);
        Grid g;
        int num = n;
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0) << all_messages();
        EXPECT_EQ(g.r.time, n == 6 ? 1 : 0);
        Date d = g.r.date;
        d.sec = 0;
        EXPECT_EQ(DATE_num_sec(&d) + 3600LL * g.r.time - DATE_num_sec(&base), 600LL * n);
        EXPECT_EQ(g.r.date.min, n == 6 ? 0 : 10 * n);
        // The labels give the valid time.
        const std::string label = g.r.datim;
        if (n == 1) {
            EXPECT_NE(label.find("0210Z"), std::string::npos) << label;
        } else if (n == 6) {
            EXPECT_NE(label.find("valid 3Z MON 22 AUG 16"), std::string::npos) << label;
        }
    }
    GRD_close(fd);
}

// Names: a parameter the table has no row for (discipline 0, category 19,
// number 223; grib_ls gives shortName "unknown") is named by its numbers,
// never by the edition 1 parameter 223; the three swell partitions of the
// wave file (surface 241 with values 1, 2 and 3) get three labels, and no
// level type goes without a text.
TEST_F(Grib2Files, UnknownParametersAndSwellPartitions)
{
    const std::string hlya = kData + "HLYA10_KWBC_wmo_heading.grib2";
    const std::string wave = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(hlya);
    NEED(wave);
    Grid g;
    ASSERT_EQ(read(slurp(hlya), g, 0), 0);
    EXPECT_STREQ(g.r.info, "100 mb Unknown param 0-19-223") << g.r.info;
    EXPECT_EQ(std::string(g.r.info).find("canopy"), std::string::npos);
    // Plot titles and file names are built from the variable number: it
    // names the same parameter, as description and as abbreviation.
    EXPECT_EQ(g.r.var, 19223);
    char text[128];
    EXPECT_STREQ(VAR_str(text, g.r.var, g.r.units), "Unknown param 0-19-223");
    VAR_make_datatype(g.r.time, g.r.ltype, g.r.level, g.r.var, g.r.units, text);
    EXPECT_STREQ(text, g.r.info);
    PLT_set_label_type(-1);
    EXPECT_STREQ(VAR_str(text, g.r.var, ""), "unknown_0_19_223");
    PLT_set_label_type(0);

    messages().clear();
    const int fd = open(wave);
    ASSERT_GE(fd, 0);
    std::vector<std::string> swell;
    for (int n = 0; n < 19; ++n) {
        Grid h;
        int num = n;
        ASSERT_EQ(GRD_read(fd, &h.r, 1, &num), 0);
        if (h.r.ltype == 241) swell.push_back(h.r.info);
    }
    GRD_close(fd);
    ASSERT_EQ(swell.size(), 9u);
    EXPECT_NE(swell[0], swell[1]);
    EXPECT_NE(swell[1], swell[2]);
    EXPECT_NE(swell[0], swell[2]);
    EXPECT_EQ(swell[0].find("Sequence 1"), 0u) << swell[0];
    EXPECT_EQ(all_messages().find("no ltype"), std::string::npos) << all_messages();
}

// A rewind inside a message of several fields: the next read of record 0
// starts again at the product's wrapper and gives the first field, as a
// fresh open does (the JMA nowcast holds its seven fields in one message).
TEST_F(Grib2Files, RewindInsideAMessageReadsTheFirstFieldAgain)
{
    const std::string p = kData + "Z__C_RJTD_20160822020000_NOWC_GPV_Ggis10km_Pphw10_FH0000-0100_grib2.bin";
    NEED(p);
    Grid first;
    ASSERT_EQ(values(p, first, 0), 0);
    const int fd = open(p);
    ASSERT_GE(fd, 0);
    Grid g;
    for (int i = 0; i <= 3; ++i) {
        int num = i;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << i;
    }
    ASSERT_EQ(GRD_rewind(fd), 0);
    Grid again;
    int num = 0;
    EXPECT_EQ(GRD_read(fd, &again.r, 0, &num), 0) << all_messages();
    GRD_close(fd);
    ASSERT_EQ(again.r.domain.nx * again.r.domain.ny, first.r.domain.nx * first.r.domain.ny);
    int differ = 0;
    for (int i = 0; i < first.r.domain.nx * first.r.domain.ny; ++i) differ += again.at(i) != first.at(i);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(again.r.time, first.r.time);
}

// Packings and grids that are not read: the message, the read fails, and
// the header still reads.
TEST_F(Grib2Files, UnreadPackingsAndGridsFail)
{
    struct Case {
        const char *file;
        const char *text;
    } cases[] = {
        {"HLYA10_KWBC_wmo_heading.grib2", "GRIB_DS: Unsupported data template: 41\n"},
        {"MRMS_LowLevelCompositeReflectivity_00.50_20141207-072038.grib2", "GRIB_DS: Unsupported data template: 41\n"},
        {"ecmwf_second_order_temperature_regular.grib2", "GRIB_DS: Unsupported data template: 50002\n"},
        {"Eumetsat.VerticalPerspective.grib2", "GRIB_DS: Unsupported grid template: 90\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string p = kData + c.file;
        NEED(p);
        messages().clear();
        Grid g;
        EXPECT_EQ(values(p, g, 0), -1);
        EXPECT_NE(all_messages().find(c.text), std::string::npos) << all_messages();
        EXPECT_EQ(walk(p, 1), 1);
    }
}

// Section 5 giving fewer or more data points than the bitmap marks: the
// six-point field with a bitmap of five points
// (scanning_mode_with_bitmap.grib2), simple packed and repacked by
// "grib_set -r -s packingType=grid_complex", with octets 6-9 of section 5
// edited.  ecCodes refuses the short ones ("number of coded values does not
// match bitmap", grib_get_data fails); the package refuses every count but
// the bitmap's, with a message, and reads the unedited ones.  (ecCodes
// reads a complex-packed field with too many points by its group lengths;
// the package refuses it as it always has, the values being without a
// point.)
TEST_F(Grib2Files, DataPointsOtherThanTheBitmapMarks)
{
    const std::string p = kData + "scanning_mode_with_bitmap.grib2";
    NEED(p);
    if (!peer::tool("grib_set") || !peer::tool("grib_get_data")) GTEST_SKIP() << "ecCodes tools not installed";
    const std::string complex = path("complex.grib2");
    ASSERT_EQ(std::system(("grib_set -r -s packingType=grid_complex " + p + " " + complex).c_str()), 0);
    // The copy of `file` with section 5's number of data points set to n.
    const auto with_points = [&](const std::string &file, unsigned n) {
        std::string b = slurp(file);
        for (size_t at = 16; at + 5 <= b.size() && b.compare(at, 4, "7777") != 0;) {
            const auto *q = reinterpret_cast<const unsigned char *>(b.data() + at);
            const size_t len = size_t{q[0]} << 24 | size_t{q[1]} << 16 | size_t{q[2]} << 8 | q[3];
            if (len < 5) break;
            if (q[4] == 5)
                for (int k = 0; k < 4; ++k) b[at + 5 + static_cast<size_t>(k)] = static_cast<char>(n >> (24 - 8 * k) & 0xFF);
            at += len;
        }
        return write("points.grib2", b);
    };
    for (const std::string &file : {p, complex}) {
        for (unsigned n : {5u, 4u, 1u, 6u, 9u}) {
            SCOPED_TRACE(file + ", " + std::to_string(n) + " data points");
            const std::string edited = with_points(file, n);
            const std::string cmd = "grib_get_data -m -9999 " + edited + " > /dev/null 2>&1";
            const bool theirs = std::system(cmd.c_str()) == 0;
            if (n <= 5 || file == p) {
                EXPECT_EQ(theirs, n == 5);
            }
            messages().clear();
            Grid g;
            const int res = values(edited, g, 0);
            if (n == 5) {
                ASSERT_EQ(res, 0) << all_messages();
                int set = 0;
                for (int i = 0; i < g.r.domain.nx * g.r.domain.ny; ++i) set += g.at(i) != -9999.0f;
                EXPECT_EQ(set, 5);
                continue;
            }
            EXPECT_EQ(res, -1);
            EXPECT_EQ(all_messages(), "GRIB_DS: " + std::to_string(n) + " data points for 5 points of the bitmap\n");
        }
    }
}

// The same rule on real fields with bitmaps: the GFS temperature at
// 1829 m (9351 of 10512 points marked) repacked simple by
// "grib_set -r -s packingType=grid_simple", and the first GDAS wave field
// (JPEG 2000, 11041 marked), with section 5 counting 5 points more or
// fewer.  grib_get_data and grib_dump refuse each edited field; the
// package refuses it with a message naming both counts, and reads the
// unedited field with ecCodes' number of values.
TEST_F(Grib2Files, BitmapCountOfRealFields)
{
    const std::string gfs = kData + "gfs.t12z.pgrbf120.2p5deg.grib2", wave = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(gfs);
    NEED(wave);
    for (const char *tool : {"grib_copy", "grib_set", "grib_get_data", "grib_dump"})
        if (!peer::tool(tool)) GTEST_SKIP() << tool << " not installed";
    const auto sh = [](const std::string &cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; };
    const std::string t1829 = path("t1829.grib2"), simple = path("simple.grib2"), jpeg = path("jpeg.grib2");
    ASSERT_TRUE(sh("grib_copy -w count=291 " + gfs + " " + t1829));
    ASSERT_TRUE(sh("grib_set -r -s packingType=grid_simple " + t1829 + " " + simple));
    ASSERT_TRUE(sh("grib_copy -w count=1 " + wave + " " + jpeg));
    const auto with_points = [&](const std::string &file, long delta, long &marked) {
        std::string b = slurp(file);
        for (size_t at = 16; at + 9 <= b.size() && b.compare(at, 4, "7777") != 0;) {
            const auto *q = reinterpret_cast<const unsigned char *>(b.data() + at);
            const size_t len = size_t{q[0]} << 24 | size_t{q[1]} << 16 | size_t{q[2]} << 8 | q[3];
            if (len < 5) break;
            if (q[4] == 5) {
                marked = long{q[5]} << 24 | long{q[6]} << 16 | long{q[7]} << 8 | q[8];
                const unsigned long n = static_cast<unsigned long>(marked + delta);
                for (int k = 0; k < 4; ++k) b[at + 5 + static_cast<size_t>(k)] = static_cast<char>(n >> (24 - 8 * k) & 0xFF);
            }
            at += len;
        }
        return write("edited.grib2", b);
    };
    const struct {
        const std::string &file;
        long marked;  // grib_get -p numberOfValues
    } cases[] = {{simple, 9351}, {jpeg, 11041}};
    for (const auto &c : cases) {
        for (long delta : {0L, 5L, -5L}) {
            SCOPED_TRACE(c.file + " " + std::to_string(delta));
            long marked = 0;
            const std::string edited = with_points(c.file, delta, marked);
            ASSERT_EQ(marked, c.marked);
            // grib_dump prints the values' error and goes on (or aborts, on
            // the short JPEG field); grib_get_data fails.
            const bool theirs = sh("grib_get_data -m -9999 " + edited);
            const std::string dump = path("dump.txt");
            const bool dumped = sh("(grib_dump " + edited + " > " + dump + " 2>&1)");
            const bool dump_refused = !dumped || slurp(dump).find("ECCODES ERROR") != std::string::npos;
            EXPECT_EQ(theirs, delta == 0);
            EXPECT_EQ(dump_refused, delta != 0);
            messages().clear();
            Grid g;
            const int res = values(edited, g, 0);
            if (delta == 0) {
                ASSERT_EQ(res, 0) << all_messages();
                int set = 0;
                for (int i = 0; i < g.r.domain.nx * g.r.domain.ny; ++i) set += g.at(i) != -9999.0f;
                EXPECT_EQ(set, c.marked);
                continue;
            }
            EXPECT_EQ(res, -1);
            EXPECT_EQ(all_messages(), "GRIB_DS: " + std::to_string(c.marked + delta) + " data points for " +
                                          std::to_string(c.marked) + " points of the bitmap\n");
        }
    }
}

// Truncated copies of each file: the read that meets the cut fails with a
// message; nothing crashes.
TEST_F(Grib2Files, TruncatedCopiesFailCleanly)
{
    const SettledFiles settled;
    for (const char *file : {"gfs.t12z.pgrbf120.2p5deg.grib2", "gdaswave.t00z.wcoast.0p16.f000.grib2", "sref_eta.grib2",
                             "nam.t00z.awp21100.tm00.grib2", "ds.snow.grib2", "ds.sky.grib2", "ngm.grib2",
                             "scanning_mode_with_bitmap.grib2", "HLYA10_KWBC_wmo_heading.grib2",
                             "Z__C_RJTD_20160822020000_NOWC_GPV_Ggis10km_Pphw10_FH0000-0100_grib2.bin",
                             "Eumetsat.VerticalPerspective.grib2"}) {
        const std::string p = kData + file;
        NEED(p);
        const std::string whole = slurp(p);
        const int all = walk(p, 0);
        for (double part : {0.97, 0.5, 0.1}) {
            SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(part));
            const size_t keep = static_cast<size_t>(static_cast<double>(whole.size()) * part);
            messages().clear();
            const int n = walk(write("cut.grb2", whole.substr(0, keep)), 0);
            EXPECT_LE(n, all);
            if (n < all || all == 0) {
                EXPECT_FALSE(all_messages().empty());
            }
        }
    }
}

// A damaged JPEG 2000 code stream: "jpc_decode error" and a failed read.
TEST_F(Grib2Files, DamagedCodeStream)
{
    const std::string p = kData + "sref_eta.grib2";
    NEED(p);
    std::string bytes = slurp(p);
    // The code stream starts with its SOC and SIZ markers (FF 4F FF 51).
    const size_t soc = bytes.find("\xFF\x4F\xFF\x51");
    ASSERT_NE(soc, std::string::npos);
    for (size_t i = soc + 2; i < soc + 40 && i < bytes.size(); ++i) bytes[i] = '\xFF';
    Grid g;
    EXPECT_EQ(read(bytes, g, 0, 0), -1);
    EXPECT_NE(all_messages().find("jpc_decode error\n"), std::string::npos) << all_messages();
}


// ---- JPEG 2000 fields decoded ahead on worker threads ----

// Processors the process may run on: the read-ahead needs two.
int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// On one processor the read-ahead runs no worker: the tests force one
// (GRIB2_ahead_force_workers) so that the workers run there too.  The
// reader waits for the module lock (GRIB2_ahead_patient), so that which
// fields come from the workers depends on what the tests wait for
// (GRIB2_ahead_settle, the hold), not on when a busy machine runs them.
class Grib2ReadAhead : public Grib2Files {
protected:
    void SetUp() override
    {
        Grib2Files::SetUp();
        MESS_set(1, kTraceLevel);
        if (processors() < 2) GRIB2_ahead_force_workers(1);
        GRIB2_ahead_patient(true);
    }
    void TearDown() override
    {
        GRIB2_ahead_reset();
        Grib2Files::TearDown();
    }
    static constexpr M_type kTraceLevel = 0x40000000;
    // The values of records `from` to `to` of `path` in that order (from
    // `from` down when to < from), read through one open file; a record
    // that cannot be read is an empty vector.  Records before the first
    // are passed as headers only.  With `settle` the workers finish their
    // window before each record is read, so that every field they were
    // given comes from them.
    std::vector<std::vector<float>> fields(const std::string &path, int from, int to, bool settle = false)
    {
        std::vector<std::vector<float>> out;
        const int fd = open(path);
        EXPECT_GE(fd, 0);
        if (fd < 0) return out;
        Grid g;
        for (int i = 0; i < std::min(from, to); ++i) {
            int num = i;
            EXPECT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
        }
        const int step = to < from ? -1 : 1;
        for (int n = from;; n += step) {
            int num = n;
            if (settle) GRIB2_ahead_settle();
            if (GRD_read(fd, &g.r, 0, &num) == 0 && g.r.grid)
                out.emplace_back(g.r.grid, g.r.grid + static_cast<size_t>(g.r.domain.nx) * g.r.domain.ny);
            else
                out.emplace_back();
            if (n == to) break;
        }
        GRD_close(fd);
        return out;
    }
    static size_t ahead_count()
    {
        size_t n = 0;
        for (const Message &m : messages()) n += m.text == "JPEG 2000 field decoded ahead\n";
        return n;
    }
    // The offset of the code stream of field `k` of a JPEG 2000 file.
    static size_t stream_of(const std::string &bytes, int k)
    {
        size_t at = 0;
        for (int i = 0; i <= k; ++i) {
            at = bytes.find("\xFF\x4F\xFF\x51", i ? at + 1 : 0);
            if (at == std::string::npos) break;
        }
        return at;
    }
};

// Fields read in file order are decoded ahead and equal, bit for bit, the
// same fields read backwards (no read-ahead) and each on its own.
TEST_F(Grib2ReadAhead, FieldsInOrderEqualFieldsReadAlone)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    const auto forward = fields(p, 0, 18, true);
    const size_t ahead = ahead_count();
    messages().clear();
    auto backward = fields(p, 18, 0);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(ahead_count(), 0u);
    ASSERT_EQ(forward.size(), 19u);
    for (int n = 0; n < 19; ++n) {
        SCOPED_TRACE("record " + std::to_string(n));
        ASSERT_EQ(forward[n].size(), 241u * 151u);
        EXPECT_EQ(forward[n], backward[n]);
    }
    const auto alone = fields(p, 11, 11);
    EXPECT_EQ(alone.front(), forward[11]);
    // The last field, decoded ahead, against ecCodes:
    //   grib_get -F %.6g -w count=19 -p max,min,average,numberOfMissing FILE
    //   359.94 0.1 219.313 26044   (packing step 0.01)
    double lo = 1e30, hi = -1e30, sum = 0;
    long have = 0;
    for (float v : forward[18]) {
        if (v == -9999.0f) continue;
        lo = std::min<double>(lo, v);
        hi = std::max<double>(hi, v);
        sum += v;
        ++have;
    }
    EXPECT_EQ(241 * 151 - have, 26044);
    EXPECT_NEAR(hi, 359.94, 0.01);
    EXPECT_NEAR(lo, 0.1, 0.01);
    EXPECT_NEAR(sum / std::max(have, 1L), 219.313, 0.01);
    // The 17 after the first two come from the workers (they finish their
    // window before each read).
    EXPECT_EQ(ahead, 17u);
    // Without that wait the reader decodes a field itself when no worker
    // has taken it yet: the values are the same.
    messages().clear();
    EXPECT_EQ(fields(p, 0, 18), forward);
    EXPECT_LE(ahead_count(), 17u);
}

// A damaged code stream among good ones: its record fails with the
// decoder's message whether or not a worker decoded it first, and the
// records around it keep their values.
TEST_F(Grib2ReadAhead, DamagedFieldAmongGoodOnes)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    const auto good = fields(p, 0, 18);
    std::string bytes = slurp(p);
    const size_t soc = stream_of(bytes, 7);
    ASSERT_NE(soc, std::string::npos);
    for (size_t i = soc + 2; i < soc + 40; ++i) bytes[i] = '\xFF';
    const std::string damaged = write("damaged.grb2", bytes);
    messages().clear();
    const auto got = fields(damaged, 0, 6);
    for (int n = 0; n <= 6; ++n) EXPECT_EQ(got[n], good[n]) << "record " << n;
    const auto seventh = fields(damaged, 7, 7);
    EXPECT_TRUE(seventh.front().empty());
    EXPECT_NE(all_messages().find("jpc_decode error\n"), std::string::npos);
    const auto rest = fields(damaged, 8, 18);
    for (int n = 8; n <= 18; ++n) EXPECT_EQ(rest[n - 8], good[n]) << "record " << n;
}

// A file rewritten in place after its streams were decoded ahead: a
// stream whose bytes changed is decoded anew, not taken from before.
TEST_F(Grib2ReadAhead, RewrittenFileIsDecodedAnew)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    const std::string bytes = slurp(p);
    const std::string copy = write("copy.grb2", bytes);
    fields(copy, 0, 2);  // streams from the fourth on are decoded ahead
    std::string damaged = bytes;
    const size_t soc = stream_of(damaged, 3);
    ASSERT_NE(soc, std::string::npos);
    for (size_t i = soc + 2; i < soc + 40; ++i) damaged[i] = '\xFF';
    {
        std::ofstream out(copy, std::ios::binary | std::ios::in);  // same file, same size
        out.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
    }
    messages().clear();
    const auto got = fields(copy, 3, 3);
    EXPECT_TRUE(got.front().empty());
    EXPECT_NE(all_messages().find("jpc_decode error\n"), std::string::npos);
}

// A child made by fork while workers decode ahead reads the file in order
// with the same values (its own workers; none of the parent's jobs).
TEST_F(Grib2ReadAhead, ForkedChildReadsAlone)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    const auto all = fields(p, 0, 18);
    const int fd = open(p);
    ASSERT_GE(fd, 0);
    Grid g;
    for (int n = 0; n < 2; ++n) {
        int num = n;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file opened before the fork is read on from where it was.
        bool same = true;
        for (int n = 2; n < 19; ++n) {
            int num = n;
            same = same && GRD_read(fd, &g.r, 0, &num) == 0 &&
                   std::equal(all[n].begin(), all[n].end(), g.r.grid);
        }
        _exit(same ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    GRD_close(fd);
}

// Under ThreadSanitizer the resident size holds the sanitizer's shadow of
// every octet the program touched and its own allocator's caches, which no
// purge hands back: it says nothing of the memory the read-ahead holds.
// There the read-ahead's own accounting (GRIB2_ahead_held) is checked
// alone.
#if defined(__SANITIZE_THREAD__)
constexpr bool kResidentMeaningful = false;
#else
constexpr bool kResidentMeaningful = true;
#endif

// Threads of the process now.
int tasks()
{
    int n = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A size of /proc/self/status in octets: "VmRSS" the resident size now,
// "VmHWM" its peak since the last reset_peak().
long status_size(const std::string &key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1)) * 1024;
    return -1;
}

// Resident size of the process in octets, after handing the allocator's
// freed memory back to the system (the sanitizer's quarantine and caches,
// or the C library's free lists).
long resident()
{
    if (__sanitizer_purge_allocator) __sanitizer_purge_allocator();
    malloc_trim(0);
    return status_size("VmRSS");
}

// Starts the peak resident size again from the size now; false where the
// system does not allow it.
bool reset_peak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// Workers take none of the program's signals: a program that reads the
// fields in order, blocks SIGUSR1 and waits for it with sigtimedwait gets
// it, while the workers are there.  kill sends it to the process, which
// the kernel hands to any thread that does not block it: a worker that
// did not would end the process (raise would aim at the reader alone).
// In a child, so that a failure ends only the child.
TEST_F(Grib2ReadAhead, WorkersTakeNoSignal)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    GRIB2_ahead_settle();
    const int before = tasks();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        GRIB2_ahead_force_workers(1);
        const int fd = open(p);
        Grid g;
        for (int n = 0; n < 19; ++n) {
            int num = n;
            if (GRD_read(fd, &g.r, 0, &num) != 0) _exit(2);
        }
        if (tasks() <= before) _exit(3);  // no worker ran
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
        kill(getpid(), SIGUSR1);
        const timespec wait{10, 0};
        const int got = sigtimedwait(&usr1, nullptr, &wait);
        GRD_close(fd);
        GRIB2_ahead_settle();  // _exit skips the exit hook that joins the ended pool
        _exit(got == SIGUSR1 ? 0 : 4);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// Ten copies of the wave file's first message, section 7 padded to
// 16,000,000 octets after its code stream (a hole of the file: the padding
// costs no disk).
std::string padded_file(const std::string &wave, const std::string &out)
{
    const std::string bytes = slurp(wave);
    constexpr unsigned long kSect7 = 16000000;
    // The sections of the first message: indicator, then length and number.
    const auto octets = [&](size_t at) { return reinterpret_cast<const unsigned char *>(bytes.data() + at); };
    size_t pos = 16, s7 = 0;
    while (pos + 5 <= bytes.size()) {
        if (bytes[pos + 4] == 7) {
            s7 = pos;
            break;
        }
        const unsigned long len = GRIB_be32(octets(pos));
        if (len < 5) break;
        pos += len;
    }
    if (!s7) return "";
    const size_t old7 = GRIB_be32(octets(s7));
    std::string head = bytes.substr(0, s7 + old7);
    const unsigned long long total = s7 + kSect7 + 4;
    for (int i = 0; i < 8; ++i) head[8 + i] = static_cast<char>(total >> (8 * (7 - i)) & 0xFF);
    for (int i = 0; i < 4; ++i) head[s7 + i] = static_cast<char>(kSect7 >> (8 * (3 - i)) & 0xFF);
    std::FILE *f = std::fopen(out.c_str(), "wb");
    if (!f) return "";
    for (int k = 0; k < 10; ++k) {
        const long at = static_cast<long>(k * total);
        std::fseek(f, at, SEEK_SET);
        std::fwrite(head.data(), 1, head.size(), f);
        std::fseek(f, at + static_cast<long>(total) - 4, SEEK_SET);
        std::fwrite("7777", 1, 4, f);
    }
    std::fclose(f);
    return out;
}

// Memory: the padded file read in order stays within the read-ahead's
// budget whatever the number of workers (4 is as many as any machine
// gets), and closing it joins the workers and gives back what the window
// held; the wave file read in order fills the window and gives it back
// the same way.
TEST_F(Grib2ReadAhead, MemoryWithinTheBudgetAndGivenBackAtClose)
{
    const std::string wave = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(wave);
    const std::string padded = padded_file(wave, path("padded.grb2"));
    ASSERT_FALSE(padded.empty());
    // Three fields in order start workers once, and with them a
    // sanitizer's own thread, which stays: the count after is the base.
    const auto first = fields(wave, 0, 2);
    GRIB2_ahead_settle();  // workers of pools ended before, joined
    const int threads = tasks();
    for (int workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        GRIB2_ahead_force_workers(workers);
        for (const std::string &file : {padded, wave}) {
            SCOPED_TRACE(file);
            const bool pad = file == padded;
            const long base = resident();
            long peak = 0, held = 0;
            const int fd = open(file);
            ASSERT_GE(fd, 0);
            Grid g;
            for (int n = 0; n < (pad ? 10 : 19); ++n) {
                int num = n;
                GRIB2_ahead_settle();
                held = std::max(held, GRIB2_ahead_held());
                // The peak of each read counts what was freed again too (the
                // streams read and the codec's buffers), from the memory
                // in use before it.
                const long now = resident();
                const bool peaks = reset_peak();
                ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << n;
                if (pad) {
                    EXPECT_TRUE(std::equal(first[0].begin(), first[0].end(), g.r.grid)) << n;
                }
                peak = std::max(peak, peaks ? status_size("VmHWM") : std::max(now, resident()));
            }
            EXPECT_LE(held, GRIB2_AHEAD_BUDGET);
            if (kResidentMeaningful) {
                EXPECT_LE(peak - base, GRIB2_AHEAD_BUDGET);
            }
            // A padded stream is not read ahead; the wave file's are.
            if (pad) {
                EXPECT_EQ(held, 0);
            } else {
                EXPECT_GT(held, 0);
                EXPECT_GT(tasks(), threads);
            }
            EXPECT_EQ(GRD_close(fd), 0);
            GRIB2_ahead_settle();  // joins the workers the close ended
            EXPECT_EQ(tasks(), threads);
            EXPECT_EQ(GRIB2_ahead_held(), 0);
            if (kResidentMeaningful) {
                EXPECT_LE(resident() - base, 4L << 20);
            }
        }
    }
}

// A worker the scheduler does not run (held before it decodes) is not
// waited for: the reader decodes every field itself, with the same values,
// while the held workers keep the fields they took, and the worker's image
// is dropped.
TEST_F(Grib2ReadAhead, ReaderDoesNotWaitForAHeldWorker)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    auto backward = fields(p, 18, 0);
    std::reverse(backward.begin(), backward.end());
    GRIB2_ahead_force_workers(2);
    GRIB2_ahead_settle();  // workers of pools ended before, joined
    const int threads = tasks();
    messages().clear();
    GRIB2_ahead_hold(true);
    const auto forward = fields(p, 0, 18);
    GRIB2_ahead_hold(false);
    EXPECT_EQ(ahead_count(), 0u);
    EXPECT_EQ(forward, backward);
    // A held worker gives its field's share back when it leaves, which the
    // close asked of it: once it has been joined.
    GRIB2_ahead_settle();  // joins the workers the close ended
    EXPECT_EQ(GRIB2_ahead_held(), 0);
    EXPECT_EQ(tasks(), threads);
    // The hold taken back halfway: the fields after it may come from the
    // workers again, with the same values.
    const int fd = open(p);
    ASSERT_GE(fd, 0);
    Grid g;
    GRIB2_ahead_hold(true);
    for (int n = 0; n < 19; ++n) {
        SCOPED_TRACE("record " + std::to_string(n));
        if (n == 8) GRIB2_ahead_hold(false);
        if (n >= 8) GRIB2_ahead_settle();
        int num = n;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        EXPECT_TRUE(std::equal(backward[n].begin(), backward[n].end(), g.r.grid));
    }
    EXPECT_GE(ahead_count(), 9u);
    EXPECT_EQ(GRD_close(fd), 0);
    GRIB2_ahead_settle();
    EXPECT_EQ(tasks(), threads);
}

// Fifteen files open at once (as many as the grid-file table holds), read
// in turns one record of each: their fields are decoded by one pool of
// workers (of the processors' own size, min(processors - 1, 4), none on one
// processor, and of a size forced below it), the process has no more
// threads than the pool's and its own, and closing the last file ends the
// pool and gives back the memory the windows held.
TEST_F(Grib2ReadAhead, OpenFilesShareOnePoolJoinedWithTheLast)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    const auto want = fields(p, 0, 6);
    constexpr int kFiles = 15;
    const int own = std::min(processors() - 1, 4);
    // -1: the read-ahead turned off, a first round that also brings the
    // memory fifteen open files take whatever the read-ahead (the grid-file
    // table's, the allocator's own).
    for (int forced : {-1, 0, 2}) {
        const int pool = forced < 0 ? 0 : forced ? forced : own;
        SCOPED_TRACE("pool of " + std::to_string(pool));
        if (forced < 0) {
            ASSERT_EQ(setenv("GRIBAHEAD", "0", 1), 0);
        } else {
            unsetenv("GRIBAHEAD");
        }
        GRIB2_ahead_force_workers(std::max(forced, 0));
        GRIB2_ahead_settle();  // workers of pools ended before, joined
    const int threads = tasks();
        const long base = resident();
        std::vector<int> fds;
        for (int k = 0; k < kFiles; ++k) fds.push_back(open(p));
        ASSERT_EQ(std::count(fds.begin(), fds.end(), -1), 0);
        int most = threads;
        Grid g;
        for (int n = 0; n < 7; ++n)
            for (int k = 0; k < kFiles; ++k) {
                int num = n;
                ASSERT_EQ(GRD_read(fds[k], &g.r, 0, &num), 0) << "file " << k << " record " << n;
                EXPECT_TRUE(std::equal(want[n].begin(), want[n].end(), g.r.grid)) << k << " " << n;
                most = std::max(most, tasks());
            }
        GRIB2_ahead_settle();
        EXPECT_LE(most, threads + pool);
        if (pool > 0) {
            EXPECT_GT(most, threads);
            EXPECT_GT(GRIB2_ahead_held(), 0);
        }
        for (int k = 0; k < kFiles; ++k) {
            EXPECT_EQ(GRD_close(fds[k]), 0);
            // The pool lives while a file has a read-ahead.
            if (pool > 0 && k < kFiles - 1) {
                EXPECT_GT(tasks(), threads) << "after closing file " << k;
            }
        }
        // The last close ended the pool; its workers leave by themselves,
        // and are joined here.
        GRIB2_ahead_settle();
        EXPECT_EQ(tasks(), threads);
        EXPECT_EQ(GRIB2_ahead_held(), 0);
        if (kResidentMeaningful && forced >= 0) {
            // A worker's first start leaves its stack and the allocator's
            // cache for it (some 1.4 MB each with the sanitizers).
            EXPECT_LE(resident() - base, (4L + pool) << 20);
        }
    }
}

// "GRIBAHEAD" turns the read-ahead off: no worker starts and every field
// is decoded by the reader, with the same values; set again while a file
// is read, it drops that file's window.  Any other value leaves it on.
TEST_F(Grib2ReadAhead, EnvironmentTurnsTheReadAheadOff)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    const auto want = fields(p, 0, 18);
    GRIB2_ahead_force_workers(2);
    GRIB2_ahead_settle();  // workers of pools ended before, joined
    const int threads = tasks();
    struct Case {
        const char *value;
        bool off;
    };
    for (const Case &c : {Case{"0", true}, Case{"no", true}, Case{"OFF", true}, Case{"1", false}}) {
        SCOPED_TRACE(std::string("GRIBAHEAD=") + c.value);
        ASSERT_EQ(setenv("GRIBAHEAD", c.value, 1), 0);
        messages().clear();
        const int fd = open(p);
        ASSERT_GE(fd, 0);
        Grid g;
        int most = threads;
        for (int n = 0; n < 19; ++n) {
            int num = n;
            GRIB2_ahead_settle();
            ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
            EXPECT_TRUE(std::equal(want[n].begin(), want[n].end(), g.r.grid)) << n;
            most = std::max(most, tasks());
            if (n == 9 && !c.off) {
                // Turned off halfway: the window is let go at the next field.
                EXPECT_GT(GRIB2_ahead_held(), 0);
                ASSERT_EQ(setenv("GRIBAHEAD", "0", 1), 0);
            }
        }
        EXPECT_EQ(GRIB2_ahead_held(), 0);
        GRIB2_ahead_settle();
        EXPECT_EQ(tasks(), threads);
        if (c.off) {
            EXPECT_EQ(most, threads);
            EXPECT_EQ(ahead_count(), 0u);
        } else {
            EXPECT_GT(most, threads);
            EXPECT_EQ(ahead_count(), 8u);  // fields 2 to 9
        }
        EXPECT_EQ(GRD_close(fd), 0);
    }
    unsetenv("GRIBAHEAD");
}

// A worker that ends by an exception after taking a field gives back the
// share of the budget its field held, and the reader decodes that field
// itself: the values are those of a read without the read-ahead, and
// closing the file leaves nothing held and no thread.
TEST_F(Grib2ReadAhead, WorkerEndingByAnExceptionGivesItsShareBack)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    auto backward = fields(p, 18, 0);
    std::reverse(backward.begin(), backward.end());
    GRIB2_ahead_force_workers(2);
    GRIB2_ahead_settle();
    const int threads = tasks();
    GRIB2_ahead_fail_worker();
    EXPECT_EQ(fields(p, 0, 18, true), backward);
    GRIB2_ahead_settle();
    EXPECT_EQ(GRIB2_ahead_held(), 0);
    EXPECT_EQ(tasks(), threads);
}

// GRIB2_ahead_end: a program that reads in order (workers started, hooks
// registered), ends the read-ahead, reads on, forks and exits runs no hook
// of it, in the parent, the child or at exit (the helper's exit status
// names the step that found one; 0 none).
TEST_F(Grib2ReadAhead, EndedReadAheadRunsNoHook)
{
    const std::string p = kData + "gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    const std::string cmd = std::string(ZEV_HELPER_DIR) + "/grib_ahead_end_helper " + p;
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // In this process: after the end no worker starts, and a reset turns
    // the read-ahead on again.
    GRIB2_ahead_settle();
    const int threads = tasks();
    GRIB2_ahead_end();
    messages().clear();
    const auto off = fields(p, 0, 18, true);
    EXPECT_EQ(ahead_count(), 0u);
    EXPECT_EQ(tasks(), threads);
    GRIB2_ahead_reset();
    if (processors() < 2) GRIB2_ahead_force_workers(1);
    GRIB2_ahead_patient(true);
    messages().clear();
    EXPECT_EQ(fields(p, 0, 18, true), off);
    EXPECT_GT(ahead_count(), 0u);
}

}  // namespace
