// The printed sounding variables, indices and parcel indices: risk texts at
// their boundaries, lines left out for missing values, the freezing
// crossings of the sounding, the special values -1 of the CCL, the LFC and
// the wet-bulb zero, the page holds, and what the index calculation leaves
// alone.  Results are set into the results record by hand here; the values
// the calculations give for real soundings are checked in
// thm_real_test.cpp.
#include <cstring>

#include "thm_fixture.h"

using namespace thm_test;

namespace {

class ThermIndices : public ThermTest {
protected:
    void SetUp() override
    {
        ThermTest::SetUp();
        install_made();
    }
    THERM_values &v = *THERM_get_values();
};

TEST_F(ThermIndices, RiskTexts)
{
    struct Case {
        float THERM_values::*index;
        float value;
        const char *line;
    } cases[] = {
        {&THERM_values::li, 2.5f, "Lifted Index:              2.50 C Risk: None\n"},
        {&THERM_values::li, 2, "Lifted Index:              2.00 C Risk: Showers probable\n"},
        {&THERM_values::li, 0, "Lifted Index:              0.00 C Risk: Thunderstorms probable\n"},
        {&THERM_values::li, -3, "Lifted Index:             -3.00 C Risk: Severe thunderstorms possible\n"},
        {&THERM_values::li, -4, "Lifted Index:             -4.00 C Risk: Severe thunderstorms probable\n"},
        {&THERM_values::si, 3.5f, "Showalter Index:           3.50 C Risk: None\n"},
        {&THERM_values::si, 3, "Showalter Index:           3.00 C Risk: Showers probable\n"},
        {&THERM_values::si, -6, "Showalter Index:          -6.00 C Risk: Severe thunderstorms probable\n"},
        {&THERM_values::si, -5, "Showalter Index:          -5.00 C Risk: Severe thunderstorms possible\n"},
        {&THERM_values::tt, 32.8f, "Total Totals Index:       32.80 C Risk: None\n"},
        {&THERM_values::tt, 44, "Total Totals Index:       44.00 C Risk: Scattered moderate thunderstorms\n"},
        {&THERM_values::tt, 49, "Total Totals Index:       49.00 C Risk: Scattered heavy thunderstorms\n"},
        {&THERM_values::tt, 55, "Total Totals Index:       55.00 C Risk: Severe Thunderstorms probable\n"},
        {&THERM_values::k, -4.3f, "K Index:                  -4.30   Risk: None\n"},
        {&THERM_values::k, 15, "K Index:                  15.00   Risk: < 20 % chance of thunderstorms\n"},
        {&THERM_values::k, 29.9f, "K Index:                  29.90   Risk: 40-60 % chance of thunderstorms\n"},
        {&THERM_values::k, 35, "K Index:                  35.00   Risk: > 80 % chance of thunderstorms\n"},
        {&THERM_values::sweat, 299, "Sweat Index:             299.00   Risk: None\n"},
        {&THERM_values::sweat, 300, "Sweat Index:             300.00   Risk: Showers and thunderstorms possible\n"},
        {&THERM_values::sweat, 400, "Sweat Index:             400.00   Risk: Severe Thunderstorms possible\n"},
        {&THERM_values::ei, 0.5f, "Energy Index:              0.50   Risk: None\n"},
        {&THERM_values::ei, 0, "Energy Index:              0.00   Risk: Scattered severe thunderstorms\n"},
        {&THERM_values::ei, -2, "Energy Index:             -2.00   Risk: Severe Thunderstorms probable\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        THERM_init_values(&v);
        v.sweat = v.ei = M;
        v.*c.index = c.value;
        captured().clear();
        THERM_indices();
        EXPECT_TRUE(has(c.line)) << all_text();
        // The risk text at the level of its index line.
        const std::string risk = std::strstr(c.line, "Risk: ") + 6;
        const std::vector<M_type> at = levels_of(risk);
        ASSERT_FALSE(at.empty());
        const M_type want = c.index == &THERM_values::sweat || c.index == &THERM_values::ei ? 0x8000 : 0x4000;
        EXPECT_EQ(at.back(), want);
    }
}

TEST_F(ThermIndices, ValueLinesAndMissingOnes)
{
    THERM_init_values(&v);
    v.thick = 5565.25f;
    v.precip = 0.42f;
    v.mean_rh = 55.5f;
    v.max_t = 30;
    v.lapse57 = 6.8f;
    v.thetae = {12.5f, 850, 700, 340, 850, 327, 700};
    v.cap = 1.25f;
    v.parcel.Bplus = 1234.5f;
    v.parcel.wmax = 49.69f;
    v.parcel.Bminus = M;
    v.parcel.lfc = -1;
    v.parcel.Bel = 12;
    captured().clear();
    THERM_indices();
    const std::string out = all_text();
    for (const char *line : {"\nSounding variables and indices\n", "1000-500 mb thick:      5565.25 m\n",
                             "Precipitable water:        0.42 inches\n", "Sfc-500 mean rel hum:     55.50 %\n",
                             "Est. max temperature:     30.00 C =   86.00 F\n", "700-500 lapse rate:        6.80 C/km\n",
                             "ThetaE index:             12.50 C Layer  850.0- 700.0 mb\n",
                             "Cap Strength:              1.25 C\n", "\nParcel Indices\n",
                             "CAPE (B+):              1234.50 J/kg\n", "Max Up Vert Vel:          49.69 m/s\n",
                             "Lev Free Conv (LFC):     none\n", "B at Equ Level:           12.00 J/kg\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // Missing values print no line.
    for (const char *part : {"Conv Inhibition", "Equ Level (EL):", "Max Parcel Lev", "Lifted Index:", "K Index",
                             "Wetbulb zero", "Conv cond level"})
        EXPECT_EQ(out.find(part), std::string::npos) << part;
    // No level of free convection: no pressure line for it.
    EXPECT_EQ(levels_of("Lev Free Conv").size(), 1u);
    EXPECT_EQ(levels_of("1000-500 mb thick").at(0), 0x4000u);
    EXPECT_EQ(levels_of("CAPE (B+)").at(0), 0x10000u);
    EXPECT_EQ(levels_of("Max Up Vert Vel").at(0), 0x20000u);
    EXPECT_EQ(levels_of("\nSounding variables").at(0), 0xF0000u);
}

// Levels given in pressure print their height in metres and feet from the
// sounding.
TEST_F(ThermIndices, PressureLevelsWithHeights)
{
    THERM_init_values(&v);
    v.wb0 = 850;
    v.ccl = 700;
    v.wbar = 9.5f;
    v.ct = 303.15f;
    v.parcel.el = 300;
    v.parcel.lfc = 500;
    captured().clear();
    THERM_indices();
    const std::string out = all_text();
    for (const char *line : {"Wetbulb zero:            850.00 mb =  1500.00 m =  4921.20 ft\n",
                             "Conv cond level (CCL):   700.00 mb =  3100.00 m = 10170.48 ft\n",
                             "  Mean mixing ratio:       9.50 g/kg\n", "  Conv temperature:       30.00 C =   86.00 F\n",
                             "Equ Level (EL):          300.00 mb =  9400.00 m = 30839.52 ft\n",
                             "Lev Free Conv (LFC):     500.00 mb =  5700.00 m = 18700.56 ft\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    // The special -1 values.
    THERM_init_values(&v);
    v.wb0 = -1;
    v.ccl = -1;
    v.parcel.lfc = M;
    captured().clear();
    THERM_indices();
    EXPECT_TRUE(has("Wetbulb zero:        Below ground\n"));
    EXPECT_TRUE(has("Conv cond level (CCL): None\n"));
    EXPECT_FALSE(has("Lev Free Conv"));

    // A CCL of -9999 prints nothing; one without a convective temperature
    // prints it missing.
    v.ccl = M;
    captured().clear();
    THERM_indices();
    EXPECT_FALSE(has("Conv cond level"));
}

// Every crossing of 0 C prints a line: warm at the surface, below freezing
// aloft, warm again and then cold gives three.
TEST_F(ThermIndices, FreezingCrossings)
{
    sm = made_sounding();
    const UPA_level rows[] = {{1000, 100, 5, 0, M, M},     {900, 1000, -5, -8, M, M}, {850, 1450, M, M, M, M},
                              {800, 1950, 3, -2, M, M},    {700, 3000, -10, -20, M, M}};
    for (size_t i = 0; i < std::size(rows); i++) sm[i] = rows[i];
    THERM_set_data(1000, sm.data(), 5, sm.data(), 5);
    captured().clear();
    THERM_indices();
    std::vector<std::string> lines;
    for (const std::string &l : all_lines())
        if (l.rfind("Freezing level:", 0) == 0) lines.push_back(l);
    const std::vector<std::string> want = {
        "Freezing level:          950.00 mb =   550.00 m =  1804.44 ft",
        "Freezing level:          837.50 mb =  1593.75 m =  5228.78 ft",
        "Freezing level:          776.92 mb =  2192.31 m =  7192.52 ft",
    };
    EXPECT_EQ(lines, want);
    EXPECT_EQ(levels_of("Freezing level:").size(), 3u);

    // Below freezing at the surface.
    sm[0].t = -1;
    THERM_set_data(1000, sm.data(), 5, sm.data(), 5);
    captured().clear();
    THERM_indices();
    EXPECT_TRUE(has("Freezing level:      Surface below freezing\n"));
}

TEST_F(ThermIndices, ThreePagesWithHolds)
{
    THERM_init_values(&v);
    v.li = 1;
    captured().clear();
    THERM_indices();
    std::vector<M_type> holds;
    for (const auto &[t, text] : captured())
        if (text == HOLD) holds.push_back(t);
    EXPECT_EQ(holds, (std::vector<M_type>{0x8000, 0x4000, 0x10000}));
    // The first page ends before the indices, the second before the parcel.
    const std::string out = all_text();
    const size_t first = out.find(HOLD), second = out.find(HOLD, first + 1);
    EXPECT_LT(first, out.find("Lifted Index:"));
    EXPECT_LT(out.find("Lifted Index:"), second);
    EXPECT_LT(second, out.find("\nParcel Indices\n"));
}

// The calculation leaves the station fields and the parcel-level record
// alone, takes the surface LCL from the sounding at the surface pressure
// and sets the CCL's temperature only with a CCL.
TEST_F(ThermIndices, CalculationLeavesStationFields)
{
    v.wmo = 72357;
    v.lat = 35.2f;
    v.lon = -97.4f;
    v.elev = 357;
    v.par_lev = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(THERM_calc(), 0);
    EXPECT_EQ(v.wmo, 72357);
    EXPECT_EQ(v.lat, 35.2f);
    EXPECT_EQ(v.lon, -97.4f);
    EXPECT_EQ(v.elev, 357);
    EXPECT_EQ(v.par_lev.p, 1);
    EXPECT_EQ(v.par_lev.spd, 6);
    EXPECT_EQ(v.plcl, lcl_pres(298.15f, 288.15f, 1000));
    EXPECT_EQ(v.tlcl, lcl_temp(298.15f, 1000, v.plcl));
    if (!(v.ccl > 0)) {
        EXPECT_EQ(v.ct, M);
    }

    captured().clear();
    THERM_indices();
    UPA_level at;
    UPA_interp(sm.data(), MADE_LEVELS, 100, &at, v.plcl);
    char line[160];
    std::snprintf(line, sizeof line, "Sfc-Lift cond lev (LCL): %6.2f mb = %8.2f m = %8.2f ft T: %7.2f C\n", v.plcl,
                  at.h, at.h * 3.2808f, at.t);
    EXPECT_TRUE(has(line)) << all_text();
}

}  // namespace
