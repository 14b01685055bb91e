// Reading a 5000 x 5000 McIDAS AREA file: 1-byte elements as one block, the
// same with a bit shift, and 2-byte elements line by line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_main.h"
#include "zevsat.h"

namespace {

// Times SAT_read_AREA on files the program writes itself. The first benchmark to call files()
// creates both files, before its timed loop starts, and later ones reuse them until static
// destruction removes them. A failed write travels as an empty path, which read_area turns into a
// skipped benchmark.
constexpr uint32_t kSize = 5000;

// Writes a native AREA file of kSize x kSize elements of `zsiz` bytes; ""
// when it cannot be written.
std::string make_file(uint32_t zsiz)
{
    std::string path = "/tmp/zev_bench_area_" + std::to_string(getpid()) + "_" + std::to_string(zsiz);
    std::vector<unsigned char> head(768, 0);
    // Words are counted from 0 and stored in the machine's own byte order. Word 33 holds 768, the
    // length of head, so the two must change together.
    auto word = [&](int i, uint32_t v) { std::memcpy(&head[4 * i], &v, 4); };
    word(1, 4);
    word(3, 124100);
    word(4, 120000);
    word(8, kSize);
    word(9, kSize);
    word(10, zsiz);
    word(11, 1);
    word(12, 1);
    word(33, 768);
    std::memcpy(&head[256], "RECT", 4);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<unsigned char> line(size_t(kSize) * zsiz);
    for (uint32_t row = 0; ok && row < kSize; ++row) {
        // The sum wraps at 256: in row 255, byte 0 is 255 and byte 1 is 0.
        for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<unsigned char>(row + i);
        ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    }
    // Buffered data may reach the disk only at fclose, so its failure also rejects the file.
    if (std::fclose(f) != 0) ok = false;
    if (ok) return path;
    unlink(path.c_str());
    return "";
}

struct Files {
    std::string one = make_file(1), two = make_file(2);
    ~Files()
    {
        if (!one.empty()) unlink(one.c_str());
        if (!two.empty()) unlink(two.c_str());
    }
};
Files &files()
{
    static Files f;
    return f;
}

void read_area(benchmark::State &state, const std::string &path, int shift)
{
    if (path.empty()) {
        state.SkipWithError("cannot write the AREA file");
        return;
    }
    // The shift outlives this call, so it is set back to 0 after the loop, which the error breaks
    // also reach.
    SAT_set_bit_shift(shift);
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open the AREA file");
            break;
        }
        MC_area area{};
        const bool ok = SAT_read_AREA(f, &area) == 0;
        benchmark::DoNotOptimize(area.image);
        // Released before ok is tested, so a failed read leaves neither the image nor the stream
        // behind.
        SAT_free_AREA(&area);
        std::fclose(f);
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
    }
    SAT_set_bit_shift(0);
    // Counts one byte per element, 25,000,000 a pass, for the 2-byte file too.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_Area1Byte(benchmark::State &state) { read_area(state, files().one, 0); }
void BM_Area1ByteShift(benchmark::State &state) { read_area(state, files().one, 2); }
void BM_Area2Byte(benchmark::State &state) { read_area(state, files().two, 0); }

}  // namespace

BENCHMARK(BM_Area1Byte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Area1ByteShift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Area2Byte)->Unit(benchmark::kMillisecond);
ZEV_BENCHMARK_MAIN()
