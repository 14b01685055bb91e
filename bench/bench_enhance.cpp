// Colouring a satellite image through the enhancement tables: a plain
// enhancement (one lookup table) and a dithered one (one table per cell of
// the dither pattern), both with and without a fill pattern.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_main.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace {
// Times SAT_color_image on a synthetic 8-bit image of 1600 x 1200. The enhancement string and the
// fill flag are set before SAT_color_setup, which runs once outside the timing, so the loop
// measures the colouring and not the setup.
constexpr int width = 1600, height = 1200;

void run(benchmark::State &state, const char *color_fill, int fill)
{
    MESS_set(0, 0x30);
    RES_put("color_fill", color_fill);
    SAT_set_fill(fill);
    SAT_color_setup();
    std::vector<unsigned char> src(static_cast<size_t>(width) * height);
    // Within a row the value steps by 7 modulo 256, and as 7 is odd, any 256 neighbouring pixels
    // take every value once. Row 1 starts at 1600 * 7 + 1 = 11201, which is stored as 193.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 7 + i / width);
    IMG_report image{};
    image.depth = 8;
    image.width = image.bytes_line = width;
    image.height = height;
    image.data = static_cast<unsigned char *>(std::malloc(src.size()));
    if (!image.data) {
        state.SkipWithError("no memory for the image");
        return;
    }
    for (auto _ : state) {
        // Gives each pass the same input, whatever the last call left in the buffer. This copy of
        // 1,920,000 bytes is part of the measured time.
        std::memcpy(image.data, src.data(), src.size());
        if (SAT_color_image(&image) != 0) {
            state.SkipWithError("SAT_color_image failed");
            break;
        }
        benchmark::DoNotOptimize(image.data[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
    std::free(image.data);
    std::free(image.colors);
    SAT_set_fill(0);
}

void BM_ColorPlain(benchmark::State &state) { run(state, "0:black,100:red,200:white", 0); }
void BM_ColorDither(benchmark::State &state) { run(state, "0:red%5blue,128:green%mcyan", 0); }
void BM_ColorPlainFill(benchmark::State &state) { run(state, "0:black,100:red,200:white", 1); }
}  // namespace

BENCHMARK(BM_ColorPlain);
BENCHMARK(BM_ColorDither);
BENCHMARK(BM_ColorPlainFill);
ZEV_BENCHMARK_MAIN()
