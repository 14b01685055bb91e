// Directions on the map plane and plot-grid thinning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zevmap.h"
#include "core/mess.h"
#include "map_fixture.h"

namespace {

// A domain of projection `proj` with its pole or tangent point at
// (plat, plon), centred on (clat, clon).
Domain make_domain(int proj, float plat, float plon, float clat, float clon, int nx = 11, int ny = 11)
{
    return maptest::domain(proj, clat, clon, nx, ny, 1.0f, 1.0f, plat, plon);
}

// Difference of two directions, brought into [-180, 180).
double angle_diff(double a, double b)
{
    double d = std::fmod(a - b + 540.0, 360.0);
    if (d < 0) d += 360.0;
    return d - 180.0;
}

// The plane direction of a short step on the earth towards `dir` from the
// earth point of (x, y): the direction MAP_dir_adj must give, found
// through the transforms alone.
double stepped_dir(float dir, float x, float y)
{
    float lat = 0, lon = 0;
    MAP_untran(x, y, &lat, &lon);
    const double step = 0.01, a = dir * M_PI / 180.0;
    const double lat2 = lat + step * std::cos(a), lon2 = lon + step * std::sin(a) / std::cos(lat * M_PI / 180.0);
    float x2 = 0, y2 = 0;
    MAP_tran(static_cast<float>(lat2), static_cast<float>(lon2), &x2, &y2);
    return std::atan2(double(x2) - x, double(y2) - y) * 180.0 / M_PI;
}

class MapDir : public ::testing::Test {
protected:
    void SetUp() override { MAP_reset_state(); }
    void TearDown() override { MAP_reset_state(); }
};

TEST_F(MapDir, PolarStereographicNorth)
{
    Domain d = make_domain(1, 90, -105, 60, -105);
    MAP_domain(&d);
    // Below the pole on the central meridian north is +y; at (10, 0) it
    // points to -x; at the pole the longitude of the map decides.
    EXPECT_NEAR(MAP_dir_adj(0, 0, -10), 0.0f, 1e-4);
    EXPECT_NEAR(MAP_dir_adj(0, 10, 0), -90.0f, 1e-4);
    EXPECT_NEAR(MAP_dir_adj(30, 0, 0), 135.0f, 1e-4);
    EXPECT_NEAR(MAP_undir_adj(135, 0, 0), 30.0f, 1e-4);
    EXPECT_NEAR(MAP_uvdir_adj(5, 5, 10, 0), -90.0f, 1e-4);
    EXPECT_NEAR(MAP_uvdir_adj(5, 5, 0, 0), 105.0f, 1e-4);
    // From (10, 0) straight down the plane (-y) is a west step on the earth.
    EXPECT_NEAR(MAP_dir(10, 0, 10, -1), 270.0f, 1e-4);
    EXPECT_EQ(MAP_dir_adj(MISSING_F, 10, 0), MISSING_F);
    EXPECT_EQ(MAP_undir_adj(MISSING_F, 10, 0), MISSING_F);
}

TEST_F(MapDir, TurnsAgreeWithTheTransforms)
{
    struct Case {
        const char *what;
        Domain dom;
    } cases[] = {
        {"polar stereographic north", make_domain(1, 90, -105, 60, -105)},
        {"polar stereographic south", make_domain(1, -90, 20, -60, 20)},
        {"Lambert north", make_domain(4, 25, -95, 38, -96)},
        {"Lambert south", make_domain(4, -35, 140, -30, 140)},
        {"satellite view", make_domain(9, 0, -75, 0, -75)},
    };
    const float dirs[] = {0, 45, 130, 200, 315};
    for (Case &c : cases) {
        MAP_domain(&c.dom);
        float cx = 0, cy = 0;
        MAP_tran_center(&cx, &cy);
        const float pts[][2] = {{cx, cy}, {cx + 7, cy - 3}, {cx - 9, cy + 6}, {cx + 2, cy + 11}};
        for (const auto &p : pts)
            for (float dir : dirs) {
                const std::string at = std::string(c.what) + " at " + std::to_string(p[0]) + "," +
                                       std::to_string(p[1]) + " dir " + std::to_string(dir);
                const float plane = MAP_dir_adj(dir, p[0], p[1]);
                EXPECT_NEAR(angle_diff(plane, stepped_dir(dir, p[0], p[1])), 0.0, 0.3) << at;
                // The satellite view turns only one way.
                if (c.dom.proj == 9)
                    EXPECT_EQ(MAP_undir_adj(plane, p[0], p[1]), plane) << at;
                else
                    EXPECT_NEAR(angle_diff(MAP_undir_adj(plane, p[0], p[1]), dir), 0.0, 1e-3) << at;
            }
    }
}

TEST_F(MapDir, OtherProjectionsKeepTheDirection)
{
    for (int proj : {2, 3, 5, 8, 20}) {
        Domain d = make_domain(proj, MISSING_F, MISSING_F, 40, -100);
        MAP_domain(&d);
        EXPECT_EQ(MAP_dir_adj(123, 3, 4), 123.0f) << proj;
        EXPECT_EQ(MAP_undir_adj(123, 3, 4), 123.0f) << proj;
        EXPECT_EQ(MAP_uvdir_adj(1, 1, 3, 4), 0.0f) << proj;
        EXPECT_NEAR(MAP_dir(3, 4, 4, 3), 135.0f, 1e-4) << proj;
    }
}

TEST_F(MapDir, LambertFillsTheCacheAsTheTransformDoes)
{
    Domain d = make_domain(4, 25, -95, 38, -96);
    Domain moved = d;
    moved.plat = 30;
    moved.plon = -100;
    // What a freshly installed projection with the new origin gives.
    MAP_domain(&moved);
    float want_x = 0, want_y = 0;
    MAP_tran(45, -80, &want_x, &want_y);

    MAP_domain(&d);
    MAP_coord(30, -100);  // empties the cache
    const float dir = MAP_dir_adj(0, want_x, want_y);
    float x = 0, y = 0;
    MAP_tran(45, -80, &x, &y);
    EXPECT_EQ(x, want_x);
    EXPECT_EQ(y, want_y);
    EXPECT_NEAR(angle_diff(dir, stepped_dir(0, x, y)), 0.0, 0.3);
    // On the central meridian below the apex north is +y.
    EXPECT_NEAR(MAP_dir_adj(0, 0, -20), 0.0f, 1e-4);
}

TEST_F(MapDir, SatelliteStepOffTheDisc)
{
    Domain d = make_domain(9, 0, -75, 0, -75);
    MAP_domain(&d);
    // The start point off the disc has no earth position.
    EXPECT_EQ(MAP_dir_adj(0, 90, 0), MISSING_F);
    EXPECT_EQ(MAP_dir_adj(0, 0, -70), MISSING_F);
    // A satellite only 3.8 km above the ground sees a cap of about 1.973
    // degrees, and its plane is fine enough near the limb to hold a point
    // 0.004 degrees inside it: a one-kilometre step east (0.009 degrees)
    // leaves the disc, one west stays on it.
    d.param[0] = 63.75f;
    MAP_domain(&d);
    float x = 0, y = 0, lat = 0, lon = 0;
    ASSERT_EQ(MAP_tran(0, -75 + 1.969f, &x, &y), 1);
    ASSERT_EQ(MAP_untran(x, y, &lat, &lon), 1);
    EXPECT_EQ(MAP_dir_adj(90, x, y), MISSING_F);
    EXPECT_NE(MAP_dir_adj(270, x, y), MISSING_F);
    EXPECT_NE(MAP_dir_adj(0, x, y), MISSING_F);
}

// ---- Plot-grid thinning ----

std::vector<std::string> &captured()
{
    static std::vector<std::string> m;
    return m;
}
void capture(M_type, const std::string &text) { captured().push_back(text); }

class PlotGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        MAP_reset_state();
        MAP_reset_plot_grid();
        captured().clear();
        MESS_set_writer(capture);
        grid(10, 10);
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        MAP_reset_plot_grid();
        MAP_reset_state();
    }
    // A 1-unit grid of nx by ny points centred on the origin.
    static void grid(int nx, int ny)
    {
        Domain d = make_domain(2, 0, 0, 0, 0, nx, ny);
        MAP_domain(&d);
    }
    // The thinning answer for an item at grid indices (gx, gy).
    static int at(float gx, float gy)
    {
        float x = 0, y = 0;
        MAP_grid_tran(gx, gy, &x, &y);
        return MAP_plot_grid(x, y);
    }
    static void start(int limit)
    {
        MAP_set_plot_limit(limit);
        MAP_plot_grid_init();
    }
};

TEST_F(PlotGrid, CellsOfEachLimit)
{
    struct Case {
        int limit;
        std::vector<std::pair<float, float>> items;  // in order
        std::vector<int> want;
    } cases[] = {
        // One cell per grid interval; items off the grid are dropped.
        {1, {{2.2f, 3.3f}, {2.8f, 3.9f}, {3.1f, 3.3f}, {2.2f, 4.1f}, {-0.1f, 1}, {9.2f, 1}, {1, 9.5f}, {9, 9}},
         {1, 0, 1, 1, 0, 0, 0, 1}},
        // Four cells per interval.
        {2, {{2.1f, 3.1f}, {2.6f, 3.1f}, {2.1f, 3.6f}, {2.6f, 3.6f}, {2.7f, 3.7f}, {2.2f, 3.2f}}, {1, 1, 1, 1, 0, 0}},
        // One cell per two by two intervals.
        {-2, {{2.1f, 2.1f}, {3.9f, 3.9f}, {4.1f, 2.1f}, {2.1f, 4.1f}, {3.5f, 2.5f}}, {1, 0, 1, 1, 0}},
        // No thinning, but nothing off the grid.
        {-1, {{2, 2}, {2, 2}, {2, 2}, {-1, 2}, {2, 9.01f}}, {1, 1, 1, 0, 0}},
        // Thinning off: everything is drawn.
        {0, {{2, 2}, {2, 2}, {-5, 40}}, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        start(c.limit);
        std::vector<int> got;
        for (auto [gx, gy] : c.items) got.push_back(at(gx, gy));
        EXPECT_EQ(got, c.want) << "limit " << c.limit;
    }
    // A new preparation empties the cells; a missing point is off the grid.
    start(1);
    EXPECT_EQ(at(5, 5), 1);
    EXPECT_EQ(at(5, 5), 0);
    MAP_plot_grid_init();
    EXPECT_EQ(at(5, 5), 1);
    EXPECT_EQ(MAP_plot_grid(MISSING_F, 0), 0);
    EXPECT_TRUE(captured().empty());
}

TEST_F(PlotGrid, NoCountersNoThinning)
{
    // Limit set but never prepared, or prepared for a domain without a grid.
    MAP_set_plot_limit(1);
    EXPECT_EQ(at(5, 5), 1);
    EXPECT_EQ(at(5, 5), 1);
    Domain none = make_domain(2, 0, 0, 0, 0, MISSING, MISSING);
    MAP_domain(&none);
    MAP_plot_grid_init();
    EXPECT_EQ(MAP_plot_grid(0, 0), 1);
    EXPECT_EQ(MAP_plot_grid(0, 0), 1);
}

TEST_F(PlotGrid, ItemsBeyondTheCountersAreDrawn)
{
    // Prepared on 10 by 10; a zoom to a finer grid without a new
    // preparation puts most cells outside the counters.
    start(1);
    grid(40, 40);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(at(30.5f, 2.5f), 1);  // column beyond the counters
        EXPECT_EQ(at(2.5f, 30.5f), 1);  // row beyond the counters
        EXPECT_EQ(at(39, 39), 1);
    }
    EXPECT_EQ(at(2.5f, 2.5f), 1);
    EXPECT_EQ(at(2.5f, 2.5f), 0);
    // A larger limit after the preparation: the cells past the counters are
    // drawn, those inside still thinned.
    grid(10, 10);
    start(1);
    MAP_set_plot_limit(4);
    EXPECT_EQ(at(8.5f, 8.5f), 1);
    EXPECT_EQ(at(8.5f, 8.5f), 1);
    EXPECT_EQ(at(1.1f, 1.1f), 1);
    EXPECT_EQ(at(1.1f, 1.1f), 0);
}

TEST_F(PlotGrid, AbsurdSizeTurnsThinningOff)
{
    // 50000 x 50000 points at 4 by 4 cells would be 4e10 counters, far past
    // an int.
    struct Case {
        int nx, ny, limit;
    } cases[] = {{50000, 50000, 4}, {100000, 100000, 1}, {2000000000, 2, 2}, {10, 10, 2147483647}};
    for (const Case &c : cases) {
        captured().clear();
        grid(c.nx, c.ny);
        start(c.limit);
        ASSERT_EQ(captured().size(), 1u) << c.nx;
        EXPECT_EQ(captured()[0].rfind("MAP_plot_grid_init: plot grid of ", 0), 0u) << captured()[0];
        EXPECT_EQ(at(1.5f, 1.5f), 1);
        EXPECT_EQ(at(1.5f, 1.5f), 1);
    }
    // The most negative limit makes one cell of the whole grid.
    grid(10, 10);
    start(-2147483647 - 1);
    EXPECT_EQ(at(1.5f, 1.5f), 1);
    EXPECT_EQ(at(8.5f, 8.5f), 0);
}

}  // namespace
