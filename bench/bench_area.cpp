// Reading a 5000 x 5000 McIDAS AREA file: 1-byte elements as one block, the
// same with a bit shift, and 2-byte elements line by line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "zevsat.h"

namespace {

constexpr uint32_t kSize = 5000;

// Writes a native AREA file of kSize x kSize elements of `zsiz` bytes.
std::string make_file(uint32_t zsiz)
{
    std::string path = "/tmp/zev_bench_area_" + std::to_string(getpid()) + "_" + std::to_string(zsiz);
    std::vector<unsigned char> head(768, 0);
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
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<unsigned char> line(size_t(kSize) * zsiz);
    for (uint32_t row = 0; row < kSize; ++row) {
        for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<unsigned char>(row + i);
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
    return path;
}

struct Files {
    std::string one = make_file(1), two = make_file(2);
    ~Files()
    {
        unlink(one.c_str());
        unlink(two.c_str());
    }
};
Files &files()
{
    static Files f;
    return f;
}

void read_area(benchmark::State &state, const std::string &path, int shift)
{
    SAT_set_bit_shift(shift);
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        MC_area area{};
        if (SAT_read_AREA(f, &area) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(area.image);
        SAT_free_AREA(&area);
        std::fclose(f);
    }
    SAT_set_bit_shift(0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_Area1Byte(benchmark::State &state) { read_area(state, files().one, 0); }
void BM_Area1ByteShift(benchmark::State &state) { read_area(state, files().one, 2); }
void BM_Area2Byte(benchmark::State &state) { read_area(state, files().two, 0); }

}  // namespace

BENCHMARK(BM_Area1Byte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Area1ByteShift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Area2Byte)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
