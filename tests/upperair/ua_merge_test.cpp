// Merging a report's mandatory, significant and wind levels into the
// temperature and wind profiles, and the two general profile merges.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "zevupa.h"

namespace {

// Checks how the numbered slots of a report, its significant levels and its wind levels become one
// ordered profile, and how an index array records where each slot ended up. A test fills the
// report r, runs one merge into prof and idx, and compares levels, positions and sometimes trace
// text. The merge helpers store the returned count in n, which the collecting helpers read, so a
// merge has to come first. Messages pass through capture into one shared string. The last two
// tests leave the fixture aside and merge plain level arrays.
constexpr float M = MISSING_F;

// The string is static and so outlives a test; whoever compares its contents has to clear it
// first.
std::string &out()
{
    static std::string text;
    return text;
}
void capture(M_type, const std::string &text) { out() += text; }

class UpaMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Message settings are global state, unlike the fixture's members, so they are reset
        // before and after a test to keep one test's trace mask out of the next.
        MESS_reset();
        MESS_set_writer(capture);
        out().clear();
        UPA_initialize(&r);
        // Serves as a non-zero marker here, not as a count: tests fill several slots and leave it
        // at 1. With 0 the merges take the path for reports without mandatory data.
        r.numman = 1;
        // 77 differs from the missing value and from the positions expected here, so a test can
        // tell an entry the merge left alone from a slot it marked as not placed.
        for (int &i : idx) i = 77;  // not written yet
    }
    void TearDown() override { MESS_reset(); }

    // Appends at numsig, so a second call extends the list. The order is kept as given and the
    // tests list levels from high to low pressure.
    void sig(std::initializer_list<UPA_sig_level> levels)
    {
        for (const UPA_sig_level &s : levels) r.sig[r.numsig++] = s;
    }
    // Wind levels: height in feet, direction, speed.
    void wnd(std::initializer_list<UPA_wind_level> levels)
    {
        for (const UPA_wind_level &w : levels) r.wnd[r.numwnd++] = w;
    }
    // Keeps the count in n as well as returning it, because pressures() and collect() read just
    // the first n entries of prof. A repeated call merges the same report again over the old prof
    // and idx.
    int sm() { return n = UPA_sm_merge(&r, prof, idx); }
    int wm() { return n = UPA_wm_merge(&r, prof, idx); }
    std::vector<float> pressures() const { return collect(&UPA_level::p); }
    std::vector<float> collect(float UPA_level::*f) const
    {
        std::vector<float> v;
        for (int i = 0; i < n; i++) v.push_back(prof[i].*f);
        return v;
    }

    UPA_report r;
    UPA_level prof[300];
    int idx[UPA_MAN_INDEX];
    int n = 0;
};

// Temperature at pressure p of potential temperature theta (K), in C.
float t_of_theta(double theta, double p) { return static_cast<float>(theta * std::pow(p / 1000, 0.286) - 273.15); }

// Compares exactly, which suits values that are copied or formed by the same float expression.
// Interpolated heights and temperatures need the tolerant checks instead.
void expect_level(const UPA_level &got, const UPA_level &want)
{
    EXPECT_EQ(got.p, want.p);
    EXPECT_EQ(got.h, want.h);
    EXPECT_EQ(got.t, want.t);
    EXPECT_EQ(got.td, want.td);
    EXPECT_EQ(got.dir, want.dir);
    EXPECT_EQ(got.spd, want.spd);
}

TEST_F(UpaMerge, SurfaceAtAMandatoryPressureSharesItsLevel)
{
    r.man[UPA_SLOT_SFC] = {1000, 100, 25, 20, 180, 10};
    r.man[UPA_SLOT_1000] = {1000, 110, 24, 19, 190, 12};
    r.man[UPA_SLOT_850] = {850, 1500, 18, 10, 200, 20};
    sig({{1000, 25, 20}, {900, 20, 15}});
    // Three slots and two significant levels give three levels: the surface, the 1000 slot and the
    // significant 1000 all fall together. The surface values win, so the height is 100 and not
    // 110.
    ASSERT_EQ(sm(), 3);
    expect_level(prof[0], {1000, 100, 25, 20, 180, 10});
    expect_level(prof[1], {900, M, 20, 15, M, M});
    expect_level(prof[2], {850, 1500, 18, 10, 200, 20});
    EXPECT_EQ(idx[UPA_SLOT_SFC], 0);
    EXPECT_EQ(idx[UPA_SLOT_1000], 0);
    // The index array holds ints, but the missing value is the whole number -9999, so comparing it
    // with the float constant is exact.
    EXPECT_EQ(idx[UPA_SLOT_925], M);
    EXPECT_EQ(idx[UPA_SLOT_850], 2);
    for (int k = UPA_SLOT_700; k < UPA_MAN_INDEX; k++) EXPECT_EQ(idx[k], M) << k;
    EXPECT_EQ(UPA_sfc_pres(prof, idx), 1000);
}

TEST_F(UpaMerge, MandatoryLevelWinsOverASignificantLevelOfItsPressure)
{
    r.man[UPA_SLOT_SFC] = {980, 200, 25, 20, M, M};
    r.man[UPA_SLOT_850] = {850, 1500, 18, 10, 200, 20};
    sig({{980, 25, 20}, {950, 23, 18}, {850, 17, 9}, {800, 14, 5}});
    // Two slots and four significant levels make six candidates; 980 and 850 occur twice, which
    // leaves four. At 850 the slot's 18 and 10 stand, not the significant 17 and 9.
    ASSERT_EQ(sm(), 4);
    EXPECT_EQ(pressures(), (std::vector<float>{980, 950, 850, 800}));
    expect_level(prof[2], {850, 1500, 18, 10, 200, 20});
    EXPECT_EQ(idx[UPA_SLOT_SFC], 0);
    EXPECT_EQ(idx[UPA_SLOT_850], 2);
    // The first significant level is the surface's own.
    EXPECT_EQ(prof[0].h, 200);
    EXPECT_EQ(prof[1].h, M);
}

TEST_F(UpaMerge, MandatoryLevelsBelowTheGroundComeFirst)
{
    r.man[UPA_SLOT_SFC] = {965, 350, 27.8f, 23.8f, 150, 23};
    // The pressure is higher than the surface's 965, so this level lies below the ground. It is
    // kept although it has nothing but a height.
    r.man[UPA_SLOT_1000] = {1000, 34, M, M, M, M};
    r.man[UPA_SLOT_925] = {925, 722, 24.6f, 21.2f, 150, 34};
    // A mandatory level with a height but no temperature above the ground
    // does not survive.
    r.man[UPA_SLOT_850] = {850, 1460, M, M, 180, 50};
    r.man[UPA_SLOT_700] = {700, 3100, 10, 0, 210, 50};
    sig({{965, 27.8f, 23.8f}, {950, 27, 22}});
    ASSERT_EQ(sm(), 5);
    EXPECT_EQ(pressures(), (std::vector<float>{1000, 965, 950, 925, 700}));
    EXPECT_EQ(idx[UPA_SLOT_1000], 0);
    EXPECT_EQ(idx[UPA_SLOT_SFC], 1);
    EXPECT_EQ(idx[UPA_SLOT_925], 3);
    EXPECT_EQ(idx[UPA_SLOT_850], M);
    EXPECT_EQ(idx[UPA_SLOT_700], 4);
    // The profile starts at 1000 here, so the surface pressure cannot be taken from its first
    // level.
    EXPECT_EQ(UPA_sfc_pres(prof, idx), 965);
}

TEST_F(UpaMerge, SuperadiabaticLevelsAreRemovedAndIndicesFollow)
{
    // 20 C at 1000 mb is 293.15 K. The temperatures above are built from offsets to this value, so
    // each test level sits a known number of kelvins from the level it is compared with.
    const double ref = 293.15;  // theta of the surface
    r.man[UPA_SLOT_SFC] = {1000, 100, 20, 10, M, M};
    r.man[UPA_SLOT_1000] = {1000, 100, 20, 10, M, M};
    r.man[UPA_SLOT_925] = {925, 750, t_of_theta(ref - 3.5, 925), M, M, M};  // removed
    r.man[UPA_SLOT_850] = {850, 1500, t_of_theta(ref + 1, 850), M, M, M};
    r.man[UPA_SLOT_700] = {700, 3000, t_of_theta(ref + 4, 700), M, M, M};
    // 960 is 3.5 K colder than the surface; 940 is warmer than 960 but
    // still colder than the surface, the reference that stays; 880 is 2.9 K
    // colder than 850 and stays.
    sig({{1000, 20, 10}, {960, t_of_theta(ref - 3.5, 960), M}, {940, t_of_theta(ref - 3.2, 940), M},
         {880, t_of_theta(ref + 1.5, 880), M}, {860, t_of_theta(ref - 1.4, 860), M}});
    MESS_set(1, 0x80000000);
    // Eight distinct pressures less three removed. 940 goes because it is 3.2 K below the surface,
    // although it is 0.3 K above the removed 960. 860 is 2.9 K below 880, the last level kept, and
    // stays, so the limit lies between 2.9 and 3.2 K.
    ASSERT_EQ(sm(), 5);
    EXPECT_EQ(pressures(), (std::vector<float>{1000, 880, 860, 850, 700}));
    EXPECT_EQ(idx[UPA_SLOT_SFC], 0);
    EXPECT_EQ(idx[UPA_SLOT_1000], 0);
    EXPECT_EQ(idx[UPA_SLOT_925], M);
    // With all eight levels 850 would be at position 6; the three removals below it bring it to 3.
    // An index that did not follow would point past the end of the profile.
    EXPECT_EQ(idx[UPA_SLOT_850], 3);
    EXPECT_EQ(idx[UPA_SLOT_700], 4);
    // The position is 1 each time because a removal closes the gap and the next level moves into
    // the same place. A search is used, since the trace holds other lines too.
    EXPECT_NE(out().find("BAD: 1 = 960\nBAD: 1 = 940\nBAD: 1 = 925\n"), std::string::npos) << out();
}

TEST_F(UpaMerge, LevelsWithoutTemperatureStayOnlyAtTheBottom)
{
    r.man[UPA_SLOT_SFC] = {900, 1000, 20, 10, M, M};
    r.man[UPA_SLOT_1000] = {1000, 100, M, M, M, M};
    r.man[UPA_SLOT_925] = {925, 750, M, M, M, M};
    r.man[UPA_SLOT_850] = {850, 1500, 17, 5, M, M};
    sig({{900, 20, 10}, {870, M, M}});
    // 1000 and 925 lie below the 900 mb surface and stay without a temperature. 870 lies above it,
    // so the same lack removes it.
    ASSERT_EQ(sm(), 4);
    EXPECT_EQ(pressures(), (std::vector<float>{1000, 925, 900, 850}));
    EXPECT_EQ(idx[UPA_SLOT_925], 1);
    EXPECT_EQ(idx[UPA_SLOT_SFC], 2);
}

TEST_F(UpaMerge, TropopauseTakesAnExistingLevelOrIsInserted)
{
    r.man[UPA_SLOT_SFC] = {1000, 100, 20, 10, M, M};
    r.man[UPA_SLOT_1000] = {1000, 100, 20, 10, M, M};
    r.man[UPA_SLOT_500] = {500, 5600, -15, -25, 250, 40};
    r.man[UPA_SLOT_300] = {300, 9200, -40, -50, 260, 60};
    r.man[UPA_SLOT_200] = {200, 11800, -52, M, 270, 80};
    r.man[UPA_SLOT_TROP] = {250, M, -45, -65, 265, 70};
    ASSERT_EQ(sm(), 5);
    EXPECT_EQ(pressures(), (std::vector<float>{1000, 500, 300, 250, 200}));
    expect_level(prof[3], {250, M, -45, -65, 265, 70});
    EXPECT_EQ(idx[UPA_SLOT_TROP], 3);
    EXPECT_EQ(idx[UPA_SLOT_200], 4);  // moved up by the insertion
    EXPECT_EQ(idx[UPA_SLOT_300], 2);

    // At the pressure of a level: its p and h stay, the rest is the slot's.
    r.man[UPA_SLOT_TROP] = {300, 9000, -45, -60, 255, 65};
    // Back to four levels, as nothing is inserted when the pressure already exists. The 300 slot
    // and the tropopause then share one position.
    ASSERT_EQ(sm(), 4);
    expect_level(prof[2], {300, 9200, -45, -60, 255, 65});
    EXPECT_EQ(idx[UPA_SLOT_TROP], 2);
    EXPECT_EQ(idx[UPA_SLOT_300], 2);

    // Above the top: not placed.
    r.man[UPA_SLOT_TROP] = {100, M, -60, M, M, M};
    ASSERT_EQ(sm(), 4);
    // The previous merge left 2 here, so this also shows that the entry is set anew when the slot
    // finds no place.
    EXPECT_EQ(idx[UPA_SLOT_TROP], M);
}

TEST_F(UpaMerge, MaximumWindTemperatureFromTheLevelsBesideIt)
{
    r.man[UPA_SLOT_SFC] = {1000, 100, 20, 10, M, M};
    r.man[UPA_SLOT_1000] = {1000, 100, 20, 10, M, M};
    r.man[UPA_SLOT_300] = {300, 9200, -40, -50, 260, 60};
    r.man[UPA_SLOT_200] = {200, 11800, -52, -62, 270, 80};
    r.man[UPA_SLOT_MAXW] = {250, M, M, M, 265, 110};
    ASSERT_EQ(sm(), 4);
    EXPECT_EQ(idx[UPA_SLOT_MAXW], 2);
    EXPECT_EQ(idx[UPA_SLOT_200], 3);
    // The expected value comes from the library's own interpolation, so this checks which
    // neighbours and pressures go in, not the formula. The height is not filled in the same way
    // and stays missing.
    EXPECT_FLOAT_EQ(prof[2].t, interp_temp(-40, -52, 300, 200, 250));
    EXPECT_FLOAT_EQ(prof[2].td, interp_temp(-50, -62, 300, 200, 250));
    EXPECT_EQ(prof[2].h, M);
    EXPECT_EQ(prof[2].dir, 265);
    EXPECT_EQ(prof[2].spd, 110);

    // At the top or the bottom of the profile only one neighbour exists:
    // its values are taken.
    r.man[UPA_SLOT_MAXW] = {200, M, M, M, 270, 120};
    // The slot falls on the existing 200 mb level, whose own -52 and -62 give way to the values of
    // 300, its only neighbour.
    ASSERT_EQ(sm(), 3);
    EXPECT_EQ(idx[UPA_SLOT_MAXW], 2);
    EXPECT_EQ(prof[2].t, -40);
    EXPECT_EQ(prof[2].td, -50);
    EXPECT_EQ(prof[2].spd, 120);
    r.man[UPA_SLOT_MAXW] = {1000, M, M, M, 180, 30};
    ASSERT_EQ(sm(), 3);
    EXPECT_EQ(idx[UPA_SLOT_MAXW], 0);
    EXPECT_EQ(prof[0].t, -40);
    EXPECT_EQ(prof[0].td, -50);
    EXPECT_EQ(prof[0].h, 100);
}

TEST_F(UpaMerge, ReportWithoutMandatoryDataKeepsItsSignificantLevels)
{
    r.numman = 0;
    // The station height is the one surface value supplied; it goes to the first significant
    // level, and the levels after it get no height.
    r.man[UPA_SLOT_SFC].h = 345;
    sig({{959, 22, 19}, {931, 20, 17}});
    ASSERT_EQ(sm(), 2);
    expect_level(prof[0], {959, 345, 22, 19, M, M});
    expect_level(prof[1], {931, M, 20, 17, M, M});
    // Without mandatory data the index array is not written at all, not even with missing values,
    // so its contents mean nothing to a caller on this path.
    EXPECT_EQ(idx[0], 77);

    // Winds: heights in metres, the first low one at the station.
    wnd({{0, 160, 18}, {2000, 165, 40}, {3000, M, M}});
    // The 3000 ft wind without a direction is kept here, whereas the merge with mandatory data
    // leaves such a level out. 2000 ft times 0.3048 is 609.6 m.
    ASSERT_EQ(wm(), 3);
    expect_level(prof[0], {M, 345, M, M, 160, 18});
    EXPECT_FLOAT_EQ(prof[1].h, 609.6f);
    EXPECT_EQ(prof[2].dir, M);
    EXPECT_EQ(idx[0], 77);
}

TEST_F(UpaMerge, TracesOfTheTemperatureMerge)
{
    MESS_set(1, 0x80000000);
    r.man[UPA_SLOT_SFC] = {1000, 100, 20, 10, M, M};
    r.man[UPA_SLOT_1000] = {1000, 100, 20, 10, M, M};
    r.man[UPA_SLOT_850] = {850, 1500, 15, 5, M, M};
    r.man[UPA_SLOT_925].p = M;
    sig({{1000, 20, 10}, {900, 17, 8}});
    sm();
    // The number before the equals sign is a slot number in the "bad mand" lines and a profile
    // position in the PS and PM lines: 850 mb lands at position 2. The significant 900 is written
    // just before the mandatory level above it.
    std::string want = "SFC: 1000\nP-: 0 = 1000\nPM: 0 = 1000\nbad mand: 2 = -9999\nPS: 1 = 900\nPM: 2 = 850\n";
    for (int k = UPA_SLOT_700; k <= UPA_SLOT_1; k++) want += "bad mand: " + std::to_string(k) + " = -9999\n";
    EXPECT_EQ(out(), want);

    // Off unless bit 31 is enabled.
    MESS_reset();
    MESS_set_writer(capture);
    out().clear();
    // The report is unchanged, so the silence can only come from the message setting.
    sm();
    EXPECT_EQ(out(), "");
}

// ---- wind profiles

class UpaWindMerge : public UpaMerge {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because it initializes the report that the lines below
        // fill.
        UpaMerge::SetUp();
        r.man[UPA_SLOT_SFC] = {1000, 100, 20, 15, 180, 10};
        r.man[UPA_SLOT_850] = {850, 1500, 15, 5, 200, 30};
        r.man[UPA_SLOT_500] = {500, M, -10, -20, 270, 50};
        r.man[UPA_SLOT_300] = {300, 9160, -40, -50, 280, 70};
        sig({{1000, 20, 15}, {700, 5, -5}});
        // The surface wind, one below the station, 1000 ft, 20000 ft and one
        // without a direction.
        wnd({{0, 180, 10}, {300, 185, 12}, {1000, 200, 20}, {20000, 260, 45}, {25000, M, 40}, {40000, 290, 80}});
    }
};

TEST_F(UpaWindMerge, MandatoryAndWindLevelsByHeight)
{
    // Four slots and six winds make ten. The 0 ft wind, the 300 ft wind (91.44 m, under the 100 m
    // station) and the one without a direction drop out. The significant 700 mb level has no wind
    // and adds nothing.
    ASSERT_EQ(wm(), 7);
    const std::vector<float> h = collect(&UPA_level::h);
    ASSERT_EQ(h.size(), 7u);
    EXPECT_EQ(h[0], 100);      // surface
    EXPECT_FLOAT_EQ(h[1], 304.8f);
    EXPECT_EQ(h[2], 1500);     // 850 mb
    EXPECT_NEAR(h[3], 5574.6, 0.5);  // 500 mb without a height: standard atmosphere
    EXPECT_FLOAT_EQ(h[4], 6096);
    EXPECT_EQ(h[5], 9160);     // 300 mb
    EXPECT_FLOAT_EQ(h[6], 12192);
    expect_level(prof[0], {1000, 100, 20, 15, 180, 10});
    // Wind levels carry no pressure or temperature. The height matches exactly because the feet
    // are converted with the same float factor.
    expect_level(prof[1], {M, 1000 * 0.3048f, M, M, 200, 20});
    EXPECT_EQ(prof[3].p, 500);
    EXPECT_EQ(idx[UPA_SLOT_SFC], 0);
    EXPECT_EQ(idx[UPA_SLOT_1000], M);
    EXPECT_EQ(idx[UPA_SLOT_500], 3);
    EXPECT_EQ(idx[UPA_SLOT_300], 5);
    EXPECT_EQ(idx[UPA_SLOT_700], M);
    EXPECT_EQ(idx[UPA_SLOT_TROP], M);
}

TEST_F(UpaWindMerge, SurfaceWindStandsForTheLevelsAtTheStation)
{
    // A station at sea level: the 0 ft wind is passed over by rule, not by
    // height.
    r.man[UPA_SLOT_SFC].h = 0;
    ASSERT_EQ(wm(), 8);
    EXPECT_EQ(prof[0].h, 0);
    EXPECT_EQ(prof[0].dir, 180);
    EXPECT_FLOAT_EQ(prof[1].h, 91.44f);  // 300 ft, now above the station
    // The strict comparison would catch a second level at 0 m, which is what the 0 ft wind would
    // become if height alone decided.
    for (int i = 1; i < n; i++) EXPECT_GT(prof[i].h, 0) << i;
}

TEST_F(UpaWindMerge, SlotsBelowTheGroundOrWithoutDirectionAreLeftOut)
{
    r.man[UPA_SLOT_SFC].p = 965;
    r.man[UPA_SLOT_1000] = {1000, 50, 22, 16, 175, 8};
    r.man[UPA_SLOT_850].dir = M;
    // One fewer than the usual seven: 850 goes for want of a direction. The 1000 slot has a full
    // wind but lies below the 965 mb surface, and unlike the temperature merge this one does not
    // keep it.
    ASSERT_EQ(wm(), 6);
    EXPECT_EQ(idx[UPA_SLOT_1000], M);
    EXPECT_EQ(idx[UPA_SLOT_850], M);
    EXPECT_EQ(idx[UPA_SLOT_SFC], 0);
    EXPECT_EQ(prof[0].p, 965);
}

TEST_F(UpaWindMerge, TropopauseAndMaximumWindPlacedByHeight)
{
    r.man[UPA_SLOT_TROP] = {250, 10500, -55, M, 285, 75};
    r.man[UPA_SLOT_MAXW] = {300, 9160, M, M, 282, 90};
    // The tropopause adds one level to the seven, between 9160 m and 12192 m; the maximum wind
    // adds none.
    ASSERT_EQ(wm(), 8);
    EXPECT_EQ(idx[UPA_SLOT_MAXW], 5);  // replaces the 300 mb level of its height
    // The whole level is replaced, so the -40 and -50 of the 300 mb slot are gone, while its index
    // still points here.
    expect_level(prof[5], {300, 9160, M, M, 282, 90});
    EXPECT_EQ(idx[UPA_SLOT_TROP], 6);
    expect_level(prof[6], {250, 10500, -55, M, 285, 75});
    EXPECT_EQ(idx[UPA_SLOT_300], 5);
    EXPECT_FLOAT_EQ(prof[7].h, 12192);
}

TEST_F(UpaWindMerge, PlainMergeTakesReportedHeightsOnly)
{
    r.man[UPA_SLOT_850].dir = M;
    n = UPA_sw_merge(&r, prof, idx);
    // Surface, 500 mb, 1000 ft, 20000 ft, 300 mb and 40000 ft. With the 500 mb height left
    // missing, the heights of this profile do not rise steadily from level to level.
    ASSERT_EQ(n, 6);
    // The 500 mb slot has no height: no wind level goes before it, the
    // 1000 ft and 20000 ft winds follow it.
    EXPECT_EQ(prof[1].p, 500);
    EXPECT_EQ(prof[1].h, M);
    EXPECT_FLOAT_EQ(prof[2].h, 304.8f);
    EXPECT_FLOAT_EQ(prof[3].h, 6096);
    EXPECT_EQ(prof[4].h, 9160);
    EXPECT_EQ(idx[UPA_SLOT_500], 1);
    // This merge does not touch these two entries, not even to mark them missing, so a caller must
    // not read them as positions.
    EXPECT_EQ(idx[UPA_SLOT_TROP], 77);
    EXPECT_EQ(idx[UPA_SLOT_MAXW], 77);
}

// ---- general merges

TEST(UpaMergeArray, ByPressureCombiningEqualLevels)
{
    UPA_level in1[] = {{1000, 100, 20, M, M, M}, {850, 1500, 15, 5, M, M}, {500, 5600, -10, M, M, M}};
    UPA_level in2[] = {{1010, 20, 21, 15, M, M}, {1000, 90, 19, 15, 180, 10}, {900, M, 17, 10, M, M},
                       {300, 9000, -40, M, M, M}};
    UPA_level res[8];
    // The two 1000 mb levels become one, and the 300 mb level of the second array does not appear
    // because it lies beyond the last level of the first, 500 mb.
    ASSERT_EQ(UPA_merge_array(in1, 3, in2, 4, res), 5);
    expect_level(res[0], in2[0]);
    // Values of the first array win where present: height 100 and temperature 20. Its missing dew
    // point and wind are filled from the second.
    expect_level(res[1], {1000, 100, 20, 15, 180, 10});
    expect_level(res[2], in2[2]);
    expect_level(res[3], in1[1]);
    expect_level(res[4], in1[2]);
    EXPECT_EQ(UPA_merge_array(in1, 3, in2, 0, res), 3);
}

TEST(UpaMergeArray, WindsByHeightDroppingLevelsWithoutDirection)
{
    UPA_level in1[] = {{M, 0, M, M, 180, 10}, {M, 500, M, M, M, 5}, {M, 1000, M, M, 200, 20},
                       {M, 1200, M, M, 205, M}, {M, 2000, M, M, 220, 30}};
    UPA_level in2[] = {{M, 250, M, M, 190, 15}, {M, 500, M, M, 195, 18}, {M, 1000, M, M, M, 5},
                       {M, 1200, M, M, 210, 25}, {M, 1500, M, M, M, 9}, {M, 3000, M, M, 250, 40}};
    UPA_level res[12];
    MESS_reset();
    MESS_set_writer(capture);
    // Turns on the trace checked at the end. In its labels the hundreds digit gives the origin, 1
    // or 2 for one array and 3 for both, and the rest is the index in that input: 201 is in2[1],
    // and 303 joins in1[3] with in2[3].
    MESS_set(1, 0x80000000);
    out().clear();
    // Left are 0, 250, 500, 1200 and 2000 m. At 1200 the direction 205 comes from the first array
    // and the missing speed from the second. 1500 has no direction, and 3000 lies beyond the first
    // array's last level.
    ASSERT_EQ(UPA_wnd_merge_array(in1, 5, in2, 6, res), 5);
    expect_level(res[0], in1[0]);
    expect_level(res[1], in2[0]);
    expect_level(res[2], in2[1]);  // its in1 partner had no direction
    // 1000: the in2 partner has no direction, the in1 level goes too.
    expect_level(res[3], {M, 1200, M, M, 205, 25});
    expect_level(res[4], in1[4]);
    // Each output level traced with its origin.
    for (const char *label : {"100 ", "200 ", "201 ", "303 ", "104 "})
        EXPECT_NE(("\n" + out()).find(std::string("\n") + label), std::string::npos) << label << "\n" << out();
    // There is no fixture here to undo the settings, so the test does it itself.
    MESS_reset();
}

}  // namespace
