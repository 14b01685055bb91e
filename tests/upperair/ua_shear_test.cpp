// Storm-relative helicity, layer shear, bulk Richardson number and the
// energy-helicity index on made-up wind soundings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "zevupa.h"

namespace {

constexpr float M = MISSING_F;
constexpr float KNOT = 0.5144f;
constexpr double PI = std::numbers::pi;

using Sounding = std::vector<UPA_level>;
int n(const Sounding &s) { return static_cast<int>(s.size()); }

std::string &out()
{
    static std::string text;
    return text;
}
void capture(M_type, const std::string &text) { out() += text; }

// Wind levels every `dh` m from h0 to h1, wind (dir, m/s) given by `wind`
// of the height; pressures of a scale-height atmosphere.
Sounding winds(float h0, float h1, float dh, const std::function<void(float, float &, float &)> &wind)
{
    Sounding s;
    for (float h = h0; h <= h1 + 0.5f; h += dh) {
        float dir, ms;
        wind(h, dir, ms);
        s.push_back({1000 * std::exp(-h / 8000), h, M, M, dir, ms / KNOT});
    }
    return s;
}

// 20 m/s turning from 180 to 270 degrees over 0 to 3000 m above `base`.
Sounding turning(float base, float top)
{
    return winds(base, top, 100, [base](float h, float &dir, float &ms) {
        dir = 180 + 90 * (h - base) / 3000;
        ms = 20;
    });
}

int count(const std::string &text, const std::string &what)
{
    int k = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) k++;
    return k;
}

class UpaShear : public ::testing::Test {
protected:
    void SetUp() override
    {
        MESS_reset();
        MESS_set_writer(capture);
        out().clear();
    }
    void TearDown() override { MESS_reset(); }
    WIND calm{0, 0};
    HELICITY_params hp;
    SHEAR_params sp;
};

TEST_F(UpaShear, HelicityOfAQuarterCircle)
{
    Sounding s = turning(0, 3000);
    ASSERT_EQ(helicity(s.data(), n(s), 103, 0, 3000, &calm, &hp), 1);
    // |V|^2 times the turning: 400 pi/2 (30 steps of 3 degrees give
    // 400 * 30 * sin 3 degrees).
    EXPECT_NEAR(hp.tot_hel, 400 * PI / 2, 0.01 * 400 * PI / 2);
    EXPECT_NEAR(hp.pos_hel, 400 * 30 * std::sin(3 * PI / 180), 0.5);
    EXPECT_EQ(hp.neg_hel, 0);
    EXPECT_NEAR(hp.dir_shr, 90, 0.01);
    EXPECT_NEAR(hp.ave_hel, hp.tot_hel / 3000, 1e-4);
    // Pure turning: all shear vorticity is streamwise, 20 m/s * 3 degrees
    // per 100 m.
    EXPECT_NEAR(hp.hor_vort, 20 * (3 * PI / 180) / 100, 1e-5);
    EXPECT_NEAR(hp.stm_vort, hp.hor_vort, 1e-6);
    EXPECT_NEAR(hp.rel_hel, 1, 1e-4);

    // Backing gives the same amount, negative.
    Sounding back = winds(0, 3000, 100, [](float h, float &dir, float &ms) {
        dir = 270 - 90 * h / 3000;
        ms = 20;
    });
    ASSERT_EQ(helicity(back.data(), n(back), 103, 0, 3000, &calm, &hp), 1);
    EXPECT_NEAR(hp.tot_hel, -400 * PI / 2, 0.01 * 400 * PI / 2);
    EXPECT_EQ(hp.pos_hel, 0);
    EXPECT_NEAR(hp.dir_shr, -90, 0.01);
}

TEST_F(UpaShear, HelicitySteps)
{
    // A surface at 300 m: steps at 400 ... 3300 m, the last on the top
    // level thanks to the 10 m margin.
    Sounding s = turning(300, 3300);
    MESS_set(1, 0x40000000);
    ASSERT_EQ(helicity(s.data(), n(s), 103, 300, 3300, &calm, &hp), 1);
    EXPECT_EQ(count(out(), " = "), 30) << out();
    EXPECT_NE(out().find("3300.0 270.0- 38.9"), std::string::npos) << out();
    EXPECT_NEAR(hp.tot_hel, 400 * PI / 2, 0.01 * 400 * PI / 2);

    // Winds ending at 2000 m, top 3000 m: the top taken at the last level,
    // steps to 2010 m, result 0.
    out().clear();
    Sounding low = turning(0, 2000);
    ASSERT_EQ(helicity(low.data(), n(low), 103, 0, 3000, &calm, &hp), 0);
    EXPECT_EQ(count(out(), " = "), 20);
    EXPECT_NEAR(hp.dir_shr, 60, 0.01);
    EXPECT_NEAR(hp.pos_hel, 400 * 20 * std::sin(3 * PI / 180), 0.5);
}

TEST_F(UpaShear, HelicityOfAStraightHodograph)
{
    // u = 5 + 10 z/3000, v = 2 + 4 z/3000 m/s; the storm moves with the
    // wind at 1500 m, on the line: every contribution is the cross product
    // of parallel vectors.
    auto line = [](float h, float &dir, float &ms) {
        vect2wind(5 + 10 * h / 3000, 2 + 4 * h / 3000, &dir, &ms);
    };
    Sounding s = winds(0, 3000, 100, line);
    WIND storm;
    line(1500, storm.dir, storm.spd);
    storm.spd /= KNOT;
    ASSERT_EQ(helicity(s.data(), n(s), 103, 0, 3000, &storm, &hp), 1);
    EXPECT_NEAR(hp.tot_hel, 0, 0.05);
    // The same winds with a storm off the line do have helicity.
    WIND off{0, 10};
    ASSERT_EQ(helicity(s.data(), n(s), 103, 0, 3000, &off, &hp), 1);
    EXPECT_GT(std::fabs(hp.tot_hel), 10);
}

TEST_F(UpaShear, HelicityRefusals)
{
    Sounding s = turning(0, 3000);
    WIND nodir{M, 20};
    EXPECT_EQ(helicity(s.data(), n(s), 103, 0, 3000, &nodir, &hp), 0);
    for (float v : {hp.dir_shr, hp.pos_hel, hp.neg_hel, hp.tot_hel, hp.ave_hel, hp.rel_hel, hp.hor_vort, hp.stm_vort})
        EXPECT_EQ(v, M);
    EXPECT_EQ(helicity(s.data(), 1, 103, 0, 3000, &calm, &hp), 0);
    EXPECT_EQ(hp.tot_hel, M);
    Sounding high = turning(5100, 8100);
    EXPECT_EQ(helicity(high.data(), n(high), 103, 5100, 8100, &calm, &hp), 0);
    // A bottom below the winds has no height.
    EXPECT_EQ(helicity(s.data(), n(s), 100, 1100, 700, &calm, &hp), -1);
    EXPECT_EQ(hp.tot_hel, M);
    // In pressure: from the ground (1000 mb) to about 3000 m.
    EXPECT_EQ(helicity(s.data(), n(s), 100, 1000, 1000 * std::exp(-3000 / 8000.0f), &calm, &hp), 1);
    EXPECT_NEAR(hp.tot_hel, 400 * PI / 2, 0.02 * 400 * PI / 2);
}

TEST_F(UpaShear, ShearLayer)
{
    // Veering from 180 to 270: everything in pos_shr, (20, -20) m/s over
    // 3000 m.
    Sounding s = turning(0, 3000);
    EXPECT_EQ(shear_layer(s.data(), n(s), 103, 0, 3000, nullptr, &sp), 1);
    EXPECT_NEAR(sp.pos_shr, std::sqrt(800.0) / 3000, 1e-5);
    EXPECT_EQ(sp.neg_shr, 0);
    // Backing.
    Sounding back = winds(0, 3000, 500, [](float h, float &dir, float &ms) {
        dir = 270 - 90 * h / 3000;
        ms = 20;
    });
    EXPECT_EQ(shear_layer(back.data(), n(back), 103, 0, 3000, &calm, &sp), 1);
    EXPECT_EQ(sp.pos_shr, 0);
    EXPECT_NEAR(sp.neg_shr, std::sqrt(800.0) / 3000, 1e-5);
    // 350 to 10 degrees past north (d = -340) veers.
    Sounding north = {{1000, 0, M, M, 350, 20}, {940, 500, M, M, 10, 20}};
    EXPECT_EQ(shear_layer(north.data(), n(north), 103, 0, 500, nullptr, &sp), 1);
    EXPECT_GT(sp.pos_shr, 0);
    EXPECT_EQ(sp.neg_shr, 0);
    // Winds ending below the first step: nothing counted.
    Sounding low = turning(0, 400);
    EXPECT_EQ(shear_layer(low.data(), n(low), 103, 0, 3000, nullptr, &sp), 1);
    EXPECT_EQ(sp.pos_shr, M);
    EXPECT_EQ(sp.neg_shr, M);
    EXPECT_EQ(shear_layer(s.data(), 0, 103, 0, 3000, nullptr, &sp), 0);
    EXPECT_EQ(shear_layer(s.data(), n(s), 100, 1100, 700, nullptr, &sp), -1);
}

// Heights from a damaged file far beyond any sounding: a 100 m or 500 m
// step is lost in the rounding of the float, and the walks end at once
// rather than stepping without end.
TEST_F(UpaShear, AbsurdHeightsEndTheWalk)
{
    Sounding s = {{M, 0, M, M, 180, 10}};
    for (int i = 0; i < 4; i++) s.push_back({M, 1e30f * (1 + 0.25f * static_cast<float>(i)), M, M, 200.0f + 10 * i, 20});
    const float bottom = 1e30f, top = bottom + 3000;
    WIND storm{240, 25};
    EXPECT_EQ(helicity(s.data(), n(s), 103, bottom, top, &storm, &hp), 1);
    EXPECT_EQ(hp.tot_hel, 0);
    EXPECT_EQ(hp.hor_vort, 0);
    EXPECT_EQ(shear_layer(s.data(), n(s), 103, bottom, top, &storm, &sp), 1);
    EXPECT_EQ(sp.pos_shr, M);
    EXPECT_EQ(energy_helicity(s.data(), n(s), 103, bottom, &storm, 1000), 0);
}

TEST_F(UpaShear, BulkRichardsonAndEnergyHelicity)
{
    // Westerly wind growing from 5 m/s at the ground by 5 m/s per km.
    auto west = [](float h, float &dir, float &ms) {
        dir = 270;
        ms = 5 + 5 * h / 1000;
    };
    Sounding s = winds(0, 8000, 250, west);
    float brn, shear;
    ASSERT_EQ(bulk_richardson(s.data(), n(s), 100, 1000, 2000, &brn, &shear), 0);
    WIND m1, m2;
    ASSERT_EQ(layer_wind_mean(s.data(), n(s), 103, 0, 500, &m1), 1);
    ASSERT_EQ(layer_wind_mean(s.data(), n(s), 103, 0, 6000, &m2), 1);
    EXPECT_NEAR(shear, (m2.spd - m1.spd) * KNOT, 1e-3);
    EXPECT_NEAR(brn, 2000 / (0.5 * shear * shear), 1e-2);
    // Missing CAPE: the shear only.
    ASSERT_EQ(bulk_richardson(s.data(), n(s), 100, 1000, M, &brn, &shear), 0);
    EXPECT_EQ(brn, M);
    EXPECT_GT(shear, 5);
    // Winds ending at 4000 m: the 0-6000 m mean covers what there is.
    Sounding low = winds(0, 4000, 250, west);
    ASSERT_EQ(layer_wind_mean(low.data(), n(low), 103, 0, 6000, &m2), 0);
    ASSERT_EQ(bulk_richardson(low.data(), n(low), 103, 0, 2000, &brn, &shear), 0);
    EXPECT_NEAR(shear, (m2.spd - m1.spd) * KNOT, 1e-3);
    // Neither mean complete.
    Sounding stub = winds(0, 300, 100, west);
    EXPECT_EQ(bulk_richardson(stub.data(), n(stub), 103, 0, 2000, &brn, &shear), -1);
    EXPECT_EQ(shear, M);
    EXPECT_EQ(bulk_richardson(s.data(), 0, 103, 0, 2000, &brn, &shear), -1);

    // Energy-helicity index: positive helicity of 0-2000 m times CAPE.
    Sounding t = turning(0, 3000);
    ASSERT_EQ(helicity(t.data(), n(t), 103, 0, 2000, &calm, &hp), 1);
    EXPECT_NEAR(energy_helicity(t.data(), n(t), 100, 1000, &calm, 1600), hp.pos_hel * 1600 / 160000, 1e-4);
    EXPECT_EQ(energy_helicity(t.data(), n(t), 100, 1000, &calm, M), M);
    EXPECT_EQ(energy_helicity(t.data(), n(t), 100, M, &calm, 1600), M);
    WIND nodir{M, 0};
    EXPECT_EQ(energy_helicity(t.data(), n(t), 100, 1000, &nodir, 1600), M);
}

}  // namespace
