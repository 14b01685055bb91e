// Objective analysis of scattered stations onto a grid (OBJ_analyze):
// 5,000 stations onto 500 x 500 points and 50,000 onto 2000 x 2000,
// radius of influence 3 grid lengths, filter one grid length squared
// (grid spacing 0.01 plane units, filter 0.0001), one pass and three
// passes (convergence 0.5).
//
// Station k lies at grid coordinates x = frac(0.5 + k a) nx, y = frac(0.5
// + k b) ny with a = 0.7548776662466927, b = 0.5698402909980532 (an
// evenly spread sequence), and carries v = 10 sin(0.02 x) + 5 cos(0.03 y)
// + 0.01 x.  bench/compare_objective.sh gives gdal_grid the same stations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_main.h"
#include "zevgrd.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/object.h"
#include "maps/maptran.h"

namespace {
void quiet(M_type, const std::string &) {}

struct Case {
    Domain domain{};
    std::vector<float> x, y, v;  // plane positions and values
};

Case make(int n, int size)
{
    Case c;
    DOM_init(&c.domain);
    c.domain.proj = 2;
    c.domain.plat = c.domain.plon = 0;
    c.domain.clat = c.domain.clon = 0;
    c.domain.nx = c.domain.ny = size;
    c.domain.dx = c.domain.dy = 0.01f;
    MAP_domain(&c.domain);
    c.x.resize(n);
    c.y.resize(n);
    c.v.resize(n);
    for (int k = 0; k < n; ++k) {
        const double a = 0.5 + k * 0.7548776662466927, b = 0.5 + k * 0.5698402909980532;
        const double gx = (a - std::floor(a)) * size, gy = (b - std::floor(b)) * size;
        MAP_grid_tran(static_cast<float>(gx), static_cast<float>(gy), &c.x[k], &c.y[k]);
        c.v[k] = static_cast<float>(10 * std::sin(0.02 * gx) + 5 * std::cos(0.03 * gy) + 0.01 * gx);
    }
    return c;
}

void BM_Objective(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    const int passes = static_cast<int>(state.range(2));
    MESS_set_writer(quiet);
    Case c = make(n, size);
    std::vector<float> values(static_cast<size_t>(size) * size);
    GRD_report grid{};
    GRD_init(&grid);
    grid.domain = c.domain;
    grid.grid = values.data();
    RES_put("object_param", passes > 1 ? "0.0001,3,3,0.5" : "0.0001,3,1");
    std::vector<float> x, y, v;
    for (auto _ : state) {
        // The analysis turns the positions into grid coordinates in place.
        state.PauseTiming();
        x = c.x;
        y = c.y;
        v = c.v;
        state.ResumeTiming();
        float *z[1] = {v.data()};
        if (OBJ_analyze(x.data(), y.data(), z, n, 1, &grid) != 0) {
            state.SkipWithError("OBJ_analyze failed");
            break;
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(size) * size * passes, benchmark::Counter::kIsIterationInvariantRate);
    MESS_set_writer(nullptr);
}
BENCHMARK(BM_Objective)
    ->ArgNames({"stations", "grid", "passes"})
    ->Args({5000, 500, 1})
    ->Args({5000, 500, 3})
    ->Args({50000, 2000, 1})
    ->Args({50000, 2000, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace

ZEV_BENCHMARK_MAIN()
