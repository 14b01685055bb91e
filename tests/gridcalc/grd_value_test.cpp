// Grid read-out and editing on a 3x3 grid whose point (i, j) holds
// 10*j + i: bilinear values at the edges, extremes, wind speed, statistics,
// the printed read-out, editing through standard input and the plane
// positions of the grid points.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "grd_fixture.h"

using namespace gridcalc_test;

namespace {

class GridValue : public GridCalcTest {
protected:
    void SetUp() override
    {
        GridCalcTest::SetUp();
        make_grid(g, 3, 3, [](int k) { return static_cast<float>(10 * (k / 3) + k % 3); });
    }
    // The map shows the grid's own domain; the plane point of grid
    // coordinates (gx, gy).
    void show_grid(float gx, float gy, float *x, float *y)
    {
        MAP_domain(&g.r.domain);
        MAP_grid_tran(gx, gy, x, y);
    }
    Grid g;
};

}  // namespace

TEST_F(GridValue, BilinearValueAtTheEdges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float gx, gy, want;
    } cases[] = {
        {2.0f, 1.0f, 12.0f},     {2.00005f, 1.0f, 12.0f}, {2.0002f, 1.0f, -9999.0f}, {1.0f, 2.0f, 21.0f},
        {1.5f, 2.0f, 21.5f},     {0.5f, 0.5f, 5.5f},      {2.0f, 2.00005f, 22.0f},   {0.0f, 2.0002f, -9999.0f},
        {-0.0001f, 0.0f, -9999}, {0.0f, -0.5f, -9999},    {nan, 1.0f, -9999},        {1.0f, nan, -9999},
        {0.25f, 1.5f, 15.25f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(GRD_get_value(&g.r, c.gx, c.gy), c.want, 1e-3) << c.gx << "," << c.gy;

    // One missing corner spoils the value.
    g.r.grid[4] = -9999.0f;
    EXPECT_EQ(GRD_get_value(&g.r, 0.5f, 0.5f), -9999.0f);
    EXPECT_EQ(GRD_get_value(&g.r, 1.5f, 1.5f), -9999.0f);
    EXPECT_NEAR(GRD_get_value(&g.r, 2.0f, 0.0f), 2.0f, 1e-6);

    GRD_report empty{};
    GRD_init(&empty);
    empty.domain = g.r.domain;
    EXPECT_EQ(GRD_get_value(&empty, 1.0f, 1.0f), -9999.0f);
    EXPECT_EQ(GRD_get_value(nullptr, 1.0f, 1.0f), -9999.0f);
}

TEST_F(GridValue, ValueUnderAMapPoint)
{
    float x, y;
    show_grid(1.5f, 0.5f, &x, &y);
    // Another domain installed: the grid's own one is used and the former
    // one comes back.
    Domain other = g.r.domain;
    other.clat = 45.0f;
    other.nx = other.ny = 20;
    Domain map = g.r.domain;
    MAP_domain(&other);
    float px = x, py = y;
    EXPECT_NEAR(GRD_get_value_domain(&g.r, &map, &px, &py), 6.5f, 1e-3);
    EXPECT_NEAR(px, 1.5f, 1e-4);
    EXPECT_NEAR(py, 0.5f, 1e-4);
    EXPECT_EQ(MAP_get_domain(nullptr)->clat, 45.0f);

    // Without a domain the point is in the current projection.
    MAP_domain(&g.r.domain);
    px = x;
    py = y;
    EXPECT_NEAR(GRD_get_value_domain(&g.r, nullptr, &px, &py), 6.5f, 1e-3);
}

TEST_F(GridValue, PrintedReadOut)
{
    float x, y;
    show_grid(1.0f, 1.0f, &x, &y);
    GRD_print_value(x, y, &g.r);

    Grid second;
    make_grid(second, 3, 3, [](int) { return 4.0f; });
    g.r.grid[4] = -9999.0f;
    GRD_print_value2(x, y, &g.r, &second.r);
    GRD_print_value2(x, y, &second.r, &g.r);
    GRD_print_value(x, y, &g.r);
    EXPECT_EQ(all_messages(), "Grid:   1.00,  1.00 =  11.00\n"
                              "Grid:   1.00,  1.00 = ,  4.00\n"
                              "Grid:   1.00,  1.00 =   4.00\n"
                              "Grid:   1.00,  1.00\n");
}

TEST_F(GridValue, EditingThroughStandardInput)
{
    struct Case {
        float gx, gy;
        int at;               // index edited, -1 off the grid
        const char *printed;  // before the prompt
    } cases[] = {
        {-0.3f, 2.2f, 6, "Grid:   0,  2 Val =  20.00 "},
        {-0.6f, 0.0f, 0, "Grid:   0,  0 Val =   0.00 "},
        {1.49f, 0.51f, 4, "Grid:   1,  1 Val =  11.00 "},
        {2.6f, 0.0f, -1, "Grid:   3,  0 Off grid\n"},
        {0.0f, -1.2f, 0, "Grid:   0,  0 Val =   0.00 "},
        {0.0f, -1.6f, -1, "Grid:   0, -1 Off grid\n"},
    };
    for (const Case &c : cases) {
        float x, y;
        show_grid(c.gx, c.gy, &x, &y);
        messages().clear();
        PipedStdin in("7.5\n");
        EXPECT_EQ(GRD_edit_value(nullptr, x, y, &g.r), c.at < 0 ? -1 : 0) << c.gx;
        if (c.at >= 0) {
            EXPECT_EQ(all_messages(), std::string(c.printed) + "New value: ") << c.gx;
            EXPECT_EQ(g.at(c.at), 7.5f) << c.gx;
            g.r.grid[c.at] = static_cast<float>(10 * (c.at / 3) + c.at % 3);
        } else {
            EXPECT_EQ(all_messages(), c.printed) << c.gx;
            EXPECT_EQ(in.rest(), "7.5\n") << c.gx;
        }
    }

    // A missing value is shown as such.
    float x, y;
    show_grid(0.0f, 0.0f, &x, &y);
    g.r.grid[0] = -9999.0f;
    messages().clear();
    {
        PipedStdin in("3\n");
        EXPECT_EQ(GRD_edit_value(nullptr, x, y, &g.r), 0);
    }
    EXPECT_EQ(all_messages(), "Grid:   0,  0 Val = MISS New value: ");
    EXPECT_EQ(g.at(0), 3.0f);

    // A grid without values has nothing to edit and asks nothing.
    GRD_report empty{};
    GRD_init(&empty);
    empty.domain = g.r.domain;
    messages().clear();
    PipedStdin in("9\n");
    EXPECT_EQ(GRD_edit_value(nullptr, x, y, &empty), -1);
    EXPECT_EQ(all_messages(), "Grid:   0,  0 Off grid\n");
    EXPECT_EQ(in.rest(), "9\n");
}

TEST_F(GridValue, Extremes)
{
    float max = 0, min = 0;
    EXPECT_EQ(GRD_maxmin(&g.r, &max, &min), 0);
    EXPECT_EQ(max, 22.0f);
    EXPECT_EQ(min, 0.0f);

    for (int i = 0; i < 9; ++i) g.r.grid[i] = -9999.0f;
    EXPECT_EQ(GRD_maxmin(&g.r, &max, &min), 0);
    EXPECT_EQ(max, -9999.0f);
    EXPECT_EQ(min, -9999.0f);
    g.r.grid[5] = 5.0f;
    GRD_maxmin(&g.r, &max, &min);
    EXPECT_EQ(max, 5.0f);
    EXPECT_EQ(min, 5.0f);

    GRD_report empty{};
    GRD_init(&empty);
    empty.domain = g.r.domain;
    max = min = 0;
    EXPECT_EQ(GRD_maxmin(&empty, &max, &min), -1);
    EXPECT_EQ(max, -9999.0f);
    EXPECT_EQ(min, -9999.0f);
}

TEST_F(GridValue, LargestWindSpeed)
{
    Grid u, v;
    const float us[] = {3, 0, -9999, 1, 2, 2, 0, 0, 0};
    const float vs[] = {4, 30, 50, 1, -9999, 0, 0, 0, 0};
    make_grid(u, 3, 3, [&](int k) { return us[k]; });
    make_grid(v, 3, 3, [&](int k) { return vs[k]; });
    float max = 0;
    EXPECT_EQ(GRD_UVmax(&u.r, &v.r, &max), 0);
    EXPECT_FLOAT_EQ(max, 5.0f);

    // A v grid shorter than the u grid is read only as far as it goes.
    Grid small;
    make_grid(small, 1, 1, [](int) { return 8.0f; });
    EXPECT_EQ(GRD_UVmax(&u.r, &small.r, &max), 0);
    EXPECT_FLOAT_EQ(max, std::sqrt(73.0f));

    GRD_report empty{};
    GRD_init(&empty);
    EXPECT_EQ(GRD_UVmax(&u.r, &empty, &max), -1);
    EXPECT_EQ(max, -9999.0f);
}

TEST_F(GridValue, Statistics)
{
    g.r.grid[8] = -9999.0f;  // values 0 1 2 10 11 12 20 21
    struct Case {
        const char *oper;
        int result;
        float v0, v1;
    } cases[] = {
        {"max", 1, 21, -9999},     {"MIN", 1, 0, -9999},   {"MaxMin", 1, 21, 0},
        {"avg", 1, 77.0f / 8, -9999}, {"AVGNUM", 1, 77.0f / 8, 8}, {"mean", 0, -9999, -9999},
    };
    for (const Case &c : cases) {
        float values[2] = {1, 1};
        EXPECT_EQ(GRD_stats(c.oper, &g.r, values), c.result) << c.oper;
        EXPECT_FLOAT_EQ(values[0], c.v0) << c.oper;
        EXPECT_FLOAT_EQ(values[1], c.v1) << c.oper;
    }

    for (int i = 0; i < 9; ++i) g.r.grid[i] = -9999.0f;
    float values[2] = {1, 1};
    EXPECT_EQ(GRD_stats("avgnum", &g.r, values), 1);
    EXPECT_EQ(values[0], -9999.0f);
    EXPECT_EQ(values[1], 0.0f);

    GRD_report empty{};
    GRD_init(&empty);
    EXPECT_EQ(GRD_stats("avg", &empty, values), 0);
    EXPECT_EQ(values[0], -9999.0f);
    EXPECT_EQ(GRD_stats("max", &empty, values), 1);
    EXPECT_EQ(values[0], -9999.0f);
}

TEST_F(GridValue, PlanePositionsOfTheGridPoints)
{
    Grid lambert;
    make_grid(lambert, 4, 3, [](int) { return 0.0f; }, 4);
    lambert.r.domain.dx = lambert.r.domain.dy = 0.5f;
    Domain other = g.r.domain;
    other.clat = 45.0f;
    MAP_domain(&other);

    // Arrays held before are released (LeakSanitizer checks it).
    float *gx = static_cast<float *>(std::malloc(4));
    float *gy = static_cast<float *>(std::malloc(4));
    ASSERT_EQ(GRD_proj_XY(&lambert.r, &lambert.r.domain, &gx, &gy), 0);
    EXPECT_EQ(MAP_get_domain(nullptr)->clat, 45.0f);
    // In the grid's own domain every point lands on its grid position.
    MAP_domain(&lambert.r.domain);
    for (int k = 0; k < 12; ++k) {
        float x, y;
        MAP_grid_tran(static_cast<float>(k % 4), static_cast<float>(k / 4), &x, &y);
        EXPECT_NEAR(gx[k], x, 1e-3) << k;
        EXPECT_NEAR(gy[k], y, 1e-3) << k;
    }
    std::free(gx);
    std::free(gy);

    gx = gy = nullptr;
    Grid bad;
    bad.r.domain.nx = -9999;
    EXPECT_EQ(GRD_proj_XY(&bad.r, nullptr, &gx, &gy), -1);
    EXPECT_EQ(gx, nullptr);
    EXPECT_EQ(all_messages(), "GRD_proj_XY: Unable to allocate grid arrays\n");
}

TEST_F(GridValue, PlanePositionsUnderAProjectionWithoutFormulas)
{
    // A gnomonic grid has no earth positions (its transforms write
    // nothing): every position is missing, not a number never computed.
    Grid grid;
    make_grid(grid, 3, 3, [](int) { return 0.0f; });
    grid.r.domain.proj = 6;
    grid.r.domain.plat = grid.r.domain.clat = 40.0f;
    grid.r.domain.plon = grid.r.domain.clon = 0.0f;
    Domain target = grid.r.domain;
    target.proj = 2;
    float *gx = nullptr, *gy = nullptr;
    ASSERT_EQ(GRD_proj_XY(&grid.r, &target, &gx, &gy), 0);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(gx[k], -9999.0f) << k;
        EXPECT_EQ(gy[k], -9999.0f) << k;
    }
    std::free(gx);
    std::free(gy);
}
