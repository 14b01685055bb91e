// Image files on the display's road: package image files read and written
// (plain and compressed) and GIF coding and decoding, on a 2000 x 2000
// satellite-like picture (smooth field with sensor noise, 256 grey levels).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "bench_main.h"
#include "zevimg.h"

namespace {

// Times four jobs on one shared in-memory picture: writing and reading package image files, and
// coding and decoding GIFs. Each benchmark takes the picture before its timed loop, so building it
// is not measured; the two read benchmarks also write their input file there. The GIF benchmarks
// add a colour table to the shared picture, and it stays for whatever runs later in the process.
// The files go into one folder per process, which main removes after the run.
constexpr int SIZE = 2000;

struct Picture {
    IMG_report img;
    Picture()
    {
        IMG_init(&img);
        // Rows carry no padding, so pixel (x, y) lies at y * SIZE + x.
        img.width = img.height = img.bytes_line = SIZE;
        img.depth = img.bits_pixel = 8;
        img.data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(SIZE) * SIZE));
        // The fixed seed gives the same noise, and so the same picture, in every run.
        std::mt19937 rng(17);
        // The sum is cut to its low 8 bits, so the ramps wrap round: at x = y = 1999 it is 222 +
        // 153 + 99 = 474 plus noise of 0 to 5, stored as 218 to 223.
        for (int y = 0; y < SIZE; y++)
            for (int x = 0; x < SIZE; x++)
                img.data[static_cast<size_t>(y) * SIZE + x] =
                    static_cast<unsigned char>((x / 9 + y / 13 + (x * y) / 40000 + static_cast<int>(rng() % 6)) & 0xFF);
    }
    ~Picture() { IMG_free(&img); }
    // The same pixels with a grey colour table, as the GIF writer wants.
    void add_grey_table()
    {
        // A second call keeps the existing table, so both GIF benchmarks can ask for it without
        // allocating again.
        if (img.colors) return;
        img.color_type = 1;
        img.num_colors = 256;
        img.colors = static_cast<IMG_color *>(std::malloc(256 * sizeof(IMG_color)));
        for (int i = 0; i < 256; i++) img.colors[i] = IMG_color{i / 255.0f, i / 255.0f, i / 255.0f};
    }
};

Picture &picture()
{
    static Picture p;
    return p;
}

std::string temp_file(const char *name)
{
    // Named and created once, on the first call; the process id keeps runs going on at the same
    // time out of each other's folder.
    static std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / ("zev_bench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir + "/" + name;
}

void BM_ZevWrite(benchmark::State &state)
{
    Picture &p = picture();
    const int type = static_cast<int>(state.range(0));
    const std::string f = temp_file("w.img");
    for (auto _ : state)
        if (IMG_write(f.c_str(), &p.img, type) != 1) {
            state.SkipWithError("write failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
    state.SetLabel(type ? "compressed" : "plain");
}
BENCHMARK(BM_ZevWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZevRead(benchmark::State &state)
{
    Picture &p = picture();
    const int type = static_cast<int>(state.range(0));
    const std::string f = temp_file(type ? "rz.img" : "r.img");
    if (IMG_write(f.c_str(), &p.img, type) != 1) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        IMG_report back;
        IMG_init(&back);
        // The result is taken before IMG_free, which is inside the timed loop, so each pass
        // includes releasing the image.
        const bool ok = IMG_read_zev(f.c_str(), &back, 0) == 1 && back.data;
        benchmark::DoNotOptimize(back.data);
        IMG_free(&back);
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
    state.SetLabel(type ? "compressed" : "plain");
}
BENCHMARK(BM_ZevRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GifEncode(benchmark::State &state)
{
    Picture &p = picture();
    p.add_grey_table();
    const std::string f = temp_file("e.gif");
    for (auto _ : state)
        if (GIF_write(f.c_str(), &p.img) != 1) {
            state.SkipWithError("write failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}
BENCHMARK(BM_GifEncode)->Unit(benchmark::kMillisecond);

void BM_GifDecode(benchmark::State &state)
{
    Picture &p = picture();
    p.add_grey_table();
    const std::string f = temp_file("d.gif");
    if (GIF_write(f.c_str(), &p.img) != 1) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        IMG_report back;
        IMG_init(&back);
        const bool ok = GIF_read(f.c_str(), &back, 0) == 1 && back.data;
        benchmark::DoNotOptimize(back.data);
        IMG_free(&back);
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}
BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const int status = zev_bench::run(argc, argv);
    // "x" is never written; its path only leads to the folder.
    std::filesystem::remove_all(std::filesystem::path(temp_file("x")).parent_path());
    return status;
}
