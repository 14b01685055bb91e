// The real soundings of the shared data merged into temperature and wind
// profiles and filled as the analysis does it: the filled heights and
// pressures against the values the source tables print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sounding_tables.h"
#include "zevupa.h"

namespace fs = std::filesystem;

namespace {

constexpr float M = MISSING_F;

const fs::path SOUNDINGS = fs::path(ZEV_SHARED_DATA) / "sounding";

class RealMerge : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        const fs::path file = SOUNDINGS / GetParam();
        if (!fs::exists(file)) GTEST_SKIP() << "shared sounding data absent: " << file;
        ASSERT_TRUE(sounding_tables::read_table(file.string(), table));
        sounding_tables::to_report(table, &report);
        // As the analysis: the surface slot at the station elevation.
        report.man[UPA_SLOT_SFC].h = report.elev;
        for (const sounding_tables::Row &row : table.rows) rows.insert({row.p, row});
    }
    sounding_tables::Table table;
    UPA_report report;
    std::multimap<float, sounding_tables::Row> rows;  // table rows by pressure
    UPA_level prof[300];
    int idx[UPA_MAN_INDEX];
};

// The table's height nearest to `h` among its rows of pressure p, or
// missing.
float table_height(const std::multimap<float, sounding_tables::Row> &rows, float p, float h)
{
    float best = M;
    for (auto [it, end] = rows.equal_range(p); it != end; ++it)
        if (it->second.h != M && (best == M || std::fabs(it->second.h - h) < std::fabs(best - h))) best = it->second.h;
    return best;
}

TEST_P(RealMerge, HeightsFilledWithinTheTable)
{
    const int n = UPA_sm_merge(&report, prof, idx);
    ASSERT_GT(n, 20);
    ASSERT_EQ(UPA_calc_height(prof, n), 0);
    // Real soundings repeat a pressure now and then.
    for (int i = 1; i < n; i++) EXPECT_LE(prof[i].p, prof[i - 1].p) << i;

    // Mandatory levels keep their reported heights.
    int mandatory = 0;
    for (int k = UPA_SLOT_SFC; k <= UPA_SLOT_10; k++) {
        if (idx[k] == MISSING) continue;
        SCOPED_TRACE(k);
        EXPECT_EQ(prof[idx[k]].h, report.man[k].h);
        mandatory++;
    }
    EXPECT_GE(mandatory, 8);

    // Filled significant levels against the table: within 25 m, plus what
    // the table's own rounding of pressures to 0.1 mb is worth in height
    // (a few metres in the troposphere, about 20 m at 15 mb).
    double worst = 0;
    int filled = 0;
    for (int i = 0; i < n; i++) {
        if (std::find(idx, idx + UPA_MAN_INDEX, i) != idx + UPA_MAN_INDEX) continue;
        const float want = table_height(rows, prof[i].p, prof[i].h);
        if (want == M) continue;
        SCOPED_TRACE(prof[i].p);
        const double rounding = 287.05 / 9.8 * (prof[i].t + 273.15) * 0.05 / prof[i].p;
        EXPECT_NEAR(prof[i].h, want, 25 + rounding);
        worst = std::max(worst, std::fabs(static_cast<double>(prof[i].h) - want));
        filled++;
    }
    EXPECT_GT(filled, 10);
    std::printf("%s: %d levels, %d filled, largest height difference %.1f m\n", GetParam(), n, filled, worst);
}

TEST_P(RealMerge, WindPressuresFilledWithinTheTable)
{
    int n = UPA_sm_merge(&report, prof, idx);
    ASSERT_EQ(UPA_calc_height(prof, n), 0);
    // The analysis copies the surface height back before the wind merge.
    if (idx[UPA_SLOT_SFC] != MISSING) report.man[UPA_SLOT_SFC].h = prof[idx[UPA_SLOT_SFC]].h;
    // The tables list the mandatory winds among the wind levels too; a
    // report has them once.
    int kept = 0;
    for (int w = 0; w < report.numwnd; w++) {
        bool mandatory = false;
        for (int k = UPA_SLOT_SFC; k <= UPA_SLOT_10; k++)
            mandatory |= report.man[k].h != M && std::fabs(report.wnd[w].h * 0.3048 - report.man[k].h) < 1;
        if (!mandatory) report.wnd[kept++] = report.wnd[w];
    }
    report.numwnd = kept;

    n = UPA_wm_merge(&report, prof, idx);
    ASSERT_GT(n, 10);
    // Above the last known pressure the fill extrapolates in a standard
    // atmosphere, not compared here.
    float top_known = M;
    for (int i = 0; i < n; i++)
        if (prof[i].p != M) top_known = prof[i].p;
    ASSERT_EQ(UPA_calc_press(prof, n), 0);
    // Heights up, pressures down; the OUN table itself lists 21336 m before
    // 21330 m (both at 44.0 mb), and the merge keeps a report's order.
    for (int i = 1; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_GT(prof[i].h, prof[i - 1].h - 10);
        EXPECT_LT(prof[i].p, prof[i - 1].p + 0.1);
    }
    // Every wind level of the report is there above the station, with the
    // table's pressure within 0.5 %.
    double worst = 0;
    int compared = 0;
    for (int w = 0; w < report.numwnd; w++) {
        const float h = report.wnd[w].h * 0.3048f;
        if (h <= report.man[UPA_SLOT_SFC].h) continue;
        SCOPED_TRACE(h);
        const UPA_level *hit = std::find_if(prof, prof + n, [&](const UPA_level &l) { return l.h == h; });
        ASSERT_NE(hit, prof + n);
        EXPECT_EQ(hit->dir, report.wnd[w].dir);
        const auto row = std::find_if(table.rows.begin(), table.rows.end(),
                                      [&](const sounding_tables::Row &r) { return std::fabs(r.h - h) < 0.5; });
        ASSERT_NE(row, table.rows.end());
        if (row->p < top_known) continue;
        EXPECT_NEAR(hit->p, row->p, 0.005 * row->p);
        worst = std::max(worst, std::fabs(static_cast<double>(hit->p) - row->p) / row->p);
        compared++;
    }
    EXPECT_GT(compared, 10);
    std::printf("%s: %d wind levels, %d compared, largest pressure difference %.2f %%\n", GetParam(), n, compared,
                100 * worst);
}

INSTANTIATE_TEST_SUITE_P(SharedData, RealMerge,
                         ::testing::Values("14061619.OAX", "oun_uwyo.html", "may4_sounding.txt"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

}  // namespace

namespace {

// OAX to 7.8 mb with every pressure above 100 mb taken out: the fill
// integrates the heights back with the table's own temperatures and
// should land on the table's pressures.  Without temperatures above 100 mb
// (a wind profile) the last known one is held, and the warming of the
// stratosphere is what it misses.
TEST(RealPressureFill, OmahaAbove100mbFromTheHeights)
{
    const fs::path file = SOUNDINGS / "14061619.OAX";
    if (!fs::exists(file)) GTEST_SKIP() << "shared sounding data absent: " << file;
    sounding_tables::Table table;
    ASSERT_TRUE(sounding_tables::read_table(file.string(), table));
    std::vector<UPA_level> prof;
    std::vector<float> want;
    for (const sounding_tables::Row &r : table.rows) {
        if (r.h == M || r.h < table.elev) continue;  // below the ground
        prof.push_back({r.p < 100 ? M : r.p, r.h, r.t, r.td, r.dir, r.spd});
        want.push_back(r.p);
    }
    ASSERT_LT(want.back(), 8);
    for (bool temperatures : {true, false}) {
        SCOPED_TRACE(temperatures ? "with temperatures" : "without temperatures above 100 mb");
        std::vector<UPA_level> l = prof;
        for (size_t i = 0; i < l.size(); i++)
            if (!temperatures && want[i] < 100) l[i].t = l[i].td = M;
        l.push_back({});
        ASSERT_EQ(UPA_calc_press(l.data(), static_cast<int>(l.size()) - 1), 0);
        double worst = 0;
        float at = 0;
        for (size_t i = 0; i < want.size(); i++) {
            const double err = std::fabs(l[i].p - want[i]) / want[i];
            if (temperatures) {
                EXPECT_LT(err, 0.01) << want[i] << " mb filled as " << l[i].p;
            }
            if (err > worst) worst = err, at = want[i];
        }
        std::printf("OAX pressures above 100 mb filled %s: worst %.2f %% at %.2f mb, top %.3f mb (table %.2f)\n",
                    temperatures ? "with the table's temperatures" : "holding the 100 mb temperature",
                    100 * worst, at, l[want.size() - 1].p, want.back());
        if (!temperatures) {
            EXPECT_LT(worst, 0.15);
        }
    }
}

}  // namespace
