// A GRIB file read while it grows, as a model writes its output: the GFS
// file (307 messages, 343 fields) appended product by product to a new
// file while one slot reads record after record, each record with its
// values as soon as its product is there (and the record after the last,
// which is not there yet, tried once after each product).  Argument: the
// GFS file that many times in one file (1: 343 records, 2: 686, 4: 1,372),
// so that the run shows how the cost grows with the number of products:
// a reader that walks on from where it ended costs the same a record at
// every length.  The file grows in the folder $ZEV_BENCH_DIR names, else
// the temporary folder.
//
// Only the grid-file interface is used, so the same source builds against
// older trees of the package to compare them in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_main.h"
#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace {

const std::string kFile = zev_bench::shared("grib2/gfs.t12z.pgrbf120.2p5deg.grib2");
constexpr long kRecords = 343;

// The bare edition 2 products of `bytes`, by the lengths their indicators give.
std::vector<std::string> products_of(const std::string &bytes)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at + 16 <= bytes.size() && bytes.compare(at, 4, "GRIB") == 0) {
        unsigned long long len = 0;
        for (size_t i = 8; i < 16; ++i) len = len << 8 | static_cast<unsigned char>(bytes[at + i]);
        if (len < 16 || at + len > bytes.size()) break;
        out.push_back(bytes.substr(at, len));
        at += len;
    }
    return out;
}

// Reads every record of slot `fd` from `*next` on, up to the first that
// is not there yet, moving `*next` past those read and adding their grid
// points to `*points`.
void read_on(int fd, GRD_report &grd, long *next, long *points)
{
    for (;;) {
        int num = static_cast<int>(*next);
        if (GRD_read(fd, &grd, 0, &num) != 0) return;
        benchmark::DoNotOptimize(grd.grid[0]);
        *points += static_cast<long>(grd.domain.nx) * grd.domain.ny;
        ++*next;
    }
}

void BM_GrowingGribRead(benchmark::State &state)
{
    if (!zev_bench::present_or_skip(state, kFile)) return;
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x30);
    std::ifstream in(kFile, std::ios::binary);
    const std::string gfs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> one = products_of(gfs);
    if (!in || one.size() != 307) {
        state.SkipWithError("the GFS file does not split into its 307 products");
        return;
    }
    std::vector<std::string> products;
    for (long k = 0; k < state.range(0); ++k) products.insert(products.end(), one.begin(), one.end());
    std::string made = zev_bench::work_dir() + "/bench_grib_grow.XXXXXX";
    char *dir = made.data();
    if (!mkdtemp(dir)) {
        state.SkipWithError("no folder for the growing file");
        return;
    }
    const std::string path = std::string(dir) + "/growing.grib2";
    const long want = kRecords * state.range(0);
    long records = 0, points = 0;
    for (auto _ : state) {
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        if (out < 0 || ::write(out, products[0].data(), products[0].size()) != static_cast<ssize_t>(products[0].size())) {
            if (out >= 0) ::close(out);
            state.SkipWithError("cannot write the growing file");
            break;
        }
        int t = GRD_GRIB;
        const int fd = GRD_open(path.c_str(), 0, &t);
        GRD_info info{};
        if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
            state.SkipWithError("cannot open the growing file");
            ::close(out);
            break;
        }
        GRD_report grd;
        std::memset(&grd, 0, sizeof grd);
        GRD_init(&grd);
        long next = 0;
        bool written = true;
        for (size_t k = 1; k < products.size() && written; ++k) {
            read_on(fd, grd, &next, &points);
            written = ::write(out, products[k].data(), products[k].size()) == static_cast<ssize_t>(products[k].size());
        }
        read_on(fd, grd, &next, &points);
        GRD_close(fd);
        GRD_free(&grd);
        ::close(out);
        if (!written || next != want) {
            state.SkipWithError("records read differ from the file's");
            break;
        }
        records += next;
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(records);
    state.counters["records"] = static_cast<double>(want);
    state.counters["points"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GrowingGribRead)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

ZEV_BENCHMARK_MAIN()
