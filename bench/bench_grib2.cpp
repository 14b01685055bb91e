// GRIB edition 2: a header-only walk of every field of a GFS file (307
// messages, 343 fields), as the grid calculator walks a file to find the
// grids it is asked for (sections walked, identification, grid and product
// decoded, fields named); and fields read with values through GRD_read:
// simple packing (a 7000 x 3500 field of 16 bits made here, the size of
// the MRMS mosaic, and the 5 small NGM fields), complex packing with
// spatial differencing (the 343 GFS fields; the 1073 x 689 NDFD field with
// missing values and alternating rows) and JPEG 2000 (the 19 fields of the
// wave file, one row of values with a bitmap each; the SREF image).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace {

const std::string kData = std::string(ZEV_SHARED_DATA) + "/grib2/";
const std::string kFile = kData + "gfs.t12z.pgrbf120.2p5deg.grib2";

void BM_Grib2HeaderWalk(benchmark::State &state)
{
    if (!std::filesystem::exists(kFile)) {
        state.SkipWithError("shared data missing");
        return;
    }
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x30);
    long fields = 0;
    for (auto _ : state) {
        int t = GRD_GRIB;
        const int fd = GRD_open(kFile.c_str(), 0, &t);
        GRD_info info{};
        if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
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
        if (n != 343) state.SkipWithError("unexpected field count");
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
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("shared data missing");
        return;
    }
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x30);
    GRD_report grd;
    std::memset(&grd, 0, sizeof grd);
    GRD_init(&grd);
    long points = 0;
    for (auto _ : state) {
        if (read_all(path, grd, points) != fields) {
            state.SkipWithError("unexpected field count");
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

// A message of one nx x ny latitude/longitude field, simple packing of a
// smooth field in 16 bits.
std::string simple_message(int nx, int ny)
{
    std::string ids = section(21, 1);
    set(ids, 6, 7, 2), set(ids, 13, 2024, 2), set(ids, 15, 3, 1), set(ids, 16, 15, 1), set(ids, 17, 12, 1);
    std::string gds = section(72, 3);
    set(gds, 31, static_cast<unsigned>(nx), 4), set(gds, 35, static_cast<unsigned>(ny), 4);
    set(gds, 47, 55000000, 4), set(gds, 51, 230000000, 4), set(gds, 56, 20000000, 4), set(gds, 60, 300000000, 4);
    std::string pds = section(34, 4);
    set(pds, 14, 96, 1), set(pds, 18, 1, 1), set(pds, 23, 103, 1), set(pds, 25, 2, 4), set(pds, 29, 255, 1);
    const uint64_t points = static_cast<uint64_t>(nx) * ny;
    std::string drs = section(21, 5);
    set(drs, 6, points, 4), set(drs, 12, 0x43480000, 4);   // R = 200
    set(drs, 16, 0x8004, 2), set(drs, 20, 16, 1);         // 2^-4, 16 bits
    std::string bms = section(6, 6);
    set(bms, 6, 255, 1);
    std::string ds;
    put(ds, 5 + 2 * points, 4);
    ds += '\7';
    ds.reserve(ds.size() + 2 * points);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) put(ds, static_cast<unsigned>(32768 + 30000 * std::sin(x * 0.001) * std::cos(y * 0.002)), 2);
    const std::string body = ids + gds + pds + drs + bms + ds;
    std::string m = "GRIB";
    m += std::string(3, '\0');
    m += '\2';
    put(m, 16 + body.size() + 4, 8);
    return m + body + "7777";
}

void BM_Grib2SimpleLarge(benchmark::State &state)
{
    char name[] = "/tmp/zev_bench_grib2_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string m = simple_message(7000, 3500);
    const bool written = write(fd, m.data(), m.size()) == static_cast<ssize_t>(m.size());
    close(fd);
    if (written) values_of(state, name, 1);
    else state.SkipWithError("temporary file not written");
    unlink(name);
}
BENCHMARK(BM_Grib2SimpleLarge)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
