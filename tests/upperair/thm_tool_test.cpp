// The analysis state and driver: the surface and storm motion of
// THERM_set_data, what it resets and what it keeps, the parcel options of
// "plot_param", the merge of a report into the state (surface pressure,
// station file look-up, copies back into the report), the winds of the
// temperature levels and the surface in other coordinates.
#include <cmath>
#include <cstring>

#include "../support/mutate.h"
#include "thm_fixture.h"

using namespace thm_test;

namespace {

// A report of mandatory levels 1000 to 200 mb (heights, temperatures, winds)
// without a surface slot.
UPA_report mandatory_report(const char *id, float elev)
{
    UPA_report r;
    UPA_initialize(&r);
    std::snprintf(r.id, sizeof r.id, "%s", id);
    r.elev = elev;
    r.numman = 8;
    r.man[UPA_SLOT_1000] = {1000, 110, 24, 14, 170, 10};
    r.man[UPA_SLOT_925] = {925, 780, 19, 11, 190, 20};
    r.man[UPA_SLOT_850] = {850, 1510, 14, 7, 210, 30};
    r.man[UPA_SLOT_700] = {700, 3110, 4, -6, 230, 40};
    r.man[UPA_SLOT_500] = {500, 5710, -13, -26, 250, 50};
    r.man[UPA_SLOT_300] = {300, 9410, -41, -51, 260, 60};
    r.man[UPA_SLOT_200] = {200, 12010, -56, -66, 270, 70};
    return r;
}

class ThermState : public ThermTest {};

TEST_F(ThermState, SetDataTakesTheSurfaceFromTheSounding)
{
    sm = made_sounding();
    wm = made_sounding();
    EXPECT_EQ(THERM_set_data(962.5f, sm.data(), MADE_LEVELS, wm.data(), MADE_LEVELS), 0);
    const UPA_level &sfc = *THERM_get_sfc();
    UPA_level want;
    UPA_interp(sm.data(), MADE_LEVELS, 100, &want, 962.5f);
    EXPECT_EQ(sfc.p, 962.5f);
    for (auto f : {&UPA_level::h, &UPA_level::t, &UPA_level::td, &UPA_level::dir, &UPA_level::spd})
        EXPECT_EQ(sfc.*f, want.*f);
    EXPECT_GT(sfc.h, 100);
    EXPECT_LT(sfc.h, 770);

    // The caller's arrays become the soundings.
    EXPECT_EQ(THERM_get_SM(), sm.data());
    EXPECT_EQ(THERM_get_WM(), wm.data());
    EXPECT_EQ(THERM_get_SM_num(), MADE_LEVELS);
    EXPECT_EQ(THERM_get_WM_num(), MADE_LEVELS);

    // The surface in the coordinates of other level types.
    EXPECT_EQ(THERM_get_sfc_level(103), sfc.h);
    EXPECT_EQ(THERM_get_sfc_level(104), sfc.h);
    EXPECT_EQ(THERM_get_sfc_level(113), pot_temp(sfc.t + 273.15f, sfc.p));
    EXPECT_EQ(THERM_get_sfc_level(100), sfc.p);
    EXPECT_EQ(THERM_get_sfc_level(1), sfc.p);
}

// The storm moves 30 degrees right of the 0-6000 m mean wind at 3/4 of its
// speed; past north the direction wraps only above 360.
TEST_F(ThermState, StormMotionFromTheMeanWind)
{
    struct Case {
        float dir, storm_dir;
    } cases[] = {{350, 20}, {330, 360}, {200, 230}, {0, 30}};
    for (const Case &c : cases) {
        sm = made_sounding();
        for (int i = 0; i < MADE_LEVELS; i++) {
            sm[i].dir = c.dir;
            sm[i].spd = 40;
        }
        THERM_set_data(1000, sm.data(), MADE_LEVELS, sm.data(), MADE_LEVELS);
        const WIND storm = THERM_get_storm();
        EXPECT_EQ(storm.dir, c.storm_dir) << c.dir;
        EXPECT_FLOAT_EQ(storm.spd, 30) << c.dir;
    }

    // A sheared profile: the storm follows the layer mean.
    install_made();
    WIND mean;
    ASSERT_EQ(layer_wind_mean(wm.data(), MADE_LEVELS, 103, 100, 6100, &mean), 1);
    EXPECT_FLOAT_EQ(THERM_get_storm().dir, mean.dir + 30);
    EXPECT_FLOAT_EQ(THERM_get_storm().spd, 0.75f * mean.spd);

    // Set by hand, recomputed on request.
    WIND hand{90, 5};
    THERM_set_storm(&hand);
    EXPECT_EQ(THERM_get_storm().dir, 90);
    THERM_calc_storm();
    EXPECT_FLOAT_EQ(THERM_get_storm().dir, mean.dir + 30);

    // No wind sounding: no mean wind, no storm motion.
    THERM_set_data(1000, sm.data(), MADE_LEVELS, wm.data(), 0);
    EXPECT_EQ(THERM_get_storm().dir, M);
    EXPECT_EQ(THERM_get_storm().spd, M);
}

TEST_F(ThermState, SetDataResetsOnlyTheNamedResults)
{
    char id[] = "OUN";
    THERM_set_id(id, 72357);
    EXPECT_STREQ(THERM_get_id(), "OUN");
    EXPECT_EQ(THERM_get_wmo(), 72357);
    char key[30];
    FILE_get_key('i', key);
    EXPECT_STREQ(key, "OUN");

    THERM_values &v = *THERM_get_values();
    v.lat = 35;
    v.li = 3;
    v.k = 20;
    v.frz = 640;
    v.cap = 1.5f;
    v.ehi = 2;
    install_made();
    // The WMO number set before is lost with the others THERM_init_values names.
    EXPECT_EQ(THERM_get_wmo(), MISSING);
    EXPECT_EQ(v.lat, M);
    EXPECT_EQ(v.li, M);
    EXPECT_EQ(v.k, M);
    // The rest waits for the index calculation.
    EXPECT_EQ(v.frz, 640);
    EXPECT_EQ(v.cap, 1.5f);
    EXPECT_EQ(v.ehi, 2);

    // A long identifier keeps 19 characters.
    char long_id[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    THERM_set_id(long_id, 1);
    EXPECT_STREQ(THERM_get_id(), "ABCDEFGHIJKLMNOPQRS");
}

TEST_F(ThermState, AccessorsCopyLevelsAndDate)
{
    UPA_level trop{210, 11800, -56, -70, 265, 65}, mwnd{250, 10400, -48, -60, 260, 90};
    THERM_set_trop(&trop);
    THERM_set_mwnd(&mwnd);
    trop.p = 1;
    EXPECT_EQ(THERM_get_trop()->p, 210);
    EXPECT_EQ(THERM_get_mwnd()->spd, 90);
    for (UPA_level *l : {THERM_get_parcel()})
        for (float f : {l->p, l->h, l->t, l->td, l->dir, l->spd}) EXPECT_EQ(f, M);

    // Interpolation on the installed soundings.
    install_made();
    float at[] = {850, 600};
    UPA_level r[2];
    UPA_sm_interp(100, at, r, 2);
    EXPECT_EQ(r[0].t, 15);
    float h[] = {1500};
    UPA_wm_interp(103, h, r, 1);
    EXPECT_EQ(r[0].dir, 220);
}

// The parcel choice of "plot_param", shown by the parcel line of the printed
// indices, each at the first analysis of a process.
TEST_F(ThermState, ParcelWords)
{
    struct Case {
        const char *words;  // nullptr: unset
        const char *line;
    } cases[] = {
        {nullptr, "Parcel: using 100 mb layer\n"},
        {"par", "Parcel: using surface\n"},
        {"par=sfc", "Parcel: using surface\n"},
        {"PAR=MAXT", "Parcel: using max temp\n"},
        {"par=layer:50", "Parcel: using 50 mb layer\n"},
        {"par=850:20:15", "Parcel: using P: 850 T: 20.0 TD: 15.0\n"},
        // The sounding's own temperature and dew point at 850 mb.
        {"par=850", "Parcel: using P: 850 T: 15.0 TD: 8.0\n"},
        {"par=700:1.5", "Parcel: using P: 700 T: 1.5 TD: -5.0\n"},
        // A second par item overrides the first.
        {"par=maxt,par=700:1:0", "Parcel: using P: 700 T: 1.0 TD: 0.0\n"},
        {"par=850:20:15,par=sfc", "Parcel: using surface\n"},
        {"nopage,bar,par=layer:75,page", "Parcel: using 75 mb layer\n"},
        // Numbers out of range leave their settings as they were (reported).
        {"par=layer:inf", "Parcel: using 100 mb layer\n"},
        {"par=layer:-50", "Parcel: using 100 mb layer\n"},
        {"par=850:1e39:nan", "Parcel: using P: 850 T: 15.0 TD: 8.0\n"},
        {"par=1e39:20:15", "Parcel: using P: 1000 T: 20.0 TD: 15.0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words ? c.words : "unset");
        THERM_reset();
        RES_reset();
        if (c.words) RES_put("plot_param", c.words);
        install_made();
        THERM_calc();
        captured().clear();
        THERM_indices();
        const std::vector<M_type> at = levels_of("Parcel: ");
        ASSERT_EQ(at.size(), 1u);
        EXPECT_EQ(at[0], 0x10000u);
        EXPECT_TRUE(has(c.line)) << all_text();
    }
}

// Each number of a par item out of its range is reported.
TEST_F(ThermState, ParcelNumbersOutOfRangeAreReported)
{
    RES_put("plot_param", "par=850:1e39:nan,par=layer:0,par=-3");
    captured().clear();
    install_made();
    THERM_param();
    for (const char *word : {"par=850:1e39:nan", "par=layer:0", "par=-3"})
        EXPECT_TRUE(has(std::string("THERM_param: Invalid value: ") + word + "\n")) << all_text();
}

// Damaged par items, from a fixed seed, through the reading and the whole
// analysis: the parcel starts from a sane level and every index comes out
// finite or missing.
TEST_F(ThermState, MutatedParcelWords)
{
    const auto mutants = mutate::text("par=850:20:15,par=layer:50", 7309, 160);
    ASSERT_GT(mutants.size(), 100u);
    for (const auto &m : mutants) {
        std::string text(m.bytes.begin(), m.bytes.end());
        text = text.substr(0, text.find('\0'));
        THERM_reset();
        RES_reset();
        RES_put("plot_param", text.c_str());
        install_made();
        THERM_calc();
        const UPA_level &par = *THERM_get_parcel();
        for (float v : {par.p, par.t, par.td})
            EXPECT_TRUE(v == M || (std::isfinite(v) && std::fabs(v) <= 1100)) << m.name << ": " << text;
        const THERM_values &r = *THERM_get_values();
        for (float v : {r.li, r.cap, r.plcl, r.tlcl, r.ccl})
            EXPECT_TRUE(v == M || std::isfinite(v)) << m.name << ": " << text;
    }
}

// The parcel choice and depth carry over to the next analysis; the parcel
// level after the calculation is its starting level.
TEST_F(ThermState, ParcelChoiceCarriesOver)
{
    RES_put("plot_param", "par=layer:50");
    install_made();
    RES_reset();
    install_made();
    THERM_calc();
    THERM_indices();
    EXPECT_TRUE(has("Parcel: using 50 mb layer\n"));

    RES_put("plot_param", "par=layer");
    install_made();
    captured().clear();
    THERM_calc();
    THERM_indices();
    EXPECT_TRUE(has("Parcel: using 50 mb layer\n")) << "par=layer alone keeps the depth";

    RES_put("plot_param", "par=850:20:15");
    install_made();
    THERM_calc();
    const UPA_level &par = *THERM_get_parcel();
    EXPECT_EQ(par.p, 850);
    EXPECT_EQ(par.h, 1500);
    EXPECT_EQ(par.t, 20);
    EXPECT_EQ(par.td, 15);
}

// With the maximum-temperature parcel and no maximum temperature, the parcel
// starts from the surface with a missing temperature.
TEST_F(ThermState, MaxTemperatureParcelWithoutMaximum)
{
    RES_put("plot_param", "par=maxt");
    install_made();
    const float max_t = max_temperature(sm.data(), MADE_LEVELS, 100, 1000, 150);
    THERM_calc();
    const UPA_level &par = *THERM_get_parcel();
    EXPECT_EQ(par.p, 1000);
    EXPECT_EQ(par.h, 100);
    EXPECT_EQ(par.t, max_t == M ? M : max_t - 273.15f);
    EXPECT_EQ(par.td, 15);
}

TEST_F(ThermState, PageWords)
{
    for (const char *words : {"page", "nopage", "PAGE"}) {
        RES_put("plot_param", words);
        install_made();
        captured().clear();
        THERM_indices();
        const size_t holds = levels_of(HOLD).size();
        EXPECT_EQ(holds, words[0] == 'n' ? 0u : 3u) << words;
    }
}

TEST_F(ThermState, MergeReportWithoutSurfaceSlot)
{
    UPA_report r = mandatory_report("ABC", 110);
    EXPECT_EQ(UPA_merge_report(&r), 1);
    EXPECT_EQ(THERM_get_sfc()->p, 1000);
    EXPECT_EQ(THERM_get_SM_num(), 7);
    EXPECT_EQ(THERM_get_SM()[0].p, 1000);
    EXPECT_EQ(THERM_get_SM()[6].p, 200);
    ASSERT_GT(THERM_get_WM_num(), 0);
    // The temperature levels carry the winds of the wind sounding.
    for (int i = 0; i < THERM_get_SM_num(); i++) EXPECT_NE(THERM_get_SM()[i].dir, M) << i;
    // Storm motion from the merged winds.
    EXPECT_NE(THERM_get_storm().dir, M);
}

TEST_F(ThermState, MergeReportCopiesFilledLevelsBack)
{
    UPA_report r = mandatory_report("ABC", 300);
    r.man[UPA_SLOT_SFC] = {970, M, 26, 16, 160, 8};
    r.man[UPA_SLOT_TROP] = {215, M, -54, -64, M, M};
    r.man[UPA_SLOT_MAXW] = {250, M, M, M, 265, 95};
    ASSERT_EQ(UPA_merge_report(&r), 1);
    EXPECT_EQ(r.man[UPA_SLOT_SFC].h, 300);
    EXPECT_EQ(THERM_get_sfc()->p, 970);
    EXPECT_EQ(THERM_get_sfc()->h, 300);
    // The tropopause height is filled from the sounding and copied back.
    EXPECT_GT(r.man[UPA_SLOT_TROP].h, 11000);
    EXPECT_LT(r.man[UPA_SLOT_TROP].h, 12010);
    EXPECT_EQ(THERM_get_trop()->p, 215);
    EXPECT_EQ(THERM_get_trop()->h, r.man[UPA_SLOT_TROP].h);
    EXPECT_EQ(THERM_get_mwnd()->p, 250);
    EXPECT_EQ(THERM_get_mwnd()->spd, 95);
    // The maximum wind takes the height, temperature and dew point of its
    // merged level.
    const UPA_level *sm = THERM_get_SM();
    int k = 0;
    while (k < THERM_get_SM_num() && sm[k].p != 250) k++;
    ASSERT_LT(k, THERM_get_SM_num());
    EXPECT_EQ(r.man[UPA_SLOT_MAXW].h, sm[k].h);
    EXPECT_EQ(r.man[UPA_SLOT_MAXW].t, sm[k].t);
    EXPECT_EQ(THERM_get_mwnd()->h, sm[k].h);
}

TEST_F(ThermState, MergeLooksUpMissingElevation)
{
    write("upa.cty", "NORMAN OK US OUN 1* 35.18 -97.44 357 72357 0\n");
    RES_put("file_path", dir.c_str());
    UPA_report r = mandatory_report("OUN", M);
    ASSERT_EQ(UPA_merge_report(&r), 1);
    EXPECT_EQ(r.elev, 357);
    EXPECT_EQ(r.wmo, 72357);
    EXPECT_FLOAT_EQ(r.lat, 35.18f);
    EXPECT_FLOAT_EQ(r.lon, -97.44f);
    EXPECT_EQ(r.man[UPA_SLOT_SFC].h, 357);

    // A station the file does not hold keeps its missing elevation.
    UPA_report other = mandatory_report("XYZ", M);
    EXPECT_EQ(UPA_merge_report(&other), 1);
    EXPECT_EQ(other.elev, M);
    EXPECT_EQ(other.wmo, MISSING);
}

TEST_F(ThermState, MergeWithoutTemperatureLevels)
{
    UPA_report first = mandatory_report("ABC", 110);
    ASSERT_EQ(UPA_merge_report(&first), 1);
    const float sfc_p = THERM_get_sfc()->p;
    UPA_report empty;
    UPA_initialize(&empty);
    std::snprintf(empty.id, sizeof empty.id, "NIL");
    empty.elev = 50;
    empty.numwnd = 1;
    empty.wnd[0] = {0, 180, 10};
    EXPECT_EQ(UPA_merge_report(&empty), 0);
    EXPECT_EQ(THERM_get_SM_num(), 0);
    EXPECT_EQ(empty.man[UPA_SLOT_SFC].h, 50);
    EXPECT_EQ(THERM_get_sfc()->p, sfc_p);
}

// A later merge goes into the arrays THERM_set_data installed.
TEST_F(ThermState, MergeUsesInstalledArrays)
{
    install_made();
    UPA_report r = mandatory_report("ABC", 110);
    ASSERT_EQ(UPA_merge_report(&r), 1);
    EXPECT_EQ(THERM_get_SM(), sm.data());
    EXPECT_EQ(THERM_get_WM(), wm.data());
    EXPECT_EQ(sm[0].h, 110);
}

TEST_F(ThermState, WindsOfTemperatureLevels)
{
    UPA_level t[4] = {{1000, 100, 20, 10, M, M}, {850, 1500, 10, 0, 45, 5}, {700, 3000, 0, -10, M, M},
                      {200, 12000, -50, -60, M, M}};
    UPA_level w[3] = {{1000, 100, M, M, 180, 10}, {850, 1500, M, M, 200, 20}, {500, 5600, M, M, 240, 40}};
    EXPECT_EQ(UPA_calc_wind(t, 4, w, 3), 0);
    EXPECT_EQ(t[0].dir, 180);
    EXPECT_EQ(t[0].spd, 10);
    // A level with its own wind keeps it.
    EXPECT_EQ(t[1].dir, 45);
    EXPECT_EQ(t[1].spd, 5);
    UPA_level want;
    UPA_interp(w, 3, 100, &want, 700);
    EXPECT_EQ(t[2].dir, want.dir);
    EXPECT_GT(t[2].dir, 200);
    EXPECT_LT(t[2].dir, 240);
    // Above the wind sounding: missing.
    EXPECT_EQ(t[3].dir, M);
    EXPECT_EQ(t[3].spd, M);
}

}  // namespace
