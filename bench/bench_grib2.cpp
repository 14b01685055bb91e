// GRIB edition 2: a header-only walk of every field of a GFS file (307
// messages, 343 fields), as the grid calculator walks a file to find the
// grids it is asked for (sections walked, identification, grid and product
// decoded, fields named); and fields read with values through GRD_read:
// simple packing (a 7000 x 3500 field of 16 bits made here, the size of
// the MRMS mosaic, and the 5 small NGM fields), complex packing with
// spatial differencing (the 343 GFS fields; the 1073 x 689 NDFD field with
// missing values and alternating rows) and JPEG 2000 (the 19 fields of the
// wave file, one row of values with a bitmap each; the SREF image); and a
// file of 1,000 small fields (8 x 8, simple packing, made here) read
// through with values by a slot held open, the cost a record of whatever
// each read does besides decoding.  The files made here are written in the
// folder $ZEV_BENCH_DIR names, else the temporary folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench_main.h"
#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace {

const std::string kData = zev_bench::shared("grib2/");
const std::string kFile = kData + "gfs.t12z.pgrbf120.2p5deg.grib2";

void BM_Grib2HeaderWalk(benchmark::State &state)
{
    if (!zev_bench::present_or_skip(state, kFile)) return;
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x30);
    long fields = 0;
    for (auto _ : state) {
        int t = GRD_GRIB;
        const int fd = GRD_open(kFile.c_str(), 0, &t);
        GRD_info info{};
        if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
            if (fd >= 0) GRD_close(fd);
            state.SkipWithError("cannot open the GRIB file");
            break;
        }
        GRD_report grd;
        std::memset(&grd, 0, sizeof grd);
        GRD_init(&grd);
        int n = 0;
        for (;; ++n) {
            int num = n;
            if (GRD_read(fd, &grd, 1, &num) != 0) break;
            benchmark::DoNotOptimize(grd.var);
        }
        GRD_close(fd);
        if (n != 343) {
            state.SkipWithError(("read " + std::to_string(n) + " of the 343 fields").c_str());
            break;
        }
        fields += n;
    }
    state.SetItemsProcessed(fields);
}
BENCHMARK(BM_Grib2HeaderWalk)->Unit(benchmark::kMillisecond);

// Reads every field of `path` with values; the field count, or -1.  Adds
// the fields' grid points to `points`.
long read_all(const std::string &path, GRD_report &grd, long &points)
{
    int t = GRD_GRIB;
    const int fd = GRD_open(path.c_str(), 0, &t);
    GRD_info info{};
    if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
        if (fd >= 0) GRD_close(fd);
        return -1;
    }
    long n = 0;
    for (;; ++n) {
        int num = static_cast<int>(n);
        if (GRD_read(fd, &grd, 0, &num) != 0) break;
        benchmark::DoNotOptimize(grd.grid[0]);
        points += static_cast<long>(grd.domain.nx) * grd.domain.ny;
    }
    GRD_close(fd);
    return n;
}

void values_of(benchmark::State &state, const std::string &path, long fields)
{
    if (!zev_bench::present_or_skip(state, path)) return;
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x30);
    GRD_report grd;
    std::memset(&grd, 0, sizeof grd);
    GRD_init(&grd);
    long points = 0;
    for (auto _ : state) {
        const long n = read_all(path, grd, points);
        if (n != fields) {
            state.SkipWithError(n < 0 ? "cannot open the GRIB file"
                                      : ("read " + std::to_string(n) + " of the " + std::to_string(fields) +
                                         " fields")
                                            .c_str());
            break;
        }
    }
    GRD_free(&grd);
    state.SetItemsProcessed(points);
}

void put(std::string &s, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// An empty section of `length` octets; set(s, k, v, n) writes v in n
// octets from octet k (from 1).
std::string section(uint64_t length, int number)
{
    std::string s;
    put(s, length, 4);
    s += static_cast<char>(number);
    s.resize(length, '\0');
    return s;
}
void set(std::string &s, int k, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) s[static_cast<size_t>(k - 1 + i)] = static_cast<char>(v >> (8 * (n - 1 - i)) & 0xFF);
}

// The packed value of column x, row y (row 0 the northern row) of the
// field of simple_message: 16 bits of a smooth field.  The field's value
// there is 200 + X / 256, 210.8 to 445.2 (K).
unsigned packed(int x, int y)
{
    return static_cast<unsigned>(32768 + 30000 * std::sin(x * 0.001) * std::cos(y * 0.002));
}
float unpacked(int x, int y) { return 200.0f + static_cast<float>(packed(x, y)) / 256.0f; }

// A message of one nx x ny latitude/longitude field (55N 130W to 20N 60W,
// rows north to south), temperature `height` m above ground (2 unless
// given), simple packing of packed(x, y) with R = 200 and E = -8.
// Section 3 and section 5 both count nx * ny points.
std::string simple_message(int nx, int ny, unsigned height = 2)
{
    const uint64_t points = static_cast<uint64_t>(nx) * ny;
    std::string ids = section(21, 1);
    set(ids, 6, 7, 2), set(ids, 13, 2024, 2), set(ids, 15, 3, 1), set(ids, 16, 15, 1), set(ids, 17, 12, 1);
    std::string gds = section(72, 3);
    set(gds, 7, points, 4);
    set(gds, 31, static_cast<unsigned>(nx), 4), set(gds, 35, static_cast<unsigned>(ny), 4);
    set(gds, 47, 55000000, 4), set(gds, 51, 230000000, 4), set(gds, 56, 20000000, 4), set(gds, 60, 300000000, 4);
    std::string pds = section(34, 4);
    set(pds, 14, 96, 1), set(pds, 18, 1, 1), set(pds, 23, 103, 1), set(pds, 25, height, 4), set(pds, 29, 255, 1);
    std::string drs = section(21, 5);
    set(drs, 6, points, 4), set(drs, 12, 0x43480000, 4);   // R = 200
    set(drs, 16, 0x8008, 2), set(drs, 20, 16, 1);         // 2^-8, 16 bits
    std::string bms = section(6, 6);
    set(bms, 6, 255, 1);
    std::string ds;
    put(ds, 5 + 2 * points, 4);
    ds += '\7';
    ds.reserve(ds.size() + 2 * points);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) put(ds, packed(x, y), 2);
    const std::string body = ids + gds + pds + drs + bms + ds;
    std::string m = "GRIB";
    m += std::string(3, '\0');
    m += '\2';
    put(m, 16 + body.size() + 4, 8);
    return m + body + "7777";
}

// "" when the field read from `path` is the nx x ny field of
// simple_message (corners, middle and a spread of points); else what
// differs.
std::string check_simple(const std::string &path, int nx, int ny)
{
    int t = GRD_GRIB;
    const int fd = GRD_open(path.c_str(), 0, &t);
    GRD_info info{};
    if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
        if (fd >= 0) GRD_close(fd);
        return "cannot open the GRIB file";
    }
    GRD_report grd;
    std::memset(&grd, 0, sizeof grd);
    GRD_init(&grd);
    int num = 0;
    std::string why;
    if (GRD_read(fd, &grd, 0, &num) != 0 || !grd.grid) {
        why = "the field is not read";
    } else if (grd.domain.nx != nx || grd.domain.ny != ny) {
        why = "a grid of " + std::to_string(grd.domain.nx) + " x " + std::to_string(grd.domain.ny);
    } else {
        for (int k = 0; k <= 100 && why.empty(); ++k) {
            const int x = k == 100 ? nx - 1 : (k * 7919) % nx, y = k == 100 ? ny - 1 : (k * 104729) % ny;
            const float v = grd.grid[static_cast<size_t>(y) * nx + x];
            if (std::fabs(v - unpacked(x, y)) > 1e-3f)
                why = "value " + std::to_string(v) + " at column " + std::to_string(x) + ", row " + std::to_string(y) +
                      " for " + std::to_string(unpacked(x, y));
        }
    }
    GRD_free(&grd);
    GRD_close(fd);
    return why;
}

// The 7000 x 3500 field (24.5 million points, the size of the MRMS
// mosaic), its values checked once before the timed reads.
void BM_Grib2SimpleLarge(benchmark::State &state)
{
    constexpr int nx = 7000, ny = 3500;
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x30);
    std::string path = zev_bench::work_dir() + "/zev_bench_grib2_XXXXXX";
    char *name = path.data();
    const int fd = mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string m = simple_message(nx, ny);
    const bool written = write(fd, m.data(), m.size()) == static_cast<ssize_t>(m.size());
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        state.SkipWithError("temporary file not written");
    } else if (const std::string why = check_simple(name, nx, ny); !why.empty()) {
        state.SkipWithError(("the field read is not the one written: " + why).c_str());
    } else {
        values_of(state, name, 1);
    }
    unlink(name);
}
BENCHMARK(BM_Grib2SimpleLarge)->Unit(benchmark::kMillisecond);

// 1,000 small fields (8 x 8, at heights 1 to 1,000 m so that each is a
// field of its own) in one file, opened once and read through with values
// on each pass; the values of the last field read are checked.
void BM_Grib2SmallRecords(benchmark::State &state)
{
    constexpr int fields = 1000, side = 8;
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x30);
    std::string path = zev_bench::work_dir() + "/zev_bench_grib2_small_XXXXXX";
    const int out = mkstemp(path.data());
    if (out < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    bool written = true;
    for (unsigned k = 1; k <= fields && written; ++k) {
        const std::string m = simple_message(side, side, k);
        written = write(out, m.data(), m.size()) == static_cast<ssize_t>(m.size());
    }
    if (close(out) != 0 || !written) {
        state.SkipWithError("temporary file not written");
        unlink(path.c_str());
        return;
    }
    int t = GRD_GRIB;
    const int fd = GRD_open(path.c_str(), 0, &t);
    GRD_info info{};
    if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
        if (fd >= 0) GRD_close(fd);
        unlink(path.c_str());
        state.SkipWithError("cannot open the GRIB file");
        return;
    }
    GRD_report grd;
    std::memset(&grd, 0, sizeof grd);
    GRD_init(&grd);
    zev_bench::mark_begin();
    for (auto _ : state) {
        int n = 0;
        for (; n < fields; ++n) {
            int num = n;
            if (GRD_read(fd, &grd, 0, &num) != 0 || !grd.grid) break;
            benchmark::DoNotOptimize(grd.grid[0]);
        }
        if (n < fields) {
            state.SkipWithError(("read " + std::to_string(n) + " of the " + std::to_string(fields) + " fields").c_str());
            break;
        }
    }
    zev_bench::mark_end(static_cast<long>(state.iterations()) * fields);
    if (!state.error_occurred() &&
        (grd.domain.nx != side || grd.domain.ny != side || std::fabs(grd.grid[side * side - 1] - unpacked(side - 1, side - 1)) > 1e-3f))
        state.SkipWithError("the last field read is not the one written");
    GRD_free(&grd);
    GRD_close(fd);
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * fields);
}
BENCHMARK(BM_Grib2SmallRecords)->Unit(benchmark::kMicrosecond);

void BM_Grib2SimpleNgm(benchmark::State &state) { values_of(state, kData + "ngm.grib2", 5); }
BENCHMARK(BM_Grib2SimpleNgm)->Unit(benchmark::kMicrosecond);

void BM_Grib2ComplexGfs(benchmark::State &state) { values_of(state, kFile, 343); }
BENCHMARK(BM_Grib2ComplexGfs)->Unit(benchmark::kMillisecond);

void BM_Grib2ComplexNdfd(benchmark::State &state) { values_of(state, kData + "ds.snow.grib2", 1); }
BENCHMARK(BM_Grib2ComplexNdfd)->Unit(benchmark::kMillisecond);

void BM_Grib2JpegWave(benchmark::State &state) { values_of(state, kData + "gdaswave.t00z.wcoast.0p16.f000.grib2", 19); }
// Fields after the second are decoded ahead on worker threads: wall time.
BENCHMARK(BM_Grib2JpegWave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Grib2JpegSref(benchmark::State &state) { values_of(state, kData + "sref_eta.grib2", 1); }
BENCHMARK(BM_Grib2JpegSref)->Unit(benchmark::kMicrosecond);

}  // namespace

ZEV_BENCHMARK_MAIN()
