// Objective analysis: the point store, the parameters and their resources,
// the first pass and the residual passes, checked against a plain loop
// over every grid point and every station written here from the
// algorithm's description.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zevgrd.h"
#include "zevraw.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/object.h"
#include "maps/maptran.h"

namespace {
std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
void capture(M_type level, const std::string &text) { messages().push_back({level, text}); }
bool said(const std::string &text)
{
    for (const auto &m : messages())
        if (m.second == text) return true;
    return false;
}

// A grid on a latitude/longitude domain whose plane units are degrees.
struct Grid {
    GRD_report r{};
    std::vector<float> v;
    Grid(int nx, int ny, float dx = 1, float dy = 1)
    {
        GRD_init(&r);
        DOM_init(&r.domain);
        r.domain.proj = 2;
        r.domain.plat = r.domain.plon = 0;
        r.domain.clat = 40;
        r.domain.clon = -100;
        r.domain.nx = nx;
        r.domain.ny = ny;
        r.domain.dx = dx;
        r.domain.dy = dy;
        v.assign(static_cast<size_t>(nx) * ny, 123.0f);
        r.grid = v.data();
    }
    float at(int i, int j) const { return v[static_cast<size_t>(j) * r.domain.nx + i]; }
};

// The plane position of grid coordinates (gx, gy) of `g`.
std::pair<float, float> plane(const Grid &g, float gx, float gy)
{
    Domain d = g.r.domain;
    MAP_domain(&d);
    float x = 0, y = 0;
    MAP_grid_tran(gx, gy, &x, &y);
    return {x, y};
}

class Objective : public ::testing::Test {
protected:
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        MAP_reset_state();
        OBJ_reset();
        RAW_math_reset();
        messages().clear();
        MESS_set_writer(capture);
    }
    void TearDown() override
    {
        RAW_free_oa_data();
        MESS_set_writer(nullptr);
        MESS_reset();
        RES_reset();
        OBJ_reset();
    }
    // Starts the store with field 0 and the stations (gx, gy, value) of `g`.
    static void store(const Grid &g, const std::vector<std::array<float, 3>> &st)
    {
        RAW_init_oa_data();
        RAW_add_oa_field(0);
        for (size_t l = 0; l < st.size(); ++l) {
            const auto [x, y] = plane(g, st[l][0], st[l][1]);
            RAW_add_oa_loc(static_cast<int>(l), x, y);
            RAW_add_oa_data(0, static_cast<int>(l), st[l][2]);
        }
    }
};

TEST_F(Objective, FirstPassStationsAndEmptyStore)
{
    // Filter 1: one station on grid point (2, 1) with no other within the
    // radius gives that point the station's value.
    Grid g(6, 5);
    store(g, {{2, 1, 7.5f}, {5, 4, 100}});
    OBJ_set_rad_inf(2);
    EXPECT_EQ(RAW_run_oa(&g.r), 0);
    EXPECT_FLOAT_EQ(g.at(2, 1), 7.5f);
    EXPECT_FLOAT_EQ(g.at(5, 4), 100);
    EXPECT_EQ(g.at(0, 4), MISSING_F);  // nothing within 2 grid lengths
    EXPECT_EQ(g.r.type, 2);
    EXPECT_EQ(g.r.source, 1);
    EXPECT_EQ(g.r.version, 1);
    EXPECT_EQ(g.r.model, 1);

    // At least 3 stations: two within the radius are not enough.
    Grid g2(6, 5);
    store(g2, {{2, 2, 1}, {3, 2, 2}});
    RES_put("object_param", ",,,,3");
    EXPECT_EQ(RAW_run_oa(&g2.r), 0);
    for (float v : g2.v) EXPECT_EQ(v, MISSING_F);

    // An empty store: every point missing.
    RES_put("object_param", "");
    Grid g3(4, 3);
    RAW_init_oa_data();
    RAW_add_oa_field(0);
    EXPECT_EQ(RAW_run_oa(&g3.r), 0);
    for (float v : g3.v) EXPECT_EQ(v, MISSING_F);

    // No field: -1, the grid untouched.
    Grid g4(4, 3);
    RAW_init_oa_data();
    RAW_add_oa_loc(0, 0, 0);
    EXPECT_EQ(RAW_run_oa(&g4.r), -1);
    for (float v : g4.v) EXPECT_EQ(v, 123.0f);
}

TEST_F(Objective, StoreGrowsToHoldAnyIndex)
{
    RAW_init_oa_data();
    RAW_add_oa_field(0);
    for (int i = 0; i < 1200; ++i) RAW_add_oa_loc(i, 0, 0);
    std::vector<std::string> grown;
    for (const auto &m : messages())
        if (m.second.rfind("Increasing", 0) == 0) grown.push_back(m.second);
    EXPECT_EQ(grown, std::vector<std::string>{"Increasing arrays to 1200\n"});
    EXPECT_EQ(messages()[0].first, 0xF00u);

    // An index far beyond the end grows the store at once in steps of 400;
    // a value beyond every position given grows it too.  Negative points
    // and field indices outside 0..19 are ignored.
    messages().clear();
    RAW_add_oa_loc(5000, 1, 1);
    RAW_add_oa_data(0, 5300, 4);
    RAW_add_oa_loc(-1, 1, 1);
    RAW_add_oa_data(0, -5, 1);
    RAW_add_oa_field(20);
    RAW_add_oa_field(-1);
    RAW_add_oa_data(20, 3, 1);
    EXPECT_EQ(RAW_chk_oa_data(0), 1);
    EXPECT_EQ(RAW_chk_oa_data(1), 0);
    EXPECT_EQ(RAW_chk_oa_data(20), 0);
    EXPECT_EQ(RAW_chk_oa_data(-1), 0);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].second, "Increasing arrays to 5200\n");
    EXPECT_EQ(messages()[1].second, "Increasing arrays to 5600\n");

    // Four points at indices 0 to 3 all take part.
    Grid g(7, 1);
    store(g, {{0, 0, 1}, {2, 0, 2}, {4, 0, 3}, {6, 0, 4}});
    OBJ_set_rad_inf(0.5f);
    EXPECT_EQ(RAW_run_oa(&g.r), 0);
    EXPECT_FLOAT_EQ(g.at(0, 0), 1);
    EXPECT_FLOAT_EQ(g.at(2, 0), 2);
    EXPECT_FLOAT_EQ(g.at(4, 0), 3);
    EXPECT_FLOAT_EQ(g.at(6, 0), 4);
}

TEST_F(Objective, ParametersFromResourcesAndFormat)
{
    // Straight to the analysis: the parameters persist from run to run.
    MESS_set(1, M_OUT4);
    Grid g(5, 5);
    auto run = [&](float value = 1) {
        messages().clear();
        const auto [px, py] = plane(g, 2, 2);
        float x = px, y = py, v = value;
        float *z[1] = {&v};
        return OBJ_analyze(&x, &y, z, 1, 1, &g.r);
    };
    RES_put("object_param", "2,5,3,0.5,2");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(said("Filter parameter             =    2.0000 cm**2\n"));
    EXPECT_TRUE(said("Radius of influence          =    5.00 grids\n"));
    EXPECT_TRUE(said("Number of passes             =    3\n"));
    EXPECT_TRUE(said("Convergence parameter        =    0.5000\n"));
    EXPECT_TRUE(said("Minimum stations at gridpt   =    2 stats\n\n"));
    EXPECT_TRUE(said("Number of stations           =    1 stats\n"));
    // The filter stays at its last pass's value (2, 1, 0.5) for the next
    // run that does not set it.
    RES_put("object_param", ",,1");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(said("Filter parameter             =    0.5000 cm**2\n"));

    // A pass count of 6 becomes 1, a convergence of 1.5 becomes 0.2, items
    // not above 0 their start values.
    RES_put("object_param", "0,0,6,1.5,0");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(said("Number of passes             =    1\n"));
    EXPECT_TRUE(said("Filter parameter             =    1.0000 cm**2\n"));
    EXPECT_TRUE(said("Radius of influence          = 1000.00 grids\n"));
    EXPECT_TRUE(said("Minimum stations at gridpt   =    1 stats\n\n"));
    RES_put("object_param", ",,2,1.5");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(said("Convergence parameter        =    0.2000\n"));

    // "gridx2" doubles the radius set before the run, and keeps doing so.
    RES_put("object_param", "");
    RES_put("plot_param", "gridx2");
    OBJ_set_rad_inf(3);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(said("Radius of influence          =    6.00 grids\n"));
    RES_put("plot_param", "gridx");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(said("Radius of influence          =   12.00 grids\n"));

    // A missing value becomes the "miss" value, from the format or from
    // "plot_param".
    RES_put("plot_param", "");
    OBJ_initialize();
    OBJ_decode_format("co=red:MISS=4");
    EXPECT_EQ(run(MISSING_F), 0);
    EXPECT_FLOAT_EQ(g.at(2, 2), 4);
    RES_put("plot_param", "miss=-3");
    EXPECT_EQ(run(MISSING_F), 0);
    EXPECT_FLOAT_EQ(g.at(2, 2), -3);
    OBJ_initialize();
    RES_put("plot_param", "");
    EXPECT_EQ(run(MISSING_F), 0);
    EXPECT_EQ(g.at(2, 2), MISSING_F);
}

TEST_F(Objective, LinearFieldIsReproducedAwayFromTheEdges)
{
    Grid g(60, 50);
    std::vector<std::array<float, 3>> st;
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 60; ++i) st.push_back({float(i), float(j), 2.0f * i + 3.0f * j});
    for (const char *param : {"1,3", "1,3,3,0.5"}) {
        SCOPED_TRACE(param);
        RES_put("object_param", param);
        store(g, st);
        ASSERT_EQ(RAW_run_oa(&g.r), 0);
        for (int j = 3; j < 47; ++j)
            for (int i = 3; i < 57; ++i) ASSERT_NEAR(g.at(i, j), 2.0f * i + 3.0f * j, 1e-3) << i << "," << j;
    }
}

TEST_F(Objective, ResidualPassesAtTheEdgesAndOffTheGrid)
{
    MESS_set(1, M_OUT3);
    // A station on the last column and row: its residual reads the edge
    // cell (no read outside the grid) and is 0 there.
    Grid g(5, 4);
    store(g, {{4, 3, 9}});
    RES_put("object_param", "1,2,2");
    EXPECT_EQ(RAW_run_oa(&g.r), 0);
    EXPECT_FLOAT_EQ(g.at(4, 3), 9);
    EXPECT_TRUE(said("RMS Error for field 1: 0.000000\n"));

    // Stations only off the grid have no residual: the further pass keeps
    // the first pass's values.
    Grid once(5, 4), twice(5, 4);
    const std::vector<std::array<float, 3>> off = {{-1.5f, 1, 5}, {-1, 2.5f, 8}, {6, 0, 2}};
    RES_put("object_param", "1,3,1");
    store(once, off);
    ASSERT_EQ(RAW_run_oa(&once.r), 0);
    messages().clear();
    RES_put("object_param", "1,3,2");
    store(twice, off);
    ASSERT_EQ(RAW_run_oa(&twice.r), 0);
    EXPECT_TRUE(said("RMS Error for field 1: no stations\n"));
    EXPECT_TRUE(said("Pass: 2...\n"));
    EXPECT_NE(once.at(0, 1), MISSING_F);
    EXPECT_EQ(twice.v, once.v);

    // One pass with class out3 off: complete, 0, no residual messages.
    MESS_reset();
    MESS_set_writer(capture);
    messages().clear();
    RES_put("object_param", "1,3,1");
    store(twice, off);
    EXPECT_EQ(RAW_run_oa(&twice.r), 0);
    EXPECT_FALSE(said("Computing residuals...\n"));
    EXPECT_EQ(twice.v, once.v);
}

// The analysis as a plain loop over every grid point and every station.
struct Plain {
    float filter, rad;
    int passes, min_sta;
    float converg;
};
void plain_analysis(const Plain &p, const std::vector<float> &gx, const std::vector<float> &gy,
                    std::vector<std::vector<float>> z, std::vector<Grid *> grids)
{
    const Domain &d = grids[0]->r.domain;
    const float R2 = (p.rad * d.dx) * (p.rad * d.dx);
    const size_t n = gx.size();
    const std::vector<std::vector<float>> values = z;
    float filter = p.filter;
    for (int pass = 1; pass <= p.passes; ++pass) {
        for (size_t f = 0; f < grids.size(); ++f) {
            Grid &g = *grids[f];
            for (int j = 0; j < d.ny; ++j)
                for (int i = 0; i < d.nx; ++i) {
                    double s = 0, ws = 0;
                    int c = 0;
                    for (size_t l = 0; l < n; ++l) {
                        const float ex = d.dx * (gx[l] - float(i)), ey = d.dy * (gy[l] - float(j));
                        const float r2 = ex * ex + ey * ey;
                        if (r2 > R2 || z[f][l] == MISSING_F) continue;
                        const double w = std::exp(-double(r2) / filter);
                        s += z[f][l] * w;
                        ws += w;
                        ++c;
                    }
                    float &out = g.v[size_t(j) * d.nx + i];
                    const bool ok = ws != 0 && c >= p.min_sta;
                    if (pass == 1)
                        out = ok ? float(s / ws) : MISSING_F;
                    else if (ok && out != MISSING_F)
                        out += float(s / ws);
                    if (std::fabs(out) < 1e-10f) out = 0;
                }
        }
        if (pass == p.passes) break;
        // Residuals against the grid just made.
        for (size_t f = 0; f < grids.size(); ++f) {
            const Grid &g = *grids[f];
            for (size_t l = 0; l < n; ++l) {
                const float v = values[f][l];
                float r = MISSING_F;
                const float x = gx[l], y = gy[l];
                if (v != MISSING_F && x >= 0 && y >= 0 && x <= d.nx - 1 && y <= d.ny - 1) {
                    const int i = std::min(int(x), d.nx - 2), j = std::min(int(y), d.ny - 2);
                    const float fx = x - i, fy = y - j;
                    const float c00 = g.at(i, j), c10 = g.at(i + 1, j), c01 = g.at(i, j + 1), c11 = g.at(i + 1, j + 1);
                    if (c00 != MISSING_F && c10 != MISSING_F && c01 != MISSING_F && c11 != MISSING_F)
                        r = v - (c00 * (1 - fx) * (1 - fy) + c10 * fx * (1 - fy) + c01 * (1 - fx) * fy + c11 * fx * fy);
                }
                z[f][l] = r;
            }
        }
        filter *= p.converg;
    }
}

TEST_F(Objective, BinnedStationsGiveThePlainLoopsResult)
{
    // Random stations over and around an 80 x 60 grid with spacings 0.5
    // and 0.75, two fields with missing values.
    std::mt19937 rng(57);
    std::uniform_real_distribution<float> ux(-6, 85), uy(-6, 65), uv(-20, 40);
    const int n = 900;
    struct Case {
        const char *param;
        Plain p;
    } cases[] = {
        {"1,3", {1, 3, 1, 1, 0.2f}},
        {"0.8,2.5,3,0.5,2", {0.8f, 2.5f, 3, 2, 0.5f}},
        {"2,40,2,0.3", {2, 40, 2, 1, 0.3f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.param);
        Grid a(80, 60, 0.5f, 0.75f), b(80, 60, 0.5f, 0.75f);
        Grid ra(80, 60, 0.5f, 0.75f), rb(80, 60, 0.5f, 0.75f);
        GRD_report grids[2] = {a.r, b.r};
        std::vector<float> gx(n), gy(n);
        std::vector<std::vector<float>> z(2, std::vector<float>(n));
        RAW_init_oa_data();
        RAW_add_oa_field(0);
        RAW_add_oa_field(1);
        for (int l = 0; l < n; ++l) {
            gx[l] = ux(rng);
            gy[l] = uy(rng);
            z[0][l] = l % 7 == 0 ? MISSING_F : uv(rng);
            z[1][l] = l % 5 == 0 ? MISSING_F : uv(rng);
            const auto [x, y] = plane(a, gx[l], gy[l]);
            RAW_add_oa_loc(l, x, y);
            // The analysis starts from the plane positions: the plain loop
            // takes the grid coordinates they give back.
            MAP_grid_untran(x, y, &gx[l], &gy[l]);
            RAW_add_oa_data(0, l, z[0][l]);
            RAW_add_oa_data(1, l, z[1][l]);
        }
        RES_put("object_param", c.param);
        ASSERT_EQ(RAW_run_oa(grids), 0);
        plain_analysis(c.p, gx, gy, z, {&ra, &rb});
        int present = 0;
        for (size_t k = 0; k < a.v.size(); ++k) {
            for (auto [got, want] : {std::pair{a.v[k], ra.v[k]}, std::pair{b.v[k], rb.v[k]}}) {
                if (want == MISSING_F) {
                    ASSERT_EQ(got, MISSING_F) << k;
                    continue;
                }
                ++present;
                ASSERT_NEAR(got, want, 1e-5 * std::max(1.0f, std::fabs(want))) << k;
            }
        }
        EXPECT_GT(present, 4000);
    }
}
}  // namespace
