// Kinematic fields and wind functions on small analytic fields: solid-body
// rotation and pure divergence, shear, advection, the geostrophic wind and
// the Q-vector worked out by hand, wind speed and direction, the frame
// turns and the projection they borrow.
#include <cmath>

#include "grd_geom_fixture.h"

namespace gridcalc_test {
namespace {

// Missing points are compared with this value exactly, by EXPECT_EQ, because a missing point
// carries the marker itself and not a computed number.
constexpr float M = MISSING_F;
constexpr double D2R = M_PI / 180.0;

class GridKinem : public GridFuncTest {};

// The winds are linear in x and y, so a one-sided difference at an edge gives the same derivative
// as a centred one inside. That is why a single expected value per case can be checked at every
// point, edges and corners included.
TEST_F(GridKinem, LinearWindsEverywhereEdgesIncluded)
{
    const Fn zero = [](double, double) { return 0; };
    // x and y are offsets from the grid's centre in grid steps, with y growing towards the top
    // row. One m/s per step of 100 km is 1e-5 per second, so a slope of 1 counts as 1 in the
    // output's units.
    const Fn x = [](double x, double) { return x; }, y = [](double, double y) { return y; };
    const Fn mx = [](double x, double) { return -x; }, my = [](double, double y) { return -y; };
    const Fn uniform = [](double, double) { return 7; };
    struct Case {
        const char *what;
        Fn u, v;
        const char *func;
        // In units of 1e-5 m/s/m. For solid-body rotation, u = -y and v = x, rvort = dv/dx - du/dy
        // = 1 - (-1) = 2. The stretch u = x, v = -y gives def1 = du/dx - dv/dy = 1 - (-1) = 2. The
        // table holds def2 to minus (dv/dx + du/dy): either shear alone gives -1, and in the
        // rotation the two terms cancel.
        float expected;
    } cases[] = {
        {"solid body", my, x, "rvort", 2},      {"solid body", my, x, "diverg", 0},
        {"solid body", my, x, "def1", 0},       {"solid body", my, x, "def2", 0},
        {"spreading", x, y, "diverg", 2},       {"spreading", x, y, "conv", -2},
        {"spreading", x, y, "rvort", 0},        {"shear u = y", y, zero, "rvort", -1},
        {"shear u = y", y, zero, "def2", -1},   {"shear v = x", zero, x, "rvort", 1},
        {"shear v = x", zero, x, "def2", -1},   {"stretch", x, my, "def1", 2},
        {"uniform", uniform, uniform, "rvort", 0}, {"uniform", uniform, uniform, "conv", 0},
        {"uniform", uniform, uniform, "def1", 0},  {"uniform", uniform, uniform, "def2", 0},
        {"spreading", mx, my, "conv", 2},
    };
    for (const Case &c : cases) {
        Grid u, v, out;
        field(u, polar(5, 4), c.u, "m/s", VAR_U);
        field(v, polar(5, 4), c.v, "m/s", VAR_V);
        ASSERT_EQ(run(c.func, out, {&u, &v}), 1) << c.what << " " << c.func;
        // 20 is the whole 5 by 4 grid. The sides differ in length, so a mix-up of rows and columns
        // would not go unnoticed.
        for (int k = 0; k < 20; ++k) EXPECT_NEAR(out.at(k), c.expected, 1e-5) << c.what << " " << c.func << " " << k;
        EXPECT_STREQ(out.r.units, "1e-05 m/s/m") << c.func;
    }
}

// The third input multiplies the convergence. It is constant here, so its own gradient adds
// nothing and the expected values are simply -3 times the divergence.
TEST_F(GridKinem, ScaledConvergenceAndMissingPoints)
{
    Grid u, v, z, conv, vconv, div;
    field(u, polar(3, 3), [](double x, double) { return x; }, "m/s", VAR_U);
    field(v, polar(3, 3), [](double, double y) { return y; }, "m/s", VAR_V);
    field(z, polar(3, 3), [](double, double) { return 3; }, "K", VAR_T);
    // Index 4 is the centre of the 3 by 3 grid, stored row by row from the top: 3 and 5 are its
    // neighbours along x, 1 and 7 along y.
    u.r.grid[4] = M;
    ASSERT_EQ(run("conv", conv, {&u, &v, &z}), 1);
    ASSERT_EQ(run("vconv", vconv, {&u, &v, &z}), 1);
    ASSERT_EQ(run("diverg", div, {&u, &v}), 1);
    EXPECT_EQ(conv.at(4), M);
    EXPECT_EQ(div.at(4), M);
    // Each difference looks at its own field's neighbours: beside the
    // missing centre, at the edge, u has neither neighbour and du/dx is 0
    // while dv/dy is 1.
    EXPECT_FLOAT_EQ(conv.at(3), -3 * (0 + 1));
    // Point 1 lies above the centre. Its u neighbours are points 0 and 2, both present, and v is
    // missing nowhere, so both terms keep their full value and the result is -6.
    EXPECT_FLOAT_EQ(conv.at(1), -3 * (1 + 1));
    // Points 3 and 5 lose the du/dx term and keep 1 from dv/dy. The centre is missing because its
    // own u is, although its neighbours would allow a centred difference.
    const float divs[] = {2, 2, 2, 1, M, 1, 2, 2, 2};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(vconv.at(k), conv.at(k)) << k;
        EXPECT_FLOAT_EQ(div.at(k), divs[k]) << k;
    }
    // conv and vconv give equal numbers and are told apart by the info text: conv names the scaled
    // variable, while vconv must not mention a convergence.
    EXPECT_NE(std::string(conv.r.info).find("Temperature Convergence"), std::string::npos) << conv.r.info;
    EXPECT_EQ(std::string(vconv.r.info).find("Convergence"), std::string::npos) << vconv.r.info;
}

TEST_F(GridKinem, AdvectionAndGeostrophicWind)
{
    Grid u, v, z, adv;
    field(u, polar(4, 3), [](double, double) { return 10; }, "m/s", VAR_U);
    field(v, polar(4, 3), [](double, double) { return 0; }, "m/s", VAR_V);
    field(z, polar(4, 3), [](double x, double) { return x + 5; }, "K", VAR_T);
    ASSERT_EQ(run("adv", adv, {&u, &v, &z}), 1);
    // -(u dT/dx + v dT/dy) = -(10 * 1 + 0) = -10 in units of 1e-5 K/s. The temperature is linear,
    // so the edge columns agree with the inside.
    for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(adv.at(k), -10.0f) << k;
    EXPECT_STREQ(adv.r.units, "1e-05 K/s");
    EXPECT_NE(std::string(adv.r.info).find("Advection"), std::string::npos) << adv.r.info;

    // 10 m per 100 km towards the top row at 45N: -9.8 * 10 / (14.584 sin 45).
    Grid h, hx, ug, vg;
    field(h, polar(5, 5, 45.0f), [](double, double y) { return 5500 + 10 * y; }, "m", VAR_HGT);
    field(hx, polar(5, 5, 45.0f), [](double x, double) { return 5500 + 10 * x; }, "m", VAR_HGT);
    ASSERT_EQ(run("ugeos", ug, {&h}), 1);
    ASSERT_EQ(run("vgeos", vg, {&hx}), 1);
    // The denominator is 14.584 * 0.7071 = 10.31, so the wind is -98 / 10.31 = -9.50 m/s. The
    // centre point is the one checked because it lies at the 45N used in the sum; f differs at
    // other latitudes.
    EXPECT_NEAR(at(ug, 2, 2), -9.50, 0.005);
    EXPECT_NEAR(at(vg, 2, 2), 9.50, 0.005);
    EXPECT_STREQ(ug.r.units, "m/s");
}

TEST_F(GridKinem, PoleRowsAreMissing)
{
    // Five rows of 1 degree centred at 88N: the top row lies at 90.
    Grid u, v, out;
    field(u, latlon(3, 5, 88.0f), [](double, double y) { return y; }, "m/s", VAR_U);
    field(v, latlon(3, 5, 88.0f), [](double x, double) { return x; }, "m/s", VAR_V);
    for (const char *f : {"rvort", "conv", "def1", "def2"}) {
        ASSERT_EQ(run(f, out, {&u, &v}), 1) << f;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(at(out, i, 0), M) << f;
        // The row at 89N still gets a value although its northern neighbour is the pole row, so
        // the missing values must not spread down from the pole.
        EXPECT_NE(at(out, 1, 1), M) << f;
    }
}

// The operators are called directly here, so that a null report can be passed in place of a wind
// component. They signal the refusal with -1, whereas the calculator's run returns 0 on failure.
TEST_F(GridKinem, OperatorsRefuseAMissingWindComponent)
{
    Grid u, v, z;
    field(u, polar(3, 3), [](double, double) { return 1; }, "m/s", VAR_U);
    field(v, polar(3, 3), [](double, double) { return 2; }, "m/s", VAR_V);
    field(z, polar(3, 3), [](double, double) { return 3; }, "K", VAR_T);
    struct Case {
        const char *message;
        std::function<int(GRD_report *)> call;
    } cases[] = {
        {"GRD_converge", [&](GRD_report *o) { return GRD_converge(nullptr, &v.r, nullptr, o); }},
        {"GRD_converge", [&](GRD_report *o) { return GRD_converge(&u.r, nullptr, &z.r, o); }},
        {"GRD_vorticity", [&](GRD_report *o) { return GRD_vorticity(nullptr, &v.r, o); }},
        {"GRD_deformation1", [&](GRD_report *o) { return GRD_deformation1(&u.r, nullptr, o); }},
        {"GRD_deformation2", [&](GRD_report *o) { return GRD_deformation2(nullptr, &v.r, o); }},
        {"GRD_advection", [&](GRD_report *o) { return GRD_advection(&u.r, nullptr, &z.r, o); }},
        {"GRD_advection", [&](GRD_report *o) { return GRD_advection(nullptr, &v.r, &z.r, o); }},
    };
    for (const Case &c : cases) {
        Grid out;
        // Without clearing, the exact comparison below would also see messages left by the case
        // before.
        messages().clear();
        EXPECT_EQ(c.call(&out.r), -1) << c.message;
        EXPECT_EQ(all_messages(), std::string(c.message) + ": Invalid grids\n");
        // The refusal has to come before the output gets any data: its grid pointer is still null.
        EXPECT_EQ(out.r.grid, nullptr) << c.message;
    }
}

TEST_F(GridKinem, QVectorByHand)
{
    // Heights rising 10 m per degree of longitude and temperatures rising
    // 1 K per row towards the north, on rows of 32 to 28N.  The geostrophic
    // v = 9.8 dz/dx / f varies with latitude only, u is 0.
    Grid z, t, uq, vq;
    field(z, latlon(5, 5, 30.0f), [](double x, double) { return 5500 + 10 * x; }, "m", VAR_HGT);
    field(t, latlon(5, 5, 30.0f), [](double, double y) { return 250 + y; }, "K", VAR_T);
    // The output's level is the pressure: the calculator sets it from the
    // variable's request.
    for (Grid *q : {&uq, &vq}) {
        // The level must be set on the output before the run, since the function reads the
        // pressure from there. A positive level is in mb, so 500 enters the expected value as
        // 50000 Pa.
        q->r.ltype = 100;
        q->r.level = 500;
    }
    ASSERT_EQ(run("uq", uq, {&z, &t}), 1);
    ASSERT_EQ(run("vq", vq, {&z, &t}), 1);
    // Length of one degree of latitude in units of 100 km, the unit in which the hand calculation
    // takes its differences. A degree of longitude is shorter by the cosine of the latitude.
    const double s = 1.11195;
    auto vg = [s](double lat) { return 9.8 * (10 / (std::cos(lat * D2R) * s)) / (14.584 * std::sin(lat * D2R)); };
    // Centred difference of the geostrophic v across the middle row: about 13.69 m/s at 31N and
    // 14.25 m/s at 29N, over 2.224 units, gives roughly -0.253.
    const double e = (vg(31) - vg(29)) / (2 * s);
    const double ty = 1 / s;
    // With u zero and no temperature gradient along x, one product is left: -0.253 * 0.899 *
    // (-287.05 / 50000), about 0.0013. The x component is zero because v does not change along a
    // row.
    EXPECT_NEAR(at(vq, 2, 2), e * ty * (-287.05 / 50000), 1e-7);
    EXPECT_NEAR(at(uq, 2, 2), 0.0, 1e-9);

    // 787.5 mb, stored as minus its value in Pa, is that pressure; an
    // isobaric level without a pressure is refused with a message, never
    // taken as -9999 mb.
    Grid vq2;
    vq2.r.ltype = 100;
    vq2.r.level = -78750;
    ASSERT_EQ(run("vq", vq2, {&z, &t}), 1);
    // The same gradients with a higher pressure: the result shrinks by 500 / 787.5, to about
    // 0.00083.
    EXPECT_NEAR(at(vq2, 2, 2), e * ty * (-287.05 / 78750), 1e-7);
    for (const int level : {MISSING, VAR_NO_LEVEL}) {
        Grid none;
        none.r.ltype = 100;
        none.r.level = level;
        messages().clear();
        EXPECT_EQ(run("uq", none, {&z, &t}), 0) << level;
        EXPECT_NE(all_messages().find("GRD_math: uq: Isobaric level without a pressure"), std::string::npos)
            << all_messages();
    }
}

TEST_F(GridKinem, WindDirectionSpeedAndComponents)
{
    Grid u, v, dir, spd;
    Domain row = latlon(6, 1, 40.0f);
    field(u, row, [](double, double) { return 0; }, "m/s", VAR_U);
    field(v, row, [](double, double) { return 0; }, "m/s", VAR_V);
    // Direction is where the wind blows from. The pairs are winds from the north, east, south and
    // west, then a calm, then a point with u missing; they replace the zeros set by field().
    const float us[] = {0, -10, 0, 10, 0, M}, vs[] = {-10, 0, 10, 0, 0, 3};
    std::copy(std::begin(us), std::end(us), u.r.grid);
    std::copy(std::begin(vs), std::end(vs), v.r.grid);
    ASSERT_EQ(run("wdir", dir, {&u, &v}), 1);
    const float dirs[] = {0, 90, 180, 270, 0, M};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(dir.at(k), dirs[k]) << k;
    // A float comparison takes -0 and 0 as equal, so the sign of the northerly's direction needs
    // its own check.
    EXPECT_FALSE(std::signbit(dir.at(0)));
    EXPECT_STREQ(dir.r.units, "deg");

    // Winds in knots are converted in place.
    std::snprintf(u.r.units, sizeof u.r.units, "knots");
    // Just u is labelled in knots and v stays in m/s. Point 1 becomes 20 * 0.5144444 = 10.29 m/s,
    // while point 2, which has v alone, must stay at 10. The conversion rewrites the input grid,
    // units label included.
    u.r.grid[1] = -20;
    ASSERT_EQ(run("spd", spd, {&u, &v}), 1);
    EXPECT_STREQ(u.r.units, "m/s");
    EXPECT_NEAR(spd.at(1), 20 * 0.5144444, 1e-4);
    EXPECT_FLOAT_EQ(spd.at(2), 10.0f);
    EXPECT_EQ(spd.at(5), M);
    EXPECT_NE(std::string(spd.r.info).find("Speed"), std::string::npos) << spd.r.info;

    // Back to components: uwnd(270, 10) = 10, vwnd(180, 10) = 10.
    Grid d, s, uw, vw;
    // The left point has a wind from the west and the right one a wind from the south. With u = -s
    // sin(d) and v = -s cos(d), these give u = 10 and v = 10, and v = 0 at the left point.
    field(d, latlon(2, 1, 40.0f), [](double x, double) { return x < 0 ? 270 : 180; }, "deg", 0);
    field(s, latlon(2, 1, 40.0f), [](double, double) { return 10; }, "m/s", VAR_SPD);
    ASSERT_EQ(run("uwnd", uw, {&d, &s}), 1);
    ASSERT_EQ(run("vwnd", vw, {&d, &s}), 1);
    EXPECT_NEAR(uw.at(0), 10, 1e-5);
    EXPECT_NEAR(vw.at(1), 10, 1e-5);
    EXPECT_NEAR(vw.at(0), 0, 1e-5);
}

TEST_F(GridKinem, DotAndCross)
{
    Grid ua, va, ub, vb, dot, self, cross;
    const Domain d = polar(3, 1);
    field(ua, d, [](double x, double) { return 3 + x; }, "m/s", VAR_U);
    field(va, d, [](double, double) { return 4; }, "m/s", VAR_V);
    field(ub, d, [](double, double) { return 1; }, "m/s", VAR_U);
    field(vb, d, [](double, double) { return 2; }, "m/s", VAR_V);
    ub.r.grid[2] = M;
    ASSERT_EQ(run("dot", dot, {&ua, &va, &ub, &vb}), 1);
    ASSERT_EQ(run("dot", self, {&ua, &va, &ua, &va}), 1);
    ASSERT_EQ(run("cross", cross, {&ua, &va, &ua, &va}), 1);
    // At the middle point x is 0, so the vectors are (3, 4) and (1, 2): 3 * 1 + 4 * 2 = 11. The
    // first vector with itself gives 9 + 16 = 25.
    EXPECT_FLOAT_EQ(dot.at(1), 3 + 8);
    EXPECT_EQ(dot.at(2), M);
    EXPECT_FLOAT_EQ(self.at(1), 25);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(cross.at(k), 0.0f) << k;
}

TEST_F(GridKinem, FrameTurnsAndTheBorrowedProjection)
{
    // The current map projection is shared state that the frame-turning functions use for their
    // own grid. This domain differs in size and latitude from the grids below, so a projection
    // that was not put back shows up in unchanged().
    Domain before = polar(9, 9, 60.0f);
    before.clon = -80.0f;
    MAP_domain(&before);
    auto unchanged = [&] {
        Domain now;
        MAP_get_domain(&now);
        return DOM_comp(&now, &before) == 1;
    };

    // On a latitude-longitude grid no frame turns.
    {
        Grid u, v, wd, ew, d, s, uw, ug, vw, vg;
        const Domain ll = latlon(4, 3, 50.0f);
        field(u, ll, [](double x, double y) { return 3 * x + y; }, "m/s", VAR_U);
        field(v, ll, [](double x, double y) { return x - 2 * y + 1; }, "m/s", VAR_V);
        ASSERT_EQ(run("wdir", wd, {&u, &v}), 1);
        ASSERT_EQ(run("ewdir", ew, {&u, &v}), 1);
        EXPECT_TRUE(unchanged());
        field(d, ll, [](double x, double y) { return 40 * x + 30 * y + 100; }, "deg", 0);
        field(s, ll, [](double, double) { return 12; }, "m/s", VAR_SPD);
        ASSERT_EQ(run("uwnd", uw, {&d, &s}), 1);
        ASSERT_EQ(run("uwndg", ug, {&d, &s}), 1);
        ASSERT_EQ(run("vwnd", vw, {&d, &s}), 1);
        ASSERT_EQ(run("vwndg", vg, {&d, &s}), 1);
        for (int k = 0; k < 12; ++k) {
            EXPECT_NEAR(ew.at(k), wd.at(k), 1e-3) << k;
            EXPECT_NEAR(ug.at(k), uw.at(k), 1e-4) << k;
            EXPECT_NEAR(vg.at(k), vw.at(k), 1e-4) << k;
        }
        // GRD_correct_UV turns its arguments in place, so it gets fresh copies and u and v remain
        // as the reference. It returns 0 on success, unlike run, which returns 1.
        Grid cu, cv;
        field(cu, ll, [](double x, double y) { return 3 * x + y; }, "m/s", VAR_U);
        field(cv, ll, [](double x, double y) { return x - 2 * y + 1; }, "m/s", VAR_V);
        ASSERT_EQ(GRD_correct_UV(&cu.r, &cv.r), 0);
        for (int k = 0; k < 12; ++k) {
            EXPECT_NEAR(cu.at(k), u.at(k), 1e-4) << k;
            EXPECT_NEAR(cv.at(k), v.at(k), 1e-4) << k;
        }
        EXPECT_TRUE(unchanged());
    }

    // On a polar stereographic grid: a northerly of 10 m/s everywhere,
    // turned into the grid's frame and back.
    Grid d, s, ug, vg, ew;
    const Domain ps = polar(5, 5, 50.0f);
    field(d, ps, [](double, double) { return 0; }, "deg", 0);
    field(s, ps, [](double, double) { return 10; }, "m/s", VAR_SPD);
    ASSERT_EQ(run("uwndg", ug, {&d, &s}), 1);
    ASSERT_EQ(run("vwndg", vg, {&d, &s}), 1);
    // ewdir takes components in the grid's frame and gives the direction relative to the earth, so
    // it must undo the turn made by uwndg and vwndg and return to 0 degrees.
    ASSERT_EQ(run("ewdir", ew, {&ug, &vg}), 1);
    EXPECT_TRUE(unchanged());
    for (int k = 0; k < 25; ++k) {
        EXPECT_NEAR(std::hypot(ug.at(k), vg.at(k)), 10, 1e-4) << k;
        // A direction of 359.9999 is as good a northerly as 0.0001. The remainder maps both close
        // to zero, where a plain comparison with 0 would fail.
        EXPECT_NEAR(std::remainder(ew.at(k), 360.0), 0.0, 1e-3) << k;
    }
    // Off the central meridian the frames differ; on it they agree.
    EXPECT_GT(std::fabs(at(ug, 0, 2)), 0.2);
    EXPECT_NEAR(at(ug, 2, 2), 0, 1e-4);
    EXPECT_EQ(d.at(0), 0.0f);  // the direction input is not changed

    // GRD_correct_UV turns (0, -10) earth-frame into the same grid-frame
    // components as uwndg and vwndg; a point with v missing stays as it is.
    Grid cu, cv;
    field(cu, ps, [](double, double) { return 0; }, "m/s", VAR_U);
    field(cv, ps, [](double, double) { return -10; }, "m/s", VAR_V);
    cv.r.grid[3] = M;
    ASSERT_EQ(GRD_correct_UV(&cu.r, &cv.r), 0);
    EXPECT_TRUE(unchanged());
    for (int k = 0; k < 25; ++k) {
        if (k == 3) continue;
        EXPECT_NEAR(cu.at(k), ug.at(k), 1e-3) << k;
        EXPECT_NEAR(cv.at(k), vg.at(k), 1e-3) << k;
    }
    // Point 3 lies in the top row, off the central meridian, where a turn would make u non-zero.
    // The 0 therefore shows that the pair was skipped as a whole.
    EXPECT_EQ(cu.at(3), 0.0f);
    EXPECT_EQ(cv.at(3), M);

    Grid small;
    // A 2 by 2 grid against the 5 by 5 one: components of different sizes are refused with -1 and
    // a message.
    field(small, polar(2, 2), [](double, double) { return 1; }, "m/s", VAR_V);
    messages().clear();
    EXPECT_EQ(GRD_correct_UV(&cu.r, &small.r), -1);
    EXPECT_EQ(all_messages(), "GRD_correct_UV: Invalid grids\n");
}

}  // namespace
}  // namespace gridcalc_test
