// Sounding variables at one level and the layer means in ln p.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zevupa.h"

namespace {

constexpr float M = MISSING_F;

std::string &out()
{
    static std::string text;
    return text;
}
void capture(M_type, const std::string &text) { out() += text; }

float mean(const char *name, std::vector<UPA_level> &lev, int coord, float bottom, float top)
{
    std::string n = name;
    return mean_value(n.data(), lev.data(), static_cast<int>(lev.size()), coord, bottom, top);
}

TEST(UpaVariableCalc, EveryCodeWithAndWithoutDewPoint)
{
    const float T = 288.15f, Td = 278.15f, p = 850;
    struct Case {
        int code;
        float value;      // with the dew point
        float value_dry;  // dew point missing
    };
    const Case cases[] = {
        {1, 15, 15},
        {2, 5, M},
        {3, rel_hum(T, Td), M},
        {4, pot_temp(T, p), pot_temp(T, p)},
        {5, 10, M},  // not t + 9999
        {6, mix_ratio(Td, p), M},
        {7, spec_hum(Td, p), M},
        {8, vapor_pr(Td), M},
        {9, wet_bulb(T, Td, p), M},
        {10, wet_bulb_pot_temp(T, Td, p), M},
        {11, eq_pot_temp(T, Td, p), M},
        {12, virt_pot_temp(T, Td, p), M},
        {14, virt_temp(T, Td, p), M},
        {15, 1500, 1500},
        {16, 850, 850},
        {0, M, M},
        {13, M, M},
        {17, M, M},
        {-1, M, M},
    };
    UPA_level wet{850, 1500, 15, 5, 200, 30}, dry{850, 1500, 15, M, 200, 30};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_FLOAT_EQ(variable_calc(c.code, &wet), c.value);
        EXPECT_FLOAT_EQ(variable_calc(c.code, &dry), c.value_dry);
    }
    UPA_level none{M, M, M, M, M, M};
    for (int code : {3, 4, 6, 9, 11, 14}) EXPECT_EQ(variable_calc(code, &none), M) << code;
}

// t linear in ln p: 20 C at 1000 mb, 0 C at 500 mb, so that the mean over
// any layer is the temperature at its middle in ln p.
float t_lnp(double p) { return static_cast<float>(20 + 20 * std::log(p / 1000) / std::log(2.0)); }

class UpaMean : public ::testing::Test {
protected:
    void SetUp() override
    {
        MESS_reset();
        MESS_set_writer(capture);
        out().clear();
        for (float p : {1000.0f, 850.0f, 700.0f, 500.0f, 300.0f})
            lev.push_back({p, 10000 - 10 * p, t_lnp(p), t_lnp(p) - 5, M, M});
    }
    void TearDown() override { MESS_reset(); }
    std::vector<UPA_level> lev;
};

TEST_F(UpaMean, MeanInLnPressure)
{
    EXPECT_NEAR(mean("temp", lev, 100, 1000, 500), 10, 1e-4);
    // Off the levels, the value at the middle of the layer in ln p.
    EXPECT_NEAR(mean("temp", lev, 100, 950, 600), t_lnp(std::sqrt(950.0 * 600)), 1e-4);
    EXPECT_NEAR(mean("dewd", lev, 100, 950, 600), 5, 1e-4);
    EXPECT_EQ(mean("hag", lev, 100, 950, 600), mean("hght", lev, 100, 950, 600));
    // Without a distinct top: the value at the bottom.
    EXPECT_NEAR(mean("temp", lev, 100, 775, M), t_lnp(775), 1e-4);
    EXPECT_NEAR(mean("temp", lev, 100, 775, 775), t_lnp(775), 1e-4);
}

TEST_F(UpaMean, MissingResults)
{
    EXPECT_EQ(mean("wind", lev, 100, 1000, 500), M);
    EXPECT_EQ(mean("Temp", lev, 100, 1000, 500), M);
    EXPECT_EQ(mean("temp", lev, 100, M, 500), M);
    // No two present values in any segment.
    for (UPA_level &l : lev) l.td = M;
    EXPECT_EQ(mean("dewp", lev, 100, 1000, 500), M);
    // A sounding starting above 500 mb.
    std::vector<UPA_level> high(lev.begin() + 3, lev.end());
    high[0].p = 450;
    EXPECT_EQ(mean("temp", high, 100, 450, 300), M);
    std::vector<UPA_level> none;
    EXPECT_EQ(mean("temp", none, 100, 1000, 500), M);
    // One level: its value, unless a top is asked for.
    std::vector<UPA_level> one(lev.begin(), lev.begin() + 1);
    EXPECT_EQ(mean("temp", one, 100, 1000, M), 20);
    EXPECT_EQ(mean("temp", one, 100, 1000, 900), M);
}

TEST_F(UpaMean, BottomOffALevelAndOnlyTheLevelAboveTheTopWithTemperature)
{
    std::vector<UPA_level> gap = {{1000, M, 20, M, M, M}, {900, M, M, M, M, M}, {800, M, M, M, M, M},
                                  {700, M, 5, M, M, M},   {600, M, 0, M, M, M}};
    // Points: the bottom (950), level 3 (700, above the top) and the top (750).
    auto t_at = [](double p) { return 20 - 15 * std::log(1000 / p) / std::log(1000 / 700.0); };
    const double w1 = std::log(950 / 700.0), w2 = std::log(700 / 750.0);
    const double want = ((t_at(950) + 5) * w1 + (5 + t_at(750)) * w2) / (2 * (w1 + w2));
    MESS_set(1, 0x40000000);
    EXPECT_NEAR(mean("temp", gap, 100, 950, 750), want, 1e-4);
    EXPECT_NE(out().find("LB, 3  "), std::string::npos) << out();
    EXPECT_NE(out().find(" 3,LT  "), std::string::npos) << out();
}

TEST_F(UpaMean, TraceOfTheLayerAndItsSegments)
{
    std::vector<UPA_level> l = {{1000, M, 20, 10, M, M}, {900, M, 15, 5, M, M}, {800, M, 10, 0, M, M}};
    MESS_set(1, 0x40000000);
    const float got = mean("temp", l, 100, 1000, 800);
    EXPECT_NEAR(got, (35 * std::log(1000 / 900.0) + 25 * std::log(900 / 800.0)) / (2 * std::log(1000 / 800.0)), 1e-4);
    EXPECT_EQ(out(),
              "1-2   20.0  10.0   10.0   0.0\n"
              "LB, 1   20.0, 15.0 1000.0,900.0  20.0, 15.0\n"
              " 1,LT   15.0, 10.0 900.0,800.0  15.0, 10.0\n");
}

TEST_F(UpaMean, ParcelMeanOverTheWholeLayer)
{
    // The middle level at the layer's middle in ln p; no dew point above it.
    const float mid = std::sqrt(1000.0f * 800.0f);
    std::vector<UPA_level> l = {{1000, 100, 20, 15, M, M}, {mid, 1000, 16, 12, M, M}, {800, 1950, 12, M, M, M},
                                {700, 3000, 6, M, M, M}};
    float w, o;
    EXPECT_EQ(layer_parcel_mean(l.data(), 4, 100, 1000, 800, &w, &o), 0);
    const float w1 = mix_ratio(288.15f, 1000), w2 = mix_ratio(285.15f, mid);
    // The upper half without dew points counts as zero: half the mean.
    EXPECT_NEAR(w, (w1 + w2) / 4, 1e-4);
    const double o_want = (pot_temp(293.15f, 1000) + 2 * pot_temp(289.15f, mid) + pot_temp(285.15f, 800)) / 4;
    EXPECT_NEAR(o, o_want, 1e-3);

    // Bottom at the analysis surface; the top then counts in pressure.
    UPA_level *sfc = THERM_get_sfc();
    const UPA_level saved = *sfc;
    *sfc = l[0];
    float w_s, o_s;
    layer_parcel_mean(l.data(), 4, 1, 0, 800, &w_s, &o_s);
    EXPECT_FLOAT_EQ(w_s, w);
    EXPECT_FLOAT_EQ(o_s, o);
    *sfc = saved;

    // One level: its own values.
    layer_parcel_mean(l.data(), 1, 100, 1000, 800, &w, &o);
    EXPECT_FLOAT_EQ(w, w1);
    EXPECT_FLOAT_EQ(o, pot_temp(293.15f, 1000));
    // A top without a pressure (above the sounding in height) has no depth.
    layer_parcel_mean(l.data(), 4, 103, 100, 9000, &w, &o);
    EXPECT_EQ(w, M);
    EXPECT_EQ(o, M);
}

TEST_F(UpaMean, WindMeanSpeedIsTheScalarMean)
{
    std::vector<UPA_level> w = {{1000, 100, M, M, 0, 10}, {900, 1000, M, M, 180, 10}};
    WIND mean_wind;
    EXPECT_EQ(layer_wind_mean(w.data(), 2, 100, 1000, 900, &mean_wind), 1);
    EXPECT_FLOAT_EQ(mean_wind.spd, 10);
    EXPECT_EQ(layer_wind_mean(w.data(), 2, 103, 100, 1000, &mean_wind), 1);
    EXPECT_FLOAT_EQ(mean_wind.spd, 10);
}

TEST_F(UpaMean, WindMeanDirectionAndLayerEnds)
{
    // 20 kt from 270 below and 20 kt from 360 above: the mean vector points
    // from 315.
    std::vector<UPA_level> w = {{1000, 100, M, M, 270, 20}, {900, 1000, M, M, M, M}, {800, 2000, M, M, 360, 20},
                                {700, 3100, M, M, 360, 20}};
    WIND m;
    EXPECT_EQ(layer_wind_mean(w.data(), 4, 100, 1000, 800, &m), 1);
    EXPECT_NEAR(m.dir, 315, 1e-3);
    EXPECT_NEAR(m.spd, 20, 1e-4);
    // A top above the highest wind level: the mean of what there is, 0.
    EXPECT_EQ(layer_wind_mean(w.data(), 4, 103, 100, 6000, &m), 0);
    EXPECT_NE(m.dir, M);
    // Nothing averaged.
    std::vector<UPA_level> calm = {{1000, 100, M, M, M, M}, {900, 1000, M, M, M, M}};
    EXPECT_EQ(layer_wind_mean(calm.data(), 2, 100, 1000, 900, &m), 0);
    EXPECT_EQ(m.dir, M);
    EXPECT_EQ(m.spd, M);
}

TEST_F(UpaMean, WindMeanRequests)
{
    std::vector<UPA_level> w = {{1000, 100, M, M, 270, 20}, {800, 2000, M, M, 360, 20}};
    WIND m{1, 1};
    struct Case {
        int coord;
        float bottom, top;
        int ret;
        float dir, spd;
    };
    const Case cases[] = {
        {100, 500, 850, -1, M, M},   // top below the bottom in pressure
        {1, 500, 850, -1, M, M},
        {103, 3000, 0, -1, M, M},    // and in height
        {100, 1000, M, 1, 270, 20},  // no top: the wind at the bottom
        {103, 2000, 2000, 1, 360, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.coord);
        EXPECT_EQ(layer_wind_mean(w.data(), 2, c.coord, c.bottom, c.top, &m), c.ret);
        EXPECT_EQ(m.dir, c.dir);
        EXPECT_EQ(m.spd, c.spd);
    }
    EXPECT_EQ(layer_wind_mean(w.data(), 1, 100, 900, 800, &m), 0);
    EXPECT_EQ(m.dir, 270);
    EXPECT_EQ(layer_wind_mean(w.data(), 0, 100, 900, 800, &m), -1);
}

}  // namespace
