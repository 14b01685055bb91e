// GVAR navigation on the real GOES-8 image of the shared data (1800 x 400
// pixels at 4 x 8 full-resolution pixels each): one pixel to the earth and
// one earth point to a pixel, and the satellite display's remap of the
// whole image onto a 1000 x 800 Lambert grid, the case that
// bench/compare_gdalwarp.sh times with gdalwarp.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "bench_main.h"
#include "zevimg.h"
#include "zevsat.h"

namespace {

void quiet(M_type, const std::string &) {}

const std::string kFile = zev_bench::shared("area/cmx3g8_wv_1998.260_0745_mcidas.ara");

// Target grid shared with compare_gdalwarp.sh: Lambert conformal, true
// latitude 25, central meridian 95W, centred on 25N 80W (the image middle), 4 km.
constexpr float kClat = 25.0f, kClon = -80.0f, kSpacing = 0.04f;
constexpr int kNx = 1000, kNy = 800;

// The image read once, with its navigation installed.
struct Image {
    bool ok = false;
    IMG_report report{};
    std::vector<unsigned char> pixels;
};

const Image &image()
{
    static Image img = [] {
        Image m;
        MESS_set_writer(quiet);
        FLAG_set(14, 51);
        RES_put("output", "");
        RES_put("grid_domain", "");
        SAT_set_tran_sat(1);
        if (SAT_read_file(kFile.c_str(), &m.report) == 1 && m.report.data) {
            m.pixels.assign(m.report.data, m.report.data + static_cast<size_t>(m.report.width) * m.report.height);
            std::free(m.report.data);
            m.report.data = nullptr;
            std::free(m.report.colors);
            m.report.colors = nullptr;
            m.ok = true;
        }
        MESS_set_writer(nullptr);
        return m;
    }();
    return img;
}

// Satellite coordinates of every 16th image pixel and their earth points.
struct Points {
    std::vector<float> line, elem, lat, lon;
};

const Points &points()
{
    static Points p = [] {
        Points q;
        for (int l = 1; l <= 400; l += 16)
            for (int e = 1; e <= 1800; e += 16) {
                float sl = 0, se = 0, lat = 0, lon = 0;
                AREA_line_elem(1, static_cast<float>(l), static_cast<float>(e), &sl, &se);
                if (sat2earth(sl, se, &lat, &lon) != 0) continue;
                q.line.push_back(sl);
                q.elem.push_back(se);
                q.lat.push_back(lat);
                q.lon.push_back(lon);
            }
        return q;
    }();
    return p;
}

bool ready(benchmark::State &state)
{
    if (!zev_bench::present_or_skip(state, kFile)) return false;
    if (image().ok && !points().line.empty()) return true;
    state.SkipWithError(("real GVAR AREA file not readable: " + kFile).c_str());
    return false;
}

void BM_GvarSat2Earth(benchmark::State &state)
{
    if (!ready(state)) return;
    const Points &p = points();
    const size_t n = p.line.size();
    size_t i = 0;
    float lat = 0, lon = 0;
    for (auto _ : state) {
        sat2earth(p.line[i], p.elem[i], &lat, &lon);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lon);
        if (++i == n) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GvarEarth2Sat(benchmark::State &state)
{
    if (!ready(state)) return;
    const Points &p = points();
    const size_t n = p.lat.size();
    size_t i = 0;
    float line = 0, elem = 0;
    for (auto _ : state) {
        earth2sat(p.lat[i], p.lon[i], &line, &elem);
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(elem);
        if (++i == n) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Arguments: the remap step (20 the default, 0 exact navigation of every
// pixel) and the averaging (1 bilinear, 0 nearest).  Only the resampling
// is timed.
void BM_RemapGvar1800x400To1000x800(benchmark::State &state)
{
    if (!ready(state)) return;
    const Image &img = image();
    Domain target;
    DOM_init(&target);
    target.proj = 4;
    target.plat = 25;
    target.plon = -95;
    target.param[0] = target.param[1] = 25;
    target.clat = kClat;
    target.clon = kClon;
    target.dx = target.dy = kSpacing;
    target.nx = kNx;
    target.ny = kNy;

    MESS_set_writer(quiet);
    SAT_remap_reset();
    SAT_set_remap_inc(static_cast<int>(state.range(0)));
    SAT_set_pix_ave(static_cast<int>(state.range(1)));
    SAT_set_tran_sat(1);
    for (auto _ : state) {
        state.PauseTiming();
        IMG_report rep = img.report;
        rep.data = static_cast<unsigned char *>(std::malloc(img.pixels.size()));
        std::memcpy(rep.data, img.pixels.data(), img.pixels.size());
        Domain t = target;
        state.ResumeTiming();
        const bool ok = SAT_remap_image(&rep, &t) == 1;
        benchmark::DoNotOptimize(rep.data);
        state.PauseTiming();
        std::free(rep.data);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("remap failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kNx) * kNy);
    MESS_set_writer(nullptr);
}

}  // namespace

BENCHMARK(BM_GvarSat2Earth);
BENCHMARK(BM_GvarEarth2Sat);
BENCHMARK(BM_RemapGvar1800x400To1000x800)->Args({20, 1})->Args({20, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

ZEV_BENCHMARK_MAIN()
