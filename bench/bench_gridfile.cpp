// The package's grid files: one 1000 x 1000 grid (a smooth temperature-like
// field with a few missing points) written and read as text records and as
// big-endian records, through GRD_open, GRD_putinfo / GRD_getinfo,
// GRD_write / GRD_read and GRD_close; small records appended one by one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench_main.h"
#include "zevgrd.h"

namespace {

constexpr int SIZE = 1000;

struct Field {
    GRD_report grd;
    Field()
    {
        std::memset(&grd, 0, sizeof grd);
        GRD_init(&grd);
        DOM_init(&grd.domain);
        grd.domain.proj = 4;
        grd.domain.plat = 25;
        grd.domain.plon = -95;
        grd.domain.param[0] = grd.domain.param[1] = 25;
        grd.domain.param[2] = 0;
        grd.domain.clat = 40;
        grd.domain.clon = -95;
        grd.domain.dx = grd.domain.dy = 0.05f;
        grd.domain.nx = grd.domain.ny = SIZE;
        GRD_alloc(&grd);
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
                grd.grid[y * SIZE + x] = (x * y) % 997 == 0 ? -9999.0f
                                                             : 273.15f + 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f);
        std::strcpy(grd.datim, "12Z 15 MAR 24");
        std::strcpy(grd.info, "surface temperature");
        std::strcpy(grd.units, "K");
        grd.source = 7;
    }
    ~Field() { GRD_free(&grd); }
};

Field &field()
{
    static Field f;
    return f;
}

std::string temp_file(const char *name)
{
    static std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / ("zev_bench_grid_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir + "/" + name;
}

const char *label(int type) { return type == 3 ? "big-endian" : "text"; }

bool write_file(const std::string &name, int type)
{
    int t = type;
    const int fd = GRD_open(name.c_str(), 1, &t);
    if (fd < 0) return false;
    GRD_info info{};
    int n = 0;
    const bool ok = GRD_putinfo(fd, &info) == 0 && GRD_write(fd, &field().grd, 0, &n) == 0;
    return GRD_close(fd) == 0 && ok;
}

void BM_GridWrite(benchmark::State &state)
{
    const int type = static_cast<int>(state.range(0));
    const std::string f = temp_file(type == 3 ? "w.grdb" : "w.grd");
    for (auto _ : state)
        if (!write_file(f, type)) {
            state.SkipWithError("write failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
    state.SetLabel(label(type));
}
BENCHMARK(BM_GridWrite)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_GridRead(benchmark::State &state)
{
    const int type = static_cast<int>(state.range(0));
    const std::string f = temp_file(type == 3 ? "r.grdb" : "r.grd");
    if (!write_file(f, type)) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        int t = 0;
        const int fd = GRD_open(f.c_str(), 0, &t);
        GRD_info info{};
        GRD_report back;
        std::memset(&back, 0, sizeof back);
        GRD_init(&back);
        int n = 0;
        const bool ok = fd >= 0 && GRD_getinfo(fd, &info) == 0 && GRD_read(fd, &back, 0, &n) == 0 && back.grid;
        benchmark::DoNotOptimize(back.grid);
        GRD_free(&back);
        if (fd >= 0) GRD_close(fd);
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
    state.SetLabel(label(type));
}
BENCHMARK(BM_GridRead)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// 10,000 small records (5 x 3) appended one by one to a grid file through
// one slot opened for appending (GRD_open with access 2), as a program
// that writes its results record by record does: each record goes to the
// file whole, under the writers' locks, checked to follow a whole record.
void BM_GridAppend(benchmark::State &state)
{
    constexpr int kAppended = 10000;
    const int type = static_cast<int>(state.range(0));
    const std::string f = temp_file(type == 3 ? "a.grdb" : "a.grd");
    GRD_report small;
    std::memset(&small, 0, sizeof small);
    GRD_init(&small);
    DOM_init(&small.domain);
    small.domain.proj = 2;
    small.domain.clat = 40;
    small.domain.clon = -100;
    small.domain.dx = small.domain.dy = 0.5f;
    small.domain.nx = 5;
    small.domain.ny = 3;
    GRD_alloc(&small);
    for (int i = 0; i < 15; ++i) small.grid[i] = 273.15f + static_cast<float>(i);
    std::strcpy(small.datim, "12Z 15 MAR 24");
    std::strcpy(small.info, "500 mb temperature");
    small.source = 7;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(f);
        state.ResumeTiming();
        int t = type;
        const int fd = GRD_open(f.c_str(), 2, &t);
        GRD_info info{};
        bool ok = fd >= 0 && GRD_putinfo(fd, &info) == 0;
        for (int k = 0; ok && k < kAppended; ++k) {
            int n = 0;
            ok = GRD_write(fd, &small, 0, &n) == 0;
        }
        if (fd >= 0) ok = GRD_close(fd) == 0 && ok;
        if (!ok) {
            state.SkipWithError("append failed");
            break;
        }
    }
    GRD_free(&small);
    state.SetItemsProcessed(state.iterations() * kAppended);
    state.SetLabel(label(type));
}
BENCHMARK(BM_GridAppend)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A file of N small records (8 x 8, big-endian) held open and read through
// record by record, the header and then the values of each, as the
// calculator's search does: every read locks the file while it reads, so
// the cost of the locks grows with the reads, never with the file.
void BM_RecordScan(benchmark::State &state)
{
    const int records = static_cast<int>(state.range(0));
    const std::string f = temp_file(("scan" + std::to_string(records) + ".grdb").c_str());
    GRD_report small;
    std::memset(&small, 0, sizeof small);
    GRD_init(&small);
    small.domain = field().grd.domain;
    small.domain.nx = small.domain.ny = 8;
    GRD_alloc(&small);
    for (int i = 0; i < 64; ++i) small.grid[i] = 270.0f + static_cast<float>(i);
    std::strcpy(small.datim, "12Z 15 MAR 24");
    std::strcpy(small.info, "surface temperature");
    small.source = 7;
    int t = 3;
    int fd = GRD_open(f.c_str(), 1, &t);
    GRD_info info{};
    bool ok = fd >= 0 && GRD_putinfo(fd, &info) == 0;
    for (int r = 0; ok && r < records; ++r) {
        int n = r;
        ok = GRD_write(fd, &small, 0, &n) == 0;
    }
    if (fd >= 0 && GRD_close(fd) != 0) ok = false;
    GRD_free(&small);
    if (!ok) {
        state.SkipWithError("write failed");
        return;
    }
    t = 0;
    fd = GRD_open(f.c_str(), 0, &t);
    if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
        if (fd >= 0) GRD_close(fd);
        state.SkipWithError("open failed");
        return;
    }
    GRD_report back;
    std::memset(&back, 0, sizeof back);
    GRD_init(&back);
    for (auto _ : state) {
        int r = 0;
        for (; r < records; ++r) {
            int n = r;
            if (GRD_read(fd, &back, 1, &n) != 0 || GRD_read(fd, &back, 0, &n) != 0) break;
        }
        benchmark::DoNotOptimize(back.grid);
        if (r < records) {
            state.SkipWithError(("read failed at record " + std::to_string(r)).c_str());
            break;
        }
    }
    GRD_free(&back);
    GRD_close(fd);
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_RecordScan)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    const int status = zev_bench::run(argc, argv);
    std::filesystem::remove_all(std::filesystem::path(temp_file("x")).parent_path());
    return status;
}
