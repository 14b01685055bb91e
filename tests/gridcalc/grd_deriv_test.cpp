// Grid derivatives and grid geometry: the spacing rule, the neighbour rule,
// the Laplacian's one-sided forms, pole rows, the map-plane walk behind
// lat, lon, projx and projy, and the Coriolis parameter.  Expected values
// come from analytic fields worked out by hand.
#include <cmath>

#include "grd_geom_fixture.h"

namespace gridcalc_test {
namespace {

constexpr float M = MISSING_F;

class GridDeriv : public GridFuncTest {};

TEST_F(GridDeriv, AnalyticFieldsThroughTheFunctions)
{
    // One degree of longitude at 60N is cos(60) * 1.11195 of 100 km.
    const double at60 = 1.0 / (std::cos(60.0 * M_PI / 180.0) * 1.11195);
    Domain half = polar(5, 5);
    half.param[2] = 0.5f;
    struct Case {
        const char *what, *func;
        Domain dom;
        std::function<float(double, double)> z;
        int i, j;
        double expected;
    } cases[] = {
        {"x^2 slope, centre", "dx", polar(5, 5), [](double x, double) { return x * x; }, 3, 2, 2.0},
        {"x^2 slope, left edge one-sided", "dx", polar(5, 5), [](double x, double) { return x * x; }, 0, 2, -3.0},
        {"half the spacing doubles dx", "dx", half, [](double x, double) { return 3 * x; }, 2, 2, 6.0},
        {"dy at the top row, one-sided", "dy", polar(5, 5), [](double, double y) { return y * y; }, 1, 0, 3.0},
        {"dy at the bottom row", "dy", polar(5, 5), [](double, double y) { return y * y; }, 1, 4, -3.0},
        {"lapl of x^2 inside", "lapl", polar(5, 5), [](double x, double) { return x * x; }, 2, 2, 2.0},
        {"lapl of x^2 at a corner", "lapl", polar(5, 5), [](double x, double) { return x * x; }, 0, 0, 2.0},
        {"lapl of x^2 at the right edge", "lapl", polar(5, 5), [](double x, double) { return x * x; }, 4, 3, 2.0},
        {"lapl of a plane", "lapl", polar(5, 5), [](double x, double y) { return 3 * x - 2 * y + 7; }, 0, 4, 0.0},
        {"lapl of x^2 + y^2 at an edge", "lapl", polar(5, 5), [](double x, double y) { return x * x + y * y; }, 2, 4,
         4.0},
        {"dx of the column index at 60N", "dx", latlon(4, 181, 0.0f), [](double x, double) { return x; }, 1, 30, at60},
        {"dy on the pole row", "dy", latlon(4, 181, 0.0f), [](double, double y) { return 2 * y; }, 1, 0,
         2.0 / 1.11195},
    };
    for (const Case &c : cases) {
        Grid out, z;
        field(z, c.dom, c.z);
        ASSERT_EQ(run(c.func, out, {&z}), 1) << c.what;
        EXPECT_NEAR(at(out, c.i, c.j), c.expected, 1e-4) << c.what;
    }
}

TEST_F(GridDeriv, PoleRowsAndNeighbourRule)
{
    // Rows 0 and 180 of a grid of 181 rows of 1 degree lie at 90 and -90.
    Grid z, gx, gy, lap;
    field(z, latlon(4, 181, 0.0f), [](double x, double y) { return x + y; });
    for (Grid *o : {&gx, &gy, &lap}) GRD_copy_info(&o->r, &z.r);
    ASSERT_EQ(GRD_dx(&z.r, &gx.r), 0);
    ASSERT_EQ(GRD_dy(&z.r, &gy.r), 0);
    ASSERT_EQ(GRD_laplacian(&z.r, &lap.r), 0);
    for (int j : {0, 180})
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(at(gx, i, j), M) << j;
            EXPECT_EQ(at(lap, i, j), M) << j;
            EXPECT_NEAR(at(gy, i, j), 1 / 1.11195, 1e-5) << j;
        }
    EXPECT_NEAR(at(gx, 2, 90), 1 / 1.11195, 1e-5);

    // One row of 1 3 M 4 M 8 9 and a one-column grid.
    Grid row, d;
    field(row, polar(7, 1), [](double x, double) { return x; });
    const float values[] = {1, 3, M, 4, M, 8, 9};
    std::copy(std::begin(values), std::end(values), row.r.grid);
    ASSERT_EQ(GRD_dx(&row.r, &d.r), 0);
    const float expected[] = {2, 2, M, 0, M, 1, 1};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(d.at(i), expected[i]) << i;
    Grid column, dc;
    field(column, polar(1, 3), [](double, double y) { return y; });
    ASSERT_EQ(GRD_dx(&column.r, &dc.r), 0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(dc.at(j), 0.0f);
}

TEST_F(GridDeriv, LaplacianOneSidedFormsNeedTheirPoints)
{
    // Two rows: every one-sided form in y reaches outside the grid.
    Grid two, out;
    field(two, polar(5, 2), [](double x, double) { return x * x; });
    ASSERT_EQ(GRD_laplacian(&two.r, &out.r), 0);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(out.at(k), M) << k;

    // Beside a missing point the y part turns one-sided away from it; on
    // the bottom row it goes upward and needs the point two rows up.
    Grid z, lap;
    field(z, polar(5, 7), [](double x, double y) { return x * x + y * y; });
    z.r.grid[3 * 5 + 1] = M;
    z.r.grid[4 * 5 + 3] = M;
    GRD_copy_info(&lap.r, &z.r);
    ASSERT_EQ(GRD_laplacian(&z.r, &lap.r), 0);
    EXPECT_FLOAT_EQ(at(lap, 1, 2), 4.0f);  // below missing: rows 1 and 0
    EXPECT_FLOAT_EQ(at(lap, 1, 4), 4.0f);  // above missing: rows 5 and 6
    EXPECT_EQ(at(lap, 3, 6), M);           // bottom row, two rows up missing
    EXPECT_FLOAT_EQ(at(lap, 1, 6), 4.0f);
    // Beside a missing point in x the x part turns away from it.
    EXPECT_FLOAT_EQ(at(lap, 2, 3), 4.0f);
    EXPECT_EQ(at(lap, 0, 3), M);  // first column, right missing: the left side is outside
}

TEST_F(GridDeriv, OperatorsOwnTheirOutputAndRefuseBadInput)
{
    Grid z, out;
    field(z, polar(3, 3), [](double x, double) { return 2 * x; });
    ASSERT_EQ(GRD_dx(&z.r, &out.r), 0);  // out had no values: it gets an array, header untouched
    EXPECT_EQ(out.r.domain.nx, MISSING);
    EXPECT_FLOAT_EQ(out.at(4), 2.0f);

    // In place: the result is the same as into another grid.
    ASSERT_EQ(GRD_dx(&z.r, &z.r), 0);
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(z.at(k), 2.0f) << k;

    Grid empty, small, out2;
    field(small, polar(2, 2), [](double, double) { return 1; });
    messages().clear();
    EXPECT_EQ(GRD_dy(&empty.r, &out2.r), -1);
    EXPECT_EQ(GRD_laplacian(&z.r, &small.r), -1);
    EXPECT_EQ(all_messages(), "GRD_dy: Invalid grids\nGRD_laplacian: Invalid grids\n");
    EXPECT_EQ(out2.r.grid, nullptr);
}

TEST_F(GridDeriv, AnOutputHeaderOfAnotherSizeIsRefused)
{
    // The output has no values but a header of 5 by 5: an array of the
    // input's 3 by 3 under it would be read past its end.
    Grid z, u, v, big;
    field(z, polar(3, 3), [](double x, double) { return x; });
    field(u, polar(3, 3), [](double, double) { return 1; }, "m/s", VAR_U);
    field(v, polar(3, 3), [](double, double) { return 1; }, "m/s", VAR_V);
    big.r.domain = polar(5, 5);
    messages().clear();
    EXPECT_EQ(GRD_dx(&z.r, &big.r), -1);
    EXPECT_EQ(GRD_laplacian(&z.r, &big.r), -1);
    EXPECT_EQ(GRD_vorticity(&u.r, &v.r, &big.r), -1);
    EXPECT_EQ(all_messages(), "GRD_dx: Invalid grids\nGRD_laplacian: Invalid grids\nGRD_vorticity: Invalid grids\n");
    EXPECT_EQ(big.r.grid, nullptr);

    // A header of the input's size takes the values.
    Grid same;
    same.r.domain = polar(3, 3);
    ASSERT_EQ(GRD_dx(&z.r, &same.r), 0);
    EXPECT_FLOAT_EQ(same.at(4), 1.0f);
}

TEST_F(GridDeriv, UnitsAndLabels)
{
    Grid z, out, o0, o1, lap;
    field(z, polar(3, 3), [](double x, double) { return x; }, "m", VAR_HGT);
    ASSERT_EQ(run("dx", out, {&z}), 1);
    EXPECT_STREQ(out.r.units, "1e-05 m/m");
    ArgList grad;
    grad.grid(&o0.r).grid(&o1.r).grid(&z.r);
    ASSERT_EQ(GRD_math("grad", grad.grids, grad.values), 1);
    EXPECT_STREQ(o0.r.units, "1e-05 m/m");
    EXPECT_STREQ(o1.r.units, "1e-05 m/m");
    EXPECT_NE(std::string(o0.r.info).find("Gradient"), std::string::npos) << o0.r.info;
    EXPECT_FLOAT_EQ(o0.at(4), 1.0f);
    EXPECT_FLOAT_EQ(o1.at(4), 0.0f);
    ASSERT_EQ(run("lapl", lap, {&z}), 1);
    EXPECT_STREQ(lap.r.units, "1e-10 m/m^2");
    EXPECT_NE(std::string(lap.r.info).find("Laplacian"), std::string::npos) << lap.r.info;
}

TEST_F(GridDeriv, PointLocation)
{
    // 21 rows of 0.5 degree centred at 40N: 45 at the top, 35 at the bottom.
    Grid g, lat, lon;
    field(g, latlon(3, 21, 40.0f, 0.5f), [](double, double) { return 1; });
    g.r.grid[1] = M;
    ASSERT_EQ(run("lat-xyz", lat, {&g}), 1);
    EXPECT_FLOAT_EQ(at(lat, 0, 0), 45.0f);
    EXPECT_EQ(at(lat, 1, 0), M);
    EXPECT_FLOAT_EQ(at(lat, 2, 0), 45.0f);
    EXPECT_FLOAT_EQ(at(lat, 0, 20), 35.0f);
    EXPECT_STREQ(lat.r.info, "Latitude (deg)");
    EXPECT_STREQ(lat.r.units, "deg");
    EXPECT_EQ(lat.r.var, 0);
    EXPECT_EQ(lat.r.level, 500);
    EXPECT_EQ(g.at(0), 1.0f);  // a1 is not changed

    // Longitudes past 180 come back as negative ones.
    Domain wide = latlon(41, 1, 0.0f);
    wide.clon = 170.0f;
    field(g, wide, [](double, double) { return 1; });
    ASSERT_EQ(run("lon", lon, {&g}), 1);
    EXPECT_FLOAT_EQ(lon.at(0), 150.0f);
    EXPECT_FLOAT_EQ(lon.at(40), -170.0f);

    // Map-plane walk of an even number of columns.
    Grid p, px, py;
    field(p, polar(4, 3), [](double, double) { return 1; });
    float xc = 0, yc = 0;
    Domain d = p.r.domain;
    MAP_domain(&d);
    MAP_tran(d.clat, d.clon, &xc, &yc);
    MAP_reset_state();
    ASSERT_EQ(run("projx", px, {&p}), 1);
    ASSERT_EQ(run("projy", py, {&p}), 1);
    EXPECT_NEAR(at(px, 0, 1), xc - 1.5, 1e-5);
    EXPECT_NEAR(at(px, 3, 1), xc + 1.5, 1e-5);
    EXPECT_NEAR(at(py, 0, 0), yc + 1, 1e-5);
    EXPECT_STREQ(px.r.info, "Projection X");
    EXPECT_STREQ(px.r.units, "");

    char bad[] = "height";
    EXPECT_EQ(GRD_point_locate(&p.r, bad), -1);
    EXPECT_EQ(p.at(0), 1.0f);
}

TEST_F(GridDeriv, Coriolis)
{
    const double f30 = 7.292;
    const double f45 = 14.584 * std::sin(M_PI / 4);
    struct Case {
        const char *oper;
        float v;
        double expected;
    } cases[] = {{"div", 14.584f, 14.584 / f30}, {"div-", 2.0f, f30 / 2}, {"ADD", 1.0f, 1 + f30},
                 {"sub", 1.0f, 1 - f30},        {"sub-", 1.0f, f30 - 1}, {"mul", 2.0f, 2 * f30}};
    for (const Case &c : cases) {
        Grid g;
        field(g, latlon(2, 3, 30.0f), [&](double, double) { return c.v; });
        g.r.grid[0] = M;
        char oper[8];
        std::snprintf(oper, sizeof oper, "%s", c.oper);
        ASSERT_EQ(GRD_coriolis(&g.r, oper), 0) << c.oper;
        EXPECT_NEAR(at(g, 1, 1), c.expected, 1e-4) << c.oper;
        EXPECT_EQ(g.at(0), M) << c.oper;
    }
    // Through the map-plane walk: the centre of a polar stereographic grid.
    Grid ps;
    field(ps, polar(3, 3, 45.0f), [](double, double) { return 1; });
    char mul[] = "mul";
    ASSERT_EQ(GRD_coriolis(&ps.r, mul), 0);
    EXPECT_NEAR(at(ps, 1, 1), f45, 1e-4);
    // On the equator f is 0: a division gives a missing value.
    Grid eq;
    field(eq, latlon(1, 3, 0.0f), [](double, double) { return 1; });
    char div[] = "div";
    ASSERT_EQ(GRD_coriolis(&eq.r, div), 0);
    EXPECT_EQ(eq.at(1), M);
    EXPECT_NE(eq.at(0), M);
}

TEST_F(GridDeriv, GeometryPutsTheProjectionBack)
{
    Domain before = polar(10, 10, 60.0f);
    before.clon = -90.0f;
    MAP_domain(&before);
    Grid g, out;
    field(g, polar(3, 3), [](double, double) { return 1; });
    ASSERT_EQ(run("lat", out, {&g}), 1);
    char add[] = "add";
    ASSERT_EQ(GRD_coriolis(&g.r, add), 0);
    Domain now;
    MAP_get_domain(&now);
    EXPECT_EQ(DOM_comp(&now, &before), 1);
}

}  // namespace
}  // namespace gridcalc_test
