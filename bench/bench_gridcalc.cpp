// Grid functions through GRD_math on a global 0.25-degree grid (1440 x 721
// points, a few missing): add of two grids and of a grid and a constant,
// the difference of two grids in one unit and in K and C,
// the equivalent potential temperature of temperature and relative
// humidity on a surface output, and the 9 x 9 smoothing with a constant s.
// The derivative, kinematic and wind functions run on the same global grid
// and on a 2000 x 2000 Lambert conformal grid of 3 km.  The output keeps its
// value array from one call to the next, so a call costs the set-up and the
// point loop alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "bench_main.h"
#include "zevgrd.h"

namespace {

constexpr int NX = 1440, NY = 721;

Domain global_domain()
{
    Domain d;
    DOM_init(&d);
    d.proj = 2;
    d.clat = 0;
    d.clon = 0;
    d.dx = d.dy = 0.25f;
    d.nx = NX;
    d.ny = NY;
    d.ellipse = 0;
    return d;
}

Domain lambert_domain()
{
    Domain d;
    DOM_init(&d);
    d.proj = 4;
    d.plat = 40;
    d.plon = -100;
    d.param[0] = 30;
    d.param[1] = 60;
    d.clat = 40;
    d.clon = -100;
    d.dx = d.dy = 0.03f;
    d.nx = d.ny = 2000;
    d.ellipse = 0;
    return d;
}

struct Field {
    GRD_report grd;
    Field(float base, float amp, const char *units, int var, const Domain &dom = global_domain())
    {
        std::memset(&grd, 0, sizeof grd);
        GRD_init(&grd);
        grd.domain = dom;
        GRD_alloc(&grd);
        const int nx = dom.nx, ny = dom.ny;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                grd.grid[y * nx + x] = (x * 7 + y * 13) % 4999 == 0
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
        if (GRD_math(text, grids, values) != 1 || !out.grid) {
            state.SkipWithError("GRD_math failed");
            break;
        }
        benchmark::DoNotOptimize(out.grid[NX * NY / 2]);
    }
    state.SetItemsProcessed(state.iterations() * NX * NY);
    GRD_free(&out);
}

void BM_AddGrids(benchmark::State &state) { run(state, "add", &temperature().grd, -9999.0f); }
BENCHMARK(BM_AddGrids)->Unit(benchmark::kMillisecond);

void BM_AddConstant(benchmark::State &state) { run(state, "add", nullptr, 273.15f); }
BENCHMARK(BM_AddConstant)->Unit(benchmark::kMillisecond);

Field &celsius()
{
    static Field f(7, 25, "C", 11);
    return f;
}

// The difference of two fields in K, and of one in K and one in C, which
// is read through a copy converted into K.
void BM_SubGrids(benchmark::State &state) { run(state, "sub", &temperature().grd, -9999.0f); }
BENCHMARK(BM_SubGrids)->Unit(benchmark::kMillisecond);

void BM_SubMixedUnits(benchmark::State &state) { run(state, "sub", &celsius().grd, -9999.0f); }
BENCHMARK(BM_SubMixedUnits)->Unit(benchmark::kMillisecond);

void BM_Thetae(benchmark::State &state) { run(state, "thetae", &humidity().grd, -9999.0f); }
BENCHMARK(BM_Thetae)->Unit(benchmark::kMillisecond);

void BM_Smooth(benchmark::State &state) { run(state, "smooth", nullptr, -2.0f); }
BENCHMARK(BM_Smooth)->Unit(benchmark::kMillisecond);

// The inputs of the derivative, kinematic and wind functions on one domain.
struct Inputs {
    Field u, v, z;
    explicit Inputs(const Domain &d) : u(5, 20, "m/s", 33, d), v(-3, 15, "m/s", 34, d), z(5500, 150, "m", 7, d) {}
};
Inputs &global_inputs()
{
    static Inputs in(global_domain());
    return in;
}
Inputs &lambert_inputs()
{
    static Inputs in(lambert_domain());
    return in;
}

enum Args { Z, UV, UVZ };

// Runs `text` with `outputs` outputs over z, (u, v) or (u, v, z).
void run_field(benchmark::State &state, Inputs &in, const char *text, Args args, int outputs = 1)
{
    RES_put("file_path", ZEV_ETC_DIR);
    GRD_report out[2];
    for (GRD_report &o : out) {
        std::memset(&o, 0, sizeof o);
        GRD_init(&o);
        DOM_init(&o.domain);
    }
    GRD_report *grids[20] = {&out[0]};
    int k = outputs;
    if (outputs == 2) grids[1] = &out[1];
    if (args == Z) grids[k++] = &in.z.grd;
    if (args != Z) {
        grids[k++] = &in.u.grd;
        grids[k++] = &in.v.grd;
    }
    if (args == UVZ) grids[k++] = &in.z.grd;
    float values[20];
    for (float &v : values) v = -9999.0f;
    const int n = in.z.grd.domain.nx * in.z.grd.domain.ny;
    for (auto _ : state) {
        if (GRD_math(text, grids, values) != 1 || !out[0].grid) {
            state.SkipWithError("GRD_math failed");
            break;
        }
        benchmark::DoNotOptimize(out[0].grid[n / 2]);
    }
    state.SetItemsProcessed(state.iterations() * n);
    for (GRD_report &o : out) GRD_free(&o);
}

void BM_Global(benchmark::State &state, const char *text, Args args, int outputs)
{
    run_field(state, global_inputs(), text, args, outputs);
}
void BM_Lambert(benchmark::State &state, const char *text, Args args)
{
    run_field(state, lambert_inputs(), text, args);
}

BENCHMARK_CAPTURE(BM_Global, dx, "dx", Z, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Global, grad, "grad", Z, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Global, lapl, "lapl", Z, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Global, rvort, "rvort", UV, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Global, diverg, "diverg", UV, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Global, adv, "adv", UVZ, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Global, ugeos, "ugeos", Z, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Global, wspd, "wspd", UV, 1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Lambert, dx, "dx", Z)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lambert, lapl, "lapl", Z)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lambert, rvort, "rvort", UV)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lambert, diverg, "diverg", UV)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lambert, adv, "adv", UVZ)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lambert, ugeos, "ugeos", Z)->Unit(benchmark::kMillisecond);

}  // namespace

ZEV_BENCHMARK_MAIN()
