// Per-point formulas as the grid calculator calls them: a million unit
// conversions of one pair (the table is read once, counted from the row
// trace), and the equivalent potential and wet-bulb temperatures over a
// million points of varied temperature, dew point and pressure.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <cmath>

#include "bench_main.h"
#include "zev.h"

namespace {
constexpr int points = 1000000;

int table_rows_read = 0;
void count_rows(M_type, const std::string &text)
{
    if (text.rfind("UNIT_cvt: row", 0) == 0) table_rows_read++;
}

struct Air {
    std::vector<float> t, td, p;
    Air() : t(points), td(points), p(points)
    {
        for (int i = 0; i < points; i++) {
            t[i] = 240 + static_cast<float>(i % 700) * 0.1f;   // 240 to 310 K
            td[i] = t[i] - static_cast<float>(i % 23);         // 0 to 22 K spread
            p[i] = 300 + static_cast<float>(i % 751);          // 300 to 1050 hPa
        }
    }
};
const Air &air()
{
    static const Air a;
    return a;
}

void BM_UnitCvt(benchmark::State &state)
{
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x40000000);
    MESS_set_writer(count_rows);
    std::vector<float> values(points);
    for (int i = 0; i < points; i++) values[i] = 200 + static_cast<float>(i % 1000) * 0.1f;
    // A table that cannot be read gives -9999 for every value: no timing
    // of that.
    UNIT_reset();
    if (std::fabs(UNIT_cvt(273.15f, "K", "C")) > 1e-3f) {
        MESS_set_writer(nullptr);
        MESS_set(0, 0x30);
        state.SkipWithError("the unit table gives no conversion of K to C");
        return;
    }
    table_rows_read = 0;
    for (auto _ : state) {
        UNIT_reset();
        float sum = 0;
        for (float v : values) sum += UNIT_cvt(v, "K", "C");
        benchmark::DoNotOptimize(sum);
    }
    state.counters["table_reads_per_grid"] =
        static_cast<double>(table_rows_read) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * points);
    MESS_set_writer(nullptr);
    MESS_set(0, 0x30);
}
BENCHMARK(BM_UnitCvt)->Unit(benchmark::kMillisecond);

template <float (*F)(float, float, float)>
void BM_Thermo(benchmark::State &state)
{
    const Air &a = air();
    if (F(a.t[0], a.td[0], a.p[0]) == -9999.0f) {
        state.SkipWithError("the formula gives no value");
        return;
    }
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < points; i++) sum += F(a.t[i], a.td[i], a.p[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * points);
}
BENCHMARK(BM_Thermo<eq_pot_temp>)->Name("BM_EqPotTemp")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thermo<wet_bulb>)->Name("BM_WetBulb")->Unit(benchmark::kMillisecond);
}  // namespace

ZEV_BENCHMARK_MAIN()
