// Damaged input of the objective analysis: point-data files cut, with
// absurd numbers and random edits, gridded end to end (read, the points
// inside the window kept, analysed onto grid entry 0, the grid written and
// read back), and stations at absurd places or with absurd values handed
// to the analysis itself.  The grid must come out finite or missing, the
// written grid must read back as it was analysed, and nothing may crash,
// hang or trip the sanitizers.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "../support/mutate.h"
#include "raw_grid_fixture.h"

// Undefined behaviour stops the program, so that a damaged case fails.
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

using namespace raw_grid_test;

namespace {

bool finite_or_missing(float v) { return v == MISSING_F || std::isfinite(v); }

// The gridding fixture with its map window kept as `dom`.
class DamagedAnalysis : public RawGrid {
protected:
    Domain dom{};
    void SetUp() override
    {
        RawGrid::SetUp();
        MAP_get_domain(&dom);
    }
    std::string put(const mutate::Bytes &b) const
    {
        return write("obs", std::string(b.begin(), b.end()));
    }
};

// A point-data file of a dozen stations in and around the window, damaged
// and gridded with the grid written as text: the grid is finite or
// missing, and the file written holds what was analysed.
TEST_F(DamagedAnalysis, MutatedPointFilesGriddedAndWritten)
{
    std::string valid = "ZEVRAW\n12Z 15 JUN 24\n!Obs\nid lat lon\ntemp:Temperature:\n$\n";
    for (int k = 0; k < 12; ++k) {
        char line[80];
        std::snprintf(line, sizeof line, "K%03d %.2f %.2f %.1f\n", k, 36.0 + 0.7 * k, -110.0 + 1.8 * k,
                      20.0 - 1.5 * k);
        valid += line;
    }
    valid += "KOUT 10.0 -160.0 99.0\nKNONE - - 3.0\n";
    const fs::path written = dir / "zev_24061512.grd";
    size_t cases = 0, grids = 0, saved = 0;
    const mutate::Bytes bytes(valid.begin(), valid.end());
    std::vector<mutate::Mutant> mutants = mutate::text(valid, 8101, 150);
    for (mutate::Mutant &m : mutate::runs(bytes, 8102, 40)) mutants.push_back(std::move(m));
    for (const mutate::Mutant &m : mutants) {
        SCOPED_TRACE(m.name);
        std::error_code ec;
        fs::remove(written, ec);
        messages().clear();
        std::string file = put(m.bytes) + "-temp";
        GRD_table_reset();
        MAP_domain(&dom);
        // Every other copy also writes its grid.
        RES_put("out_file", cases % 2 ? "" : "zev");
        EXPECT_EQ(RAW_grid_file(file.data(), 1), 0);
        cases++;
        const GRD_report *g = GRD_get_grid(0);
        if (!g->grid) continue;
        grids++;
        const size_t n = static_cast<size_t>(g->domain.nx) * static_cast<size_t>(g->domain.ny);
        ASSERT_EQ(g->domain.nx, 21);
        ASSERT_EQ(g->domain.ny, 11);
        for (size_t k = 0; k < n; ++k) ASSERT_TRUE(finite_or_missing(g->grid[k])) << k << ": " << g->grid[k];
        if (!fs::exists(written)) continue;
        saved++;
        GRD_report back{};
        GRD_info info{};
        int type = 0;
        ASSERT_EQ(GRD_read_file(written.c_str(), &back, &info, &type), 1);
        ASSERT_NE(back.grid, nullptr);
        ASSERT_EQ(back.domain.nx * back.domain.ny, static_cast<int>(n));
        for (size_t k = 0; k < n; ++k) {
            const float a = g->grid[k], b = back.grid[k];
            ASSERT_TRUE((a == MISSING_F && b == MISSING_F) ||
                        (a != MISSING_F && b != MISSING_F && std::fabs(a - b) <= 1e-3f * (1 + std::fabs(a))))
                << k << ": analysed " << a << ", read back " << b;
        }
        GRD_free(&back);
    }
    std::printf("analysed point files: %zu damaged copies, %zu grids, %zu written\n", cases, grids, saved);
    EXPECT_GT(grids, 200u);
    EXPECT_GT(saved, 100u);
}

// Stations handed to the analysis directly: positions and values no file
// reader would give, and sets the analysis must refuse.
TEST_F(DamagedAnalysis, AbsurdStationsAnalysed)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    struct Case {
        const char *what;
        std::vector<float> x, y, z;  // grid coordinates and values
        int rc;
    } cases[] = {
        {"values at the float limit", {3, 5, 9}, {2, 4, 6}, {big, -big, big}, 0},
        {"infinite and NaN values", {3, 5, 9, 12}, {2, 4, 6, 8}, {inf, nan, -inf, 5}, 0},
        {"infinite and NaN positions", {inf, nan, 5, 1e30f}, {2, nan, -inf, 1e30f}, {1, 2, 3, 4}, 0},
        {"every station at one point", std::vector<float>(50, 4.0f), std::vector<float>(50, 4.0f),
         std::vector<float>(50, 7.0f), 0},
        {"stations far outside", {-1e6f, 1e6f, 3e7f}, {-1e6f, 5, 2e7f}, {1, 2, 3}, 0},
        {"missing values only", {3, 5}, {2, 4}, {MISSING_F, MISSING_F}, 0},
        {"no stations", {}, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *params : {"1,3,1,0.2,1", "1,1000,4,0.2,1", "0.3,2,3,0.5,2"}) {
            SCOPED_TRACE(params);
            OBJ_reset();
            RES_put("object_param", params);
            OBJ_decode_params();
            std::vector<float> x(c.x.size()), y(c.y.size()), z = c.z;
            // Map-plane positions of the grid coordinates; absurd ones stay.
            MAP_domain(&dom);
            for (size_t k = 0; k < x.size(); ++k) {
                x[k] = c.x[k];
                y[k] = c.y[k];
                if (std::isfinite(c.x[k]) && std::isfinite(c.y[k]) && std::fabs(c.x[k]) < 1e5f &&
                    std::fabs(c.y[k]) < 1e5f)
                    MAP_grid_tran(c.x[k], c.y[k], &x[k], &y[k]);
            }
            GRD_report g{};
            g.domain = dom;
            ASSERT_EQ(GRD_alloc(&g), 1);
            for (int k = 0; k < dom.nx * dom.ny; ++k) g.grid[k] = 0;
            float *fields[1] = {z.data()};
            const int rc = OBJ_analyze(x.data(), y.data(), fields, static_cast<int>(x.size()), 1, &g);
            EXPECT_TRUE(rc == 0 || rc == -1) << rc;
            int bad = 0, values = 0;
            for (int k = 0; k < dom.nx * dom.ny; ++k) {
                bad += !finite_or_missing(g.grid[k]);
                values += g.grid[k] != MISSING_F;
            }
            EXPECT_EQ(bad, 0) << "first value " << g.grid[0];
            // Stations with a finite value inside the grid still give values.
            const bool one_station_enough = std::string(params).back() == '1';
            if (one_station_enough &&
                (std::string(c.what) == "every station at one point" || std::string(c.what) == "infinite and NaN values")) {
                EXPECT_GT(values, 0);
            }
            GRD_free(&g);
        }
    }
}

}  // namespace
