// The real soundings of the shared data analysed end to end: report, merge,
// index calculation, the printed indices and tables, and the point-data
// table written and read back.  The index values themselves are checked
// against the station indices the University of Wyoming page prints.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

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

// ---- an independent parcel ----
//
// The lifted parcel worked out here from the sounding table alone, without
// the package's formulas: the environment is the table's rows with a
// temperature, linear in ln p between them (heights likewise); the parcel
// rises dry (Poisson, R/cp = 287.04/1005.7) to its LCL (Bolton 1980: T_L =
// 56 + 1 / (1 / (Td - 56) + ln(T / Td) / 800) in K) and then along the
// pseudo-adiabat, the saturated lapse rate
//   dT/dp = (Rd T + L rs) / (p (cp + L^2 rs eps / (Rd T^2)))
// (L 2.501e6 J/kg, eps 0.622, es by Bolton's 6.112 exp(17.67 Tc / (Tc +
// 243.5))) integrated by fourth-order Runge-Kutta in 1 mb steps.  The
// energy is summed over 1 mb steps up to the LCL and 10 mb steps above it
// (the ascent's own step); a step's energy is g dz (Tp - Te) / Te with the
// step's mean temperatures: no virtual-temperature correction.  CIN is the negative energy below the
// LFC (the first step above the LCL where the parcel is not colder than its
// environment; none without an LFC), CAPE all positive energy up to the top
// of the table.
namespace ref {

constexpr double RD = 287.04, CP = 1005.7, KAPPA = RD / CP, LV = 2.501e6, EPS = 0.622, G = 9.8, K0 = 273.15;

double es(double tk) { return 6.112 * std::exp(17.67 * (tk - K0) / (tk - K0 + 243.5)); }
double mixing(double tdk, double p) { return EPS * es(tdk) / (p - es(tdk)); }
double dew_of_mixing(double w, double p)
{
    const double l = std::log(w * p / (EPS + w) / 6.112);
    return K0 + 243.5 * l / (17.67 - l);
}
double moist_rate(double t, double p)
{
    const double rs = EPS * es(t) / (p - es(t));
    return (RD * t + LV * rs) / (p * (CP + LV * LV * rs * EPS / (RD * t * t)));
}

struct Env {
    std::vector<double> lnp, h, t, td;  // rows with a temperature, bottom first
    explicit Env(const sounding_tables::Table &table)
    {
        for (const auto &r : table.rows)
            if (r.t != M && r.h != M && r.p > 0) {
                lnp.push_back(std::log(r.p));
                h.push_back(r.h);
                t.push_back(r.t + K0);
                td.push_back(r.td == M ? NAN : r.td + K0);
            }
    }
    double top() const { return std::exp(lnp.back()); }
    double bottom() const { return std::exp(lnp.front()); }
    // Value of column `v` at pressure p, linear in ln p.
    double at(const std::vector<double> &v, double p) const
    {
        const double x = std::log(p);
        size_t k = 1;
        while (k + 1 < lnp.size() && lnp[k] > x) k++;
        const double f = (x - lnp[k - 1]) / (lnp[k] - lnp[k - 1]);
        return v[k - 1] + f * (v[k] - v[k - 1]);
    }
};

struct Result {
    double p, t, td;  // start, K
    double plcl, cin, cape;
    bool lfc;
};

Result lift(const Env &env, double p0, double t0, double td0)
{
    Result r{p0, t0, td0, 0, 0, 0, false};
    const double tl = 56 + 1 / (1 / (td0 - 56) + std::log(t0 / td0) / 800);
    r.plcl = p0 * std::pow(tl / t0, 1 / KAPPA);
    double moist_t = tl, moist_p = r.plcl;  // the pseudo-adiabat, integrated upward as needed
    auto parcel = [&](double p) {
        if (p >= r.plcl) return t0 * std::pow(p / p0, KAPPA);
        while (moist_p > p) {
            const double h = -std::min(1.0, moist_p - p);
            const double k1 = moist_rate(moist_t, moist_p), k2 = moist_rate(moist_t + h / 2 * k1, moist_p + h / 2);
            const double k3 = moist_rate(moist_t + h / 2 * k2, moist_p + h / 2);
            const double k4 = moist_rate(moist_t + h * k3, moist_p + h);
            moist_t += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
            moist_p += h;
        }
        return moist_t;
    };
    // 1 mb steps to the LCL, then 10 mb steps from it.
    std::vector<double> steps;
    for (double p = p0 - 1; p > r.plcl && p > env.top(); p -= 1) steps.push_back(p);
    for (double p = r.plcl; p > env.top(); p -= 10)
        if (p < p0) steps.push_back(p);
    double p1 = p0, tp1 = t0;
    for (double p2 : steps) {
        const double tp2 = parcel(p2);
        const double te = (env.at(env.t, p1) + env.at(env.t, p2)) / 2;
        const double e = G * (env.at(env.h, p2) - env.at(env.h, p1)) * ((tp1 + tp2) / 2 - te) / te;
        if (e > 0) r.cape += e;
        if (!r.lfc && p2 < r.plcl && e >= 0) r.lfc = true;
        if (!r.lfc && e < 0) r.cin -= e;
        p1 = p2;
        tp1 = tp2;
    }
    if (!r.lfc) r.cin = 0;
    return r;
}

// The parcel of the mean potential temperature and mixing ratio of the
// lowest `depth` mb, means in ln p, started at the surface.
Result mixed_layer(const Env &env, double depth)
{
    const double pb = env.bottom(), pt = pb - depth;
    double so = 0, sw = 0, sum = 0;
    for (double p = pb; p > pt + 1e-9; p -= 0.5) {
        const double q = std::max(p - 0.5, pt), d = std::log(p / q);
        auto theta = [&](double x) { return env.at(env.t, x) * std::pow(1000 / x, KAPPA); };
        auto w = [&](double x) { return mixing(env.at(env.td, x), x); };
        so += (theta(p) + theta(q)) / 2 * d;
        sw += (w(p) + w(q)) / 2 * d;
        sum += d;
    }
    const double t = so / sum * std::pow(pb / 1000, KAPPA);
    return lift(env, pb, t, dew_of_mixing(sw / sum, pb));
}

}  // namespace ref

// A parcel of the analysis against the independent ascent `w`: its
// starting level, LCL, inhibition and CAPE; printed beside it.  The
// package's pseudo-adiabat is an approximation of the one integrated
// above: CAPE agrees to 4 %, CIN to 4 J/kg on the shared soundings.
void expect_reference_parcel(const std::string &label, const UPA_level &start, const PARCEL_params &parcel,
                             const ref::Result &w)
{
    EXPECT_NEAR(start.p, w.p, 0.05);
    EXPECT_NEAR(start.t, w.t - ref::K0, 0.15);
    EXPECT_NEAR(start.td, w.td - ref::K0, 0.15);
    EXPECT_NEAR(parcel.plcl, w.plcl, 2.0);
    EXPECT_EQ(parcel.lfc != -1, w.lfc);
    EXPECT_NEAR(parcel.Bminus, w.cin, 5 + 0.05 * w.cin);
    EXPECT_NEAR(parcel.Bplus, w.cape, 20 + 0.05 * w.cape);
    std::printf("%s: start %.1f mb %.2f/%.2f C, LCL %.1f mb, CIN %.1f, CAPE %.1f J/kg; reference %.1f mb "
                "%.2f/%.2f C, LCL %.1f mb, CIN %.1f, CAPE %.1f J/kg\n",
                label.c_str(), start.p, start.t, start.td, parcel.plcl, parcel.Bminus, parcel.Bplus, w.p,
                w.t - ref::K0, w.td - ref::K0, w.plcl, w.cin, w.cape);
}

// Each parcel choice of "plot_param" lifts its own parcel: the surface
// parcel, the 50 mb mixed layer and a parcel of 20 C and 15 C dew point at
// 850 mb each give the LCL, CIN and CAPE of the same parcel lifted by the
// independent ascent above, and differ from one another.  The maximum
// temperature parcel and the default parcel keep a sensible inhibition: no
// sounding of the shared data has one above 1,000 J/kg, and OUN never
// reaches free convection (no LFC) and has none at all.
TEST_P(RealAnalysis, InhibitionOfEveryParcelChoice)
{
    const bool oun = std::string(GetParam()) == "oun_uwyo.html";
    const UPA_report original = report;
    const ref::Env env(table);
    const double p0 = env.bottom(), t0 = env.t.front(), td0 = env.td.front();
    struct Choice {
        const char *words;
        std::optional<ref::Result> want;
    } choices[] = {
        {"nopage", std::nullopt},
        {"nopage,par=sfc", ref::lift(env, p0, t0, td0)},
        {"nopage,par=layer:50", ref::mixed_layer(env, 50)},
        {"nopage,par=850:20:15", ref::lift(env, 850, 20 + ref::K0, 15 + ref::K0)},
        {"nopage,par=maxt", std::nullopt},
    };
    std::vector<PARCEL_params> got;
    for (const Choice &c : choices) {
        SCOPED_TRACE(c.words);
        report = original;
        THERM_reset();
        RES_put("plot_param", c.words);
        analyse();
        const THERM_values &v = *THERM_get_values();
        got.push_back(v.parcel);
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
        if (oun && !std::strstr(c.words, "maxt") && !std::strstr(c.words, "850")) {
            EXPECT_EQ(v.parcel.lfc, -1);
        }
        if (!c.want) continue;
        const ref::Result &w = *c.want;
        // The parcel's starting level, as the analysis keeps it.
        expect_reference_parcel(std::string(GetParam()) + " " + c.words, *THERM_get_parcel(), v.parcel, w);
    }
    // The surface, mixed-layer and user parcels are three parcels.
    for (int a = 1; a <= 3; a++)
        for (int b = a + 1; b <= 3; b++) {
            SCOPED_TRACE(std::string(choices[a].words) + " / " + choices[b].words);
            EXPECT_GT(std::fabs(got[a].plcl - got[b].plcl), 5.0f);
            EXPECT_TRUE(got[a].Bplus != got[b].Bplus || got[a].Bminus != got[b].Bminus);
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

// Several soundings analysed one after another in one program, with a
// parcel given by its pressure alone ("par=850"): each sounding's parcel
// starts from its own 850 mb temperature and dew point, whatever was
// analysed before, and is the parcel of that sounding analysed alone and of
// the independent ascent from the table's 850 mb values.
TEST_F(ThermTest, ParcelByPressureInEveryOrder)
{
    const char *const names[] = {"14061619.OAX", "oun_uwyo.html", "may4_sounding.txt"};
    std::vector<sounding_tables::Table> tables(3);
    for (int i = 0; i < 3; i++) {
        const fs::path file = SOUNDINGS / names[i];
        if (!fs::exists(file)) GTEST_SKIP() << "shared sounding data absent: " << file;
        ASSERT_TRUE(sounding_tables::read_table(file.string(), tables[i]));
    }
    RES_put("plot_param", "nopage,par=850");
    struct Outcome {
        UPA_level start;
        PARCEL_params parcel;
    };
    auto analyse = [&](int i) {
        UPA_report report;
        sounding_tables::to_report(tables[i], &report);
        EXPECT_EQ(UPA_merge_report(&report), 1) << names[i];
        EXPECT_EQ(THERM_calc(), 0);
        return Outcome{*THERM_get_parcel(), THERM_get_values()->parcel};
    };

    // Each alone, against the independent ascent.
    std::vector<Outcome> alone;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        THERM_reset();
        alone.push_back(analyse(i));
        const ref::Env env(tables[i]);
        const ref::Result w = ref::lift(env, 850, env.at(env.t, 850), env.at(env.td, 850));
        const Outcome &o = alone.back();
        EXPECT_EQ(o.start.p, 850);
        expect_reference_parcel(std::string(names[i]) + " par=850 alone", o.start, o.parcel, w);
    }

    // Every order of the three in one program: each parcel is the one of
    // its sounding alone, to the bit.
    int order[] = {0, 1, 2};
    do {
        THERM_reset();
        for (int i : order) {
            SCOPED_TRACE(std::string(names[order[0]]) + ", " + names[order[1]] + ", " + names[order[2]] + ": " +
                         names[i]);
            const Outcome o = analyse(i);
            const Outcome &a = alone[static_cast<size_t>(i)];
            EXPECT_EQ(o.start.p, a.start.p);
            EXPECT_EQ(o.start.t, a.start.t);
            EXPECT_EQ(o.start.td, a.start.td);
            EXPECT_EQ(o.parcel.plcl, a.parcel.plcl);
            EXPECT_EQ(o.parcel.lfc, a.parcel.lfc);
            EXPECT_EQ(o.parcel.el, a.parcel.el);
            EXPECT_EQ(o.parcel.Bplus, a.parcel.Bplus);
            EXPECT_EQ(o.parcel.Bminus, a.parcel.Bminus);
        }
    } while (std::next_permutation(std::begin(order), std::end(order)));

    // The request outlives a plot_param without a par item: the next
    // sounding still starts from its own 850 mb level.
    THERM_reset();
    analyse(0);
    RES_put("plot_param", "nopage");
    const Outcome o = analyse(1);
    EXPECT_EQ(o.start.t, alone[1].start.t);
    EXPECT_EQ(o.parcel.Bplus, alone[1].parcel.Bplus);
}

INSTANTIATE_TEST_SUITE_P(Soundings, RealAnalysis,
                         ::testing::Values("14061619.OAX", "oun_uwyo.html", "may4_sounding.txt"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find_first_of("._"));
                             return name == "14061619" ? std::string("OAX") : name;
                         });

}  // namespace
