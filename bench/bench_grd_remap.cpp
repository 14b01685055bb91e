// The grid calculator's remap (GRD_remap): a global 2.5-degree grid of
// 144 x 73 points onto the 0.25-degree global grid of 1440 x 721 points and
// onto a 1000 x 800 Lambert conformal grid of 5 km, and the 500 mb
// temperature of the GFS file of the shared data read and remapped onto the
// 1440 x 721 grid (the case bench/compare_cdo_remap.sh sets beside cdo).
//
// Environment: ZEV_GRD_REMAP_FILE names the GRIB file of the GFS cases
// (read as record 0; default: the shared GFS file, searched for the 500 mb
// temperature at hour 120); ZEV_GRD_REMAP_OUT, when set, receives the
// remapped values of the GFS case once, as 1440 x 721 native floats, top
// row first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_main.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "maps/maptran.h"
#include "zevgrd.h"

namespace {

void quiet(M_type, const std::string &) {}

constexpr double kPi = 3.14159265358979323846;

Domain latlon(float clat, float clon, float d, int nx, int ny)
{
    Domain dom;
    DOM_init(&dom);
    dom.proj = 2;
    dom.clat = clat;
    dom.clon = clon;
    dom.dx = dom.dy = d;
    dom.nx = nx;
    dom.ny = ny;
    return dom;
}

// The global 2.5-degree grid (north row first, longitudes 0 to 357.5) and
// the 0.25-degree grid (longitudes 0 to 359.75).
Domain global25() { return latlon(0.0f, 178.75f, 2.5f, 144, 73); }
Domain global025() { return latlon(0.0f, 179.875f, 0.25f, 1440, 721); }

Domain lambert1000x800()
{
    Domain dom;
    DOM_init(&dom);
    dom.proj = 4;
    dom.plat = 25;
    dom.plon = -95;
    dom.param[0] = dom.param[1] = 25;
    dom.clat = 38;
    dom.clon = -97;
    dom.dx = dom.dy = 0.05f;  // 5 km
    dom.nx = 1000;
    dom.ny = 800;
    return dom;
}

// A smooth global field on the 2.5-degree grid.
struct Source {
    GRD_report r{};
    Source()
    {
        GRD_init(&r);
        r.domain = global25();
        GRD_alloc(&r);
        for (int j = 0; j < 73; ++j)
            for (int i = 0; i < 144; ++i)
                r.grid[j * 144 + i] = static_cast<float>(250 + 30 * std::cos((90 - 2.5 * j) * kPi / 180) +
                                                         5 * std::sin(i * 2.5 * kPi / 90));
        r.source = 7;
    }
    ~Source() { GRD_free(&r); }
};

void remap(benchmark::State &state, GRD_report *in, const Domain &target)
{
    for (auto _ : state) {
        GRD_report out{};
        Domain t = target;
        if (GRD_remap(&out, &t, in) != 0) {
            state.SkipWithError("remap failed");
            break;
        }
        benchmark::DoNotOptimize(out.grid);
        GRD_free(&out);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(target.nx) * target.ny);
}

void BM_GrdRemap144x73To1440x721(benchmark::State &state)
{
    MESS_set_writer(quiet);
    Source s;
    remap(state, &s.r, global025());
    MESS_set_writer(nullptr);
}

void BM_GrdRemap144x73ToLambert1000x800(benchmark::State &state)
{
    MESS_set_writer(quiet);
    Source s;
    remap(state, &s.r, lambert1000x800());
    MESS_set_writer(nullptr);
}

// Reads the GFS 500 mb temperature into *grid; false when the file gives
// no values.
bool read_gfs(GRD_report *grid)
{
    const char *file = std::getenv("ZEV_GRD_REMAP_FILE");
    std::string name;
    if (file && *file) {
        name = std::string(file) + "#0";
    } else {
        RES_put("grid_path", zev_bench::shared("grib2").c_str());
        name = "gfs.t12z.pgrbf120.2p5deg.grib2+120:500:st";
    }
    // The lookup tables that name the field come from the source tree's
    // etc/, wherever the program is started.
    RES_put("file_path", ZEV_ETC_DIR);
    GRD_info info;
    int type = 0;
    std::memset(grid, 0, sizeof *grid);
    GRD_init(grid);
    DOM_init(&grid->domain);
    return GRD_read_file(name.c_str(), grid, &info, &type) == 1 && grid->grid && grid->domain.proj != -9999;
}

const char *kNoValues = "the GFS 500 mb temperature of the shared data gives no values";

// False (the benchmark skipped) when the GFS file of the shared data is
// to be read and is not there.
bool gfs_there(benchmark::State &state)
{
    const char *file = std::getenv("ZEV_GRD_REMAP_FILE");
    return (file && *file) || zev_bench::present_or_skip(state, zev_bench::shared("grib2/gfs.t12z.pgrbf120.2p5deg.grib2"));
}

void BM_GrdReadGfsT500(benchmark::State &state)
{
    if (!gfs_there(state)) return;
    MESS_set_writer(quiet);
    for (auto _ : state) {
        GRD_report g;
        if (!read_gfs(&g)) {
            state.SkipWithError(kNoValues);
            break;
        }
        GRD_free(&g);
    }
    MESS_set_writer(nullptr);
}

void BM_GrdRemapGfsT500(benchmark::State &state)
{
    if (!gfs_there(state)) return;
    MESS_set_writer(quiet);
    GRD_report g;
    if (!read_gfs(&g)) {
        state.SkipWithError(kNoValues);
        MESS_set_writer(nullptr);
        return;
    }
    remap(state, &g, global025());
    if (const char *out = std::getenv("ZEV_GRD_REMAP_OUT"); out && *out) {
        GRD_report r{};
        Domain t = global025();
        bool written = false;
        if (GRD_remap(&r, &t, &g) == 0) {
            if (FILE *f = std::fopen(out, "wb")) {
                const size_t n = static_cast<size_t>(t.nx) * t.ny;
                written = std::fwrite(r.grid, sizeof(float), n, f) == n;
                if (std::fclose(f) != 0) written = false;
            }
        }
        GRD_free(&r);
        if (!written) state.SkipWithError(("the remapped values were not written to " + std::string(out)).c_str());
    }
    GRD_free(&g);
    MESS_set_writer(nullptr);
}

}  // namespace

BENCHMARK(BM_GrdRemap144x73To1440x721)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrdRemap144x73ToLambert1000x800)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrdReadGfsT500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrdRemapGfsT500)->Unit(benchmark::kMillisecond);

ZEV_BENCHMARK_MAIN()
