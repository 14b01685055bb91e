// Model soundings from grids: the pressure step from "plot_param", the
// ladder filled from isobaric grids, the surface inserted by its pressure
// with levels below ground blanked, missing surface values interpolated,
// the units of sounding records, too few grids refused; and the sounding
// at a grid node of the GFS file of the shared data beside ecCodes' values.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "core/calc.h"
#include "core/vecttool.h"
#include "gridcalc/grd_intern.h"
#include "upperair/ua_tool.h"

using namespace gridcalc_test;

namespace {

constexpr float K0 = 273.15f;

// One grid of a sounding file: its level, variable and constant value.
struct Field {
    int ltype, level, var;
    float value;
    const char *units;
};

float t_at(int p) { return 290.0f - 0.06f * static_cast<float>(1000 - p); }
float h_at(int p) { return 10.0f * static_cast<float>(1000 - p) + 100.0f; }

// Isobaric grids of height, temperature, humidity and wind at each level.
std::vector<Field> isobaric(const std::vector<int> &levels)
{
    std::vector<Field> f;
    for (int p : levels) {
        f.push_back({100, p, 7, h_at(p), "m"});
        f.push_back({100, p, 11, t_at(p), "K"});
        f.push_back({100, p, 52, 50, "%"});
        f.push_back({100, p, 33, 10, "m/s"});
        f.push_back({100, p, 34, 0, "m/s"});
    }
    return f;
}

std::vector<int> every_50mb()
{
    std::vector<int> v;
    for (int p = 1000; p >= 50; p -= 50) v.push_back(p);
    return v;
}

class GridSound : public GridFileTest {
protected:
    std::vector<UPA_level> sm = std::vector<UPA_level>(42);
    int num = 0;
    float sfcp = 0;
    void SetUp() override
    {
        GridFileTest::SetUp();
        UPA_tool_reset();
        FLAG_set(FLAG_FCST_TIME, 12);
    }
    void TearDown() override
    {
        UPA_tool_reset();
        GridFileTest::TearDown();
    }
    // Writes the fields as 3x3 grids around 40N 100W, hour 12, and builds
    // the sounding at 40N 100W from them.
    int sound(const std::vector<Field> &fields)
    {
        std::vector<Grid> grids(fields.size());
        std::vector<GRD_report *> recs;
        for (size_t k = 0; k < fields.size(); ++k) {
            const Field &f = fields[k];
            dated_grid(grids[k], 3, 3, [&](int) { return f.value; }, f.var, f.level);
            grids[k].r.ltype = f.ltype;
            std::snprintf(grids[k].r.units, sizeof grids[k].r.units, "%s", f.units);
            std::snprintf(grids[k].r.datim, sizeof grids[k].r.datim, "12Z 15 MAR 24 F%03d", 12);
            recs.push_back(&grids[k].r);
        }
        const std::string p = save("snd.grd", 3, recs);
        int type = 0;
        const int fd = GRD_open(p.c_str(), 0, &type);
        EXPECT_GE(fd, 0);
        GRD_info info;
        GRD_getinfo(fd, &info);
        const int r = GRD_get_sound(fd, 40, -100, sm.data(), &num, &sfcp);
        GRD_close(fd);
        return r;
    }
    // The index of the level of pressure p, -1 when none.
    int at(float p) const
    {
        for (int k = 0; k < num; ++k)
            if (std::fabs(sm[k].p - p) < 0.01f) return k;
        return -1;
    }
};

}  // namespace

TEST_F(GridSound, PressureStepFromPlotParameters)
{
    struct Case {
        const char *param;
        float step;
    } cases[] = {
        {"dpres=25", 25}, {"DPRES=25", 25}, {"bar,dpres=25", 25}, {"dpres=30", 50},
        {"dpres=", 50},   {"dpres", 50},    {"nodpres=25", 50},   {nullptr, 50},
    };
    for (const Case &c : cases) {
        GRD_table_reset();
        RES_reset();
        if (c.param) RES_put("plot_param", c.param);
        EXPECT_EQ(GRD_snd_param(), 0);
        EXPECT_EQ(grd_state().sound_dp, c.step) << (c.param ? c.param : "unset");
    }
    GRD_table_reset();
    GRD_set_sound_dp(25);
    GRD_set_sound_dp(50);  // only 25 is taken: the step stays
    EXPECT_EQ(grd_state().sound_dp, 25);
}

TEST_F(GridSound, SurfaceBetweenTheFirstTwoLevels)
{
    std::vector<int> levels = every_50mb();
    levels.push_back(925);   // not a multiple of the 50 mb step
    levels.push_back(1050);  // below the ladder
    levels.push_back(30);    // above it
    std::vector<Field> f = isobaric(levels);
    f.push_back({1, 0, 1, 98500, "Pa"});
    f.push_back({105, 2, 11, 288, "K"});
    f.push_back({105, 2, 52, 80, "%"});
    f.push_back({105, 10, 33, 5, "m/s"});
    f.push_back({105, 10, 34, 5, "m/s"});
    ASSERT_EQ(sound(f), 1) << all_messages();
    EXPECT_NE(all_messages().find("Searching file for grids...\n"), std::string::npos);
    EXPECT_FLOAT_EQ(sfcp, 985);
    ASSERT_EQ(num, 21);
    EXPECT_STREQ(UPA_get_datim(), "12Z 15 MAR 24 F012");

    // 1000 mb lies below ground: pressure and height stay, the rest goes.
    EXPECT_EQ(sm[0].p, 1000);
    EXPECT_EQ(sm[0].h, h_at(1000));
    EXPECT_EQ(sm[0].t, -9999.0f);
    EXPECT_EQ(sm[0].td, -9999.0f);
    EXPECT_EQ(sm[0].dir, -9999.0f);
    EXPECT_EQ(sm[0].spd, -9999.0f);
    // The surface: C, dew point from the humidity, wind from the components
    // in knots, its height filled between the levels around it.
    const UPA_level &s = sm[1];
    EXPECT_FLOAT_EQ(s.p, 985);
    EXPECT_NEAR(s.t, 288 - K0, 1e-4);
    EXPECT_NEAR(s.td, dew_temp(288, 80) - K0, 1e-4);
    EXPECT_NEAR(s.dir, 225, 1e-3);
    EXPECT_NEAR(s.spd, std::sqrt(50.0) * 1.944, 1e-3);
    EXPECT_GT(s.h, h_at(1000));
    EXPECT_LT(s.h, h_at(950));
    // The ladder above: every 50 mb from 950 to 50, heights in metres.
    for (int k = 2; k < num; ++k) {
        const int p = 1000 - 50 * (k - 1);
        EXPECT_EQ(sm[k].p, p) << k;
        EXPECT_EQ(sm[k].h, h_at(p)) << p;
        EXPECT_NEAR(sm[k].t, t_at(p) - K0, 1e-4) << p;
        EXPECT_NEAR(sm[k].td, dew_temp(t_at(p), 50) - K0, 1e-4) << p;
        EXPECT_NEAR(sm[k].dir, 270, 1e-3) << p;
        EXPECT_NEAR(sm[k].spd, 19.44, 1e-3) << p;
    }
}

TEST_F(GridSound, TwentyFiveMbLadder)
{
    RES_put("plot_param", "dpres=25");
    GRD_snd_param();
    std::vector<int> levels = every_50mb();
    levels.push_back(925);
    std::vector<Field> f = isobaric(levels);
    f.push_back({1, 0, 1, 98500, "Pa"});
    f.push_back({105, 10, 33, 5, "m/s"});
    f.push_back({105, 10, 34, 5, "m/s"});
    ASSERT_EQ(sound(f), 1) << all_messages();
    // Surface at slot 1 above 1000 mb, 925 filled, the empty 25 mb levels
    // (975, 875, ...) removed.
    ASSERT_EQ(num, 22);
    EXPECT_EQ(sm[0].p, 1000);
    EXPECT_FLOAT_EQ(sm[1].p, 985);
    EXPECT_EQ(sm[2].p, 950);
    EXPECT_EQ(sm[3].p, 925);
    EXPECT_NEAR(sm[3].t, t_at(925) - K0, 1e-4);
    EXPECT_EQ(at(975), -1);
    EXPECT_EQ(sm[num - 1].p, 50);
    // The level above the surface was the empty 975 mb level: nothing to
    // interpolate the surface temperature from.
    EXPECT_EQ(sm[1].t, -9999.0f);
    EXPECT_NEAR(sm[1].dir, 225, 1e-3);
}

TEST_F(GridSound, MissingSurfaceValuesInterpolated)
{
    std::vector<Field> f = isobaric(every_50mb());
    f.push_back({1, 0, 1, 98500, "Pa"});
    ASSERT_EQ(sound(f), 1) << all_messages();
    ASSERT_EQ(num, 21);
    // Linear in pressure between 1000 mb (still whole then) and 950 mb.
    const float t = (985.0f - 950) * (t_at(1000) - t_at(950)) / 50 + t_at(950);
    EXPECT_FLOAT_EQ(sm[1].p, 985);
    EXPECT_NEAR(sm[1].t, t - K0, 1e-3);
    EXPECT_NEAR(sm[1].td, dew_temp(t, 50) - K0, 1e-3);
    EXPECT_NEAR(sm[1].dir, 270, 1e-3);
    EXPECT_NEAR(sm[1].spd, 19.44, 1e-3);
    EXPECT_EQ(sm[0].t, -9999.0f);
}

TEST_F(GridSound, SurfaceBelowTheLadder)
{
    std::vector<Field> f = isobaric(every_50mb());
    f.push_back({1, 0, 1, 101300, "Pa"});
    f.push_back({105, 10, 33, 0, "m/s"});
    f.push_back({105, 10, 34, -4, "m/s"});
    ASSERT_EQ(sound(f), 1) << all_messages();
    EXPECT_FLOAT_EQ(sfcp, 1013);
    ASSERT_EQ(num, 21);
    // Slot 0: no level below it, so its missing temperature stays missing.
    EXPECT_FLOAT_EQ(sm[0].p, 1013);
    EXPECT_EQ(sm[0].t, -9999.0f);
    EXPECT_EQ(sm[0].td, -9999.0f);
    EXPECT_NEAR(sm[0].dir, 0, 1e-3);
    EXPECT_NEAR(sm[0].spd, 4 * 1.944, 1e-4);
    // 1000 mb is above ground and whole.
    EXPECT_EQ(sm[1].p, 1000);
    EXPECT_NEAR(sm[1].t, t_at(1000) - K0, 1e-4);
}

TEST_F(GridSound, WithoutSurfacePressure)
{
    // Only six levels: the others are empty and removed.
    std::vector<Field> f = isobaric({1000, 850, 700, 500, 300, 200});
    ASSERT_EQ(sound(f), 1) << all_messages();
    EXPECT_EQ(sfcp, 1000);
    ASSERT_EQ(num, 6);
    const float expect[] = {1000, 850, 700, 500, 300, 200};
    for (int k = 0; k < num; ++k) EXPECT_EQ(sm[k].p, expect[k]) << k;
    EXPECT_NEAR(sm[0].t, t_at(1000) - K0, 1e-4);

    // A temperature without a height gets its height from the profile.
    f = isobaric({1000, 850, 700});
    f.erase(f.begin() + 5);  // the 850 mb height
    ASSERT_EQ(sound(f), 1) << all_messages();
    ASSERT_EQ(num, 3);
    EXPECT_GT(sm[1].h, h_at(1000));
    EXPECT_LT(sm[1].h, h_at(700));
}

TEST_F(GridSound, TooFewGridValues)
{
    // Nine values, and a tenth grid missing at the point.
    std::vector<Field> f = isobaric({1000, 850});
    f.pop_back();
    f.push_back({105, 2, 11, -9999, "K"});
    EXPECT_EQ(sound(f), 0);
    EXPECT_NE(all_messages().find("GRD_get_sound: Too few grids to make sounding: 9\n"), std::string::npos)
        << all_messages();
    // Ten values are enough.
    f.back().value = 280;
    messages().clear();
    EXPECT_EQ(sound(f), 1) << all_messages();
    // Another forecast hour matches nothing.
    FLAG_set(FLAG_FCST_TIME, 24);
    messages().clear();
    EXPECT_EQ(sound(isobaric(every_50mb())), 0);
    EXPECT_NE(all_messages().find("GRD_get_sound: Too few grids to make sounding: 0\n"), std::string::npos);
}

// ---- the GFS file of the shared data ----

namespace {

const std::string gfs = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";

class GfsSound : public GridSound {
protected:
    int fd = -1;
    void SetUp() override
    {
        GridSound::SetUp();
        if (!fs::exists(gfs)) GTEST_SKIP() << "GFS file not found: " << gfs;
        // The edition 2 lookup table and the unit table of the project.
        RES_put("file_path", ZEV_ETC_DIR);
        FLAG_set(FLAG_FCST_TIME, 120);
        int type = 0;
        fd = GRD_open(gfs.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        GRD_info info;
        GRD_getinfo(fd, &info);
        Grid g;
        int n = 0;
        if (GRD_read(fd, &g.r, 0, &n) != 0 || !g.r.grid)
            GTEST_SKIP() << "GRIB edition 2 values not decoded: " << gfs;
        messages().clear();
    }
    void TearDown() override
    {
        if (fd >= 0) GRD_close(fd);
        GridSound::TearDown();
    }
};

// The node's values at 40N 100W (260E), from ecCodes:
//   grib_get_data -w shortName=gh,typeOfLevel=isobaricInhPa,level=500 -F %.9g
//       gfs.t12z.pgrbf120.2p5deg.grib2 | awk '$1==40 && $2==260 {print $3}'
// for shortName gh, t, r, u and v at each level, and for shortName=sp,
// typeOfLevel=surface; 2t; 2r; 10u; 10v.
struct NodeLevel {
    int p;
    float gh, t, r, u, v;
};
constexpr NodeLevel node[] = {
    {1000, 165.275f, 276.4f, 87, 4.9f, -1.36f},   {950, 579.104f, 273.7f, 87, 4.89f, -1.36f},
    {900, 1014.72f, 278.2f, 56, 6.34f, -3.42f},   {850, 1485.09f, 280, 41, 4.31f, -2.64f},
    {800, 1979.758f, 276.4f, 48, 5.45f, -1.69f},   {750, 2499.183f, 272.7f, 50, 7.19f, -1.97f},
    {700, 3047.332f, 269.5f, 54, 9.03f, -4.87f},   {650, 3629.004f, 266.3f, 63, 11.45f, -7.98f},
    {600, 4251.745f, 264.8f, 57, 11.97f, -8.49f},  {550, 4923.969f, 262.4f, 44, 13.89f, -7.59f},
    {500, 5651.42f, 258.5f, 40, 16.81f, -8.49f},  {450, 6440.35f, 252.8f, 53, 17.34f, -9.83f},
    {400, 7300.15f, 245.8f, 70, 17.06f, -10.83f}, {350, 8246.04f, 238.2f, 82, 17.2f, -12.9f},
    {300, 9303.78f, 230.4f, 92, 19.6f, -16.9f},   {250, 10508.52f, 220.8f, 100, 25.1f, -19.9f},
    {200, 11912.35f, 209.6f, 99, 25.57f, -21.44f}, {150, 13631.04f, 201.7f, 94, 26.6f, -17.18f},
    {100, 16052.83f, 204.7f, 38, 26.48f, -13.4f},  {50, 20245.71f, 207.5f, 2, 17.75f, -8.55f},
};
constexpr float node_sp = 93306.2f, node_2t = 271.48f, node_2r = 93.2f, node_10u = 3.99f, node_10v = -1.06f;
// 975 and 925 mb, for the 25 mb step.
constexpr NodeLevel node975 = {975, 370.036f, 275.1f, 87, 4.89f, -1.36f};
constexpr NodeLevel node925 = {925, 792.824f, 274, 79, 5.79f, -1.84f};

void expect_level(const UPA_level &l, const NodeLevel &n, bool ground)
{
    SCOPED_TRACE(n.p);
    EXPECT_FLOAT_EQ(l.p, static_cast<float>(n.p));
    EXPECT_NEAR(l.h, n.gh, 0.05);
    if (ground) {
        EXPECT_EQ(l.t, -9999.0f);
        EXPECT_EQ(l.spd, -9999.0f);
        return;
    }
    float dir = 0, spd = 0;
    vect2wind(n.u, n.v, &dir, &spd);
    EXPECT_NEAR(l.t, n.t - K0, 0.01);
    EXPECT_NEAR(l.td, dew_temp(n.t, n.r) - K0, 0.05);
    EXPECT_NEAR(l.dir, dir, 0.2);
    EXPECT_NEAR(l.spd, spd * 1.944, 0.02);
}

}  // namespace

TEST_F(GfsSound, SoundingAtANodeMatchesTheGridValues)
{
    ASSERT_EQ(GRD_get_sound(fd, 40, -100, sm.data(), &num, &sfcp), 1) << all_messages();
    EXPECT_NEAR(sfcp, node_sp / 100, 0.01);
    EXPECT_STRNE(UPA_get_datim(), "");
    // 1000 and 950 mb below ground, the surface, then 900 to 50 mb.
    ASSERT_EQ(num, 21);
    expect_level(sm[0], node[0], true);
    expect_level(sm[1], node[1], true);
    const UPA_level &s = sm[2];
    EXPECT_NEAR(s.p, node_sp / 100, 0.01);
    EXPECT_NEAR(s.t, node_2t - K0, 0.01);
    EXPECT_NEAR(s.td, dew_temp(node_2t, node_2r) - K0, 0.05);
    float dir = 0, spd = 0;
    vect2wind(node_10u, node_10v, &dir, &spd);
    EXPECT_NEAR(s.dir, dir, 0.2);
    EXPECT_NEAR(s.spd, spd * 1.944, 0.02);
    EXPECT_GT(s.h, node[1].gh);
    EXPECT_LT(s.h, node[2].gh);
    for (int k = 3; k < num; ++k) expect_level(sm[k], node[k - 1], false);
}

TEST_F(GfsSound, TwentyFiveMbStepAddsTheLevelsBetween)
{
    RES_put("plot_param", "dpres=25");
    GRD_snd_param();
    ASSERT_EQ(GRD_get_sound(fd, 40, -100, sm.data(), &num, &sfcp), 1) << all_messages();
    // The 50 mb levels, 975 and 925 mb and the surface (above 925 mb).
    ASSERT_EQ(num, 23);
    expect_level(sm[0], node[0], true);
    expect_level(sm[1], node975, true);
    expect_level(sm[2], node[1], true);
    EXPECT_NEAR(sm[3].p, node_sp / 100, 0.01);
    expect_level(sm[4], node925, false);
    expect_level(sm[5], node[2], false);
    EXPECT_FLOAT_EQ(sm[num - 1].p, 50);
}

// A grid that gives no unit (a netCDF temperature whose "units" is gone)
// is left out with a message naming it, never taken as kelvin: its level
// keeps no temperature, and the other grids make the sounding.
TEST_F(GridSound, GridWithoutUnitsIsLeftOut)
{
    std::vector<Field> f = isobaric({1000, 850, 700});
    f[6].units = "";   // the 850 mb temperature
    ASSERT_EQ(sound(f), 1) << all_messages();
    EXPECT_NE(all_messages().find("GRD_get_sound: Grid without units is not used: "), std::string::npos)
        << all_messages();
    ASSERT_EQ(num, 3);
    EXPECT_NEAR(sm[0].t, t_at(1000) - K0, 1e-4);
    EXPECT_EQ(sm[1].t, MISSING_F);
    EXPECT_NEAR(sm[2].t, t_at(700) - K0, 1e-4);
}

// The relative humidity is taken in percent from the unit its grid gives:
// a fraction of unit "1" (0.5 here) gives the dew point of 50 % (before,
// that of the 2 % floor); one in a unit that is no fraction (metres, or
// the GRIB tables' "-") is left out with a message naming the unit, and its
// level keeps no dew point.
TEST_F(GridSound, RelativeHumidityInTheUnitItsGridGives)
{
    const struct {
        const char *units;
        float value;
        bool used;
    } cases[] = {{"%", 50, true}, {"percent", 50, true}, {"1", 0.5f, true}, {"m", 50, false}, {"-", 0.5f, false}};
    RES_put("file_path", ZEV_ETC_DIR);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.units);
        std::vector<Field> f = isobaric({1000, 850, 700});
        f[7].units = c.units;   // the 850 mb humidity
        f[7].value = c.value;
        messages().clear();
        ASSERT_EQ(sound(f), 1) << all_messages();
        ASSERT_EQ(num, 3);
        EXPECT_NEAR(sm[0].td, dew_temp(t_at(1000), 50) - K0, 1e-3);
        if (c.used) {
            EXPECT_NEAR(sm[1].td, dew_temp(t_at(850), 50) - K0, 1e-3) << all_messages();
        } else {
            EXPECT_EQ(sm[1].td, MISSING_F);
            EXPECT_NE(all_messages().find(std::string("GRD_get_sound: Relative humidity in ") + c.units +
                                          " is not used: "),
                      std::string::npos)
                << all_messages();
        }
    }
}
