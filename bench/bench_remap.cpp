// The satellite display's remap: a latitude/longitude image onto a Lambert
// grid (the cases bench/compare_gdalwarp.sh times with gdalwarp: 1800 x 400
// onto 1000 x 800 and 5000 x 3000 onto 2000 x 2000), a GOES-navigated
// 1800 x 400 image onto the same 1000 x 800 grid, the same with exact
// navigation of every pixel, and a zoom by 2.  Only the resampling is timed;
// the source copy that each remap consumes is made with the timer paused.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/satellite/goes_fixture.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "maps/maptran.h"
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

// Remaps copies of `pixels` (described by `proto`) onto `target`.
void run(benchmark::State &state, const IMG_report &proto, const std::vector<unsigned char> &pixels,
         const Domain &target, int inc)
{
    MESS_set_writer(quiet);
    SAT_remap_reset();
    SAT_set_remap_inc(inc);
    for (auto _ : state) {
        state.PauseTiming();
        IMG_report image = proto;
        image.data = static_cast<unsigned char *>(std::malloc(pixels.size()));
        std::memcpy(image.data, pixels.data(), pixels.size());
        Domain t = target;
        state.ResumeTiming();
        if (SAT_remap_image(&image, &t) != 1) state.SkipWithError("remap failed");
        benchmark::DoNotOptimize(image.data);
        state.PauseTiming();
        std::free(image.data);
        state.ResumeTiming();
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
    run(state, proto, c.sw == kSmall.sw ? small : large, lambert(c), static_cast<int>(state.range(0)));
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
    run(state, proto, pixels, lambert(kSmall), static_cast<int>(state.range(0)));
    AREA_reset();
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
        SAT_zoom_image(&image, MISSING_F, MISSING_F, 2.0f);
        benchmark::DoNotOptimize(image.data);
        state.PauseTiming();
        std::free(image.data);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2000 * 1600);
    RES_put("geometry", "");
    MESS_set_writer(nullptr);
}

}  // namespace

// Argument: the remap step (20 the default, 0 exact navigation of every pixel).
BENCHMARK(BM_RemapLatLon1800x400To1000x800)->Arg(20)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemapLatLon5000x3000To2000x2000)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemapGoes1800x400To1000x800)->Arg(20)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
