// Reading the real GINI and GeoTIFF files of the shared data (zlib, PNG and
// raw GINI bodies; uncompressed and PackBits GeoTIFF strips), and the
// latitude/longitude GeoTIFF read and remapped onto a 1000 x 800 Lambert
// grid.  bench/compare_gdal_readers.sh times GDAL on the same work.  A file
// that is absent is reported as skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "bench_main.h"
#include "zevimg.h"
#include "zevsat.h"

namespace {

void quiet(M_type, const std::string &) {}

std::string shared(const char *name) { return zev_bench::shared(name); }

void read_file(benchmark::State &state, const char *name, int type)
{
    const std::string path = shared(name);
    if (!zev_bench::present_or_skip(state, path)) return;
    MESS_set_writer(quiet);
    FLAG_set(14, type);
    int64_t pixels = 0;
    for (auto _ : state) {
        IMG_report image{};
        const int rc = type == 59 ? SAT_read_TIFF(path.c_str(), &image) : SAT_read_AWIP(path.c_str(), &image);
        pixels = int64_t(image.width) * image.height;
        const bool ok = rc == 0 && image.data;
        benchmark::DoNotOptimize(image.data);
        IMG_free(&image);
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    MESS_set_writer(nullptr);
}

// The latitude/longitude file (520 x 400 at 0.25 degrees, 140W to 10W,
// 50S to 50N) onto a Lambert grid of 1000 x 800 points of 4 km centred on
// 20N 75W, true latitudes 25/25, central meridian 75W.
void BM_ReadRemapLatLonTiff(benchmark::State &state)
{
    const std::string path = shared("geotiff/derived/goes_band1_latlon_raw_bigendian.tif");
    if (!zev_bench::present_or_skip(state, path)) return;
    MESS_set_writer(quiet);
    SAT_set_tran_sat(0);
    SAT_remap_reset();
    for (auto _ : state) {
        IMG_report image{};
        if (SAT_read_TIFF(path.c_str(), &image) != 0) {
            IMG_free(&image);
            state.SkipWithError("read failed");
            break;
        }
        Domain d;
        DOM_init(&d);
        d.proj = 4;
        d.plat = 90;
        d.plon = -75;
        d.param[0] = d.param[1] = 25;
        d.clat = 20;
        d.clon = -75;
        d.dx = d.dy = 0.04f;
        d.nx = 1000;
        d.ny = 800;
        const bool ok = SAT_remap_image(&image, &d) == 1;
        benchmark::DoNotOptimize(image.data);
        IMG_free(&image);
        if (!ok) {
            state.SkipWithError("remap failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000 * 800);
    MESS_set_writer(nullptr);
}

}  // namespace

BENCHMARK_CAPTURE(read_file, gini_east_conus_zlib, "gini/EAST-CONUS_8km_13.3_20050912_2240.gini", 54)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, gini_hi_regional_zlib, "gini/HI-REGIONAL_4km_IR_20050919_1315.gini", 54)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, gini_super_national_zlib, "gini/SUPER-NATIONAL_1km_PW_20050923_1400.gini", 54)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, gini_tigh05_zlib, "gini/TIGH05_KNES_161745.gini", 54)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, gini_tigf01_png, "gini/ldm-mcidas_pnggini_TIGF01.gini", 53)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, gini_ntp_png, "gini/ntp_20041206_2154_png.gini", 53)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, gini_hi_regional_plain, "gini/derived/HI-REGIONAL_4km_IR_20050919_1315_plain.gini", 53)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, tiff_latlon_raw, "geotiff/derived/goes_band1_latlon_raw_bigendian.tif", 59)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, tiff_mercator_packbits, "geotiff/derived/goes_band1_mercator_packbits.tif", 59)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, tiff_world_packbits, "geotiff/derived/world.byte_packbits_strip.tif", 59)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, tiff_rotated_packbits, "geotiff/rotated.tif", 59)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRemapLatLonTiff)->Unit(benchmark::kMillisecond);

ZEV_BENCHMARK_MAIN()
