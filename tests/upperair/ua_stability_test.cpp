// Layer quantities (thickness, lapse rates, static stability, maximum
// temperature, precipitable water, freezing and wet-bulb-zero levels,
// theta-e index) and the stability indices on small made-up soundings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zevupa.h"

namespace {

constexpr float M = MISSING_F;
constexpr float K = 273.15f;

using Sounding = std::vector<UPA_level>;

float call(float (*f)(UPA_level *, int), Sounding &s) { return f(s.data(), static_cast<int>(s.size())); }
int n(const Sounding &s) { return static_cast<int>(s.size()); }

// A standard-looking sounding: 1000 to 300 mb, heights of a 6.5 K/km
// atmosphere, dew points 5 C below the temperature.
Sounding standard()
{
    Sounding s;
    for (float p : {1000.0f, 925.0f, 850.0f, 700.0f, 500.0f, 400.0f, 300.0f}) {
        const float h = pres_alt(p);
        const float t = 15 - 0.0065f * h;
        s.push_back({p, h, t, t - 5, M, M});
    }
    return s;
}

TEST(UpaLayerQuantities, ThicknessAndLapseRates)
{
    Sounding s = standard();
    const float h1000 = s[0].h, h500 = s[4].h;
    EXPECT_FLOAT_EQ(thickness(s.data(), n(s), 100, 1000, 500), h500 - h1000);
    // Bottom above the top: still positive.
    EXPECT_FLOAT_EQ(thickness(s.data(), n(s), 100, 500, 1000), h500 - h1000);
    EXPECT_NEAR(lapse_rate(s.data(), n(s), 100, 700, 500), 0.0065, 1e-6);
    const float o700 = pot_temp(s[3].t + K, 700), o500 = pot_temp(s[4].t + K, 500);
    EXPECT_NEAR(theta_lapse_rate(s.data(), n(s), 100, 700, 500), (o500 - o700) / (s[4].h - s[3].h), 1e-7);
    EXPECT_NEAR(theta_pres_lapse_rate(s.data(), n(s), 100, 700, 500), (o500 - o700) / 200, 1e-6);
    // The same interpolated height (or pressure) at both ends.
    EXPECT_EQ(lapse_rate(s.data(), n(s), 100, 850, 850), M);
    EXPECT_EQ(theta_lapse_rate(s.data(), n(s), 100, 850, 850), M);
    EXPECT_EQ(theta_pres_lapse_rate(s.data(), n(s), 100, 850, 850), M);
    // An end below the ground or without a height.
    EXPECT_EQ(thickness(s.data(), n(s), 100, 1050, 500), M);
    EXPECT_EQ(lapse_rate(s.data(), n(s), 100, 1050, 500), M);
    Sounding noh = s;
    for (UPA_level &l : noh) l.h = M;
    EXPECT_EQ(thickness(noh.data(), n(noh), 100, 1000, 500), M);
    EXPECT_EQ(lapse_rate(noh.data(), n(noh), 100, 1000, 500), M);
    EXPECT_NE(theta_pres_lapse_rate(noh.data(), n(noh), 100, 1000, 500), M);
    EXPECT_EQ(thickness(nullptr, 0, 100, 1000, 500), M);
}

TEST(UpaLayerQuantities, StaticStability)
{
    Sounding s = standard();
    // 850 mb: the layer from 870 to 840 mb.
    UPA_level b, m, t;
    UPA_interp(s.data(), n(s), 100, &b, 870);
    UPA_interp(s.data(), n(s), 100, &m, 850);
    UPA_interp(s.data(), n(s), 100, &t, 840);
    const float ob = pot_temp(b.t + K, 870), om = pot_temp(m.t + K, 850), ot = pot_temp(t.t + K, 840);
    const float want = (ot - ob) * ((m.t + K) * -287.05f / (850 * 10000 * om)) / (840 - 870);
    EXPECT_NEAR(static_stability(s.data(), n(s), 100, 850), want, std::fabs(want) * 1e-5);
    EXPECT_GT(want, 0);

    // A level with a temperature but no pressure right below 970 mb leaves
    // the middle of the layer without a temperature while its ends have
    // one: no value, not one formed from -9999.
    Sounding lost = {{1000, 100, 20, 10, M, M}, {990, 185, 19, 9, M, M}, {M, M, 18, 8, M, M},
                     {965, 400, 17, 7, M, M},   {960, 445, 16, 6, M, M}, {900, 990, 12, 2, M, M}};
    UPA_interp(lost.data(), n(lost), 100, &m, 970);
    UPA_interp(lost.data(), n(lost), 100, &b, 990);
    UPA_interp(lost.data(), n(lost), 100, &t, 960);
    ASSERT_EQ(m.t, M);
    ASSERT_NE(b.t, M);
    ASSERT_NE(t.t, M);
    EXPECT_EQ(static_stability(lost.data(), n(lost), 100, 970), M);
    // Ends missing: the bottom 20 mb below the ground.
    EXPECT_EQ(static_stability(s.data(), n(s), 100, 1000), M);
}

TEST(UpaLayerQuantities, MaxTemperature)
{
    Sounding s = standard();
    const float want = temp_on_dryad(pot_temp(s[2].t + K, 850), 1000);
    EXPECT_NEAR(max_temperature(s.data(), n(s), 100, 1000, 150), want, 1e-3);
    EXPECT_EQ(max_temperature(s.data(), n(s), 100, M, 150), M);
    s[2].t = M;
    s[3].t = M;  // 850 mb now between 925 mb and 500 mb
    EXPECT_NE(max_temperature(s.data(), n(s), 100, 1000, 150), M);
    Sounding low = {s[0], s[1]};
    EXPECT_EQ(max_temperature(low.data(), n(low), 100, 1000, 150), M);  // no temperature at 850 mb
}

TEST(UpaLayerQuantities, PrecipitableWater)
{
    Sounding s = {{1000, M, 20, 15, M, M}, {900, M, 12, M, M, M}, {800, M, 6, 0, M, M}, {700, M, 0, M, M, M}};
    // Dew points at levels 0 and 2 only: one pair, levels without bridged.
    const float q0 = spec_hum(15 + K, 1000), q2 = spec_hum(0 + K, 800);
    EXPECT_NEAR(call(precip_water, s), 200 * ((q0 + q2) / 2000) / 2.4892, 1e-5);
    Sounding high = s;
    high[0].p = 450;
    EXPECT_EQ(call(precip_water, high), M);
    Sounding two = {s[0], s[1]};
    EXPECT_EQ(call(precip_water, two), M);
    Sounding dry = s;
    dry[0].td = dry[2].td = M;
    dry[3].td = -10;
    EXPECT_EQ(call(precip_water, dry), M);  // none of the three lowest has one
    dry[2].td = 0;
    EXPECT_NEAR(call(precip_water, dry), 100 * ((q2 + spec_hum(-10 + K, 700)) / 2000) / 2.4892, 1e-5);
}

TEST(UpaLayerQuantities, FreezingAndWetBulbZero)
{
    struct Case {
        const char *what;
        Sounding s;
        float frz;
    };
    const Case cases[] = {
        {"crossing between 850 and 700", {{1000, M, 10, 5, M, M}, {850, M, 4, 0, M, M}, {700, M, -8, -10, M, M}},
         850 - 150 * 4 / 12.0f},
        {"cold surface", {{1000, M, -2, -4, M, M}, {850, M, 4, 0, M, M}}, -1},
        {"warming from -3 to +2 still -1", {{1000, M, -3, -5, M, M}, {900, M, 2, 0, M, M}}, -1},
        {"first level at 480 mb", {{480, M, 5, 0, M, M}, {400, M, -5, -8, M, M}}, M},
        {"level without temperature bridged",
         {{1000, M, 10, 5, M, M}, {850, M, M, M, M, M}, {700, M, -10, -12, M, M}},
         1000 - 300 * 10 / 20.0f},
        {"no crossing", {{1000, M, 10, 5, M, M}, {700, M, 1, -2, M, M}}, M},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sounding s = c.s;
        EXPECT_NEAR(call(freezing_level, s), c.frz, 1e-3);
    }

    // Wet-bulb zero: the crossing of the wet-bulb temperature, here with
    // the lowest level at 450 mb (no 500 mb rule).
    Sounding s = {{450, M, 8, 2, M, M}, {400, M, 3, -10, M, M}, {350, M, -6, -20, M, M}};
    const float wb0 = wet_bulb(8 + K, 2 + K, 450) - K, wb1 = wet_bulb(3 + K, -10 + K, 400) - K;
    ASSERT_GT(wb0, 0);
    ASSERT_LT(wb1, 0);
    EXPECT_NEAR(call(wet_bulb_zero, s), linear_interp(0, wb0, wb1, 450, 400), 1e-3);
    s[0].t = -1;
    s[0].td = -3;
    EXPECT_EQ(call(wet_bulb_zero, s), -1);
    Sounding nodew = {{1000, M, 10, M, M, M}};
    EXPECT_EQ(call(wet_bulb_zero, nodew), M);
}

// Saturated level at p whose equivalent potential temperature is `te`.
UPA_level saturated(float p, float te)
{
    float lo = -80, hi = 50;
    for (int i = 0; i < 60; i++) {
        const float mid = (lo + hi) / 2;
        (eq_pot_temp(mid + K, mid + K, p) < te ? lo : hi) = mid;
    }
    return {p, M, lo, lo, M, M};
}

TEST(UpaLayerQuantities, ThetaEIndex)
{
    Sounding s = {saturated(1000, 340), saturated(900, 335), saturated(800, 330), saturated(700, 334)};
    THETAE_params tp;
    ASSERT_EQ(thetae_index(s.data(), n(s), &tp), 0);
    EXPECT_NEAR(tp.index, 10, 0.01);
    EXPECT_EQ(tp.base, 900);  // where the decrease begins, not 1000
    EXPECT_EQ(tp.top, 700);
    EXPECT_NEAR(tp.max, 340, 0.01);
    EXPECT_EQ(tp.maxp, 1000);
    EXPECT_NEAR(tp.min, 330, 0.01);
    EXPECT_EQ(tp.minp, 800);

    // A later, larger decrease wins; a level without dew point between two
    // points moves the base to the level right after the previous point.
    Sounding two = {saturated(1000, 340), saturated(950, 337), saturated(900, 345),
                    {850, M, 10, M, M, M}, saturated(800, 330), saturated(700, 333)};
    ASSERT_EQ(thetae_index(two.data(), n(two), &tp), 0);
    EXPECT_NEAR(tp.index, 15, 0.01);
    EXPECT_EQ(tp.base, 850);
    EXPECT_EQ(tp.top, 700);

    // Never decreasing: index 0 from the first point, no top.
    Sounding rising = {saturated(1000, 330), saturated(900, 335)};
    ASSERT_EQ(thetae_index(rising.data(), n(rising), &tp), 0);
    EXPECT_EQ(tp.index, 0);
    EXPECT_EQ(tp.base, 1000);
    EXPECT_EQ(tp.top, M);

    // A first decrease beginning above 700 mb: -1, extremes of the levels
    // scanned up to it filled.
    Sounding high = {saturated(800, 330), saturated(700, 335), saturated(650, 332), saturated(600, 320)};
    EXPECT_EQ(thetae_index(high.data(), n(high), &tp), -1);
    EXPECT_EQ(tp.index, M);
    EXPECT_EQ(tp.base, M);
    EXPECT_EQ(tp.top, M);
    EXPECT_EQ(tp.maxp, 700);
    EXPECT_EQ(tp.minp, 800);

    Sounding dry = {{1000, M, 20, M, M, M}};
    EXPECT_EQ(thetae_index(dry.data(), n(dry), &tp), -1);
    EXPECT_EQ(tp.max, M);
    EXPECT_EQ(tp.minp, M);
}

// 850, 700 and 500 mb levels with winds, starting at 850 mb so that a value
// missing there is not bridged by the interpolation.
Sounding mandatory(float t850, float td850, float dir850, float spd850, float t500, float dir500, float spd500)
{
    return {{850, 1500, t850, td850, dir850, spd850},
            {700, 3100, 8, -2, 230, 25},
            {500, 5700, t500, -25, dir500, spd500},
            {300, 9300, -40, -50, 270, 60}};
}

TEST(UpaIndices, TotalsAndK)
{
    Sounding s = mandatory(20, 14, 200, 20, -12, 260, 20);
    EXPECT_FLOAT_EQ(call(total_totals, s), 20 + 14 + 24);
    EXPECT_FLOAT_EQ(call(vertical_totals, s), 32);
    EXPECT_FLOAT_EQ(call(cross_totals, s), 26);
    EXPECT_FLOAT_EQ(call(k_index, s), 32 + 14 - 10);
    s[0].td = M;
    EXPECT_EQ(call(total_totals, s), M);
    EXPECT_EQ(call(cross_totals, s), M);
    EXPECT_EQ(call(k_index, s), M);
    EXPECT_FLOAT_EQ(call(vertical_totals, s), 32);
    Sounding high(s.begin() + 2, s.end());  // no 850 mb
    EXPECT_EQ(call(vertical_totals, high), M);
    Sounding none;
    EXPECT_EQ(call(total_totals, none), M);
}

TEST(UpaIndices, Sweat)
{
    const float shear60 = 125 * (0.2f + std::sin(60 * 3.14159265f / 180));  // about 133.25
    EXPECT_NEAR(shear60, 133.25, 0.01);
    struct Case {
        const char *what;
        Sounding s;
        float want;
    };
    const Case cases[] = {
        // TT 20 + 14 + 24 = 58: 12*14 + 20*9 + 2*20 + 20 + shear.
        {"all terms", mandatory(20, 14, 200, 20, -12, 260, 20), 168 + 180 + 60 + shear60},
        {"dew point below 0 adds 0, not -36", mandatory(20, -3, 200, 20, -15, 260, 20), 0 + 60 + shear60},
        {"totals exactly 49 add nothing", mandatory(20, 5, 200, 20, -12, 260, 20), 60 + 60 + shear60},
        {"no veering: no shear term", mandatory(20, 5, 250, 20, -12, 250, 20), 60 + 60},
        {"850 speed missing: no speed or shear terms", mandatory(20, 5, 200, M, -12, 260, 20), 60 + 20},
        {"slow winds: no shear term", mandatory(20, 5, 200, 14, -12, 260, 20), 60 + 28 + 20},
        {"850 direction missing", mandatory(20, 5, M, 20, -12, 260, 20), M},
        {"850 dew point missing", mandatory(20, M, 200, 20, -12, 260, 20), M},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sounding s = c.s;
        EXPECT_NEAR(call(sweat_index, s), c.want, 0.01);
    }
}

TEST(UpaIndices, EnergyIndex)
{
    Sounding s = mandatory(20, 14, 200, 20, -12, 260, 20);
    auto e = [](float t, float td, float h, float p) {
        return 0.24f * (t + K) + h * 980 * 100 / 4.2e7f + 0.6f * mix_ratio(td + K, p);
    };
    EXPECT_NEAR(call(energy_index, s), e(-12, -25, 5700, 500) - e(20, 14, 1500, 850), 1e-3);
    s[0].h = M;
    EXPECT_EQ(call(energy_index, s), M);
}

TEST(UpaIndices, LiftedIndex)
{
    Sounding s = mandatory(20, 14, 200, 20, -12, 260, 20);
    // The 850 mb parcel (Showalter): saturated adiabat above its LCL.
    const float plcl = lcl_pres(20 + K, 14 + K, 850), tlcl = lcl_temp(20 + K, 850, plcl);
    const float tp = temp_on_satad(thetae_on_satad(tlcl, plcl), 500) - K;
    EXPECT_NEAR(lifted_index(s.data(), n(s), 100, 850, 0, 500), -12 - tp, 1e-3);
    // A top below the LCL: the dry adiabat.
    Sounding dry = s;
    for (UPA_level &l : dry) l.td = l.t - 30;
    const float p850dry = lcl_pres(20 + K, -10 + K, 850);
    ASSERT_LT(p850dry, 700);
    UPA_level at700;
    UPA_interp(dry.data(), n(dry), 100, &at700, 700);
    EXPECT_NEAR(lifted_index(dry.data(), n(dry), 100, 850, 0, 700),
                at700.t - (temp_on_dryad(pot_temp(20 + K, 850), 700) - K), 1e-3);
    // No dew point: lifted dry all the way.
    dry[0].td = M;
    EXPECT_NEAR(lifted_index(dry.data(), n(dry), 100, 850, 0, 500),
                -12 - (temp_on_dryad(pot_temp(20 + K, 850), 500) - K), 1e-3);
    // A 100 mb mixed layer from 850 mb.
    float wbar, obar;
    layer_parcel_mean(s.data(), n(s), 100, 850, 750, &wbar, &obar);
    const float t = temp_on_dryad(obar, 850), td = temp_on_mixrat(wbar, 850);
    const float pl = lcl_pres(t, td, 850), tl = lcl_temp(t, 850, pl);
    EXPECT_NEAR(lifted_index(s.data(), n(s), 100, 850, 100, 500),
                -12 - (temp_on_satad(thetae_on_satad(tl, pl), 500) - K), 1e-3);
    // First level above 500 mb; a top above the sounding.
    Sounding high(s.begin() + 2, s.end());
    high[0].p = 450;
    EXPECT_EQ(lifted_index(high.data(), n(high), 100, 450, 0, 300), M);
    EXPECT_EQ(lifted_index(s.data(), n(s), 100, 850, 0, 200), M);
}

}  // namespace
