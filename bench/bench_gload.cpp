// Drawing images on the display: the conversion of a 2000 x 2000 indexed
// picture (256-colour table) into the pixel layout of 24-, 16- and 4-bit
// windows, in memory, and the whole gload_image into the kernel's picture
// when an X server is reachable (DISPLAY set).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

#include "bench_main.h"
#include "gks.h"
#include "core/resrc.h"
#include "graphics/gks_ws.h"
#include "zevimg.h"

namespace {

constexpr int SIZE = 2000;

// A satellite-like picture with a 256-entry colour ramp.
void make_picture(IMG_report *img)
{
    IMG_init(img);
    img->width = img->height = img->bytes_line = SIZE;
    img->depth = img->bits_pixel = 8;
    img->color_type = 1;
    img->num_colors = 256;
    img->colors = static_cast<IMG_color *>(std::malloc(256 * sizeof(IMG_color)));
    for (int i = 0; i < 256; i++) img->colors[i] = {i / 255.0f, (255 - i) / 255.0f, (i * 7 % 256) / 255.0f};
    img->data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(SIZE) * SIZE));
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++)
            img->data[static_cast<size_t>(y) * SIZE + x] = static_cast<unsigned char>((x / 9 + y / 13 + x * y / 40000) & 0xFF);
}

// The description for a window of `depth` bits, without a display.
void BM_describe(benchmark::State &state)
{
    gks_ws_reset();
    gks_ws().depth = static_cast<int>(state.range(0));
    IMG_report img;
    make_picture(&img);
    for (auto _ : state) {
        XImage x;
        if (!gset_ximage_params(&img, &x)) {
            state.SkipWithError("no description");
            break;
        }
        benchmark::DoNotOptimize(x.data);
        if (reinterpret_cast<unsigned char *>(x.data) != img.data) std::free(x.data);
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
    IMG_free(&img);
}
// An 8-bit window takes the indexed picture as it is (nothing is converted
// or copied): that depth is not timed.
BENCHMARK(BM_describe)->Arg(24)->Arg(16)->Arg(4)->Unit(benchmark::kMillisecond);

// gload_image into the picture of a 2000 x 2000 window on the server named
// by DISPLAY: colour conversion and the transfer to the server.
void BM_gload_image(benchmark::State &state)
{
    if (!std::getenv("DISPLAY")) {
        zev_bench::skip(state, "DISPLAY unset");
        return;
    }
    gks_ws_reset();
    // The window loads the stroke fonts along "file_path": the folder the
    // environment names as the programs' "zevfile" (make bench: the run
    // folder).
    if (const char *fp = std::getenv("zevfile"); fp && *fp) RES_put("file_path", fp);
    gopen_gks(nullptr, 0);
    gset_win_size(SIZE, SIZE);
    if (gopen_ws(1, nullptr, GWS_X11) != 0) {
        gclose_gks();
        state.SkipWithError("cannot open the window");
        return;
    }
    IMG_report img;
    make_picture(&img);
    for (auto _ : state) {
        gload_image(&img, 0, 0);
        XSync(gget_display(), False);
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
    state.SetLabel("depth " + std::to_string(gget_win_depth()));
    IMG_free(&img);
    gclose_ws(1);
    gclose_gks();
}
BENCHMARK(BM_gload_image)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

ZEV_BENCHMARK_MAIN()
