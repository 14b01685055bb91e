// Sounding interpolation in pressure, height and potential temperature,
// layer defaults, and the temperature, height and pressure fills.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zevupa.h"

namespace {

constexpr float M = MISSING_F;
constexpr double RD_G = 287.05 / 9.8;

void expect_level(const UPA_level &got, const UPA_level &want, double tol = 1e-4)
{
    auto near = [tol](float g, float w) { return (g == M && w == M) || (g != M && w != M && std::fabs(g - w) <= tol); };
    EXPECT_TRUE(near(got.p, want.p)) << "p " << got.p << " want " << want.p;
    EXPECT_TRUE(near(got.h, want.h)) << "h " << got.h << " want " << want.h;
    EXPECT_TRUE(near(got.t, want.t)) << "t " << got.t << " want " << want.t;
    EXPECT_TRUE(near(got.td, want.td)) << "td " << got.td << " want " << want.td;
    EXPECT_TRUE(near(got.dir, want.dir)) << "dir " << got.dir << " want " << want.dir;
    EXPECT_TRUE(near(got.spd, want.spd)) << "spd " << got.spd << " want " << want.spd;
}

// Fraction of the way from p1 to p2 at p, linear in ln p.
double lnfrac(double p1, double p2, double p) { return std::log(p1 / p) / std::log(p1 / p2); }

TEST(UpaThick, LayerDefaultsByClass)
{
    struct Case {
        int coord;
        float at, thick, top, bottom;
    };
    const Case cases[] = {
        {100, 850, M, 840, 870},   {1, 850, M, 840, 870},    {116, 500, 50, 450, 550},
        {103, 1000, M, 1050, 800}, {106, 1000, 10, 1010, 990},
        {113, 300, M, 305, 298},   {114, 300, 3, 303, 297},
        {0, 850, M, M, M},          // no class: no default
        {0, 850, 10, 860, 840},     // an explicit thickness counts upward
        {100, M, M, M, M},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.coord);
        EXPECT_EQ(UPA_thick_top(c.coord, c.at, c.thick), c.top);
        EXPECT_EQ(UPA_thick_bottom(c.coord, c.at, c.thick), c.bottom);
    }
}

TEST(UpaGetLevel, CoordinateValuesByClass)
{
    UPA_level l{850, 1500, 15, 5, M, M};
    EXPECT_FLOAT_EQ(UPA_get_level(100, &l), -std::log(850.0f));
    EXPECT_FLOAT_EQ(UPA_get_level(1, &l), -std::log(850.0f));
    EXPECT_EQ(UPA_get_level(104, &l), 1500);
    EXPECT_FLOAT_EQ(UPA_get_level(113, &l), pot_temp(288.15f, 850));
    EXPECT_EQ(UPA_get_level(0, &l), M);
    EXPECT_EQ(UPA_get_level(107, &l), M);
    UPA_level none{0, M, M, M, M, M};
    EXPECT_EQ(UPA_get_level(100, &none), M);
    EXPECT_EQ(UPA_get_level(103, &none), M);
    EXPECT_EQ(UPA_get_level(113, &none), M);
}

class UpaInterp : public ::testing::Test {
protected:
    // Dew point missing at 800, wind missing at 700.
    std::vector<UPA_level> prof = {
        {1000, 100, 20, 15, 350, 10}, {900, 990, 14, 10, 10, 20}, {800, 1950, 8, M, 30, 30},
        {700, 3000, 0, -10, M, M},    {500, 5600, -15, -25, 270, 50},
    };
    UPA_level r;
    int at(int coord, float v) { return UPA_interp(prof.data(), static_cast<int>(prof.size()), coord, &r, v); }
};

TEST_F(UpaInterp, BelowTheFirstLevelWithinTheTolerance)
{
    EXPECT_EQ(at(100, 1005), 0);
    expect_level(r, prof[0]);
    EXPECT_EQ(at(100, 1020), 0);
    expect_level(r, {M, M, M, M, M, M});
    // Exactly on the first level: the level from 1 upward is the index.
    EXPECT_EQ(at(100, 1000), 1);
    expect_level(r, prof[0]);
}

TEST_F(UpaInterp, OnALevelTakesItsValues)
{
    EXPECT_EQ(at(100, 900), 1);
    expect_level(r, prof[1]);
    EXPECT_EQ(at(102, 700), 3);
    // Fields missing on the level come from the levels around it.
    const double f = lnfrac(800, 500, 700);
    expect_level(r, {700, 3000, 0, -10, static_cast<float>(30 - 120 * f + 360), static_cast<float>(30 + 20 * f)}, 1e-3);
}

TEST_F(UpaInterp, EachFieldBetweenItsOwnNeighbours)
{
    const float p = std::sqrt(1000.0f * 900.0f);  // halfway in ln p
    EXPECT_EQ(at(100, p), 1);
    EXPECT_EQ(r.p, p);
    EXPECT_NEAR(r.h, 545, 0.01);
    EXPECT_NEAR(r.t, 17, 1e-4);
    EXPECT_NEAR(r.td, 12.5, 1e-4);
    EXPECT_NEAR(r.spd, 15, 1e-4);
    // 350 below and 10 above meet at north (360), not at 180.
    EXPECT_NEAR(std::remainder(r.dir, 360.0), 0, 1e-3) << r.dir;
    at(100, 960);
    EXPECT_NEAR(r.dir, 350 + 20 * lnfrac(1000, 900, 960), 1e-3);

    EXPECT_EQ(at(100, 750), 3);
    const double f = lnfrac(900, 700, 750);
    EXPECT_NEAR(r.td, 10 - 20 * f, 1e-4);  // across the missing 800 mb dew point
    EXPECT_NEAR(r.t, 8 - 8 * lnfrac(800, 700, 750), 1e-4);

    // From 30 to 270 degrees the shorter way runs back past north.
    at(100, 600);
    const double g = lnfrac(800, 500, 600);
    EXPECT_NEAR(r.dir, 30 - 120 * g + 360, 1e-3);
    EXPECT_NEAR(r.spd, 30 + 20 * g, 1e-3);

    // And from 10 to 350 forward past north.
    prof[0].dir = 10;
    prof[1].dir = 350;
    at(100, 960);
    EXPECT_NEAR(r.dir, 10 - 20 * lnfrac(1000, 900, 960), 1e-3);
    at(100, 920);
    EXPECT_NEAR(r.dir, 370 - 20 * lnfrac(1000, 900, 920), 1e-3);
}

TEST_F(UpaInterp, AboveTheTopOnlyTheTarget)
{
    EXPECT_EQ(at(100, 400), 5);
    expect_level(r, {400, M, M, M, M, M});
    EXPECT_EQ(at(103, 9000), 5);
    expect_level(r, {M, 9000, M, M, M, M});
    EXPECT_EQ(at(100, M), 0);
    expect_level(r, {M, M, M, M, M, M});
    EXPECT_EQ(at(100, -5), 0);
    expect_level(r, {M, M, M, M, M, M});
}

TEST_F(UpaInterp, ManyTargetsAtOnce)
{
    float values[] = {1005, 950, 600, 400};
    UPA_level res[4];
    EXPECT_EQ(UPA_interp_levels(prof.data(), 5, 100, values, res, 4), 5);
    for (int j = 0; j < 4; j++) {
        at(100, values[j]);
        expect_level(res[j], r, 0);
    }
}

TEST_F(UpaInterp, PressureAcrossAWideGapInHeight)
{
    // 1000 and 600 mb are 400 mb apart: a height between them takes the
    // pressure of a level within 3 m, or nothing at all.
    std::vector<UPA_level> wide = {{1000, 100, 20, 10, 180, 10}, {600, 4200, -5, -15, 270, 40}};
    UPA_level res;
    UPA_interp(wide.data(), 2, 103, &res, 102);
    EXPECT_EQ(res.p, 1000);
    EXPECT_EQ(res.h, 102);
    EXPECT_NEAR(res.t, 20 - 25 * 2 / 4100.0, 1e-4);
    UPA_interp(wide.data(), 2, 103, &res, 4198);
    EXPECT_EQ(res.p, 600);
    UPA_interp(wide.data(), 2, 103, &res, 2000);
    expect_level(res, {M, M, M, M, M, M});
    // A narrower gap interpolates.
    wide[1].p = 750;
    UPA_interp(wide.data(), 2, 103, &res, 2150);
    EXPECT_NEAR(res.p, 875, 1e-3);
}

TEST_F(UpaInterp, PotentialTemperatureFillsTemperaturesFirst)
{
    prof[2].t = M;  // filled in place from 900 and 700 mb, linear in p
    const float theta900 = pot_temp(287.15f, 900);
    EXPECT_EQ(at(113, theta900), 1);
    EXPECT_EQ(r.p, 900);
    EXPECT_EQ(r.t, 14);
    EXPECT_EQ(prof[2].t, 7);

    // The profile ends at the first missing temperature after a present one:
    // a level above a gap that no fill closes (no pressure) is out of reach.
    std::vector<UPA_level> cut = {{1000, 100, 20, M, M, M}, {900, 990, 14, M, M, M}, {M, 1950, M, M, M, M},
                                  {700, 3000, 0, M, M, M}};
    EXPECT_EQ(UPA_interp(cut.data(), 4, 114, &r, pot_temp(287.15f, 900)), 1);
    EXPECT_EQ(r.p, 900);
    EXPECT_EQ(UPA_interp(cut.data(), 4, 114, &r, pot_temp(273.15f, 700)), 2);
    expect_level(r, {M, M, M, M, M, M});
}

TEST_F(UpaInterp, SurfaceCoordinateReadsTheAnalysisSurface)
{
    EXPECT_EQ(at(1, 850), 0);
    expect_level(r, {M, M, M, M, M, M});
    UPA_level *sfc = THERM_get_sfc();
    const UPA_level saved = *sfc;
    *sfc = {900, 990, 14, 10, 10, 20};
    EXPECT_EQ(at(1, 0), 1);
    expect_level(r, prof[1]);
    *sfc = saved;
}

TEST(UpaInterpLong, ProfilesLongerThanThreeHundredLevels)
{
    std::vector<UPA_level> prof;
    for (int i = 0; i < 450; i++) prof.push_back({1000.0f - 2 * i, 10.0f * i, 20.0f - 0.1f * i, M, M, M});
    UPA_level r;
    EXPECT_EQ(UPA_interp(prof.data(), 450, 100, &r, 103), 449);
    EXPECT_NEAR(r.t, 20 - 0.1 * (448 + lnfrac(104, 102, 103)), 1e-3);
    EXPECT_EQ(UPA_interp(prof.data(), 450, 103, &r, 4485), 449);
    EXPECT_NEAR(r.p, 103, 0.01);
}

// ---- fills

TEST(UpaCalcTemp, LinearInPressureBetweenKnownTemperatures)
{
    UPA_level l[] = {{1000, M, 20, M, M, M}, {950, M, M, M, M, M}, {900, M, M, M, M, M},
                     {800, M, 5, M, M, M},   {700, M, M, M, M, M}};
    EXPECT_EQ(UPA_calc_temp(l, 5), 0);
    EXPECT_FLOAT_EQ(l[1].t, 16.25f);
    EXPECT_FLOAT_EQ(l[2].t, 12.5f);
    EXPECT_EQ(l[4].t, M);  // nothing above
}

// Heights of an isothermal atmosphere at T (K) from (p0, h0).
float isothermal_h(double T, double p0, double h0, double p) { return static_cast<float>(h0 + RD_G * T * std::log(p0 / p)); }

TEST(UpaCalcHeight, MatchesKnownHeightsAndCorrectsBetween)
{
    const double T = 263.15;  // -10 C
    std::vector<float> ps = {1000, 950, 900, 850, 800, 700, 600};
    std::vector<UPA_level> l;
    for (float p : ps) l.push_back({p, M, -10, M, M, M});
    l[0].h = 100;
    l[3].h = isothermal_h(T, 1000, 100, 850) + 30;  // 30 m above the hypsometric height
    l.push_back({});                                  // the room after the last level
    EXPECT_EQ(UPA_calc_height(l.data(), 7), 0);
    EXPECT_EQ(l[0].h, 100);
    EXPECT_FLOAT_EQ(l[3].h, isothermal_h(T, 1000, 100, 850) + 30);
    // The misfit spread linearly in pressure.
    for (int i : {1, 2})
        EXPECT_NEAR(l[i].h, isothermal_h(T, 1000, 100, ps[i]) + 30 * (1000 - ps[i]) / 150, 0.01) << i;
    // Above the last known height: integrated without correction.
    for (int i : {4, 5, 6}) EXPECT_NEAR(l[i].h, isothermal_h(T, 850, l[3].h, ps[i]), 0.01) << i;
    EXPECT_EQ(l[7].p, M);
    EXPECT_EQ(l[7].h, M);
    EXPECT_EQ(l[7].t, M);
}

TEST(UpaCalcHeight, FirstLevelFromTheNextKnownHeight)
{
    UPA_level l[] = {{1000, M, 20, M, M, M}, {900, 1000, 10, M, M, M}, {}};
    EXPECT_EQ(UPA_calc_height(l, 2), 0);
    EXPECT_NEAR(l[0].h, 1000 - RD_G * 288.15 * std::log(1000.0 / 900), 0.01);
}

TEST(UpaCalcHeight, OnlyTheFirstHeightIsAFailure)
{
    UPA_level l[] = {{1000, 100, 20, M, M, M}, {900, M, 10, M, M, M}, {800, M, 5, M, M, M}, {1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(UPA_calc_height(l, 3), -1);
    EXPECT_EQ(l[1].h, M);
    EXPECT_EQ(l[2].h, M);
    EXPECT_EQ(l[3].p, M);
    EXPECT_EQ(l[3].h, M);
    EXPECT_EQ(l[3].t, M);
    EXPECT_EQ(l[3].td, 4);
}

TEST(UpaCalcHeight, TwoKnownLevelsOfOnePressureGiveFiniteHeights)
{
    // Real soundings repeat a pressure; the correction then has no span.
    UPA_level l[] = {{900, 1000, 10, M, M, M}, {900, M, 10, M, M, M}, {900, 1010, 10, M, M, M},
                     {850, M, 8, M, M, M},     {}};
    EXPECT_EQ(UPA_calc_height(l, 4), 0);
    EXPECT_EQ(l[1].h, 1000);
    EXPECT_EQ(l[2].h, 1010);
    EXPECT_NEAR(l[3].h, 1010 + RD_G * 282.15 * std::log(900.0 / 850), 0.01);
}

TEST(UpaCalcPress, IsothermalWindProfile)
{
    const double T = 250;
    auto p_at = [T](double h) { return static_cast<float>(1000 * std::exp(-(h - 100) / (RD_G * T))); };
    std::vector<UPA_level> l = {{1000, 100, M, M, 180, 10}, {M, 500, M, M, 200, 20}, {M, 1500, M, M, 210, 25},
                                {p_at(3000), 3000, M, M, 220, 30}, {M, 4000, M, M, 230, 35}, {}};
    EXPECT_EQ(UPA_calc_press(l.data(), 5), 0);
    EXPECT_EQ(l[0].p, 1000);
    EXPECT_NEAR(l[1].p, p_at(500), 0.01);
    EXPECT_NEAR(l[2].p, p_at(1500), 0.01);
    // Above the last pressure, with no temperature anywhere in the profile:
    // the standard atmosphere at the height of the level.
    EXPECT_NEAR(l[4].p, l[3].p * std::exp(-1000 / (RD_G * (288.15 - 0.0065 * 4000))), 0.01);
    EXPECT_EQ(l[5].p, M);
    EXPECT_EQ(l[5].h, M);
}

TEST(UpaCalcPress, FirstLevelHeightAndPressure)
{
    // Without a height: from the next pressure at 273.15 K (no temperatures).
    UPA_level a[] = {{1000, M, M, M, 180, 10}, {900, 1000, M, M, 200, 20}, {}};
    UPA_calc_press(a, 2);
    EXPECT_NEAR(a[0].h, 1000 - RD_G * 273.15 * std::log(1000.0 / 900), 0.01);
    // Without a pressure: from the next level in the standard atmosphere
    // (the first level's temperature less 6.5 K/km).
    UPA_level b[] = {{M, 0, 15, M, 180, 10}, {900, 1000, M, M, 200, 20}, {}};
    UPA_calc_press(b, 2);
    EXPECT_NEAR(b[0].p, 900 * std::exp(1000 / (RD_G * (288.15 - 6.5))), 0.01);
    // Neither a height nor a pressure anywhere: the height becomes 0 and the
    // pressures stay missing rather than taking values from nothing.
    UPA_level c[] = {{M, M, M, M, 180, 10}, {M, 500, M, M, 200, 20}, {}};
    UPA_calc_press(c, 2);
    EXPECT_EQ(c[0].h, 0);
    EXPECT_EQ(c[0].p, M);
    EXPECT_EQ(c[1].p, M);
}

TEST(UpaCalcPress, EqualPressuresTakeTheFallbackTemperature)
{
    UPA_level l[] = {{1000, 0, M, M, 180, 10}, {M, 500, M, M, 200, 20}, {1000, 1000, M, M, 210, 25}, {}};
    UPA_calc_press(l, 3);
    EXPECT_NEAR(l[1].p, 1000 * std::exp(-500 / (RD_G * (288.15 - 0.0065 * 500))), 0.01);
}

}  // namespace
