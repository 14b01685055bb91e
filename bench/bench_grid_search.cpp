// Package grid files of many small records (8 x 8 points), read as the
// grid calculator reads them:
//
// - BM_GridFileScan: the whole file scanned as the calculator's search
//   walks it, opened (GRD_open, GRD_getinfo) and then each record read,
//   its header and then its values (GRD_read), closed; text and binary
//   (big-endian) records, 1,000, 10,000 and 40,000 records, so that the run
//   shows how the cost grows with the number of records.
// - BM_CalcMaxmin: the calculator's command "maxmin FILE+499:150:t"
//   (GRD_math_command) on the file of 10,000 records, text and binary:
//   the file name parsed, the file opened, every record's header tested
//   against the request (the last record is the one asked for), its values
//   read and their extremes printed.
//
// Record r holds temperature (var 11) on pressure level kLevels[r % 20] at
// hour r / 20, values 250 + (r % 100) + i (i the point's index), so every
// record differs and the one asked for is known by its extremes.  The
// files are written once a run, outside the timing, into a folder of the
// one $ZEV_BENCH_DIR names, else of the temporary folder.
//
// Only the grid-file and calculator interfaces are used, so the same
// source builds against older trees of the package to compare them in one
// run (scripts/bench-compare.sh).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_main.h"
#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace {

constexpr int kSide = 8;
constexpr int kLevels[20] = {1000, 975, 950, 925, 900, 850, 800, 750, 700, 650,
                             600,  550, 500, 450, 400, 350, 300, 250, 200, 150};

const char *form(int type) { return type == GRD_BINARY ? "binary" : "text"; }

std::string folder() { return zev_bench::own_dir("zev_bench_search_"); }

// Writes a file of `records` records of `type`; true when every record and
// the close went through.
bool write_records(const std::string &path, int records, int type)
{
    GRD_report g;
    std::memset(&g, 0, sizeof g);
    GRD_init(&g);
    DOM_init(&g.domain);
    g.domain.proj = 2;
    g.domain.clat = 40;
    g.domain.clon = -95;
    g.domain.dx = g.domain.dy = 1;
    g.domain.nx = g.domain.ny = kSide;
    if (!GRD_alloc(&g)) return false;
    std::strcpy(g.datim, "12Z 15 MAR 24");
    std::strcpy(g.units, "K");
    g.source = 7;
    g.model = 96;
    g.var = 11;
    g.ltype = 100;
    int t = type;
    const int fd = GRD_open(path.c_str(), 1, &t);
    GRD_info info{};
    bool ok = fd >= 0 && GRD_putinfo(fd, &info) == 0;
    for (int r = 0; ok && r < records; ++r) {
        g.level = kLevels[r % 20];
        g.time = r / 20;
        std::snprintf(g.info, sizeof g.info, "%d mb Temperature (K)", g.level);
        for (int i = 0; i < kSide * kSide; ++i) g.grid[i] = static_cast<float>(250 + r % 100 + i);
        int n = r;
        ok = GRD_write(fd, &g, 0, &n) == 0;
    }
    if (fd >= 0 && GRD_close(fd) != 0) ok = false;
    GRD_free(&g);
    return ok;
}

// The file of `records` records of `type`, written at its first use; ""
// when it cannot be written.
std::string file_of(int records, int type)
{
    static std::map<std::pair<int, int>, std::string> made;
    const auto key = std::make_pair(records, type);
    if (auto it = made.find(key); it != made.end()) return it->second;
    const std::string path = folder() + "/r" + std::to_string(records) + (type == GRD_BINARY ? ".grdb" : ".grd");
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x30);
    const bool ok = write_records(path, records, type);
    return made[key] = ok ? path : "";
}

// Opens `path`, reads every record's header and then its values, closes;
// the records read, or -1 when the file cannot be opened or read.
long scan(const std::string &path, GRD_report &grd)
{
    int t = 0;
    const int fd = GRD_open(path.c_str(), 0, &t);
    if (fd < 0) return -1;
    GRD_info info{};
    if (GRD_getinfo(fd, &info) != 0) {
        GRD_close(fd);
        return -1;
    }
    long n = 0;
    for (;; ++n) {
        int num = static_cast<int>(n);
        if (GRD_read(fd, &grd, 1, &num) != 0) break;
        num = static_cast<int>(n);
        if (GRD_read(fd, &grd, 0, &num) != 0 || !grd.grid) {
            n = -1;
            break;
        }
        benchmark::DoNotOptimize(grd.grid[kSide * kSide - 1]);
    }
    if (GRD_close(fd) != 0) return -1;
    return n;
}

void BM_GridFileScan(benchmark::State &state)
{
    const int records = static_cast<int>(state.range(0)), type = static_cast<int>(state.range(1));
    const std::string path = file_of(records, type);
    if (path.empty()) {
        state.SkipWithError("cannot write the grid file");
        return;
    }
    GRD_report grd;
    std::memset(&grd, 0, sizeof grd);
    GRD_init(&grd);
    zev_bench::mark_begin();
    for (auto _ : state) {
        const long n = scan(path, grd);
        if (n != records) {
            state.SkipWithError(n < 0 ? "cannot open or read the grid file"
                                      : ("read " + std::to_string(n) + " of " + std::to_string(records) +
                                         " records")
                                            .c_str());
            break;
        }
    }
    zev_bench::mark_end(static_cast<long>(state.iterations()) * records);
    GRD_free(&grd);
    state.SetItemsProcessed(state.iterations() * records);
    state.SetLabel(form(type));
}
BENCHMARK(BM_GridFileScan)
    ->ArgNames({"records", "type"})
    ->Args({1000, GRD_TEXT})
    ->Args({10000, GRD_TEXT})
    ->Args({40000, GRD_TEXT})
    ->Args({1000, GRD_BINARY})
    ->Args({10000, GRD_BINARY})
    ->Args({40000, GRD_BINARY})
    ->Unit(benchmark::kMillisecond);

std::vector<std::string> printed;
void keep(M_type, const std::string &text) { printed.push_back(text); }

void BM_CalcMaxmin(benchmark::State &state)
{
    constexpr int records = 10000;
    const int type = static_cast<int>(state.range(0));
    const std::string path = file_of(records, type);
    if (path.empty()) {
        state.SkipWithError("cannot write the grid file");
        return;
    }
    // The last record: hour 499, 150 mb; values 349 to 412.  The file is
    // named along "grid_path", so that no character of the folder's name
    // is taken for the start of the selection.
    std::string word = std::filesystem::path(path).filename().string() + "+499:150:t";
    std::string cmd0 = "maxmin";
    char *cmd[] = {cmd0.data(), word.data()};
    const std::string want = "412.000000 349.000000 \n";
    RES_put("file_path", ZEV_ETC_DIR);
    RES_put("grid_path", folder().c_str());
    MESS_set(0, 0xFF);
    MESS_set_writer(keep);
    for (auto _ : state) {
        printed.clear();
        const int rc = GRD_math_command(2, cmd);
        if (rc != 1 || printed.empty() || printed.back() != want) {
            std::string why = "maxmin gave " + std::to_string(rc);
            for (const std::string &p : printed) why += ": " + p;
            state.SkipWithError(why.c_str());
            break;
        }
    }
    MESS_set_writer(nullptr);
    MESS_set(0, 0x30);
    RES_put("grid_path", "");
    state.SetItemsProcessed(state.iterations() * records);
    state.SetLabel(form(type));
}
BENCHMARK(BM_CalcMaxmin)->ArgName("type")->Arg(GRD_TEXT)->Arg(GRD_BINARY)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    const int status = zev_bench::run(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
    return status;
}
