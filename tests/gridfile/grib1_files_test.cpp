// Real GRIB edition 1 files of the shared data folder read with values
// through GRD_read: headers, domains, sampled points and statistics
// against ecCodes 2.28, and truncated copies of every file.
//
// Reference values, in the shared data folder's grib1/:
//   grib_ls -p numberOfValues,min,max,average FILE
//   grib_get_data FILE            (index, latitude, longitude, value)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/resrc.h"
#include "core/var_intern.h"
#include "core/var_tool.h"
#include "maps/maptran.h"
#include "gridfile/grib_intern.h"
#include "grib_fixture.h"
#include "../support/peer_tool.h"

using namespace gridfix;

namespace {

const std::string kDir = std::string(ZEV_SHARED_DATA) + "/grib1/";
constexpr float M = -9999.0f;

struct Stats {
    int count = 0;   // points not -9999
    double min = 0, max = 0, mean = 0;
};
Stats stats(const Grid &g)
{
    Stats s;
    double sum = 0;
    const int n = g.r.domain.nx * g.r.domain.ny;
    for (int i = 0; i < n; ++i) {
        const float v = g.at(i);
        if (v == M) continue;
        if (s.count == 0 || v < s.min) s.min = v;
        if (s.count == 0 || v > s.max) s.max = v;
        sum += v;
        ++s.count;
    }
    if (s.count) s.mean = sum / s.count;
    return s;
}

// A point of ecCodes' output: index in the file's order, position, value.
struct Sample {
    int index;
    float lat, lon, value;
};

class Grib1Files : public GribTest {
protected:
    int fd = -1;
    void open(const std::string &p)
    {
        int t = GRD_GRIB;
        fd = GRD_open(p.c_str(), 0, &t);
        ASSERT_GE(fd, 0);
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    }
    // The array index of point `index` of the file's order.
    static int array_index(const Grid &g, int index)
    {
        const int nx = g.r.domain.nx, ny = g.r.domain.ny;
        const int row = index / nx, col = index % nx;
        return (GRIB_ed1().ydir == 1 ? ny - 1 - row : row) * nx + col;
    }
    // The sample's position through the grid's domain and its value.
    static void check(const Grid &g, const Sample &s, float pos_tol, float value_tol)
    {
        SCOPED_TRACE(s.index);
        Domain d = g.r.domain;
        MAP_domain(&d);
        const int a = array_index(g, s.index);
        float x, y, lat, lon;
        MAP_grid_tran(static_cast<float>(a % d.nx), static_cast<float>(a / d.nx), &x, &y);
        MAP_untran(x, y, &lat, &lon);
        float dlon = std::fmod(lon - s.lon + 720.0f, 360.0f);
        if (dlon > 180.0f) dlon -= 360.0f;
        EXPECT_NEAR(lat, s.lat, pos_tol);
        EXPECT_NEAR(dlon, 0.0f, pos_tol);
        EXPECT_NEAR(g.at(a), s.value, value_tol);
    }
};

// Every file of one simple-packed field against ecCodes: header, domain,
// three points (first, middle, last of the file's order) and statistics
// within the packing's precision and grib_ls's six digits.
TEST_F(Grib1Files, SingleFields)
{
    NEED(kDir);
    struct Case {
        std::string file;
        int source, proj, nx, ny;
        float pos_tol;          // degrees (the projections' earth radius differs)
        float value_tol;
        Stats want;             // count, min, max, mean
        std::vector<Sample> samples;
    } cases[] = {
        {"jma.grib1", 34, 4, 325, 257, 0.1f, 0.01f, {83525, 98818.9, 102501, 100780},
         {{0, 10.763f, 107.150f, 100388.875f}, {41762, 39.883f, 131.067f, 100414.875f},
          {83524, 57.369f, 184.531f, 100829.875f}}},
        {"CMC_reg_WIND_ISBL_300_ps60km_2010052400_P012.grib", 54, 1, 135, 95, 0.1f, 1e-4f,
         {12825, 0.209608, 75.2096, 22.1783},
         {{0, 27.203f, 224.787f, 5.4596076608f}, {6412, 53.346f, 264.407f, 64.959607661f},
          {12824, 43.064f, 328.113f, 11.709607661f}}},
        {"fnmoc_airtmp_mercator.grib1", 58, 3, 61, 61, 0.05f, 1e-3f, {3721, 263.116, 299.839, 286.141},
         {{0, 21.032f, 226.964f, 294.129456f}, {1860, 32.729f, 240.112f, 287.740336f},
          {3720, 43.073f, 253.261f, 273.15256f}}},
        {"noaaRFC-QPE.grib1", 9, 1, 450, 350, 0.1f, 1e-6f, {157500, 0, 4.875, 0.000455556},
         {{0, 37.870f, 254.485f, 0}, {78750, 44.532f, 254.399f, 0}, {157499, 47.300f, 281.687f, 0}}},
        {"regular_latlon_surface.grib1", 98, 2, 16, 31, 1e-3f, 1e-3f, {496, 270.467, 311.099, 291.585},
         {{0, 60, 0, 279}, {248, 30, 16, 289.16503906f}, {495, 0, 30, 300.88183594f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        NEED(kDir + c.file);
        open(kDir + c.file);
        Grid g;
        int num = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        EXPECT_EQ(g.r.version, 1);
        EXPECT_EQ(g.r.source, c.source);
        EXPECT_EQ(g.r.domain.proj, c.proj);
        EXPECT_EQ(g.r.domain.nx, c.nx);
        EXPECT_EQ(g.r.domain.ny, c.ny);
        // A latitude/longitude grid's pole as edition 2 gives it: the
        // equator under the centre.
        if (c.proj == 2) {
            EXPECT_EQ(g.r.domain.plat, 0.0f);
            EXPECT_EQ(g.r.domain.plon, g.r.domain.clon);
        }
        const Stats s = stats(g);
        EXPECT_EQ(s.count, c.want.count);
        const double tol = 1e-5 * std::max(1.0, std::fabs(c.want.max)) + c.value_tol;
        EXPECT_NEAR(s.min, c.want.min, tol);
        EXPECT_NEAR(s.max, c.want.max, tol);
        EXPECT_NEAR(s.mean, c.want.mean, tol);
        for (const Sample &p : c.samples) check(g, p, c.pos_tol, c.value_tol);
        // Only one product in the file.
        num = 1;
        EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
        GRD_close(fd);
    }
    MAP_reset_state();
}

// ERA5: 160 records with values; record 0 is z at 500 hPa of member 0 on
// a 120 x 61 grid from 90N 0E, 3 degrees apart, rows north to south.
TEST_F(Grib1Files, Era5AllRecords)
{
    const std::string file = kDir + "era5-levels-members.grib";
    NEED(file);
    open(file);
    // The last record read is kept in `last`: the read that meets the end of
    // the file leaves its report empty.
    Grid g, last;
    int records = 0;
    for (int n = 0; n < 200; ++n) {
        int num = n;
        if (GRD_read(fd, &g.r, 0, &num) != 0) break;
        EXPECT_EQ(num, n);
        ++records;
        if (n == 0) {
            EXPECT_EQ(g.r.source, 98);
            EXPECT_EQ(g.r.var, 19300006);   // member 0 of the geopotential
            EXPECT_STREQ(g.r.units, "m^2/s^2");
            EXPECT_EQ(g.r.ltype, 100);
            EXPECT_EQ(g.r.level, 500);
            EXPECT_EQ(g.r.time, 0);
            EXPECT_EQ(g.r.date.year, 2017);
            const Domain &d = g.r.domain;
            EXPECT_EQ(d.proj, 2);
            EXPECT_EQ(d.nx, 120);
            EXPECT_EQ(d.ny, 61);
            EXPECT_FLOAT_EQ(d.dx, 3.0f);
            EXPECT_FLOAT_EQ(d.dy, 3.0f);
            EXPECT_FLOAT_EQ(d.clat, 0.0f);
            EXPECT_FLOAT_EQ(d.clon, 178.5f);
            // grib_get_data -w count=1: the north pole row, the south pole
            // row, the equator at 0 and 180E.  Packing step 0.25.
            EXPECT_NEAR(g.at(0), 51169.703125f, 0.125f);
            EXPECT_NEAR(g.at(119), 51169.703125f, 0.125f);
            EXPECT_NEAR(g.at(60 * 120 + 119), 50866.453125f, 0.125f);
            EXPECT_NEAR(g.at(30 * 120), 57591.203125f, 0.125f);
            EXPECT_NEAR(g.at(30 * 120 + 60), 57444.203125f, 0.125f);
            const Stats s = stats(g);
            EXPECT_EQ(s.count, 7320);
            EXPECT_NEAR(s.min, 46728, 0.5);
            EXPECT_NEAR(s.max, 58127.5, 0.5);
            EXPECT_NEAR(s.mean, 53995.2, 0.5);
        }
        std::swap(g.r, last.r);
    }
    EXPECT_EQ(g.r.grid, nullptr);
    EXPECT_EQ(records, 160);
    // The last record: t at 850 hPa of member 9.
    EXPECT_EQ(last.r.var, 19309011);
    EXPECT_EQ(last.r.level, 850);
    const Stats s = stats(last);
    EXPECT_NEAR(s.min, 238.685, 1e-3);
    EXPECT_NEAR(s.max, 305.435, 1e-3);
    EXPECT_NEAR(s.mean, 273.71, 1e-2);
    EXPECT_NEAR(last.at(24 * 120 + 118), 286.8768158f, 1e-3f);   // 18N 354E
    GRD_close(fd);
}

// No grid description: grid 21's table row; 1333 values read, the pole's
// one value fills array row 0.  grib_get_data lists the 36 rows from the
// equator north, then the pole value (0).
TEST_F(Grib1Files, PredefinedGrid21)
{
    const std::string file = kDir + "ncepPredefinedGds.grib1";
    NEED(file);
    open(file);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    const Domain &d = g.r.domain;
    EXPECT_EQ(g.r.type, 21);
    EXPECT_EQ(d.proj, 2);
    EXPECT_EQ(d.nx, 37);
    EXPECT_EQ(d.ny, 37);
    EXPECT_EQ(d.dx, 5.0f);
    EXPECT_EQ(d.dy, 2.5f);
    EXPECT_EQ(d.clat, 45.0f);
    EXPECT_EQ(d.clon, 90.0f);
    EXPECT_EQ(d.plat, 0.0f);
    EXPECT_EQ(d.plon, 90.0f);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(g.at(i), 0.0f);
    EXPECT_NEAR(g.at(36 * 37 + 0), 1.81f, 0.005f);
    EXPECT_NEAR(g.at(36 * 37 + 1), 1.70f, 0.005f);
    EXPECT_NEAR(g.at(36 * 37 + 36), 1.75f, 0.005f);
    EXPECT_NEAR(g.at(35 * 37 + 0), 1.81f, 0.005f);
    EXPECT_NEAR(g.at(18 * 37 + 34), 4.13f, 0.005f);   // value 700
    const Stats s = stats(g);
    EXPECT_EQ(s.count, 1369);
    EXPECT_NEAR(s.max, 6.28, 0.005);
    EXPECT_NEAR(s.mean, 0.787389 * 1333 / 1369, 1e-5);
    GRD_close(fd);
}

// The thinned grid 44: rows of 2 to 73 points spread over 73; stored
// values at the row ends and on the full rows agree with ecCodes'.
TEST_F(Grib1Files, ThinnedGrid44)
{
    const std::string file = kDir + "HPPI89_KWBC.grb";
    NEED(file);
    open(file);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    const Domain &d = g.r.domain;
    EXPECT_EQ(d.nx, 73);
    EXPECT_EQ(d.ny, 73);
    EXPECT_EQ(d.dx, 1.25f);   // no Di given: the spacing of grids 37-44
    EXPECT_EQ(d.dy, 1.25f);
    EXPECT_FLOAT_EQ(d.clat, -45.0f);
    EXPECT_FLOAT_EQ(d.clon, -75.0f);
    // grib_get_data: index 0 and 1 (the first row of two points, 90S) and
    // index 3446 (the equator's last point).  Packing step 0.01.
    EXPECT_NEAR(g.at(72 * 73), 103697.91f, 0.01f);
    EXPECT_NEAR(g.at(72 * 73 + 36), 103697.91f, 0.01f);
    EXPECT_NEAR(g.at(72 * 73 + 72), 103697.91f, 0.01f);
    EXPECT_NEAR(g.at(72), 100655.35f, 0.01f);
    EXPECT_EQ(stats(g).count, 73 * 73);
    GRD_close(fd);
}

// A forecast time in minutes: the FNMOC field gives 1440 minutes (time
// range 10, P1 and P2 together): grib_ls -p indicatorOfUnitOfTimeRange,P1,
// P2,timeRangeIndicator,step,dataDate,validityDate,validityTime ->
// 0 5 160 10 24 20100112 20100113 0.
TEST_F(Grib1Files, ForecastTimeInMinutes)
{
    const std::string file = kDir + "fnmoc_airtmp_mercator.grib1";
    NEED(file);
    open(file);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(g.r.time, 24);
    EXPECT_EQ(g.r.date.year, 2010);
    EXPECT_EQ(g.r.date.month, 1);
    EXPECT_EQ(g.r.date.day, 12);
    EXPECT_EQ(g.r.date.hour, 0);
    EXPECT_EQ(g.r.date.min, 0);
    // The label gives the valid time, 00Z Wednesday 13 January 2010.
    EXPECT_NE(std::string(g.r.datim).find("24 hour"), std::string::npos) << g.r.datim;
    EXPECT_NE(std::string(g.r.datim).find("WED 13 JAN 10"), std::string::npos) << g.r.datim;
    GRD_close(fd);
}

// Parameter names hold only in the tables they come from: WMO code table
// 2 (versions 1-3) below 128 for every centre, the NWS centres' own part of
// it, and ECMWF's table 128 as far as the package knows it.  Any other
// parameter is named by its centre, table version and number, in its label
// and in its variable number (whose text is no parameter of the list); the
// labels of the parameters the package knows are as before.  The first
// three columns are those of
//   grib_ls -p centre,table2Version,indicatorOfParameter,shortName FILE
// (shortName in the comment); the ERA5 copies are its first message with
//   grib_set -s indicatorOfParameter=N
// (N = 133 "q", 250 "ice", 200 "vso"; ecCodes' names of table 128).
TEST_F(Grib1Files, ParametersNamedOnlyInTheirOwnTables)
{
    const std::string era5 = kDir + "era5-levels-members.grib";
    NEED(era5);
    // The first message of the ERA5 file (its length in octets 5-7) with
    // parameter 133, 250 and 200.
    const std::string whole = slurp(era5);
    const auto octet = [&](size_t i) { return static_cast<unsigned char>(whole[i]); };
    const std::string first = write("era5_first.grib", whole.substr(0, octet(4) << 16 | octet(5) << 8 | octet(6)));
    const bool made = peer::tool("grib_set");
    for (int n : {133, 250, 200}) {
        const std::string cmd = "grib_set -s indicatorOfParameter=" + std::to_string(n) + " " + first + " " +
                                path("era5_" + std::to_string(n) + ".grib");
        if (made) {
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
    }
    struct Case {
        std::string file;
        int record;
        int centre, table, param;
        int var;
        const char *info;
    } cases[] = {
        // Tables the package holds: names as before.
        {kDir + "CMC_reg_WIND_ISBL_300_ps60km_2010052400_P012.grib", 0, 54, 2, 32, 32, "300 mb Wind speed (m/s)"},  // ws
        {kDir + "HPPI89_KWBC.grb", 0, 7, 2, 2, 2, "Sea level Pressure reduced to MSL (Pa)"},  // msl
        {kDir + "fnmoc_airtmp_mercator.grib1", 0, 58, 2, 11, 11, "2 m AG Temperature (K)"},  // 2t
        {kDir + "jma.grib1", 0, 34, 3, 2, 2, "Sea level Pressure reduced to MSL (Pa)"},  // msl
        {kDir + "ncepPredefinedGds.grib1", 0, 7, 2, 100, 100, "Surface Sig height of combined wind waves and swell (m)"},  // swh
        {kDir + "regular_latlon_surface.grib1", 0, 98, 128, 167, 11, "2 m AG Temperature (K)"},  // 2t
        // ERA5's fields are members of its ensemble (grib_ls -p number).
        {era5, 0, 98, 128, 129, 19300006, "500 mb Ens[0] Geopotential (m^2/s^2)"},   // z
        {era5, 10, 98, 128, 130, 19300011, "500 mb Ens[0] Temperature (K)"},        // t
        {era5, 159, 98, 128, 130, 19309011, "850 mb Ens[9] Temperature (K)"},       // t
        // Tables the package does not hold.
        {kDir + "complex_packing.grib1", 0, 98, 128, 122, 1098128122, "6 hour rng Surface Ens[14] Unknown GRIB1 param 98-128-122"},  // mn2t6
        {kDir + "noaaRFC-QPE.grib1", 0, 9, 128, 237, 1009128237, "1 hour acc Surface Unknown GRIB1 param 9-128-237"},  // swl4
        {path("era5_133.grib"), 0, 98, 128, 133, 1098128133, "500 mb Ens[0] Unknown GRIB1 param 98-128-133"},  // q
        {path("era5_250.grib"), 0, 98, 128, 250, 1098128250, "500 mb Ens[0] Unknown GRIB1 param 98-128-250"},  // ice
        {path("era5_200.grib"), 0, 98, 128, 200, 1098128200, "500 mb Ens[0] Unknown GRIB1 param 98-128-200"},  // vso
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.record));
        if (c.file.find(dir.string()) == 0 && !made) {
            std::printf("grib_set not found: the ERA5 copies are not read\n");
            continue;
        }
        NEED(c.file);
        open(c.file);
        Grid g;
        int num = c.record;
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0) << all_messages();
        GRD_close(fd);
        EXPECT_EQ(g.r.source, c.centre);
        EXPECT_EQ(g.r.var, c.var);
        EXPECT_STREQ(g.r.info, c.info);
        // Labels built from the variable number alone say the same.
        char text[128];
        EXPECT_NE(std::string(c.info).find(VAR_str(text, g.r.var, "")), std::string::npos) << text;
        if (c.var >= VAR_GRIB1_UNKNOWN) {
            EXPECT_STREQ(g.r.units, "");
            EXPECT_NE(all_messages().find("Invalid GRIB variable: " + std::to_string(c.param) + "\n"),
                      std::string::npos);
            EXPECT_EQ(g.r.var, VAR_GRIB1_UNKNOWN + c.centre * 1000000 + c.table * 1000 + c.param);
        }
    }
}

// Second-order packing is refused with a message; the read fails.
TEST_F(Grib1Files, ComplexPackingRefused)
{
    const std::string file = kDir + "complex_packing.grib1";
    NEED(file);
    open(file);
    Grid g;
    int num = 0;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    EXPECT_NE(all_messages().find("GRIB_BDB: Unsupported data packing: 0x44\n"), std::string::npos);
    // The header alone is read.
    num = 0;
    EXPECT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
    EXPECT_EQ(g.r.source, 98);
    GRD_close(fd);
}

// Copies of every file cut inside their first product: the read fails
// without a crash, with a message when the cut is inside the values.
TEST_F(Grib1Files, TruncatedCopies)
{
    const SettledFiles settled;
    NEED(kDir);
    int files = 0;
    for (const auto &e : fs::directory_iterator(kDir)) {
        const std::string bytes = slurp(e.path().string());
        const size_t at = bytes.find("GRIB");
        if (at == std::string::npos) continue;
        ++files;
        const size_t size = static_cast<unsigned char>(bytes[at + 4]) << 16 |
                            static_cast<unsigned char>(bytes[at + 5]) << 8 |
                            static_cast<unsigned char>(bytes[at + 6]);
        for (size_t cut : {at + 6, at + 30, at + 60, at + 100, at + size / 2}) {
            SCOPED_TRACE(e.path().filename().string() + " cut at " + std::to_string(cut));
            messages().clear();
            const std::string p = write("cut.grb", bytes.substr(0, cut));
            int t = GRD_GRIB;
            const int f = GRD_open(p.c_str(), 0, &t);
            ASSERT_GE(f, 0);
            GRD_info info{};
            if (GRD_getinfo(f, &info) == 0) {
                Grid g;
                int num = 0;
                EXPECT_EQ(GRD_read(f, &g.r, 0, &num), -1);
                if (cut == at + size / 2 && e.path().filename() != "complex_packing.grib1") {
                    EXPECT_NE(all_messages().find("GRIB_BDB: Data section truncated\n"), std::string::npos);
                }
            }
            GRD_close(f);
        }
    }
    EXPECT_EQ(files, 9);
}

}  // namespace
