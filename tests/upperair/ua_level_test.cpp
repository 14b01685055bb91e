// Levels of variable requests resolved against the analysis state: the
// special levels and the surface- and tropopause-based layers, thin layers
// around a level, mandatory slots, and the layer means of a variable and of
// the wind over a request's level.
#include <cstring>

#include "thm_fixture.h"
#include "zevraw.h"

using namespace thm_test;

namespace {

// A request of level type `ltype` at level(s) l1 (and l2 for a layer),
// packed as the variable system packs them.
VAR_data request(int ltype, float l1, float l2 = M, const char *name = "temp")
{
    VAR_data v{};
    std::snprintf(v.name, sizeof v.name, "%s", name);
    v.ltype = ltype;
    v.level = static_cast<int>(l1);
    // A missing l2 marks a single level, which keeps its type and takes l1 cut to a whole number;
    // a layer goes on to be packed.
    if (l2 == M) return v;
    // Type 116 is packed by hand as l2 * 1000 + l1, so 90 and 30 give 30090. Other layers go
    // through VAR_enc_level, which may write both the type and the level.
    if (ltype == 116)
        v.level = static_cast<int>(l2) * 1000 + static_cast<int>(l1);
    else
        VAR_enc_level(ltype, l1, l2, &v.ltype, &v.level);
    return v;
}

// Adds a tropopause and a maximum wind level to the made sounding. SetUp runs again before each
// test, so a test may blank the tropopause or a surface field without restoring it.
class LevelDecode : public ThermTest {
protected:
    void SetUp() override
    {
        ThermTest::SetUp();
        install_made();
        // The two levels have different pressures and heights, so a decode that confused them
        // would give 250 where 200 is expected.
        UPA_level trop{200, 12000, -55, -65, 270, 70}, mwnd{250, 10700, -50, -60, 270, 95};
        THERM_set_trop(&trop);
        THERM_set_mwnd(&mwnd);
    }
};

TEST_F(LevelDecode, Levels)
{
    // Above-ground cases are worked from this surface: 30 mb up is 1000 - 30 = 970, and 1000 m up
    // is 100 + 1000 = 1100.
    const float sp = 1000;  // surface pressure, at 100 m
    // The result is 1 for a level, 2 for a layer and 0 for an unset request. It gives the kind of
    // request, not success: 250 mb above a tropopause at 200 mb would end below zero pressure, so
    // both bounds are missing while the result stays 2.
    struct Case {
        const char *what;
        VAR_data var;
        int result, coord;
        float lev1, lev2, thick;
    } cases[] = {
        {"unset", request(MISSING, 0), 0, 100, M, M, M},
        {"surface", request(1, 0), 1, 100, sp, M, M},
        {"surface, 50 mb deep", request(1, 50), 1, 100, sp, M, 50},
        {"maximum wind", request(6, 0), 1, 100, 250, M, M},
        {"tropopause", request(7, 0), 1, 100, 200, M, M},
        {"whole sounding", request(0, 0), 2, 100, sp, 500, M},
        {"500 mb", request(100, 500), 1, 100, 500, M, M},
        {"3000 m", request(103, 3000), 1, 103, 3000, M, M},
        {"30 mb above ground", request(115, 30), 1, 115, 970, M, M},
        {"90-30 mb above ground", request(116, 90, 30), 2, 116, 910, 970, M},
        {"1000 m above ground", request(105, 1000), 1, 105, 1100, M, M},
        {"3000-0 m above ground", request(106, 3000, 0), 2, 106, 3100, 100, M},
        {"300 K", request(113, 300), 1, 113, 300, M, M},
        {"surface to 500 mb", request(101, 1900, 500), 2, 101, sp, 500, M},
        {"maximum-temperature layer", request(101, 1910, 500), 2, 101, sp, 500, M},
        {"850 to 500 mb", request(101, 850, 500), 2, 101, 850, 500, M},
        {"50 mb below the tropopause", request(101, 1950, 50), 2, 101, 200, 150, M},
        {"tropopause layer deeper than its pressure", request(101, 1950, 250), 2, 101, M, M, M},
        {"lowest 50 mb", request(101, 2050, 0), 2, 101, sp, 0, 50},
        {"1000 m above the tropopause", request(104, 99500, 1000), 2, 104, 12000, 13000, M},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        int coord = 0;
        // Starting from 0 rather than M means a case that expects a missing value passes only if
        // the decode writes it.
        float lev1 = 0, lev2 = 0, thick = 0;
        EXPECT_EQ(UPA_level_decode(&c.var, &coord, &lev1, &lev2, &thick), c.result);
        EXPECT_EQ(coord, c.coord);
        EXPECT_EQ(lev1, c.lev1);
        EXPECT_EQ(lev2, c.lev2);
        EXPECT_EQ(thick, c.thick);
    }
}

// The freezing and condensation levels come from the sounding and the
// surface.
TEST_F(LevelDecode, FreezingAndCondensationLevels)
{
    int coord;
    float lev1, lev2, thick;
    VAR_data frz = request(4, 0), lcl = request(5, 0);
    EXPECT_EQ(UPA_level_decode(&frz, &coord, &lev1, &lev2, &thick), 1);
    EXPECT_EQ(coord, 100);
    // Exact equality holds because the expected value comes from the same sounding through
    // freezing_level.
    EXPECT_EQ(lev1, freezing_level(sm.data(), MADE_LEVELS));
    EXPECT_EQ(UPA_level_decode(&lcl, &coord, &lev1, &lev2, &thick), 1);
    // lcl_pres is given kelvins here: 25 C and a dew point of 15 C at 1000 mb.
    EXPECT_EQ(lev1, lcl_pres(298.15f, 288.15f, 1000));
    EXPECT_GT(lev1, 800);
    EXPECT_LT(lev1, 1000);

    // Without a surface dew point there is no condensation level.
    THERM_get_sfc()->td = M;
    // The result is still 1 without a dew point, so a caller has to test the level itself for
    // missing.
    EXPECT_EQ(UPA_level_decode(&lcl, &coord, &lev1, &lev2, &thick), 1);
    EXPECT_EQ(lev1, M);
}

TEST_F(LevelDecode, TropopauseLayersWithoutTropopause)
{
    UPA_level none;
    UPA_level_init(&none);
    THERM_set_trop(&none);
    // One layer is in pressure and the other in height, so both ways of building on the tropopause
    // are covered.
    for (VAR_data v : {request(101, 1950, 50), request(104, 99500, 1000)}) {
        int coord;
        float lev1, lev2, thick;
        EXPECT_EQ(UPA_level_decode(&v, &coord, &lev1, &lev2, &thick), 2);
        EXPECT_EQ(lev1, M);
        EXPECT_EQ(lev2, M);
    }
    // Heights above ground without a surface height count from 0.
    THERM_get_sfc()->h = M;
    VAR_data agl = request(105, 1000);
    int coord;
    float lev1, lev2, thick;
    UPA_level_decode(&agl, &coord, &lev1, &lev2, &thick);
    EXPECT_EQ(lev1, 1000);
}

TEST_F(LevelDecode, MaximumTemperatureLayer)
{
    // The single level carries the same number, 1910, to show that the number counts only within a
    // layer type.
    VAR_data maxt = request(101, 1910, 500), sfc = request(101, 1900, 500), single = request(100, 1910);
    EXPECT_EQ(UPA_is_maxt(&maxt), 1);
    EXPECT_EQ(UPA_is_maxt(&sfc), 0);
    EXPECT_EQ(UPA_is_maxt(&single), 0);
}

TEST(UpaLayers, MakeLayer)
{
    // A delta of zero or less picks the default half depth: 25 mb at 500 mb, 200 m for heights, 5
    // K for potential temperature. A positive delta is used as given, so 850 with 10 gives 840 to
    // 860. The upper bound comes first, which is the smaller number in pressure but the larger in
    // height.
    struct Case {
        int ltype;
        float level, delta, lev1, lev2;
    } cases[] = {
        {100, 500, 0, 475, 525},   {100, 500, -3, 475, 525}, {100, 850, 10, 840, 860},
        {103, 1500, 0, 1700, 1300}, {103, 1500, 50, 1550, 1450}, {113, 300, 0, 305, 295},
        {105, 1500, 0, -1, -2},     {1, 0, 0, -1, -2},
    };
    for (const Case &c : cases) {
        VAR_data v = request(c.ltype, c.level);
        int coord = -7;
        // These start values are the expected bounds for types 105 and 1, which get no layer: the
        // call returns 0 and leaves them untouched.
        float lev1 = -1, lev2 = -2;
        EXPECT_EQ(UPA_make_layer(&v, &coord, &lev1, &lev2, c.delta), 0);
        EXPECT_EQ(lev1, c.lev1) << c.ltype << " " << c.level;
        EXPECT_EQ(lev2, c.lev2) << c.ltype << " " << c.level;
        EXPECT_EQ(coord, -7);
    }
}

TEST(UpaLayers, MandatorySlots)
{
    const float pres[] = {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10};
    // Slots count from 1 at 1000 mb upward, which leaves 0 free to mean not mandatory.
    for (int i = 0; i < 16; i++) EXPECT_EQ(UPA_mandatory(pres[i]), i + 1) << pres[i];
    // 500.5 shows that the match is exact, not to the nearest level.
    for (float p : {7.0f, 5.0f, 500.5f, 0.0f, 1013.0f, M}) EXPECT_EQ(UPA_mandatory(p), 0) << p;
}

TEST_F(LevelDecode, LayerMeans)
{
    RAW_data data{};
    VAR_data temp = request(101, 850, 500, "temp");
    EXPECT_EQ(UPA_calc_layer(&temp, &data), 0);
    char name[] = "temp";
    EXPECT_EQ(data.value[0], mean_value(name, sm.data(), MADE_LEVELS, 101, 850, 500));
    // The mean must be colder than the 15 degrees at 850 mb, a check that does not rely on
    // mean_value.
    EXPECT_LT(data.value[0], 15);
    EXPECT_GT(data.value[0], -12);

    // A surface-based layer, a single level and an unknown variable.
    VAR_data rhum = request(101, 1900, 500, "rhum");
    UPA_calc_layer(&rhum, &data);
    char rh[] = "rhum";
    EXPECT_EQ(data.value[0], mean_value(rh, sm.data(), MADE_LEVELS, 101, 1000, 500));
    VAR_data at850 = request(100, 850, M, "temp");
    UPA_calc_layer(&at850, &data);
    EXPECT_EQ(data.value[0], 15);
    VAR_data bad = request(100, 850, M, "nosuch");
    UPA_calc_layer(&bad, &data);
    // The same data still held 15 from the request before, so the missing value must have been
    // written.
    EXPECT_EQ(data.value[0], M);

    // Height and pressure-above-ground layers are packed top first: their
    // means run from the lower end up all the same.
    VAR_data agl = request(106, 3000, 0, "temp");
    UPA_calc_layer(&agl, &data);
    // The decode gives 3100 then 100, and the mean is taken from 100 to 3100.
    EXPECT_EQ(data.value[0], mean_value(name, sm.data(), MADE_LEVELS, 106, 100, 3100));
    // Two missing values would also compare equal, so this rules that out.
    EXPECT_NE(data.value[0], M);
    VAR_data above = request(116, 90, 30, "temp");
    UPA_calc_layer(&above, &data);
    EXPECT_EQ(data.value[0], mean_value(name, sm.data(), MADE_LEVELS, 116, 970, 910));
    EXPECT_NE(data.value[0], M);

    WIND wind{};
    VAR_data low = request(106, 3000, 0, "wind");
    EXPECT_EQ(UPA_calc_wind_layer(&low, &wind), 0);
    WIND want;
    // Winds come from the wind profile wm, not sm. The assertion stops the test before want is
    // read unfilled.
    ASSERT_EQ(layer_wind_mean(wm.data(), MADE_LEVELS, 106, 100, 3100, &want), 1);
    EXPECT_EQ(wind.dir, want.dir);
    EXPECT_EQ(wind.spd, want.spd);
    EXPECT_GT(wind.dir, 180);
    EXPECT_LT(wind.dir, 240);
    VAR_data deep = request(101, 1900, 500, "wind");
    UPA_calc_wind_layer(&deep, &wind);
    ASSERT_EQ(layer_wind_mean(wm.data(), MADE_LEVELS, 101, 1000, 500, &want), 1);
    EXPECT_EQ(wind.dir, want.dir);

    // A layer the wind sounding does not reach: missing.
    VAR_data high = request(104, 20000, 15000, "wind");
    UPA_calc_wind_layer(&high, &wind);
    // wind still held the mean of the deep layer, so both fields must be overwritten when there is
    // no result.
    EXPECT_EQ(wind.dir, M);
    EXPECT_EQ(wind.spd, M);
}

}  // namespace
