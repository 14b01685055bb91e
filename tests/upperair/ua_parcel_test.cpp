// The lifted-parcel ascent, the energy of one layer, the convective
// condensation level and the cap strength on made-up soundings whose
// environment is built around the parcel's own path.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "zevupa.h"

namespace {

constexpr float M = MISSING_F;
constexpr float K = 273.15f;

using Sounding = std::vector<UPA_level>;
int n(const Sounding &s) { return static_cast<int>(s.size()); }

// The path (C) of a parcel from t, td (C) at p0: dry adiabat to its LCL,
// saturated adiabat above.
struct Path {
    float p0, t0, td0, plcl, tlcl, theta, satad;
    Path(float p, float t, float td) : p0(p), t0(t + K), td0(td + K)
    {
        plcl = lcl_pres(t0, td0, p0);
        tlcl = lcl_temp(t0, p0, plcl);
        theta = pot_temp(t0, p0);
        satad = thetae_on_satad(tlcl, plcl);
    }
    float at(float p) const { return (p > plcl ? temp_on_dryad(theta, p) : temp_on_satad(satad, p)) - K; }
};

// Levels every 25 mb from 1000 to 100 mb with the environment temperature
// given by `env` (C), dew points 10 C below it and hydrostatic heights;
// level 0 is the parcel's start (30 C, 22 C) itself.
Sounding around(const std::function<float(float)> &env)
{
    Sounding s;
    for (float p = 1000; p >= 100; p -= 25) {
        const float t = p == 1000 ? 30 : env(p);
        float h = 0;
        if (!s.empty()) {
            const UPA_level &b = s.back();
            h = b.h + static_cast<float>(287.05 / 9.8 * ((b.t + t) / 2 + K) * std::log(b.p / p));
        }
        s.push_back({p, h, t, p == 1000 ? 22 : t - 10, M, M});
    }
    return s;
}

const Path SFC(1000, 30, 22);

std::string &out()
{
    static std::string text;
    return text;
}
void capture(M_type, const std::string &text) { out() += text; }

TEST(UpaParcel, EnergyOfOneLayer)
{
    UPA_level p1{900, M, 20, M, M, M}, p2{850, M, 18, M, M, M};
    UPA_level e1{900, 1000, 15, M, M, M}, e2{850, 1500, 13, M, M, M};
    EXPECT_NEAR(energy_calc(&p1, &p2, &e1, &e2), 9.8 * 500 * (19 - 14) / (14 + K), 1e-3);
    EXPECT_NEAR(energy_calc(&p2, &p1, &e2, &e1), -9.8 * 500 * (19 - 14) / (14 + K), 1e-3);
    // Any missing temperature or height: nothing, not thousands of J/kg
    // formed from -9999.
    for (float UPA_level::*f : {&UPA_level::t, &UPA_level::h}) {
        for (UPA_level *l : {&p1, &e1, &e2}) {
            if (f == &UPA_level::h && l == &p1) continue;  // the parcel's height is not used
            const float keep = l->*f;
            l->*f = M;
            EXPECT_EQ(energy_calc(&p1, &p2, &e1, &e2), 0);
            l->*f = keep;
        }
    }
    EXPECT_EQ(energy_calc(nullptr, &p2, &e1, &e2), 0);
}

TEST(UpaParcel, NoAscent)
{
    Sounding s = around([](float p) { return SFC.at(p) - 2; });
    PARCEL_params pp;
    pp.Satad = 123;
    pp.tlcl = 456;
    EXPECT_EQ(parcel_calc(s.data(), n(s), nullptr, 100, M, 0, &pp), 0);
    for (float v : {pp.lfc, pp.cap, pp.Bplus, pp.Bminus, pp.wmax, pp.plcl, pp.el, pp.mpl, pp.Bel, pp.Bmpl})
        EXPECT_EQ(v, M);
    EXPECT_EQ(pp.Satad, 123);
    EXPECT_EQ(pp.tlcl, 456);
    EXPECT_EQ(parcel_calc(s.data(), 0, nullptr, 100, 1000, 0, &pp), 0);
    EXPECT_EQ(pp.Bplus, M);
}

TEST(UpaParcel, WarmerThanTheEnvironmentFromTheGroundUp)
{
    // 2 C colder than the parcel up to 300 mb, a strong inversion above.
    Sounding s = around([](float p) { return p >= 300 ? SFC.at(p) - 2 : SFC.at(300) - 2 + 0.2f * (300 - p); });
    PARCEL_params pp;
    ASSERT_EQ(parcel_calc(s.data(), n(s), nullptr, 100, 1000, 0, &pp), 1);
    EXPECT_NEAR(pp.plcl, SFC.plcl, 1e-3);
    EXPECT_NEAR(pp.tlcl, SFC.tlcl, 1e-3);
    EXPECT_NEAR(pp.Satad, SFC.satad, 1e-3);
    // The LFC is the middle of the first moist step.
    EXPECT_NEAR(pp.lfc, SFC.plcl - 5, 1e-3);
    EXPECT_EQ(pp.Bminus, 0);
    EXPECT_EQ(pp.cap, 0);
    // The EL in the first negative step above 300 mb, the MPL where the
    // inversion has used up the CAPE.
    EXPECT_LT(pp.el, 300);
    EXPECT_GT(pp.el, 280);
    EXPECT_GT(pp.Bel, 0.9 * pp.Bplus);
    EXPECT_LT(pp.mpl, pp.el);
    EXPECT_GT(pp.mpl, 100);
    EXPECT_LE(pp.Bmpl, 0);
    EXPECT_FLOAT_EQ(pp.wmax, std::sqrt(2 * pp.Bplus));
    // CAPE by hand: g dz (Tp - Te)/Te with Tp - Te = 2 over 1000 to 300 mb
    // is about Rd * 2 * ln(1000/300) = 690 J/kg.
    EXPECT_NEAR(pp.Bplus, 287.05 * 2 * std::log(1000 / 300.0), 40);

    // The same parcel with the dry part alone positive: a surface layer
    // 4 C colder than the dry adiabat, the rest 3 C warmer than the parcel.
    Sounding stable = around([](float p) { return p >= 975 ? SFC.at(p) - 4 : SFC.at(p) + 3; });
    ASSERT_EQ(parcel_calc(stable.data(), n(stable), nullptr, 100, 1000, 0, &pp), 1);
    EXPECT_EQ(pp.lfc, -1);
    EXPECT_EQ(pp.el, M);
    EXPECT_EQ(pp.mpl, M);
    EXPECT_EQ(pp.Bel, M);
    EXPECT_GT(pp.Bplus, 0);  // below the LCL, counted as CAPE
    // The ascent meets negative energy all the way up, but with no LFC
    // there is nothing to inhibit: CIN 0.
    EXPECT_EQ(pp.Bminus, 0);
    EXPECT_NEAR(pp.cap, 3, 0.5);  // 10 mb steps between the levels
    EXPECT_FLOAT_EQ(pp.wmax, std::sqrt(2 * pp.Bplus));
}

TEST(UpaParcel, TraceOfTheAscent)
{
    Sounding s = around([](float p) { return SFC.at(p) - 2; });
    MESS_reset();
    MESS_set_writer(capture);
    out().clear();
    MESS_set(1, 0x40000000);
    PARCEL_params pp;
    parcel_calc(s.data(), 6, nullptr, 100, 1000, 0, &pp);
    MESS_reset();
    // The start, the dry segments (bottom to level 1, ..., level 4 to the
    // LCL) and two lines per moist step.
    EXPECT_EQ(out().rfind("P:1000.0 H:      0 T:   30.0 Td:   22.0 Dir: -9999 Spd: -9999\n", 0), 0u) << out();
    EXPECT_NE(out().find("\nLB, 1   30.0,"), std::string::npos) << out();
    EXPECT_NE(out().find("\n 4,LT  "), std::string::npos) << out();
    EXPECT_NE(out().find("\n   "), std::string::npos) << out();
    EXPECT_GT(pp.lfc, 0);
}

TEST(UpaParcel, AThinStableLayerAboveTheLfcGivesALowEl)
{
    // A 25 mb stable layer at 700 mb, unstable again above it.
    Sounding s = around([](float p) { return p == 700 ? SFC.at(p) + 3 : SFC.at(p) - 2; });
    PARCEL_params pp;
    ASSERT_EQ(parcel_calc(s.data(), n(s), nullptr, 100, 1000, 0, &pp), 1);
    EXPECT_GT(pp.el, 690);
    EXPECT_LT(pp.el, 725);
    EXPECT_LT(pp.Bel, pp.Bplus / 2);
    EXPECT_EQ(pp.mpl, M);  // the negative energy never reaches CAPE
}

TEST(UpaParcel, AscentEndsWhereTheTemperaturesEnd)
{
    auto env = [](float p) { return SFC.at(p) - 2; };
    Sounding full = around(env), cut;
    for (UPA_level &l : full) {
        if (l.p < 400) l.t = l.td = M;
        if (l.p >= 400) cut.push_back(l);
    }
    PARCEL_params a, b;
    ASSERT_EQ(parcel_calc(full.data(), n(full), nullptr, 100, 1000, 0, &a), 1);
    ASSERT_EQ(parcel_calc(cut.data(), n(cut), nullptr, 100, 1000, 0, &b), 1);
    EXPECT_GT(a.Bplus, 0);
    EXPECT_FLOAT_EQ(a.Bplus, b.Bplus);
    EXPECT_EQ(a.el, M);
}

TEST(UpaParcel, StartingParcels)
{
    Sounding s = around([](float p) { return SFC.at(p) - 1; });
    PARCEL_params sfc, warm, mixed;
    ASSERT_EQ(parcel_calc(s.data(), n(s), nullptr, 100, 1000, 0, &sfc), 1);
    // A given level (the maximum-temperature parcel) is lifted as it is.
    UPA_level hot = s[0];
    hot.t = 34;
    ASSERT_EQ(parcel_calc(s.data(), n(s), &hot, 100, 1000, 0, &warm), 1);
    EXPECT_EQ(hot.t, 34);
    EXPECT_GT(warm.Bplus, sfc.Bplus + 100);
    EXPECT_LT(warm.plcl, sfc.plcl);
    // Without a pressure it receives the mixed-layer parcel used.
    UPA_level used;
    UPA_level_init(&used);
    ASSERT_EQ(parcel_calc(s.data(), n(s), &used, 100, 1000, 100, &mixed), 1);
    float wbar, obar;
    layer_parcel_mean(s.data(), n(s), 100, 1000, 900, &wbar, &obar);
    EXPECT_EQ(used.p, 1000);
    EXPECT_NEAR(used.t, temp_on_dryad(obar, 1000) - K, 1e-3);
    EXPECT_NEAR(used.td, temp_on_mixrat(wbar, 1000) - K, 1e-3);
    EXPECT_NEAR(mixed.plcl, lcl_pres(used.t + K, used.td + K, 1000), 1e-3);
}

TEST(UpaParcel, StartWithoutTemperatureOrDewPoint)
{
    // A 1000 mb level below the ground, without temperature, as a report
    // without surface data is merged: nothing to lift, no false energies.
    Sounding s = around([](float p) { return SFC.at(p) - 2; });
    s[0].t = s[0].td = M;
    PARCEL_params pp;
    ASSERT_EQ(parcel_calc(s.data(), n(s), nullptr, 100, 1000, 0, &pp), 1);
    EXPECT_EQ(pp.Bplus, 0);
    EXPECT_EQ(pp.Bminus, 0);
    EXPECT_EQ(pp.cap, 0);
    EXPECT_EQ(pp.lfc, -1);

    // A parcel without dew point is lifted dry through the whole sounding:
    // no LCL, no LFC, so its negative energy is no inhibition.
    s = around([](float p) { return SFC.at(p) - 2; });
    s[0].td = M;
    ASSERT_EQ(parcel_calc(s.data(), n(s), nullptr, 100, 1000, 0, &pp), 1);
    EXPECT_EQ(pp.plcl, M);
    EXPECT_EQ(pp.lfc, -1);
    EXPECT_EQ(pp.Bminus, 0);
}

TEST(UpaParcel, ConvectiveCondensationLevel)
{
    // A sounding 2 C colder than the surface parcel's path: the mixing-ratio
    // line of the surface dew point meets it below the LCL.
    Sounding s = around([](float p) { return SFC.at(p) - 2; });
    float wbar;
    const float ccl = pr_ccl(s.data(), n(s), 100, 1000, 0, &wbar);
    EXPECT_NEAR(wbar, mix_ratio(22 + K, 1000), 1e-4);
    ASSERT_GT(ccl, 0);
    UPA_level at;
    UPA_interp(s.data(), n(s), 100, &at, ccl);
    EXPECT_NEAR(temp_on_mixrat(wbar, ccl) - K, at.t, 0.05);
    // With a 100 mb mixed layer.
    float wmix, obar;
    layer_parcel_mean(s.data(), n(s), 100, 1000, 900, &wmix, &obar);
    EXPECT_GT(pr_ccl(s.data(), n(s), 100, 1000, 100, &wbar), 0);
    EXPECT_FLOAT_EQ(wbar, wmix);

    // Colder than the saturation temperature at the start: its pressure.
    Sounding fog = s;
    fog[0].td = fog[0].t + 1;
    EXPECT_EQ(pr_ccl(fog.data(), n(fog), 100, 1000, 0, &wbar), 1000);
    // A warm dry sounding the line never meets.
    Sounding warm = around([](float) { return 30.0f; });
    warm[0].td = -10;
    EXPECT_EQ(pr_ccl(warm.data(), n(warm), 100, 1000, 0, &wbar), -1);
    // Unusable: a bottom at 450 mb, no levels; one level.
    EXPECT_EQ(pr_ccl(s.data(), n(s), 100, 450, 0, &wbar), M);
    EXPECT_EQ(wbar, M);
    EXPECT_EQ(pr_ccl(s.data(), 0, 100, 1000, 0, &wbar), M);
    EXPECT_EQ(pr_ccl(s.data(), 1, 100, 1000, 0, &wbar), 0);
    EXPECT_NEAR(wbar, mix_ratio(22 + K, 1000), 1e-4);
}

TEST(UpaParcel, CapStrength)
{
    // A 3 C inversion at 800 mb above the LCL.
    Sounding s = around([](float p) { return SFC.at(p) + (p == 800 ? 3.0f : -1.0f); });
    ASSERT_GT(SFC.plcl, 800);
    EXPECT_NEAR(cap_strength(s.data(), n(s), 100, 1000, 0), 3, 1e-3);
    PARCEL_params pp;
    parcel_calc(s.data(), n(s), nullptr, 100, 1000, 0, &pp);
    EXPECT_GT(pp.cap, 2);
    EXPECT_LE(pp.cap, 3);

    // An LCL above 500 mb: the environment minus the parcel at the LCL only.
    Sounding dry = around([](float p) { return SFC.at(p) + 1; });
    dry[0].td = -30;
    const Path high(1000, 30, -30);
    ASSERT_LT(high.plcl, 500);
    UPA_level at;
    UPA_interp(dry.data(), n(dry), 100, &at, high.plcl);
    EXPECT_NEAR(cap_strength(dry.data(), n(dry), 100, 1000, 0), at.t - (high.tlcl - K), 1e-3);
    EXPECT_EQ(cap_strength(dry.data(), n(dry), 100, M, 0), M);
    EXPECT_EQ(cap_strength(dry.data(), 0, 100, 1000, 0), M);
}

}  // namespace
