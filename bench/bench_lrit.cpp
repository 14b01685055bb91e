// LRIT reads and the two JPEG decoders on the LRIT data fields of the
// shared data: the raw 8-bit MTSAT-1R segment (2752 x 464), the same image
// as an 8-bit JPEG field (libjpeg-turbo) and as a 12-bit JPEG field (our
// sequential decoder), and the 8-bit field through both decoders.
// bench/compare_jpeg.sh times djpeg and gdal_translate on the same fields.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_main.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/mess.h"
#include "satellite/jpeg_rows.h"

namespace {

const std::string kDir = zev_bench::shared("lrit/");
const std::string kRaw = kDir + "L-000-MSG2__-MTSAT1R_____-10_8_140E-000003___-200912210900-__";
const std::string kJpeg8 = kDir + "derived/MTSAT1R_IR1_seg3_jpeg8.lrit";
const std::string kJpeg12 = kDir + "derived/MTSAT1R_IR1_seg3_jpeg12.lrit";
constexpr long kHeader = 9739;   // total header length of these files

void quiet(M_type, const std::string &) {}

void read_lrit(benchmark::State &state, const std::string &path)
{
    if (!zev_bench::present_or_skip(state, path)) return;
    MESS_set_writer(quiet);
    for (auto _ : state) {
        IMG_report img{};
        const bool ok = SAT_read_LRIT(path.c_str(), &img) == 0 && img.data;
        benchmark::DoNotOptimize(img.data);
        IMG_free(&img);
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
    }
    MESS_set_writer(nullptr);
}

void BM_LritRaw8(benchmark::State &state) { read_lrit(state, kRaw); }
void BM_LritJpeg8(benchmark::State &state) { read_lrit(state, kJpeg8); }
void BM_LritJpeg12(benchmark::State &state) { read_lrit(state, kJpeg12); }

// The 8-bit field alone, decoded to rows by one back end.
void decode_field(benchmark::State &state, JPEG_backend which)
{
    if (!zev_bench::present_or_skip(state, kJpeg8)) return;
    FILE *f = std::fopen(kJpeg8.c_str(), "rb");
    if (!f) {
        state.SkipWithError(("cannot open " + kJpeg8).c_str());
        return;
    }
    MESS_set_writer(quiet);
    long sum = 0;
    for (auto _ : state) {
        std::fseek(f, kHeader, SEEK_SET);
        JPEG_rows rows;
        if (rows.start(f, false, which) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        long got = 0;
        while (const uint16_t *r = rows.next_row()) {
            sum += r[0];
            ++got;
        }
        rows.finish();
        if (got != 464) {
            state.SkipWithError(("decoded " + std::to_string(got) + " of the 464 rows").c_str());
            break;
        }
    }
    benchmark::DoNotOptimize(sum);
    std::fclose(f);
    MESS_set_writer(nullptr);
}

void BM_Jpeg8Libjpeg(benchmark::State &state) { decode_field(state, JPEG_backend::libjpeg); }
void BM_Jpeg8Own(benchmark::State &state) { decode_field(state, JPEG_backend::own); }

}  // namespace

BENCHMARK(BM_LritRaw8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LritJpeg8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LritJpeg12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg8Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg8Own)->Unit(benchmark::kMillisecond);

ZEV_BENCHMARK_MAIN()
