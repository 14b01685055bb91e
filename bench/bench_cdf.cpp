// netCDF grid files: 20 records of 1000 x 1000 in the package schema read
// back with values (GRD_getinfo, GRD_read, one library call per field), and
// the global 1-degree model file of the shared data folder read by
// "GRIDVAR" as a foreign grid.
//
// The schema file is written once to $ZEV_CDF_BENCH_FILE (default
// /tmp/zev_bench_cdf.nc) and left there, so that bench/compare_cdf.sh can
// time ncdump and cdo on the same file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_main.h"
#include "zevgrd.h"
#include "core/resrc.h"

namespace {

constexpr int SIZE = 1000;
constexpr int RECORDS = 20;

std::string bench_file()
{
    const char *p = std::getenv("ZEV_CDF_BENCH_FILE");
    return p && *p ? p : "/tmp/zev_bench_cdf.nc";
}

// A new report; the lookup tables (variable, centre and model lists)
// come from the source tree's etc/, wherever the program is started.
void init(GRD_report *grd)
{
    RES_put("file_path", ZEV_ETC_DIR);
    std::memset(grd, 0, sizeof *grd);
    GRD_init(grd);
    DOM_init(&grd->domain);
}

// Writes the schema file unless it is there with its 20 records.
bool make_file(const std::string &name)
{
    int type = 0;
    int fd = GRD_open(name.c_str(), 0, &type);
    if (fd >= 0) {
        GRD_info info{};
        const bool ok = GRD_getinfo(fd, &info) == 0 && GRD_get_gfile(fd)->max_num == RECORDS;
        GRD_close(fd);
        if (ok) return true;
    }
    GRD_report grd;
    init(&grd);
    grd.domain.proj = 2;
    grd.domain.clat = 40;
    grd.domain.clon = -95;
    grd.domain.dx = grd.domain.dy = 0.05f;
    grd.domain.nx = grd.domain.ny = SIZE;
    if (!GRD_alloc(&grd)) return false;
    grd.source = 7;
    grd.version = 1;
    grd.model = 89;
    grd.ltype = 100;
    grd.var = 11;
    std::strcpy(grd.datim, "12Z 15 MAR 24");
    type = GRD_NETCDF;
    fd = GRD_open(name.c_str(), 1, &type);
    if (fd < 0) return false;
    GRD_info info{};
    Date d{};
    d.year = 2024;
    d.month = 3;
    d.day = 15;
    d.hour = 12;
    GRD_set_info(&info, &d, &grd.domain);
    bool ok = GRD_putinfo(fd, &info) == 0;
    for (int r = 0; ok && r < RECORDS; ++r) {
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
                grd.grid[y * SIZE + x] = 273.15f + r + 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f);
        grd.level = 1000 - 25 * r;
        ok = GRD_write(fd, &grd, 0, &r) == 0;
    }
    if (GRD_close(fd) != 0) ok = false;
    GRD_free(&grd);
    return ok;
}

void BM_SchemaRead20(benchmark::State &state)
{
    const std::string name = bench_file();
    if (!make_file(name)) {
        state.SkipWithError("cannot write the netCDF grid file");
        return;
    }
    GRD_report grd;
    init(&grd);
    for (auto _ : state) {
        int type = 0;
        const int fd = GRD_open(name.c_str(), 0, &type);
        GRD_info info{};
        if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
            if (fd >= 0) GRD_close(fd);
            state.SkipWithError("cannot open the netCDF grid file");
            break;
        }
        int r = 0;
        for (; r < RECORDS; ++r) {
            int n = r;
            if (GRD_read(fd, &grd, 0, &n) != 0 || !grd.grid) break;
        }
        GRD_close(fd);
        if (r < RECORDS) {
            state.SkipWithError(("read failed at record " + std::to_string(r)).c_str());
            break;
        }
        benchmark::DoNotOptimize(grd.grid[SIZE * SIZE - 1]);
    }
    GRD_free(&grd);
    state.SetBytesProcessed(state.iterations() * RECORDS * int64_t(SIZE) * SIZE * 4);
}
BENCHMARK(BM_SchemaRead20)->Unit(benchmark::kMillisecond);

void BM_GlobalModelFile(benchmark::State &state)
{
    const std::string name = zev_bench::shared("netcdf/GFS_Global_onedeg_20120515_1200.grib2.nc");
    if (!zev_bench::present_or_skip(state, name)) return;
    setenv("GRIDVAR", "Temperature_surface", 1);
    GRD_report grd;
    init(&grd);
    for (auto _ : state) {
        int type = 0;
        const int fd = GRD_open(name.c_str(), 0, &type);
        GRD_info info{};
        int n = 0;
        const bool ok = fd >= 0 && GRD_getinfo(fd, &info) == 0 && GRD_read(fd, &grd, 0, &n) == 0 && grd.grid;
        if (fd >= 0) GRD_close(fd);
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(grd.grid[0]);
    }
    unsetenv("GRIDVAR");
    GRD_free(&grd);
}
BENCHMARK(BM_GlobalModelFile)->Unit(benchmark::kMillisecond);

}  // namespace

ZEV_BENCHMARK_MAIN()
