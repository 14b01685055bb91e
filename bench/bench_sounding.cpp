// A real sounding (Omaha, the SPC table of the shared data) as the analysis
// takes it: the temperature and wind merges, the height and pressure fills,
// 300 interpolations at pressures spread over the profile, the surface
// parcel's ascent, the 0-3000 m storm-relative helicity, and the whole
// analysis of the station (report merged into the analysis state, every
// index computed).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "../tests/upperair/sounding_tables.h"
#include "bench_main.h"
#include "zevupa.h"

namespace {

const std::string OAX = zev_bench::shared("sounding/14061619.OAX");

// The report, or false (the benchmark skipped when the shared data are
// absent, failed when the table cannot be read).
bool oax_report(benchmark::State &state, UPA_report *report)
{
    if (!zev_bench::present_or_skip(state, OAX)) return false;
    sounding_tables::Table table;
    if (!sounding_tables::read_table(OAX, table)) {
        state.SkipWithError(("cannot read the sounding table " + OAX).c_str());
        return false;
    }
    sounding_tables::to_report(table, report);
    report->man[UPA_SLOT_SFC].h = report->elev;
    return true;
}

struct Profiles {
    UPA_level sm[300], wm[300];
    int sm_num = 0, wm_num = 0;
    int idx[UPA_MAN_INDEX];
    UPA_level sfc;  // the report's surface level
};

void merge_and_fill(UPA_report &report, Profiles &pr)
{
    pr.sm_num = UPA_sm_merge(&report, pr.sm, pr.idx);
    UPA_calc_height(pr.sm, pr.sm_num);
    pr.wm_num = UPA_wm_merge(&report, pr.wm, pr.idx);
    UPA_calc_press(pr.wm, pr.wm_num);
}

// The merged and filled profiles, or false (the benchmark skipped or
// failed) when the table cannot be had or gives no levels.
bool oax_profiles(benchmark::State &state, Profiles &pr)
{
    UPA_report report;
    if (!oax_report(state, &report)) return false;
    merge_and_fill(report, pr);
    if (pr.sm_num < 2 || pr.wm_num < 2) {
        state.SkipWithError("the sounding gives no profiles");
        return false;
    }
    pr.sfc = report.man[UPA_SLOT_SFC];
    return true;
}

void BM_MergeAndFill(benchmark::State &state)
{
    UPA_report report;
    if (!oax_report(state, &report)) return;
    Profiles pr;
    for (auto _ : state) {
        merge_and_fill(report, pr);
        benchmark::DoNotOptimize(pr.sm[pr.sm_num - 1].h);
    }
    state.counters["levels"] = pr.sm_num + pr.wm_num;
}
BENCHMARK(BM_MergeAndFill)->Unit(benchmark::kMicrosecond);

// 300 single interpolations, each a call of its own as the analysis makes
// them, in pressure (temperature profile) and in height (wind profile).
void BM_Interp300(benchmark::State &state)
{
    Profiles pr;
    if (!oax_profiles(state, pr)) return;
    const bool height = state.range(0) == 1;
    const UPA_level *prof = height ? pr.wm : pr.sm;
    const int num = height ? pr.wm_num : pr.sm_num;
    const float lo = height ? prof[0].h : prof[num - 1].p, hi = height ? prof[num - 1].h : prof[0].p;
    std::vector<float> targets(300);
    for (int i = 0; i < 300; i++) targets[i] = lo + (hi - lo) * static_cast<float>(i) / 299;
    std::vector<UPA_level> levels(prof, prof + num);
    UPA_level r;
    for (auto _ : state) {
        float sum = 0;
        for (float v : targets) {
            UPA_interp(levels.data(), num, height ? 103 : 100, &r, v);
            sum += r.t + r.spd;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 300);
    state.SetLabel(height ? "wind profile, height" : "temperature profile, pressure");
}
BENCHMARK(BM_Interp300)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The surface parcel lifted through the whole sounding: the dry ascent
// through the levels, the moist ascent in 10 mb steps.
void BM_ParcelCalc(benchmark::State &state)
{
    Profiles pr;
    if (!oax_profiles(state, pr)) return;
    const float psfc = pr.sfc.p;
    PARCEL_params pp;
    for (auto _ : state) {
        if (parcel_calc(pr.sm, pr.sm_num, nullptr, 100, psfc, 0, &pp) != 1) {
            state.SkipWithError("parcel_calc failed");
            break;
        }
        benchmark::DoNotOptimize(pp);
    }
    state.counters["CAPE"] = pp.Bplus;
    state.counters["levels"] = pr.sm_num;
}
BENCHMARK(BM_ParcelCalc)->Unit(benchmark::kMicrosecond);

// Helicity of the lowest 3000 m in 100 m steps with a storm motion.
void BM_Helicity(benchmark::State &state)
{
    Profiles pr;
    if (!oax_profiles(state, pr)) return;
    const float hsfc = pr.sfc.h;
    WIND storm{240, 30};
    HELICITY_params hp;
    for (auto _ : state) {
        if (helicity(pr.wm, pr.wm_num, 103, hsfc, hsfc + 3000, &storm, &hp) != 1) {
            state.SkipWithError("helicity failed");
            break;
        }
        benchmark::DoNotOptimize(hp);
    }
    state.counters["SRH"] = hp.tot_hel;
}
BENCHMARK(BM_Helicity)->Unit(benchmark::kMicrosecond);

// The report merged into the analysis state (merges, fills, winds of the
// temperature levels, surface and storm motion) and every index computed.
void BM_MergeAndCalc(benchmark::State &state)
{
    UPA_report report;
    if (!oax_report(state, &report)) return;
    for (auto _ : state) {
        UPA_report r = report;
        if (UPA_merge_report(&r) != 1) {
            state.SkipWithError("UPA_merge_report failed");
            break;
        }
        THERM_calc();
        benchmark::DoNotOptimize(THERM_get_values()->li);
    }
    state.counters["levels"] = THERM_get_SM_num() + THERM_get_WM_num();
}
BENCHMARK(BM_MergeAndCalc)->Unit(benchmark::kMicrosecond);

}  // namespace

ZEV_BENCHMARK_MAIN()
