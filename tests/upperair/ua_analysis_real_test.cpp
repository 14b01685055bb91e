// The sounding analysis on the real soundings of the shared data, merged
// and filled as the analysis does it.
//
// Norman (OUN, 22 Dec 2018 12 UTC) against the index block the University
// of Wyoming server printed below its table.  Omaha (OAX, 16 Jun 2014
// 19 UTC, a moist and unstable afternoon) against an integration written
// out in this test: Rd (Tp - Te) d ln p in 1 mb steps with the same parcel
// formulas.
//
// Why other programs give other energies: no virtual-temperature
// correction is made here (programs that make it give 5 to 15 % more CAPE
// on moist soundings), the saturated adiabat is the one of the formula
// module (temp_on_satad, a 12-round bisection on theta-e), and the moist
// ascent goes in 10 mb steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "sounding_tables.h"
#include "zevupa.h"

namespace fs = std::filesystem;

namespace {

constexpr float M = MISSING_F;

const fs::path SOUNDINGS = fs::path(ZEV_SHARED_DATA) / "sounding";

// A station's temperature sounding `sm` (heights filled) and wind sounding
// `wm` (pressures filled), and its surface level.
class RealAnalysis : public ::testing::Test {
protected:
    bool load(const char *name)
    {
        const fs::path file = SOUNDINGS / name;
        if (!fs::exists(file)) return false;
        sounding_tables::Table table;
        if (!sounding_tables::read_table(file.string(), table)) return false;
        sounding_tables::to_report(table, &report);
        report.man[UPA_SLOT_SFC].h = report.elev;
        sm_num = UPA_sm_merge(&report, sm, idx);
        UPA_calc_height(sm, sm_num);
        if (idx[UPA_SLOT_SFC] != MISSING) report.man[UPA_SLOT_SFC].h = sm[idx[UPA_SLOT_SFC]].h;
        wm_num = UPA_wm_merge(&report, wm, idx);
        UPA_calc_press(wm, wm_num);
        sfc = report.man[UPA_SLOT_SFC];
        return sm_num > 10;
    }
    UPA_report report;
    UPA_level sm[301], wm[301], sfc;
    int sm_num = 0, wm_num = 0, idx[UPA_MAN_INDEX];
};

#define LOAD_OR_SKIP(name) \
    if (!load(name)) GTEST_SKIP() << "shared sounding data absent: " << (SOUNDINGS / name)

TEST_F(RealAnalysis, NormanIndicesAgainstTheServersBlock)
{
    LOAD_OR_SKIP("oun_uwyo.html");
    // The printed block (oun_uwyo.html, "Station information and sounding
    // indices").
    const float tt = total_totals(sm, sm_num), vt = vertical_totals(sm, sm_num), ct = cross_totals(sm, sm_num),
                k = k_index(sm, sm_num), sweat = sweat_index(sm, sm_num),
                si = lifted_index(sm, sm_num, 100, 850, 0, 500), pw = precip_water(sm, sm_num);
    std::printf("OUN: TT %.2f (32.80) VT %.2f (22.90) CT %.2f (9.90) K %.2f (-4.30) SWEAT %.2f (53.98) "
                "SI %.2f (11.19) PW %.4f in (10.64 mm = %.4f in)\n",
                tt, vt, ct, k, sweat, si, pw, 10.64 / 25.4);
    EXPECT_NEAR(tt, 32.80, 0.05);
    EXPECT_NEAR(vt, 22.90, 0.05);
    EXPECT_NEAR(ct, 9.90, 0.05);
    EXPECT_NEAR(k, -4.30, 0.05);
    EXPECT_NEAR(sweat, 53.98, 0.1);
    EXPECT_NEAR(si, 11.19, 0.3);
    EXPECT_NEAR(pw, 10.64 / 25.4, 0.01);
}

TEST_F(RealAnalysis, NormanMixedLayerParcelAgainstTheServersBlock)
{
    LOAD_OR_SKIP("oun_uwyo.html");
    // The server lifts the mean of the lowest 500 m.
    float wbar, obar;
    layer_parcel_mean(sm, sm_num, 103, sfc.h, sfc.h + 500, &wbar, &obar);
    const float t = temp_on_dryad(obar, sfc.p), td = temp_on_mixrat(wbar, sfc.p);
    const float plcl = lcl_pres(t, td, sfc.p), tlcl = lcl_temp(t, sfc.p, plcl);
    const float h500 = sm[idx[UPA_SLOT_500]].h;
    const float li = lifted_index(sm, sm_num, 103, sfc.h, 500, h500);
    std::printf("OUN: mixed layer theta %.2f (284.62) w %.2f (3.40) LCL %.1f mb (818.54) %.2f K (268.77) "
                "LI %.2f (18.82)\n",
                obar, wbar, plcl, tlcl, li);
    EXPECT_NEAR(obar, 284.62, 0.3);
    EXPECT_NEAR(wbar, 3.40, 0.1);
    EXPECT_NEAR(plcl, 818.54, 3);
    EXPECT_NEAR(tlcl, 268.77, 0.5);
    EXPECT_NEAR(li, 18.82, 0.3);

    // No free convection for any of the three parcels the analysis lifts
    // (the default 100 mb mixed layer, the lowest 500 m, the surface): no
    // LFC, hence no inhibition to overcome, CIN 0 as the server prints.
    struct Parcel {
        const char *name;
        int coord;
        float bottom, thick;
    } parcels[] = {{"100 mb mixed", 100, sfc.p, 100}, {"lowest 500 m", 103, sfc.h, 500}, {"surface", 100, sfc.p, 0}};
    for (const Parcel &c : parcels) {
        SCOPED_TRACE(c.name);
        PARCEL_params pp;
        ASSERT_EQ(parcel_calc(sm, sm_num, nullptr, c.coord, c.bottom, c.thick, &pp), 1);
        std::printf("OUN: %s parcel CAPE %.1f (0.00) CIN %.1f (0.00), lfc %.0f\n", c.name, pp.Bplus, pp.Bminus,
                    pp.lfc);
        EXPECT_EQ(pp.lfc, -1);
        EXPECT_EQ(pp.el, M);
        // A mixed parcel starts warmer than the air at the ground (the mean
        // potential temperature of a layer with an inversion): the dry
        // part below its LCL counts as CAPE, a few tens of J/kg.
        EXPECT_LT(pp.Bplus, c.thick > 0 ? 60 : 1);
        EXPECT_EQ(pp.Bminus, 0);
    }
}

// CAPE and CIN of a surface parcel integrated independently: 1 mb steps,
// environment linear in ln p between the sounding's levels with a
// temperature, the parcel on its dry adiabat below the LCL and on the
// saturated adiabat of the LCL above it; Rd (Tp - Te) d ln p per step.
// CIN is the negative energy below the first step above the LCL where the
// parcel is not colder than the environment.
void integrate(const UPA_level *sm, int n, const UPA_level &start, double &cape, double &cin, double &lfc)
{
    constexpr double RD = 287.05;
    const float t0 = start.t + 273.15f, td0 = start.td + 273.15f, p0 = start.p;
    const float plcl = lcl_pres(t0, td0, p0), tlcl = lcl_temp(t0, p0, plcl);
    const float theta = pot_temp(t0, p0), satad = thetae_on_satad(tlcl, plcl);
    auto env = [&](double p) {
        for (int i = 1; i < n; i++)
            if (sm[i].p <= p && sm[i].t != M) {
                int j = i - 1;
                while (j > 0 && sm[j].t == M) j--;
                return interp_temp(sm[j].t, sm[i].t, sm[j].p, sm[i].p, static_cast<float>(p)) + 273.15;
            }
        return static_cast<double>(M);
    };
    auto parcel = [&](double p) {
        const float pf = static_cast<float>(p);
        return static_cast<double>(p > plcl ? temp_on_dryad(theta, pf) : temp_on_satad(satad, pf));
    };
    cape = cin = 0;
    lfc = -1;
    double prev_d = parcel(p0) - env(p0);
    for (double p = p0 - 1; p > sm[n - 1].p; p -= 1) {
        const double te = env(p);
        if (te == M) break;
        const double d = parcel(p) - te;
        const double e = RD * (d + prev_d) / 2 * std::log((p + 1) / p);
        if (e > 0) cape += e;
        if (lfc < 0 && p < plcl && d >= 0) lfc = p;
        if (e < 0 && lfc < 0) cin -= e;
        prev_d = d;
    }
}

TEST_F(RealAnalysis, OmahaSurfaceParcelAgainstAnIndependentIntegration)
{
    LOAD_OR_SKIP("14061619.OAX");
    PARCEL_params pp;
    UPA_level start;
    UPA_level_init(&start);
    ASSERT_EQ(parcel_calc(sm, sm_num, &start, 100, sfc.p, 0, &pp), 1);
    double cape, cin, lfc;
    integrate(sm, sm_num, start, cape, cin, lfc);
    std::printf("OAX: CAPE %.0f (%.0f) CIN %.1f (%.1f) LFC %.0f (%.0f) EL %.0f MPL %.0f LCL %.1f cap %.2f wmax %.1f\n",
                pp.Bplus, cape, pp.Bminus, cin, pp.lfc, lfc, pp.el, pp.mpl, pp.plcl, pp.cap, pp.wmax);
    EXPECT_EQ(start.p, sfc.p);
    EXPECT_GT(cape, 1000);
    EXPECT_NEAR(pp.Bplus, cape, 0.05 * cape);
    EXPECT_NEAR(pp.Bminus, cin, 20);
    EXPECT_GT(pp.lfc, 0);
    EXPECT_GT(pp.el, 0);
    EXPECT_LT(pp.el, pp.lfc);
    EXPECT_FLOAT_EQ(pp.wmax, std::sqrt(2 * pp.Bplus));
}

}  // namespace

namespace {

// Precipitable water of OUN, and the same table integrated by the same
// trapezoid in pressure with another humidity variable, to show where the
// difference to the server's 10.64 mm comes from.  The integration itself
// (levels with a dew point from the surface up, layer ends, units) is the
// same; what differs is the humidity integrated:
// - here the specific humidity eps e / p of each dew point; the server
//   integrates the mixing ratio eps e / (p - e), 0.4 % more on this moist
//   lowest layer (the precipitable water is the integral of the specific
//   humidity; the mixing ratio overstates it by about w / 1000);
// - the server's mixing ratios (its MIXR column: 3.64 g/kg at 966 mb for a
//   dew point of -1.2 C) are about 0.5 % above those of the vapour pressure
//   formula here (3.62 g/kg); the trapezoid over its own column gives its
//   10.64 mm exactly.
TEST_F(RealAnalysis, NormanPrecipitableWater)
{
    LOAD_OR_SKIP("oun_uwyo.html");
    auto integrate = [&](auto humidity) {
        double sum = 0, p0 = 0, h0 = 0;
        bool first = true;
        for (int i = 0; i < sm_num; i++) {
            if (sm[i].td == M) continue;
            const double h = humidity(sm[i].td + 273.15f, sm[i].p);
            if (!first) sum += (p0 - sm[i].p) * (h0 + h) / 2;
            p0 = sm[i].p;
            h0 = h;
            first = false;
        }
        return sum / 9.8 / 10;  // g/kg mb: / 1000 * 100 / g, in mm
    };
    const double pw = precip_water(sm, sm_num) * 25.4;
    const double by_q = integrate([](float td, float p) { return spec_hum(td, p); });
    const double by_w = integrate([](float td, float p) { return mix_ratio(td, p); });
    std::printf("OUN precipitable water %.3f mm (10.64), the same integration with spec_hum %.3f mm, "
                "with the mixing ratio %.3f mm\n",
                pw, by_q, by_w);
    EXPECT_NEAR(pw, by_q, 0.005);
    EXPECT_NEAR(by_w, 10.64, 0.006 * 10.64);
    EXPECT_NEAR(pw, 10.64, 0.01 * 10.64);
    EXPECT_GT(by_w, pw);
}

}  // namespace
