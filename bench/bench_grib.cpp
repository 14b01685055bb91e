// GRIB edition 1 unpacking: the binary data section of a 120 x 61 field
// (the size of the ERA5 sample) and of a 2000 x 2000 field, 16 bits a
// value, simple packing, unpacked by GRIB_BDB from a file stream; the
// 2000 x 2000 field also with 12 bits, with a bitmap and with the jump
// check on.  Every ERA5 record of the shared data read with values
// through GRD_read (160 fields).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench_main.h"
#include "zevgrd.h"
#include "core/resrc.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"

namespace {

void put(std::string &s, unsigned v, int n)
{
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// One product: 28-octet product definition, a latitude/longitude grid
// description, an optional all-present bitmap, `bits` wide values of a
// smooth field.
std::string product(int nx, int ny, int bits, bool bitmap)
{
    std::string pds(28, '\0');
    pds[2] = 28;
    pds[3] = 2;
    pds[4] = 98;
    pds[6] = static_cast<char>(255);
    pds[7] = static_cast<char>(bitmap ? 0xC0 : 0x80);
    pds[8] = 11;
    pds[9] = 100;
    pds[12] = 24;
    pds[13] = 3;
    pds[14] = 15;
    pds[17] = 1;
    std::string gds;
    put(gds, 32, 3);
    gds += '\0';
    gds += static_cast<char>(255);
    gds += '\0';
    put(gds, static_cast<unsigned>(nx), 2);
    put(gds, static_cast<unsigned>(ny), 2);
    put(gds, 60000, 3);                 // La1 60N
    put(gds, 0, 3);                     // Lo1 0E
    gds += static_cast<char>(0x80);
    put(gds, 0x800000 | 60000, 3);      // La2 60S
    put(gds, 359000, 3);
    put(gds, 100, 2);
    put(gds, 100, 2);
    gds += '\0';                        // rows north to south
    gds += std::string(4, '\0');
    std::string bms;
    if (bitmap) {
        const size_t bytes = (static_cast<size_t>(nx) * ny + 7) / 8;
        put(bms, static_cast<unsigned>(6 + bytes), 3);
        bms += std::string(3, '\0');
        bms += std::string(bytes, '\xFF');
    }
    std::string bds;
    const size_t packed = (static_cast<size_t>(nx) * ny * bits + 7) / 8;
    put(bds, static_cast<unsigned>(11 + packed), 3);
    bds += '\0';
    put(bds, 0x8004, 2);                // 2^-4
    bds += std::string("\x42\x64\0\0", 4);   // R = 100
    bds += static_cast<char>(bits);
    uint64_t acc = 0;
    int have = 0;
    const unsigned top = (1u << bits) - 1;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const unsigned v = static_cast<unsigned>((0.5 + 0.5 * std::sin(x * 0.01) * std::cos(y * 0.013)) * top);
            acc = acc << bits | v;
            have += bits;
            while (have >= 8) {
                have -= 8;
                bds += static_cast<char>(acc >> have & 0xFF);
            }
        }
    if (have) bds += static_cast<char>(acc << (8 - have) & 0xFF);
    std::string body = pds + gds + bms + bds;
    std::string p = "GRIB";
    put(p, static_cast<unsigned>(8 + body.size() + 4), 3);
    p += '\x01';
    return p + body + "7777";
}

// The product in a temporary file, decoded up to its data section.
struct Prepared {
    std::string path;
    int fd = -1;
    long data_pos = 0;
    GRD_report grd{};
    Prepared(int nx, int ny, int bits, bool bitmap)
    {
        char tmpl[] = "/tmp/zev_bench_grib_XXXXXX";
        const int h = mkstemp(tmpl);
        if (h < 0) return;
        path = tmpl;
        const std::string bytes = product(nx, ny, bits, bitmap);
        const bool written = write(h, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(h);
        if (!written) return;
        int t = GRD_GRIB;
        fd = GRD_open(path.c_str(), 0, &t);
        GRD_init(&grd);
        if (fd < 0 || GRIB_header(fd) != 1 || GRIB_PDB(fd, &grd, 0) != 1 || GRIB_GDB(fd, &grd) != 1) {
            fd = -1;
            return;
        }
        data_pos = std::ftell(GRD_get_gfile(fd)->file);
    }
    ~Prepared()
    {
        if (fd >= 0) GRD_close(fd);
        std::free(grd.grid);
        if (!path.empty()) std::remove(path.c_str());
    }
    // The bitmap and data sections read again.
    bool unpack()
    {
        std::fseek(GRD_get_gfile(fd)->file, data_pos, SEEK_SET);
        return GRIB_BMB(fd, &grd) == 1 && GRIB_BDB(fd, &grd) == 1;
    }
};

void run(benchmark::State &state, int nx, int ny, int bits, bool bitmap, int max_bad)
{
    GRIB_reset();
    GRIB_set_max_bad(max_bad);
    RES_put("file_path", ZEV_ETC_DIR);  // the variable and model tables, wherever it starts
    Prepared p(nx, ny, bits, bitmap);
    if (p.fd < 0) {
        state.SkipWithError("cannot make the GRIB file");
        return;
    }
    for (auto _ : state) {
        if (!p.unpack() || !p.grd.grid) {
            state.SkipWithError("unpacking failed");
            break;
        }
        benchmark::DoNotOptimize(p.grd.grid[nx * ny - 1]);
    }
    GRIB_set_max_bad(-1);
    state.SetItemsProcessed(state.iterations() * int64_t(nx) * ny);
}

void BM_BDB_120x61(benchmark::State &state) { run(state, 120, 61, 16, false, -1); }
BENCHMARK(BM_BDB_120x61)->Unit(benchmark::kMicrosecond);

void BM_BDB_2000x2000(benchmark::State &state) { run(state, 2000, 2000, 16, false, -1); }
BENCHMARK(BM_BDB_2000x2000)->Unit(benchmark::kMillisecond);

void BM_BDB_2000x2000_12bit(benchmark::State &state) { run(state, 2000, 2000, 12, false, -1); }
BENCHMARK(BM_BDB_2000x2000_12bit)->Unit(benchmark::kMillisecond);

void BM_BDB_2000x2000_bitmap(benchmark::State &state) { run(state, 2000, 2000, 16, true, -1); }
BENCHMARK(BM_BDB_2000x2000_bitmap)->Unit(benchmark::kMillisecond);

void BM_BDB_2000x2000_jump_check(benchmark::State &state) { run(state, 2000, 2000, 16, false, 5); }
BENCHMARK(BM_BDB_2000x2000_jump_check)->Unit(benchmark::kMillisecond);

// Every record of the ERA5 sample with values, as bench/grib_stats reads it.
void BM_Era5AllRecords(benchmark::State &state)
{
    const std::string name = zev_bench::shared("grib1/era5-levels-members.grib");
    if (!zev_bench::present_or_skip(state, name)) return;
    GRIB_reset();
    RES_put("file_path", ZEV_ETC_DIR);   // the variable and model tables
    GRD_report grd{};
    GRD_init(&grd);
    for (auto _ : state) {
        int type = GRD_GRIB;
        const int fd = GRD_open(name.c_str(), 0, &type);
        GRD_info info{};
        if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
            if (fd >= 0) GRD_close(fd);
            state.SkipWithError("cannot open the GRIB file");
            break;
        }
        int records = 0;
        for (int n = 0;; ++n) {
            int num = n;
            if (GRD_read(fd, &grd, 0, &num) != 0 || !grd.grid) break;
            benchmark::DoNotOptimize(grd.grid[0]);
            ++records;
        }
        GRD_close(fd);
        if (records != 160) {
            state.SkipWithError(("read " + std::to_string(records) + " of the 160 records").c_str());
            break;
        }
    }
    std::free(grd.grid);
}
BENCHMARK(BM_Era5AllRecords)->Unit(benchmark::kMillisecond);

}  // namespace

ZEV_BENCHMARK_MAIN()
