// The satellite display's remap: a latitude/longitude image onto a Lambert
// grid (the cases bench/compare_gdalwarp.sh times with GDAL's warp: 1800 x
// 400 onto 1000 x 800 and 5000 x 3000 onto 2000 x 2000), the latitude/
// longitude GeoTIFF of the shared data onto Mercator and polar
// stereographic grids, a GOES-navigated 1800 x 400 image onto the same
// 1000 x 800 Lambert grid, the same with exact navigation of every pixel,
// and a zoom by 2.  Only the resampling is timed; the source copy that each
// remap consumes is made with the timer paused.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/satellite/goes_fixture.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "maps/maptran.h"
#include "bench_main.h"
#include "zevimg.h"
#include "zevsat.h"

namespace {

void quiet(M_type, const std::string &) {}

// Grids shared with compare_gdalwarp.sh.
struct Case {
    int sw, sh;        // source size
    float sclat, sclon, sd;  // source centre and spacing, degrees
    int tw, th;        // target size
    float tclat, tclon, td;  // target centre and spacing, 100 km
};
constexpr Case kSmall{1800, 400, 35.0f, -95.0f, 0.05f, 1000, 800, 35.0f, -95.0f, 0.02f};
constexpr Case kLarge{5000, 3000, 40.0f, -100.0f, 0.02f, 2000, 2000, 40.0f, -100.0f, 0.02f};

// A texture in which neighbours mostly differ, so that the copy of equal
// neighbours does not flatter the timing.
std::vector<unsigned char> texture(int w, int h)
{
    std::vector<unsigned char> v(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(x * 37 + y * 91 + (x * y) % 17);
    return v;
}

Domain lambert(const Case &c)
{
    Domain d;
    DOM_init(&d);
    d.proj = 4;
    d.plat = 25;
    d.plon = -95;
    d.param[0] = d.param[1] = 25;
    d.clat = c.tclat;
    d.clon = c.tclon;
    d.dx = d.dy = c.td;
    d.nx = c.tw;
    d.ny = c.th;
    return d;
}

// Remaps copies of `pixels` (described by `proto`) onto `target`; the
// benchmark's arguments are the remap step (20 the default, 0 exact
// navigation of every pixel) and the averaging (1 bilinear, 0 nearest).
void run(benchmark::State &state, const IMG_report &proto, const std::vector<unsigned char> &pixels,
         const Domain &target)
{
    MESS_set_writer(quiet);
    SAT_remap_reset();
    SAT_set_remap_inc(static_cast<int>(state.range(0)));
    SAT_set_pix_ave(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        IMG_report image = proto;
        image.data = static_cast<unsigned char *>(std::malloc(pixels.size()));
        std::memcpy(image.data, pixels.data(), pixels.size());
        Domain t = target;
        state.ResumeTiming();
        const bool ok = SAT_remap_image(&image, &t) == 1;
        benchmark::DoNotOptimize(image.data);
        state.PauseTiming();
        std::free(image.data);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("remap failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(target.nx) * target.ny);
    MESS_set_writer(nullptr);
}

void latlon_to_lambert(benchmark::State &state, const Case &c)
{
    SAT_set_tran_sat(0);
    IMG_report proto{};
    proto.source = 59;
    proto.width = c.sw;
    proto.height = c.sh;
    proto.depth = 8;
    proto.bytes_line = c.sw;
    DOM_init(&proto.domain);
    proto.domain.proj = 2;
    proto.domain.clat = c.sclat;
    proto.domain.clon = c.sclon;
    proto.domain.dx = proto.domain.dy = c.sd;
    proto.domain.nx = c.sw;
    proto.domain.ny = c.sh;
    static std::vector<unsigned char> small = texture(kSmall.sw, kSmall.sh);
    static std::vector<unsigned char> large = texture(kLarge.sw, kLarge.sh);
    run(state, proto, c.sw == kSmall.sw ? small : large, lambert(c));
}

void BM_RemapLatLon1800x400To1000x800(benchmark::State &state) { latlon_to_lambert(state, kSmall); }
void BM_RemapLatLon5000x3000To2000x2000(benchmark::State &state) { latlon_to_lambert(state, kLarge); }

// A GOES image of 1800 x 400 pixels at 4 full-resolution pixels each,
// centred on the target's centre, located through its navigation.
void BM_RemapGoes1800x400To1000x800(benchmark::State &state)
{
    AREA_reset();
    goesfix::Area probe(1, 1, 1, 1, 1, 1);
    AREA_init(&probe.area);
    float lat = kSmall.tclat, lon = kSmall.tclon, sl = 0, se = 0;
    AREA_tran(2, &lat, &lon, &sl, &se);
    const int res = 4;
    goesfix::Area area(kSmall.sw, kSmall.sh, static_cast<int>(sl) - res * kSmall.sh / 2,
                       static_cast<int>(se) - res * kSmall.sw / 2, res, res);
    MESS_set_writer(quiet);
    AREA_init(&area.area);
    IMG_report proto{};
    proto.source = 51;
    proto.depth = 8;
    proto.bytes_line = kSmall.sw;
    proto.xres = proto.yres = res;
    AREA_calc_domain(&proto, &area.area);
    SAT_set_tran_sat(1);
    static std::vector<unsigned char> pixels = texture(kSmall.sw, kSmall.sh);
    run(state, proto, pixels, lambert(kSmall));
    AREA_reset();
}

// The latitude/longitude GeoTIFF of the shared data (520 x 400 at 0.25
// degrees, 140W to 10W, 50S to 50N), read once.
struct Tiff {
    bool ok = false;
    IMG_report report{};
    std::vector<unsigned char> pixels;
};

const std::string kTiff = zev_bench::shared("geotiff/derived/goes_band1_latlon_raw_bigendian.tif");

const Tiff &latlon_tiff()
{
    static Tiff t = [] {
        Tiff m;
        const std::string &path = kTiff;
        if (!std::filesystem::exists(path)) return m;
        MESS_set_writer(quiet);
        FLAG_set(14, 59);
        if (SAT_read_TIFF(path.c_str(), &m.report) == 0 && m.report.data) {
            m.pixels.assign(m.report.data, m.report.data + static_cast<size_t>(m.report.width) * m.report.height);
            IMG_free(&m.report);
            m.report.data = nullptr;
            m.report.colors = nullptr;
            m.ok = true;
        }
        MESS_set_writer(nullptr);
        return m;
    }();
    return t;
}

void tiff_to(benchmark::State &state, const Domain &target)
{
    if (!zev_bench::present_or_skip(state, kTiff)) return;
    const Tiff &t = latlon_tiff();
    if (!t.ok) {
        state.SkipWithError("shared latitude/longitude GeoTIFF not readable");
        return;
    }
    SAT_set_tran_sat(0);
    run(state, t.report, t.pixels, target);
}

// Grids shared with compare_gdalwarp.sh: Mercator true at the equator,
// central meridian 75W, 5 km, centred on 0N 75W (the grid of the shared
// Mercator GeoTIFF at four times its resolution); polar stereographic true
// at 60N, central meridian 100W, 5 km, centred on 30N 90W.
void BM_RemapTiffToMercator2000x3200(benchmark::State &state)
{
    Domain d;
    DOM_init(&d);
    d.proj = 3;
    d.plat = 0;
    d.plon = -75;
    d.clat = 0;
    d.clon = -75;
    d.dx = d.dy = 0.05f;
    d.nx = 2000;
    d.ny = 3200;
    tiff_to(state, d);
}

void BM_RemapTiffToPolarStereo2000x1400(benchmark::State &state)
{
    Domain d;
    DOM_init(&d);
    d.proj = 1;
    d.plat = 90;
    d.plon = -100;
    d.param[0] = 60;
    d.clat = 30;
    d.clon = -90;
    d.dx = d.dy = 0.05f;
    d.nx = 2000;
    d.ny = 1400;
    tiff_to(state, d);
}

void BM_Zoom2(benchmark::State &state)
{
    MESS_set_writer(quiet);
    RES_put("geometry", "2000x2000");
    const std::vector<unsigned char> pixels = texture(1000, 800);
    IMG_report proto{};
    proto.source = 50;
    proto.width = 1000;
    proto.height = 800;
    proto.depth = 8;
    proto.bytes_line = 1000;
    DOM_init(&proto.domain);
    for (auto _ : state) {
        state.PauseTiming();
        IMG_report image = proto;
        image.data = static_cast<unsigned char *>(std::malloc(pixels.size()));
        std::memcpy(image.data, pixels.data(), pixels.size());
        state.ResumeTiming();
        const bool ok = SAT_zoom_image(&image, MISSING_F, MISSING_F, 2.0f) == 0;
        benchmark::DoNotOptimize(image.data);
        state.PauseTiming();
        std::free(image.data);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("zoom failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2000 * 1600);
    RES_put("geometry", "");
    MESS_set_writer(nullptr);
}

}  // namespace

// Arguments: the remap step (20 the default, 0 exact navigation of every
// pixel) and the averaging (1 bilinear, 0 nearest).
BENCHMARK(BM_RemapLatLon1800x400To1000x800)->Args({20, 1})->Args({20, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemapLatLon5000x3000To2000x2000)->Args({20, 1})->Args({20, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemapTiffToMercator2000x3200)->Args({20, 1})->Args({20, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemapTiffToPolarStereo2000x1400)->Args({20, 1})->Args({20, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemapGoes1800x400To1000x800)->Args({20, 1})->Args({20, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom2)->Unit(benchmark::kMillisecond);

ZEV_BENCHMARK_MAIN()
