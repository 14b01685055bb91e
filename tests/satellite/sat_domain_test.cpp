// Image domains from AREA navigation blocks: the map navigations, the GOES
// spin-scan view, unknown types and the "grid_domain" override.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "area_fixture.h"
#include "goes_fixture.h"
#include "core/region.h"
#include "core/resrc.h"
#include "maps/maptran.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"

using namespace areafix;

namespace {

// An AREA in memory with one map navigation block of 128 words.
struct MapArea {
    MC_area_dir dir{};
    MC_nav nav{};
    MC_nav_ps ps{};
    MC_nav_tanc tanc{};
    MC_area area{};

    // Hooks up only the navigation pointer that matches the type: "PS" and "MSAT" use ps, "TANC"
    // uses tanc, any other non-empty name uses the plain word array, and "" sets none. The
    // pointers in area refer to members of this same object, so a copied MapArea would still point
    // into the one it was copied from.
    MapArea(const char *type, int width, int height, int res)
    {
        dir.type = 4;
        dir.esiz = width;
        dir.lsiz = height;
        dir.lcor = 1;
        dir.ecor = 1;
        dir.lres = res;
        dir.eres = res;
        area.dir = &dir;
        std::snprintf(area.type, sizeof area.type, "%s", type);
        if (std::strcmp(type, "PS") == 0 || std::strcmp(type, "MSAT") == 0) area.navps = &ps;
        else if (std::strcmp(type, "TANC") == 0) area.navtanc = &tanc;
        else if (*type) area.nav = &nav;
    }
    // Satellite coordinates of the image middle as the domain takes it.
    float mid_line() const { return dir.lres * (dir.lsiz / 2 - 1.0f) + dir.lcor; }
    // With 200 elements at resolution 2 this is 2 * (100 - 1) + 1 = 199; 100 lines give 99 in
    // mid_line().
    float mid_elem() const { return dir.eres * (dir.esiz / 2 - 1.0f) + dir.ecor; }
};

class SatDomainTest : public ::testing::Test {
protected:
    // The resource, the navigation and the map state are global, so each test starts by clearing
    // them. The satellite switch is set to 1 so that a test can see whether the domain calculation
    // turned it off.
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
        RES_put("grid_domain", "");
        AREA_reset();
        MAP_reset_state();
        SAT_set_tran_sat(1);
        image = IMG_report{};
    }
    void TearDown() override
    {
        MESS_reset();
        RES_put("grid_domain", "");
        AREA_reset();
    }
    // A failed ASSERT leaves only this helper, not the calling test. On a first call result then
    // stays -2, which the checks of result in the tests do not accept.
    void calc(MapArea &a)
    {
        ASSERT_EQ(AREA_init(&a.area), 0);
        image.width = static_cast<int>(a.dir.esiz);
        image.height = static_cast<int>(a.dir.lsiz);
        result = AREA_calc_domain(&image, &a.area);
    }
    // The plane point of the domain's centre in its own projection.
    void centre_plane(float *x, float *y)
    {
        // A copy goes to MAP_domain, so the domain under test is not exposed to changes; MAP_tran
        // then works in the projection just set.
        Domain d = image.domain;
        MAP_domain(&d);
        MAP_tran(d.clat, d.clon, x, y);
    }
    IMG_report image{};
    // Neither of the values the tests expect (0 and -1), so it marks a calculation that did not
    // run.
    int result = -2;
};

}  // namespace

TEST_F(SatDomainTest, PolarStereographicBlock)
{
    MapArea a("PS", 200, 100, 2);
    a.ps.npline = 300;
    a.ps.npelem = 150;
    a.ps.stdlat = 600000;
    a.ps.spacing = 10;
    // Longitudes in the block are positive to the west: 1050000 comes out as -105 degrees.
    a.ps.nrmlon = 1050000;
    a.ps.equrad = 6371;
    MESS_set(1, M_DEBUG);
    calc(a);
    EXPECT_EQ(result, 0);
    const Domain &d = image.domain;
    EXPECT_EQ(d.proj, 1);
    EXPECT_FLOAT_EQ(d.plat, 60.0f);
    EXPECT_FLOAT_EQ(d.plon, -105.0f);
    EXPECT_FLOAT_EQ(d.param[0], 60.0f);
    // Plane units per full-resolution pixel: 63.71 * 10 / 6371 = 0.1. At resolution 2 an image
    // pixel is twice that, 0.2.
    const float s = 63.71f * 10 / 6371;
    EXPECT_FLOAT_EQ(d.dx, 2 * s);
    EXPECT_FLOAT_EQ(d.dy, 2 * s);
    EXPECT_EQ(d.nx, 200);
    EXPECT_EQ(d.ny, 100);
    EXPECT_EQ(d.param[1], MISSING_F);
    // The middle lies s per full-resolution pixel from the pole, lines
    // growing downward.
    float x, y;
    centre_plane(&x, &y);
    // x is 0.1 * (199 - 150) = 4.9 and, for the line, y is -0.1 * (99 - 300) = 20.1.
    EXPECT_NEAR(x, s * (a.mid_elem() - 150), 1e-4);
    EXPECT_NEAR(y, -s * (a.mid_line() - 300), 1e-4);
    EXPECT_EQ(SAT_get_tran_sat(), 0);
    EXPECT_TRUE(printed(M_OUT2, "Image domain: "));
    EXPECT_TRUE(printed(M_DEBUG, "NRMLON: 1050000\n"));
}

TEST_F(SatDomainTest, LambertAndMercatorBlocks)
{
    MapArea l("LAMB", 120, 80, 1);
    l.nav.word[1] = -500;   // pole line
    l.nav.word[2] = 60;     // pole element
    l.nav.word[3] = 250000;
    l.nav.word[4] = 250000;
    l.nav.word[5] = 4;      // spacing, km
    l.nav.word[6] = 950000;
    l.nav.word[7] = 6371;   // earth radius
    l.nav.word[11] = 250000;
    calc(l);
    const Domain &d = image.domain;
    EXPECT_EQ(d.proj, 4);
    EXPECT_FLOAT_EQ(d.param[0], 25.0f);
    EXPECT_FLOAT_EQ(d.param[1], 25.0f);
    EXPECT_FLOAT_EQ(d.plat, 25.0f);
    EXPECT_FLOAT_EQ(d.plon, -95.0f);
    const float s = 63.713f * 4 / 6371;
    EXPECT_FLOAT_EQ(d.dx, s);
    float x, y;
    centre_plane(&x, &y);
    // The middle element is 60, the pole's own, so x is 0. The middle line is 40, 540 lines below
    // the pole, so y is about -21.6.
    EXPECT_NEAR(x, s * (l.mid_elem() - 60), 2e-3);
    EXPECT_NEAR(y, -s * (l.mid_line() + 500), 2e-3);

    // The reference d above names image.domain, which the next calc overwrites, so the Mercator
    // checks read the fixture's image directly. Spacing and radius sit one word earlier here than
    // in the Lambert block.
    MapArea m("MERC", 100, 100, 1);
    m.nav.word[4] = 10;
    m.nav.word[5] = -1200000;  // 120 degrees east
    m.nav.word[6] = 6371;
    calc(m);
    EXPECT_EQ(image.domain.proj, 3);
    EXPECT_FLOAT_EQ(image.domain.plon, 120.0f);
    EXPECT_FLOAT_EQ(image.domain.plat, 0.0f);
    EXPECT_FLOAT_EQ(image.domain.dx, 63.713f * 10 / 6371);
}

TEST_F(SatDomainTest, RectWithoutScaleWordsUsesTenToTheFour)
{
    MapArea a("RECT", 100, 50, 2);
    a.nav.word[1] = 1;        // reference line
    a.nav.word[2] = 300000;   // its latitude, 30 degrees
    a.nav.word[3] = 1;        // reference element
    a.nav.word[4] = 1000000;  // its longitude, 100 degrees west
    a.nav.word[5] = 500;      // 0.05 degrees per element
    a.nav.word[6] = 250;      // 0.025 degrees per line
    calc(a);
    const Domain &d = image.domain;
    EXPECT_EQ(d.proj, 2);
    // 500 / 10000 = 0.05 degrees per element, doubled by the resolution of 2.
    EXPECT_FLOAT_EQ(d.dx, 0.05f * 2);
    EXPECT_FLOAT_EQ(d.dy, 0.025f * 2);
    // The middle element is 99, so the longitude is -100 + 98 * 0.05 = -95.1.
    EXPECT_NEAR(d.clon, -100.0f + (a.mid_elem() - 1) * 0.05f, 1e-4);
    EXPECT_FLOAT_EQ(d.plon, d.clon);
    // The centre is the earth point of (x2, -y2).
    EXPECT_NEAR(d.clat, -(30.0f + (a.mid_line() - 1) * 0.025f), 1e-4);
}

// A type without a block is no error: the result is 0, but even the grid size stays missing and
// the switch is untouched.
TEST_F(SatDomainTest, UnknownTypeLeavesTheDomainMissing)
{
    MapArea a("", 10, 10, 1);
    SAT_set_tran_sat(1);
    calc(a);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_EQ(image.domain.nx, MISSING);
    EXPECT_EQ(image.domain.clat, MISSING_F);
    EXPECT_EQ(SAT_get_tran_sat(), 1);
    EXPECT_TRUE(printed(M_OUT2, "Image domain: "));
}

TEST_F(SatDomainTest, BlockWithoutScaleIsRefused)
{
    MapArea a("LAMB", 10, 10, 1);
    // The scale divides by this earth radius, so zero can give none. Unlike an unknown type, the
    // refused block still leaves the image size in the domain.
    a.nav.word[7] = 0;
    calc(a);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(printed(192, "AREA_calc_domain: Invalid LAMB navigation block\n"));
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_EQ(image.domain.nx, 10);
}

TEST_F(SatDomainTest, GoesViewAroundTheMiddle)
{
    // Full resolution pixels around the sub-satellite point.
    goesfix::Area g(200, 100, 7284 - 200, 7644 - 400, 4, 4);
    ASSERT_EQ(AREA_init(&g.area), 0);
    image.width = 200;
    image.height = 100;
    ASSERT_EQ(AREA_calc_domain(&image, &g.area), 0);
    const Domain &d = image.domain;
    EXPECT_EQ(d.proj, 9);
    EXPECT_NEAR(d.plat, 0.0f, 0.01);
    EXPECT_NEAR(d.plon, -75.0f, 0.01);
    EXPECT_EQ(d.param[0], MISSING_F);
    // Centre: the navigation's earth point of the middle.
    float l = 0, e = 0, lat = MISSING_F, lon = MISSING_F;
    // Pixel 50, 100 is half of each image dimension, the same middle that MapArea computes.
    AREA_line_elem(1, 50, 100, &l, &e);
    AREA_tran(1, &lat, &lon, &l, &e);
    EXPECT_FLOAT_EQ(d.clat, lat);
    EXPECT_FLOAT_EQ(d.clon, lon);
    // Near nadir a plane unit of the view is the scan angle times the
    // orbit radius: 20 degrees over 15287 elements and over 14567 lines.
    const double r = 421.61;
    // About 0.0385 units per pixel across and 0.0404 down, each compared within one percent.
    EXPECT_NEAR(d.dx, r * 4 * (20 * M_PI / 180) / 15287, 0.01 * d.dx);
    EXPECT_NEAR(d.dy, r * 4 * (20 * M_PI / 180) / 14567, 0.01 * d.dy);
    EXPECT_EQ(d.nx, 200);
    EXPECT_EQ(d.ny, 100);
    // GOES leaves the navigation switch alone.
    EXPECT_EQ(SAT_get_tran_sat(), 1);
}

TEST_F(SatDomainTest, GridDomainWinsAlsoForGoes)
{
    const char *text = "lamb:25:-95:25:25,38,-96,101,71,0.5,0.5";
    RES_put("grid_domain", text);
    goesfix::Area g(200, 100, 7000, 7000, 4, 4);
    ASSERT_EQ(AREA_init(&g.area), 0);
    ASSERT_EQ(AREA_calc_domain(&image, &g.area), 0);
    Domain want;
    DOM_decode(text, &want);
    EXPECT_EQ(DOM_comp(&image.domain, &want), 1);
    EXPECT_EQ(SAT_get_tran_sat(), 0);
    EXPECT_TRUE(printed(M_OUT2, "Image domain: "));

    // Switch and domain are put back so that the GVAR checks cannot pass on what the AREA call
    // left. No GVAR navigation is installed here; the resource alone makes the call succeed.
    SAT_set_tran_sat(1);
    image.domain = Domain{};
    EXPECT_EQ(GVAR_calc_domain(&image), 0);
    EXPECT_EQ(DOM_comp(&image.domain, &want), 1);
    EXPECT_EQ(SAT_get_tran_sat(), 0);
}

// SetUp emptied "grid_domain", so nothing stands in for the absent navigation and the call fails,
// with the image size already filled in.
TEST_F(SatDomainTest, GvarWithoutNavigationSaysSo)
{
    image.width = 30;
    image.height = 20;
    EXPECT_EQ(GVAR_calc_domain(&image), -1);
    EXPECT_TRUE(printed(192, "GVAR_calc_domain: No GVAR navigation installed\n"));
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_EQ(image.domain.nx, 30);
}
