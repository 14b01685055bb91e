// Contouring of whole grids: line contours (type 12) and colour fill (type
// 15) with 20 levels of an analytic field of 1000 x 1000 and 4000 x 4000
// points, and of Temperature_surface of the global 1-degree model file of
// the shared data folder (interval 5 K).  The grid is drawn in its own
// index space; the kernel runs without an output device and the primitives
// are counted (counter "prims"), not written.
//
// The analytic field is z = sin(3x) cos(2y) + 0.5 x y on x, y in [-1, 1],
// x growing with the column and y with the row from the top row down; the
// levels are lo + (k + 0.5) (hi - lo) / 20 for k = 0..19.
// bench/compare_contour.sh builds the same fields and levels.
#include <benchmark/benchmark.h>

#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_main.h"
#include "zevgks.h"
#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_tool.h"

namespace {
long g_prims = 0;
void count(const char *, int, const Gpt *, const char *, int) { ++g_prims; }

struct Field {
    std::vector<float> values;
    Domain domain{};
    float lo = 0, hi = 0;
};

void quiet(M_type, const std::string &) {}

void open_kernel()
{
    static bool open = false;
    if (open) return;
    open = true;
    MESS_set_writer(quiet);
    FLAG_resetplot(1);
    gopen_gks(nullptr, 0);
    gopen_ws(1, nullptr, 2);  // no output device: primitives are only traced
    gset_trace(count);
    const char *names[] = {"black", "white", "c2", "c3", "c4", "c5", "c6", "c7"};
    for (int k = 0; k < 8; ++k) CLR_add(names[k], k & 1, (k >> 1) & 1, (k >> 2) & 1);
}

Field analytic(int n)
{
    Field f;
    f.values.resize(static_cast<size_t>(n) * n);
    for (int r = 0; r < n; ++r) {
        const double y = -1 + 2.0 * r / (n - 1);
        for (int c = 0; c < n; ++c) {
            const double x = -1 + 2.0 * c / (n - 1);
            f.values[static_cast<size_t>(r) * n + c] = static_cast<float>(std::sin(3 * x) * std::cos(2 * y) + 0.5 * x * y);
        }
    }
    DOM_init(&f.domain);
    f.domain.proj = 2;
    f.domain.plat = f.domain.plon = 0;
    f.domain.clat = f.domain.clon = 0;
    f.domain.nx = f.domain.ny = n;
    f.domain.dx = f.domain.dy = 160.0f / static_cast<float>(n);
    f.lo = -1.5f;
    f.hi = 1.5f;
    return f;
}

const std::string kModel = zev_bench::shared("netcdf/GFS_Global_onedeg_20120515_1200.grib2.nc");

// Temperature_surface of the model file, top row (90 N) first; empty when
// the file cannot be read.
Field model()
{
    Field f;
    const std::string &path = kModel;
    int nc = -1, var = -1;
    if (nc_open(path.c_str(), NC_NOWRITE, &nc) != NC_NOERR) return f;
    f.values.resize(181 * 360);
    if (nc_inq_varid(nc, "Temperature_surface", &var) != NC_NOERR ||
        nc_get_var_float(nc, var, f.values.data()) != NC_NOERR)
        f.values.clear();
    nc_close(nc);
    DOM_init(&f.domain);
    f.domain.proj = 2;
    f.domain.plat = f.domain.plon = 0;
    f.domain.clat = 0;
    f.domain.clon = 179.5f;
    f.domain.nx = 360;
    f.domain.ny = 181;
    f.domain.dx = f.domain.dy = 1;
    return f;
}

void contour(benchmark::State &state, Field &f, int type, int levels, float interval)
{
    open_kernel();
    GRD_report grid{};
    grid.domain = f.domain;
    grid.grid = f.values.data();
    MAP_setup(&grid.domain);
    MAP_get_domain(&grid.domain);
    const Glim vp{0, 1, 0, 1};
    PLT_set_view(&vp);
    // Bands of the bench's colours: explicit levels "level:colour", or six
    // cyclic bands.
    std::string bands = "c2,c3,c4,c5,c6,c7";
    if (levels > 0) {
        bands.clear();
        for (int k = 0; k < levels; ++k) {
            char item[40];
            std::snprintf(item, sizeof item, "%s%g:c%d", k ? "," : "", f.lo + (k + 0.5) * (f.hi - f.lo) / levels,
                          2 + k % 6);
            bands += item;
        }
    }
    long prims = 0;
    for (auto _ : state) {
        CONT_reset();
        RES_put("color_fill", bands.c_str());
        CONT_set_type(type);
        if (levels == 0) CONT_set_intrvl(interval);
        g_prims = 0;
        const int rc = CONT_draw_contour(&grid);
        prims = g_prims;
        if (rc != 0 || prims == 0) {
            state.SkipWithError(rc != 0 ? "the contouring failed" : "nothing was drawn");
            break;
        }
    }
    state.counters["prims"] = static_cast<double>(prims);
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(f.domain.nx - 1) * (f.domain.ny - 1),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Analytic(benchmark::State &state)
{
    static Field f1 = analytic(1000);
    static Field f4;
    const int n = static_cast<int>(state.range(0));
    if (n == 4000 && f4.values.empty()) f4 = analytic(4000);
    contour(state, n == 1000 ? f1 : f4, static_cast<int>(state.range(1)), 20, 0);
}
BENCHMARK(BM_Analytic)
    ->ArgNames({"n", "type"})
    ->Args({1000, 12})
    ->Args({1000, 15})
    ->Args({4000, 12})
    ->Args({4000, 15})
    ->Unit(benchmark::kMillisecond);

void BM_ModelTemperature(benchmark::State &state)
{
    if (!zev_bench::present_or_skip(state, kModel)) return;
    static Field f = model();
    if (f.values.empty()) {
        state.SkipWithError("model file not readable");
        return;
    }
    contour(state, f, static_cast<int>(state.range(0)), 0, 5);
}
BENCHMARK(BM_ModelTemperature)->ArgName("type")->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
}  // namespace

ZEV_BENCHMARK_MAIN()
