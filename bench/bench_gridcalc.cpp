// Grid functions through GRD_math on a global 0.25-degree grid (1440 x 721
// points, a few missing): add of two grids and of a grid and a constant,
// the equivalent potential temperature of temperature and relative
// humidity on a surface output, and the 9 x 9 smoothing with a constant s.
// The output keeps its value array from one call to the next, so a call
// costs the set-up and the point loop alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "zevgrd.h"

namespace {

constexpr int NX = 1440, NY = 721;

struct Field {
    GRD_report grd;
    Field(float base, float amp, const char *units, int var)
    {
        std::memset(&grd, 0, sizeof grd);
        GRD_init(&grd);
        DOM_init(&grd.domain);
        grd.domain.proj = 2;
        grd.domain.clat = 0;
        grd.domain.clon = 0;
        grd.domain.dx = grd.domain.dy = 0.25f;
        grd.domain.nx = NX;
        grd.domain.ny = NY;
        GRD_alloc(&grd);
        for (int y = 0; y < NY; ++y)
            for (int x = 0; x < NX; ++x)
                grd.grid[y * NX + x] = (x * 7 + y * 13) % 4999 == 0
                                           ? -9999.0f
                                           : base + amp * std::sin(x * 0.02f) * std::cos(y * 0.017f);
        std::strcpy(grd.units, units);
        grd.var = var;
        grd.source = 7;
        grd.ltype = 1;
        grd.level = 0;
    }
    ~Field() { GRD_free(&grd); }
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;
};

Field &temperature()
{
    static Field f(280, 25, "K", 11);
    return f;
}
Field &humidity()
{
    static Field f(60, 35, "%", 52);
    return f;
}

// Runs `text` over (output, a1, a2) with a2 a grid or the constant c.
void run(benchmark::State &state, const char *text, GRD_report *a2, float c)
{
    RES_put("file_path", ZEV_ETC_DIR);
    GRD_report out;
    std::memset(&out, 0, sizeof out);
    GRD_init(&out);
    DOM_init(&out.domain);
    out.ltype = 1;
    out.level = 0;
    GRD_report *grids[20] = {&out, &temperature().grd, a2};
    float values[20];
    for (float &v : values) v = -9999.0f;
    values[2] = c;
    for (auto _ : state) {
        if (GRD_math(text, grids, values) != 1) state.SkipWithError("GRD_math failed");
        benchmark::DoNotOptimize(out.grid[NX * NY / 2]);
    }
    state.SetItemsProcessed(state.iterations() * NX * NY);
    GRD_free(&out);
}

void BM_AddGrids(benchmark::State &state) { run(state, "add", &temperature().grd, -9999.0f); }
BENCHMARK(BM_AddGrids)->Unit(benchmark::kMillisecond);

void BM_AddConstant(benchmark::State &state) { run(state, "add", nullptr, 273.15f); }
BENCHMARK(BM_AddConstant)->Unit(benchmark::kMillisecond);

void BM_Thetae(benchmark::State &state) { run(state, "thetae", &humidity().grd, -9999.0f); }
BENCHMARK(BM_Thetae)->Unit(benchmark::kMillisecond);

void BM_Smooth(benchmark::State &state) { run(state, "smooth", nullptr, -2.0f); }
BENCHMARK(BM_Smooth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
