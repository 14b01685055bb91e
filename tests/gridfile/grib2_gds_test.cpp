// GRIB edition 2 grid definitions: latitude/longitude grids (also
// quasi-regular), Mercator, polar stereographic and Lambert conformal
// grids, the row order, the grid identifier, grids refused, and the
// caller's projection left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "maps/maptran.h"
#include "grib2_fixture.h"

using namespace gridfix;
using namespace g2;

namespace {

const std::string kData = ZEV_SHARED_DATA "/grib2/";

class Grib2Grid : public Grib2Test {
protected:
    void SetUp() override
    {
        Grib2Test::SetUp();
        MAP_reset_state();
    }
    void TearDown() override
    {
        MAP_reset_state();
        Grib2Test::TearDown();
    }
    // Decodes a lone grid section: the result of GRIB_GDS.
    int decode(const Section &s, Grid &g)
    {
        int t = GRD_GRIB;
        const int fd = GRD_open(write("gds.bin", s.b).c_str(), 0, &t);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(GRIB_read_section(fd), 1);
        const int r = GRIB_GDS(fd, &g.r);
        GRD_close(fd);
        return r;
    }
};

// Latitude/longitude grids: the domain, the row order and the identifier.
TEST_F(Grib2Grid, LatitudeLongitudeGrids)
{
    struct Case {
        const char *name;
        unsigned long ni, nj;
        double la1, lo1, la2, lo2;
        unsigned scan;
        float clat, clon, dx, dy;
        int ydir, xalt, type;
    } cases[] = {
        // 0 + 9,000,000 + 0 + 7,200 + 5.
        {"global half degree", 720, 361, 90, 0, -90, 359.5, 0x00, 0, 179.75f, 0.5f, 0.5f, -1, 0, 9007205},
        // Lo1 300 is -60: a = 6, b = 30, Ni / 10 = 12, c = 10.
        {"across the prime meridian", 121, 61, 60, 300, 0, 60, 0x40, 30, 0, 1, 1, 1, 0, 6301210},
        {"across the date line", 21, 11, 10, 170, 0, -170, 0x50, 5, 180, 1, 1, 1, 1, 1170210},
        {"one point per row", 1, 5, 10, 20, 14, 20, 0x80, 12, 20, 0, 1, -1, 0, 1020000},
        {"one row", 5, 1, 10, 20, 10, 24, 0x02, 10, 22, 1, 0, 1, 0, 1020010},
        {"10000 rows", 2, 10000, -50, 0, 49.999, 1, 0x40, -0.0005f, 0.5f, 1, 0.01f, 1, 0, 5360010},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        ASSERT_EQ(decode(latlon(c.ni, c.nj, c.la1, c.lo1, c.la2, c.lo2, c.scan), g), 1);
        const Domain &d = g.r.domain;
        EXPECT_EQ(d.proj, 2);
        EXPECT_EQ(d.plat, 0.0f);
        EXPECT_NEAR(d.clat, c.clat, 1e-4);
        EXPECT_NEAR(d.clon, c.clon, 1e-4);
        EXPECT_EQ(d.plon, d.clon);
        EXPECT_NEAR(d.dx, c.dx, 1e-5);
        EXPECT_NEAR(d.dy, c.dy, 1e-5);
        EXPECT_EQ(d.nx, static_cast<int>(c.ni));
        EXPECT_EQ(d.ny, static_cast<int>(c.nj));
        EXPECT_EQ(d.ellipse, 0);
        EXPECT_EQ(GRIB2_st().ydir, c.ydir);
        EXPECT_EQ(GRIB2_st().xalt, c.xalt);
        EXPECT_EQ(GRIB2_st().thin, 0);
        EXPECT_EQ(g.r.type, c.type);
    }
}

// Grids that cannot be decoded are refused with the report untouched:
// too many rows (silently, as a size limit), no points, a row list that
// is not there.
TEST_F(Grib2Grid, RefusedGrids)
{
    Section thin = latlon(0xFFFFFFFFUL, 10, 90, 0, -90, 359);
    thin.u8(11, 1);   // ten one-octet entries do not fit in 72 octets
    Section no_width = latlon(0xFFFFFFFFUL, 2, 90, 0, -90, 359);
    Section short_lambert = lambert(4, 3, 30, -100, -95, 12000);
    short_lambert.b.resize(70);
    short_lambert.claim(70);
    struct Case {
        const char *name;
        Section s;
        const char *message;
    } cases[] = {
        {"10001 rows", latlon(2, 10001, -50, 0, 50, 1), ""},
        {"2001 rows on a Lambert grid", lambert(10, 2001, 20, -120, -95, 3000), ""},
        {"no points in a row", latlon(0, 3, 10, 0, 12, 0), "GRIB_GDS: Invalid grid size: 0 x 3\n"},
        {"no rows", latlon(4, 0, 10, 0, 12, 0), "GRIB_GDS: Invalid grid size: 4 x 0\n"},
        {"negative points per row", lambert(0x80000000UL, 3, 30, -100, -95, 12000),
         "GRIB_GDS: Invalid grid size: -2147483648 x 3\n"},
        {"row list past the section", thin, "GRIB_GDS: List of points per row past the section's end\n"},
        {"row list without a width", no_width, "GRIB_GDS: Invalid width of the points per row: 0\n"},
        {"Lambert section too short", short_lambert, "GRIB_GDS: Grid section too short: 70\n"},
    };
    Domain caller;
    DOM_init(&caller);
    caller.proj = 2;
    caller.clat = 45;
    caller.clon = 10;
    caller.dx = caller.dy = 1;
    caller.nx = caller.ny = 30;
    MAP_domain(&caller);
    Domain before;
    MAP_get_domain(&before);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        Grid g;
        g.r.type = 77;
        EXPECT_EQ(decode(c.s, g), 0);
        EXPECT_EQ(g.r.type, 77);
        EXPECT_EQ(g.r.domain.proj, -9999);
        EXPECT_EQ(all_messages(), c.message);
        Domain now;
        MAP_get_domain(&now);
        EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
    }
    // The largest sizes are taken.
    Grid g;
    EXPECT_EQ(decode(lambert(10, 2000, 20, -120, -95, 3000), g), 1);
    EXPECT_EQ(g.r.domain.ny, 2000);
}

// A quasi-regular grid: the row table in the message's order, nx the
// longest row, dx spanning it.
TEST_F(Grib2Grid, QuasiRegularRows)
{
    const int points[] = {4, 12, 30, 12, 4};
    Section s(3, 72 + 5);
    s.u32(7, 62).u16(13, 0).u32(31, 0xFFFFFFFFUL).u32(35, 5).deg(47, 80).deg(51, 0).deg(56, -80).deg(60, 348).u8(11, 1);
    for (int i = 0; i < 5; ++i) s.u8(73 + i, static_cast<unsigned>(points[i]));
    Grid g;
    ASSERT_EQ(decode(s, g), 1);
    EXPECT_EQ(g.r.domain.nx, 30);
    EXPECT_EQ(g.r.domain.ny, 5);
    EXPECT_NEAR(g.r.domain.dx, 12.0f, 1e-5);
    EXPECT_NEAR(g.r.domain.dy, 40.0f, 1e-5);
    EXPECT_EQ(GRIB2_st().thin, 1);
    EXPECT_EQ(GRIB2_st().thin_ptr, std::vector<int>(points, points + 5));
    // A regular grid after it is regular.
    ASSERT_EQ(decode(latlon(4, 3, 10, 0, 12, 3), g), 1);
    EXPECT_EQ(GRIB2_st().thin, 0);
    EXPECT_TRUE(GRIB2_st().thin_ptr.empty());
}

// Projected grids: the centre lies half the grid from the first point in
// the rows' direction; the caller's projection is back afterwards.
TEST_F(Grib2Grid, ProjectedGridCentres)
{
    Domain caller;
    DOM_init(&caller);
    caller.proj = 1;
    caller.plat = 90;
    caller.plon = -105;
    caller.clat = 60;
    caller.clon = -105;
    caller.dx = caller.dy = 0.5f;
    caller.nx = caller.ny = 20;
    MAP_domain(&caller);
    Domain before;
    MAP_get_domain(&before);

    Section polar(3, 65);
    polar.u32(7, 35).u16(13, 20).u32(31, 5).u32(35, 7).deg(39, 40).deg(43, 250).deg(48, 60).deg(52, 255);
    polar.u32(56, 100000000UL).u32(60, 100000000UL).u8(65, 0x00);
    Section south = polar;
    south.deg(39, -40).u8(64, 0x80);
    struct Case {
        const char *name;
        Section s;
        int proj;
        float plat;
        int ydir;
    } cases[] = {
        {"Lambert, rows south to north", lambert(4, 3, 30, -100, -95, 12000), 4, 90, 1},
        {"Lambert, rows north to south", lambert(4, 3, 30, -100, -95, 12000, 0x00), 4, 90, -1},
        {"Lambert, south pole", lambert(4, 3, -30, -100, -95, 12000, 0x40, 0x80), 4, -90, 1},
        {"polar stereographic", polar, 1, 90, -1},
        {"polar stereographic, south pole", south, 1, -90, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        ASSERT_EQ(decode(c.s, g), 1);
        Domain now;
        MAP_get_domain(&now);
        EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
        const Domain d = g.r.domain;
        EXPECT_EQ(d.proj, c.proj);
        EXPECT_EQ(d.plat, c.plat);
        EXPECT_EQ(GRIB2_st().ydir, c.ydir);
        // In the grid's own projection the first point is (nx - 1) / 2
        // lengths west of the centre and (ny - 1) / 2 lengths off it.
        Domain own = d;
        MAP_domain(&own);
        const double la1 = c.proj == 4 ? (c.plat < 0 ? -30 : 30) : (c.plat < 0 ? -40 : 40);
        const double lo1 = c.proj == 4 ? -100 : -110;
        float x1, y1, xc, yc;
        ASSERT_EQ(MAP_tran(static_cast<float>(la1), static_cast<float>(lo1), &x1, &y1), 1);
        ASSERT_EQ(MAP_tran(d.clat, d.clon, &xc, &yc), 1);
        EXPECT_NEAR(xc - x1, (d.nx - 1) * d.dx / 2, 1e-3);
        EXPECT_NEAR(yc - y1, c.ydir * (d.ny - 1) * d.dy / 2, 1e-3);
        MAP_domain(&caller);
    }
    // Dx of 12 km is 0.12 plane units; the identifier's last part is Dx in
    // kilometres: 30 * 10^7 + 3 * 10^6 + (36 - 10) * 10^4 + 0 + 12.
    Grid g;
    ASSERT_EQ(decode(lambert(4, 3, 30, -100, -95, 12000), g), 1);
    EXPECT_NEAR(g.r.domain.dx, 0.12f, 1e-6);
    EXPECT_EQ(g.r.domain.param[0], 25.0f);
    EXPECT_EQ(g.r.domain.param[1], 25.0f);
    EXPECT_EQ(g.r.domain.param[2], 1.0f);
    EXPECT_EQ(g.r.type, 303260012);
}

// A Mercator grid symmetric about the equator is centred on it.
TEST_F(Grib2Grid, MercatorCentre)
{
    Section s(3, 72);
    s.u32(7, 231).u16(13, 10).u32(31, 21).u32(35, 11).deg(39, -10).deg(43, 350).deg(52, 10).deg(56, 10).u8(60, 0x40);
    Grid g;
    ASSERT_EQ(decode(s, g), 1);
    const Domain &d = g.r.domain;
    EXPECT_EQ(d.proj, 3);
    EXPECT_NEAR(d.clat, 0.0f, 1e-4);
    EXPECT_NEAR(d.clon, 0.0f, 1e-4);
    // 20 degrees of longitude over 20 lengths on a 63.713-unit sphere.
    EXPECT_NEAR(d.dx, 63.713 * M_PI / 180.0, 1e-3);
}

// An unknown template gives a missing domain, still an identifier from
// octets 39-46, 31-34 and 56-59, and the result 1.
TEST_F(Grib2Grid, UnknownTemplate)
{
    Section s(3, 90);
    s.u16(13, 40).u32(31, 192).u32(35, 94).deg(39, 88.542).deg(43, 0).s32(56, 0).u8(65, 0x40);
    Grid g;
    g.r.domain.proj = 2;
    ASSERT_EQ(decode(s, g), 1);
    EXPECT_EQ(g.r.domain.proj, -9999);
    EXPECT_EQ(g.r.domain.nx, -9999);
    EXPECT_EQ(g.r.type, 400000000 + 8000000 + 1900);
    EXPECT_EQ(GRIB2_st().ydir, 1);
}

// Real grids against an independent decoder: the centre of the odd-sized
// grids is their middle point (grib_get_data -w count=1 FILE, row
// (ny-1)/2, column (nx-1)/2); corners and lengths from grib_get -p
// latitudeOfFirstGridPointInDegrees,longitudeOfFirstGridPointInDegrees,
// latitudeOfLastGridPointInDegrees,longitudeOfLastGridPointInDegrees,
// DxInMetres,Latin1InDegrees.
TEST_F(Grib2Grid, RealGrids)
{
    NEED(kData + "nam.t00z.awp21100.tm00.grib2");
    struct Case {
        const char *file;
        int proj, nx, ny;
        float clat, clon, dx, param0, tol;
        int ydir;
    } cases[] = {
        // Lambert 93x65, Dx 81271 m, true latitudes 25, middle point 40.606 259.445.
        {"nam.t00z.awp21100.tm00.grib2", 4, 93, 65, 40.606f, -100.555f, 0.81271f, 25, 0.002f, 1},
        // Polar stereographic 139x107, Dx 45000 m at 60 N, middle point 59.646 204.661.
        {"sref_eta.grib2", 1, 139, 107, 59.646f, -155.339f, 0.45f, 60, 0.002f, 1},
        // Mercator 177x129 from 16.8287 N 291.805 E to 19.7474 N 296.028 E:
        // the centre halfway in the plane, 18.2942 N (ln tan(45 + lat / 2)
        // averaged), and the longitudes' mean; Dx 2500 m at 20 N is 0.0266
        // units at the equator.
        {"ds.sky.grib2", 3, 177, 129, 18.2942f, -66.0835f, 0.0266f, -9999, 0.002f, 1},
        // 0.5 degrees from -90, 0 to 90, 359.5.
        {"HLYA10_KWBC_wmo_heading.grib2", 2, 720, 361, 0, 179.75f, 0.5f, -9999, 1e-4f, 1},
        {"gfs.t12z.pgrbf120.2p5deg.grib2", 2, 144, 73, 0, 178.75f, 2.5f, -9999, 1e-4f, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Grid g;
        const int fd = open(kData + c.file);
        int num = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
        GRD_close(fd);
        const Domain &d = g.r.domain;
        EXPECT_EQ(d.proj, c.proj);
        EXPECT_EQ(d.nx, c.nx);
        EXPECT_EQ(d.ny, c.ny);
        EXPECT_NEAR(d.clat, c.clat, c.tol);
        EXPECT_NEAR(d.clon, c.clon, c.tol);
        EXPECT_NEAR(d.dx, c.dx, c.dx * 0.005f);
        if (c.param0 != -9999) {
            EXPECT_EQ(d.param[0], c.param0);
        }
        EXPECT_EQ(GRIB2_st().ydir, c.ydir);
    }
    // Identifiers: La1 -90 gives a = 9, b = 0 + 36; 720 / 10 = 72; c = 5.
    Grid g;
    const int fd = open(kData + "HLYA10_KWBC_wmo_heading.grib2");
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
    EXPECT_EQ(g.r.type, 9367205);
    GRD_close(fd);
}

}  // namespace
