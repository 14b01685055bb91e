// What an append costs where the slot cannot trust the file as its last
// record left it: the first record of an open for appending, which frames
// every record of the file from its start by their headers before the
// record goes in.  A file of N small records (8 x 8; text or big-endian)
// or of one large big-endian record (8200 x 8200, a sparse file) is opened
// for appending, takes one small record and is closed; the record is cut
// off again outside the timing.  The files are written in the folder
// $ZEV_BENCH_DIR names, else the temporary folder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_main.h"
#include "zevgrd.h"

namespace {

std::string temp_file(const std::string &name) { return zev_bench::own_dir("zev_bench_append_") + "/" + name; }

// A small record (8 x 8) on a lat/lon grid, values 270 + i.
struct Small {
    GRD_report grd;
    Small()
    {
        std::memset(&grd, 0, sizeof grd);
        GRD_init(&grd);
        DOM_init(&grd.domain);
        grd.domain.proj = 2;
        grd.domain.clat = 40;
        grd.domain.clon = -95;
        grd.domain.dx = grd.domain.dy = 0.5f;
        grd.domain.nx = grd.domain.ny = 8;
        GRD_alloc(&grd);
        for (int i = 0; i < 64; ++i) grd.grid[i] = 270.0f + static_cast<float>(i);
        std::strcpy(grd.datim, "12Z 15 MAR 24");
        std::strcpy(grd.info, "surface temperature");
        grd.source = 7;
    }
    ~Small() { GRD_free(&grd); }
    Small(const Small &) = delete;
    Small &operator=(const Small &) = delete;
};

Small &small()
{
    static Small s;
    return s;
}

// Writes `records` small records to `f` through slot access `access`.
bool put(const std::string &f, int type, int access, int records)
{
    int t = type;
    const int fd = GRD_open(f.c_str(), access, &t);
    GRD_info info{};
    bool ok = fd >= 0 && GRD_putinfo(fd, &info) == 0;
    for (int r = 0; ok && r < records; ++r) {
        int n = r;
        ok = GRD_write(fd, &small().grd, 0, &n) == 0;
    }
    if (fd >= 0 && GRD_close(fd) != 0) ok = false;
    return ok;
}

// A file of one big-endian record of 8200 x 8200 values, a hole of zeros.
bool put_large(const std::string &f)
{
    const std::string head = "VEDOZAV\n12Z 15 MAR 24\n3-large\n1 3 1 0 100 500 0 11\nLL 40 -100 0.01 0.01 8200 8200\n";
    const off_t size = static_cast<off_t>(head.size()) + 8200LL * 8200 * 4 + 1;
    const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    pwrite(fd, "\n", 1, size - 1) == 1;
    return ::close(fd) == 0 && ok;
}

void append_one(benchmark::State &state, const std::string &f, int type)
{
    struct stat st;
    if (stat(f.c_str(), &st) != 0) {
        state.SkipWithError("no file");
        return;
    }
    for (auto _ : state) {
        if (!put(f, type, 2, 1)) {
            state.SkipWithError("append failed");
            break;
        }
        state.PauseTiming();
        const bool cut = truncate(f.c_str(), st.st_size) == 0;
        state.ResumeTiming();
        if (!cut) {
            state.SkipWithError("cannot cut the file back");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// One record appended to a file of N small records (type 2 text, 3
// big-endian): the framing reads each header, and text values through.
void BM_AppendOpen(benchmark::State &state)
{
    const int records = static_cast<int>(state.range(0)), type = static_cast<int>(state.range(1));
    const std::string f = temp_file("open" + std::to_string(records) + (type == 3 ? ".grdb" : ".grd"));
    if (!put(f, type, 1, records)) {
        state.SkipWithError("write failed");
        return;
    }
    append_one(state, f, type);
    state.SetLabel(type == 3 ? "big-endian" : "text");
}
BENCHMARK(BM_AppendOpen)
    ->ArgNames({"records", "type"})
    ->Args({100, 2})
    ->Args({1000, 2})
    ->Args({10000, 2})
    ->Args({100, 3})
    ->Args({1000, 3})
    ->Args({10000, 3})
    ->Unit(benchmark::kMicrosecond);

// One record appended to a file of one big-endian record of 269 MB: its
// values are sought over.
void BM_AppendOpenLargeRecord(benchmark::State &state)
{
    const std::string f = temp_file("large.grdb");
    if (!put_large(f)) {
        state.SkipWithError("write failed");
        return;
    }
    append_one(state, f, 3);
    unlink(f.c_str());
}
BENCHMARK(BM_AppendOpenLargeRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    const int status = zev_bench::run(argc, argv);
    std::filesystem::remove_all(std::filesystem::path(temp_file("x")).parent_path());
    return status;
}
