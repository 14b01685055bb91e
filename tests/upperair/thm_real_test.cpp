// The real soundings of the shared data analysed end to end: report, merge,
// index calculation, the printed indices and tables, and the point-data
// table written and read back.  The index values themselves are checked
// against the station indices the University of Wyoming page prints.
#include <algorithm>
#include <cmath>

#include "sounding_tables.h"
#include "thm_fixture.h"

using namespace thm_test;

namespace {

const fs::path SOUNDINGS = fs::path(ZEV_SHARED_DATA) / "sounding";

::testing::AssertionResult near(float got, float want, double tol)
{
    if (got == M && want == M) return ::testing::AssertionSuccess();
    if (got != M && want != M && std::fabs(got - want) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want << " within " << tol;
}

// A level against the one written: pressure, height, direction and speed
// to the unit, temperatures to the tenth.
void expect_written(const UPA_level &got, const UPA_level &want)
{
    EXPECT_TRUE(near(got.p, want.p, 0.5));
    EXPECT_TRUE(near(got.h, want.h, 0.5));
    // A tenth and what float rounding adds to it.
    EXPECT_TRUE(near(got.t, want.t, 0.0501));
    EXPECT_TRUE(near(got.td, want.td, 0.0501));
    EXPECT_TRUE(near(got.dir, want.dir, 0.5));
    EXPECT_TRUE(near(got.spd, want.spd, 0.5));
}

class RealAnalysis : public ThermTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        ThermTest::SetUp();
        const fs::path file = SOUNDINGS / GetParam();
        if (!fs::exists(file)) GTEST_SKIP() << "shared sounding data absent: " << file;
        ASSERT_TRUE(sounding_tables::read_table(file.string(), table));
        sounding_tables::to_report(table, &report);
        RES_put("plot_param", "nopage");
    }

    // Merge, calculation and the printed pages.
    void analyse()
    {
        ASSERT_EQ(UPA_merge_report(&report), 1);
        THERM_set_id(report.id, report.wmo);
        ASSERT_EQ(THERM_calc(), 0);
        captured().clear();
        THERM_indices();
        THERM_sig_table();
        THERM_wind_table();
        THERM_wind();
        THERM_storm_table();
    }

    // Writes the analysed sounding as a table and reads it back into a
    // fresh state; the table's name.
    std::string round_trip()
    {
        RES_put("raw_path", dir.c_str());
        RES_put("out_file", "raw:%R/sounding.raw");
        EXPECT_EQ(THERM_out_raw(), 1);
        THERM_reset();
        std::string file = path("sounding.raw");
        EXPECT_EQ(THERM_read_raw(file.data()), 0);
        return file;
    }

    sounding_tables::Table table;
    UPA_report report;
};

TEST_P(RealAnalysis, EndToEnd)
{
    analyse();
    const int n = THERM_get_SM_num(), m = THERM_get_WM_num();
    const UPA_level *sm = THERM_get_SM(), *wm = THERM_get_WM();
    ASSERT_GT(n, 20);
    ASSERT_GT(m, 5);
    const UPA_level &sfc = *THERM_get_sfc();
    // The surface is a level of the sounding (mandatory levels below the
    // ground stay in it, without a temperature).
    EXPECT_EQ(sfc.p, report.man[UPA_SLOT_SFC].p);
    EXPECT_EQ(sfc.h, report.elev);
    EXPECT_NE(sfc.t, M);
    EXPECT_TRUE(std::any_of(sm, sm + n, [&](const UPA_level &l) { return l.p == sfc.p; }));
    for (int i = 1; i < n; i++) EXPECT_LE(sm[i].p, sm[i - 1].p) << i;

    // The storm motion from the 0-6000 m mean wind.
    WIND mean;
    layer_wind_mean(const_cast<UPA_level *>(wm), m, 103, sfc.h, sfc.h + 6000, &mean);
    ASSERT_NE(mean.dir, M);
    const float dir = mean.dir + 30 > 360 ? mean.dir + 30 - 360 : mean.dir + 30;
    EXPECT_FLOAT_EQ(THERM_get_storm().dir, dir);
    EXPECT_FLOAT_EQ(THERM_get_storm().spd, 0.75f * mean.spd);

    // Every level and wind level has its row, every depth its storm row.
    const std::vector<std::string> lines = all_lines();
    int level_rows = 0, wind_rows = 0, storm_rows = 0;
    bool in_wind = false, in_storm = false;
    for (const std::string &l : lines) {
        if (l == "Wind level data") in_wind = true;
        if (l == "Storm Parameters") in_storm = true;
        if (l.size() < 6) continue;
        auto digit_or_blank = [](char c) { return c == ' ' || std::isdigit(static_cast<unsigned char>(c)); };
        const bool numbered = digit_or_blank(l[0]) && digit_or_blank(l[1]) &&
                              std::isdigit(static_cast<unsigned char>(l[2])) && l[3] == ' ';
        if (!in_wind && (numbered || l.rfind("SFC ", 0) == 0)) level_rows++;
        if (in_wind && !in_storm && numbered) wind_rows++;
        if (in_storm && std::isdigit(static_cast<unsigned char>(l[3])) && l[4] == ' ') storm_rows++;
    }
    EXPECT_EQ(level_rows, n);
    EXPECT_EQ(wind_rows, m);
    EXPECT_EQ(storm_rows, 9);
    EXPECT_TRUE(has("Mean winds (0-6000m):"));
    EXPECT_FALSE(has("nan"));
    EXPECT_FALSE(has("inf"));
    // Paging is off: nothing holds.
    EXPECT_TRUE(levels_of(HOLD).empty());
}

TEST_P(RealAnalysis, PointDataRoundTrip)
{
    analyse();
    // A tropopause and a maximum wind from the merged soundings.
    const UPA_level *sm = THERM_get_SM(), *wm = THERM_get_WM();
    const int n = THERM_get_SM_num(), m = THERM_get_WM_num();
    const UPA_level *coldest = std::min_element(sm, sm + n, [](const UPA_level &a, const UPA_level &b) {
        return (a.t == M ? 1e9f : a.t) < (b.t == M ? 1e9f : b.t);
    });
    const UPA_level *fastest = std::max_element(wm, wm + m, [](const UPA_level &a, const UPA_level &b) {
        return a.spd < b.spd;
    });
    UPA_level trop = *coldest, mwnd = *fastest;
    THERM_set_trop(&trop);
    THERM_set_mwnd(&mwnd);
    // Writing fills the winds of the temperature levels first.
    UPA_calc_wind(THERM_get_SM(), n, THERM_get_WM(), m);
    const std::vector<UPA_level> t(sm, sm + n), w(wm, wm + m);
    const float sfc_p = THERM_get_sfc()->p;

    round_trip();
    ASSERT_EQ(THERM_get_SM_num(), n);
    ASSERT_EQ(THERM_get_WM_num(), m);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        expect_written(THERM_get_SM()[i], t[i]);
    }
    for (int i = 0; i < m; i++) {
        SCOPED_TRACE(i);
        expect_written(THERM_get_WM()[i], w[i]);
    }
    expect_written(*THERM_get_trop(), trop);
    expect_written(*THERM_get_mwnd(), mwnd);
    EXPECT_TRUE(near(THERM_get_sfc()->p, sfc_p, 0.5));
    EXPECT_STREQ(THERM_get_id(), report.id);
}

// ---- values of the analysis maths ----

// The OUN indices against the station indices of its Wyoming page.
TEST_P(RealAnalysis, OunIndices)
{
    if (std::string(GetParam()) != "oun_uwyo.html") GTEST_SKIP() << "indices of the OUN page only";
    analyse();
    EXPECT_TRUE(has("Total Totals Index:       32.80 C Risk: None\n")) << all_text();
    EXPECT_TRUE(has("K Index:                  -4.30   Risk: None\n")) << all_text();
    EXPECT_TRUE(near(THERM_get_values()->thick, 5565, 1));
    EXPECT_TRUE(has("1000-500 mb thick:      "));
}

// Every sounding has a parcel: CAPE, its LCL and the index lines.
TEST_P(RealAnalysis, ParcelAndIndexLines)
{
    analyse();
    const THERM_values &v = *THERM_get_values();
    EXPECT_NE(v.parcel.Bplus, M);
    EXPECT_GE(v.parcel.Bplus, 0);
    for (const char *part : {"CAPE (B+):", "Lift Cond Lev (LCL):", "Lifted Index:", "Showalter Index:",
                             "Total Totals Index:", "K Index:", "Precipitable water:", "1000-500 mb thick:"})
        EXPECT_TRUE(has(part)) << part;
}

// The printed CIN of every parcel choice stays a sensible inhibition: no
// sounding of the shared data has one above 1,000 J/kg.  OUN never reaches
// free convection (no LFC) and has none at all.
TEST_P(RealAnalysis, InhibitionOfEveryParcelChoice)
{
    const bool oun = std::string(GetParam()) == "oun_uwyo.html";
    const UPA_report original = report;
    for (const char *choice : {"", "par=sfc", "par=layer:50", "par=maxt"}) {
        SCOPED_TRACE(choice);
        report = original;
        THERM_reset();
        RES_put("plot_param", (std::string("nopage ") + choice).c_str());
        analyse();
        const THERM_values &v = *THERM_get_values();
        const std::string text = all_text();
        const size_t at = text.find("Conv Inhibition (B-):");
        ASSERT_NE(at, std::string::npos) << text;
        const float printed = std::strtof(text.c_str() + at + 22, nullptr);
        EXPECT_NEAR(printed, v.parcel.Bminus, 0.006);
        EXPECT_GE(printed, 0);
        EXPECT_LE(printed, 1000);
        if (oun && v.parcel.lfc == -1) {
            EXPECT_EQ(printed, 0) << text;
        }
        if (oun && std::string(choice) != "par=maxt") {
            EXPECT_EQ(v.parcel.lfc, -1);
        }
    }
}

// The indices of a sounding read back from its table are those of the
// sounding, within what the table's rounding is worth.
TEST_P(RealAnalysis, RoundTripIndices)
{
    analyse();
    const THERM_values before = *THERM_get_values();
    THERM_set_id(report.id, report.wmo);
    round_trip();
    THERM_calc();
    const THERM_values &after = *THERM_get_values();
    EXPECT_TRUE(near(after.thick, before.thick, 3));
    EXPECT_TRUE(near(after.li, before.li, 0.5));
    EXPECT_TRUE(near(after.si, before.si, 0.5));
    EXPECT_TRUE(near(after.tt, before.tt, 0.5));
    EXPECT_TRUE(near(after.k, before.k, 0.5));
    EXPECT_TRUE(near(after.precip, before.precip, 0.02));
    EXPECT_TRUE(near(after.parcel.Bplus, before.parcel.Bplus, 20 + 0.05 * std::fabs(before.parcel.Bplus)));
}

INSTANTIATE_TEST_SUITE_P(Soundings, RealAnalysis,
                         ::testing::Values("14061619.OAX", "oun_uwyo.html", "may4_sounding.txt"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find_first_of("._"));
                             return name == "14061619" ? std::string("OAX") : name;
                         });

}  // namespace
