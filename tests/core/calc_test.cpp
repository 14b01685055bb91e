// Meteorological point formulas: reference values, the missing value and
// invalid input, and a real upper-air sounding.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "zev.h"

namespace {

// Checks the point formulas declared in zev.h against reference numbers, against one another and
// with invalid arguments. Table rows pair a label with a deferred call, an expected value and a
// tolerance, and check() evaluates them in order. Other tests call the formulas directly where the
// expected value comes from a second formula, as in the round trip along a saturated adiabat. The
// last test reads an observed sounding from the shared data directory and is skipped when the file
// can't be opened. The tests share no state, so they can run in any order.
struct Ref {
    const char *what;
    // The call is deferred so that it runs inside check(), next to its label. Values a row needs
    // from another formula are computed first and captured by copy.
    std::function<float()> fn;
    float want;
    // Zero asks for exact equality, which sentinel results and clamped values need; any other
    // number is an absolute difference in the unit of the result.
    float tol;
};

// Uses EXPECT rather than ASSERT, so one wrong row doesn't hide those after it. All rows of a
// table fail at the same source line, which makes the streamed label the way to tell them apart.
void check(const std::vector<Ref> &refs)
{
    for (const auto &r : refs) {
        const float got = r.fn();
        if (r.tol == 0)
            EXPECT_EQ(got, r.want) << r.what;
        else
            EXPECT_NEAR(got, r.want, r.tol) << r.what;
    }
}

}  // namespace

TEST(Calc, ReferenceValues)
{
    // lcl_temp takes the condensation pressure as its last argument, so it is worked out once here
    // and captured. It is about 865.2 hPa, which the lcl_pres row checks on its own.
    const float pl = lcl_pres(303.15f, 293.15f, 1000);
    const float dew31 = temp_vapor_pr(31);  // dew point of 31 hPa vapour
    // Some expected values can be worked by hand. A vapour pressure of 10 hPa at 1000 hPa gives a
    // mixing ratio of 622 * 10 / (1000 - 10), about 6.28 g/kg, and a specific humidity of 622 * 10
    // / 1000 = 6.22. The interpolation to 700 hPa runs in the logarithm of pressure: ln 0.7 / ln
    // 0.5 is about 0.515, so the result is near 285.15 K. The capped rows call the same formula
    // with a wind of 26 as the expected value, so they pin the limit and not a number.
    check({
        {"vapor_pr 0 C", [] { return vapor_pr(273.15f); }, 6.103f, 0.002f},
        {"vapor_pr 30 C", [] { return vapor_pr(303.15f); }, 42.40f, 0.01f},
        {"temp_vapor_pr", [] { return temp_vapor_pr(6.1078f); }, 273.147f, 0.005f},
        {"mix_ratio 20 C", [] { return mix_ratio(293.15f, 1000); }, 14.88f, 0.01f},
        {"mix_ratio of 10 hPa", [] { return mix_ratio(10, 1000); }, 6220.0f / 990, 1e-4f},
        {"spec_hum of 10 hPa", [] { return spec_hum(10, 1000); }, 6.22f, 1e-5f},
        {"pot_temp", [] { return pot_temp(273.15f, 500); }, 333.04f, 0.01f},
        {"lcl_pres", [] { return lcl_pres(303.15f, 293.15f, 1000); }, 865.2f, 0.3f},
        {"lcl_temp", [pl] { return lcl_temp(303.15f, 1000, pl); }, 290.85f, 0.1f},
        {"eq_pot_temp", [] { return eq_pot_temp(303.15f, 293.15f, 1000); }, 347.2f, 0.2f},
        {"wet_bulb", [] { return wet_bulb(303.15f, 293.15f, 1000); }, 296.0f, 0.1f},
        {"wet_bulb_pot_temp at 1000", [] { return wet_bulb_pot_temp(303.15f, 293.15f, 1000); }, 296.0f, 0.1f},
        {"pres_alt 500", [] { return pres_alt(500); }, 5574, 1},
        {"pres_alt 100", [] { return pres_alt(100); }, 16180, 2},
        {"pres_alt 1013.25", [] { return pres_alt(1013.25f); }, 0, 0.01f},
        {"sfc_pr_alt sea level", [] { return sfc_pr_alt(1013.25f, 0); }, 1013.25f, 1e-3f},
        {"sfc_pr_alt 1000 m", [] { return sfc_pr_alt(1013.25f, 1000); }, 898.75f, 0.05f},
        {"calc_earth_dist quarter", [] { return calc_earth_dist(0, 0, 0, 90); }, 10008, 1},
        {"calc_earth_dist 1 deg lat", [] { return calc_earth_dist(40, -90, 41, -90); }, 111.2f, 0.05f},
        {"calc_earth_dist same", [] { return calc_earth_dist(40, -90, 40, -90); }, 0, 0.01f},
        {"heat_index simple", [] { return heat_index(295.15f, 295.15f); }, 296.75f, 0.01f},
        // 95 F at 50 %: the polynomial applies; the heat index chart of the
        // US weather service gives 105 F (313.71 K).
        {"heat_index polynomial", [] { return heat_index(308.15f, dew_temp(308.15f, 50)); }, 313.71f, 0.3f},
        // 303.15 K is 86 F; 10 hPa above 21 add 10 F.  The dew point comes
        // from the inverse formula, so its vapour pressure is 31 only
        // within that formula's accuracy.
        {"humiture 31 hPa", [dew31] { return humiture(303.15f, dew31); }, 303.15f + 50.0f / 9, 0.05f},
        {"humiture below 21 hPa", [] { return humiture(303.15f, 280); }, 303.15f, 0},
        {"temp_hum_index as given", [] { return temp_hum_index(300, 290); }, 240.5f, 1e-4f},
        {"wind_chill calm", [] { return wind_chill(260, 1.5f); }, 260, 0},
        {"wind_chill warm", [] { return wind_chill(310, 10); }, 310, 0},
        {"wind_chill index", [] { return wind_chill(263.15f, 10); }, 1603.5f, 0.5f},
        {"wind_chill capped", [] { return wind_chill(263.15f, 40); }, wind_chill(263.15f, 26), 0},
        {"wind_chill_temp calm", [] { return wind_chill_temp(250, 1); }, 250, 0},
        {"wind_chill_temp capped", [] { return wind_chill_temp(250, 30); }, wind_chill_temp(250, 26), 0},
        {"wind_chill_temp 10 m/s", [] { return wind_chill_temp(263.15f, 10); },
         306.15f - (0.474266f + 0.453843f * std::sqrt(10.0f) - 0.453843f) * 43, 1e-3f},
        {"wind_chill_temp2 no wind", [] { return wind_chill_temp2(273.15f, 0); }, 273.15f, 0},
        {"interp_temp log p", [] { return interp_temp(280, 290, 1000, 500, 700); },
         280 + 10 * std::log(0.7f) / std::log(0.5f), 1e-3f},
        {"interp_temp t2 missing", [] { return interp_temp(280, MISSING_F, 1000, 500, 700); }, 280, 0},
        {"interp_temp t1 missing", [] { return interp_temp(MISSING_F, 290, 1000, 500, 700); }, 290, 0},
        {"interp_temp both missing", [] { return interp_temp(MISSING_F, MISSING_F, 1000, 500, 700); }, MISSING_F, 0},
    });
}

// Humidity outside the usable range takes the result of the nearest bound instead of failing,
// while a missing humidity or a temperature of 0 gives the missing value.
TEST(Calc, DewPointClipsHumidity)
{
    EXPECT_EQ(dew_temp(290, 1), dew_temp(290, 2));
    // 150 percent is treated as saturation, where the dew point equals the temperature.
    EXPECT_NEAR(dew_temp(290, 150), 290, 0.05f);
    EXPECT_NEAR(rel_hum(290, dew_temp(290, 60)), 60, 0.2f);
    // The missing value has to be recognised before any clipping: -9999 lies below the lower bound
    // and would otherwise turn into a plausible dew point.
    EXPECT_EQ(dew_temp(290, MISSING_F), MISSING_F);
    EXPECT_EQ(dew_temp(0, 50), MISSING_F);
}

TEST(Calc, HumidityArgumentsByTheRule)
{
    // 100 or less: a vapour pressure (hPa) or mixing ratio (g/kg) already.
    EXPECT_FLOAT_EQ(rel_hum(20, 10), 50);
    // Both arguments are above 100, so both are temperatures and go through vapor_pr: about 23.4 /
    // 42.4 hPa, or 55 percent.
    EXPECT_NEAR(rel_hum(303.15f, 293.15f), 100 * vapor_pr(293.15f) / vapor_pr(303.15f), 1e-4f);
    // Mixed forms: each argument by its own value.
    EXPECT_NEAR(rel_hum(50, 300), 100 * vapor_pr(300) / 50, 1e-3f);
    EXPECT_NEAR(rel_hum(300, 20), 100 * 20 / vapor_pr(300), 1e-3f);
    // Here 10 is a mixing ratio in g/kg, or 0.01 kg/kg, which gives 300 * 1.00609, about 301.83 K.
    EXPECT_FLOAT_EQ(virt_temp(300, 10, 1000), 300 * (1 + 0.609f * 0.01f));
    EXPECT_FLOAT_EQ(virt_temp(300, 0, 1000), 300);
    // 290 is above 100 and so a dew point; mix_ratio returns g/kg, hence the division by 1000.
    EXPECT_NEAR(virt_temp(300, 290, 1000), 300 * (1 + 0.609f * mix_ratio(290, 1000) / 1000), 1e-3f);
    // The factor 2 is 1000 / 500, the pressure ratio to the 1000 hPa reference level.
    EXPECT_NEAR(virt_pot_temp(300, 290, 500), virt_temp(300, 290, 500) * std::pow(2.0f, 0.286f), 1e-3f);
    // With no moisture the result must equal the dry potential temperature exactly, so no moist
    // correction may leave a rounding trace.
    EXPECT_EQ(virt_pot_temp(300, 0, 500), pot_temp(300, 500));
    EXPECT_EQ(eq_pot_temp(300, 0, 500), pot_temp(300, 500));
    // With no moisture wet_bulb answers 0, neither the dry temperature nor MISSING_F, so callers
    // have to expect both markers.
    EXPECT_EQ(wet_bulb(300, 0, 500), 0);
}

TEST(Calc, SaturatedAdiabatInvertsItself)
{
    // Where vapour reaches the pressure the search must still move down
    // (60 hPa: the search passes 313 K, where e(T) is 75 hPa).
    for (auto [t, p] : {std::pair{300.0f, 60.0f}, {250.0f, 300.0f}, {290.0f, 850.0f}, {303.15f, 1000.0f}}) {
        SCOPED_TRACE(testing::Message() << t << " K " << p << " hPa");
        // Goes from temperature to equivalent potential temperature and back at one pressure, so
        // an error in either function, or a search that stops early, shows as a difference.
        EXPECT_NEAR(temp_on_satad(thetae_on_satad(t, p), p), t, 0.1f);
    }
    // The wet bulb lies on the parcel's saturated adiabat.
    const float tw = wet_bulb(300, 290, 900);
    // Reaches one quantity by two routes, from the wet bulb at 900 hPa and from the parcel's
    // temperature and dew point; the tolerance leaves room for the approximations in both.
    EXPECT_NEAR(thetae_on_satad(tw, 900), eq_pot_temp(300, 290, 900), 0.3f);
    // For air that is not saturated the wet bulb lies strictly between dew point and temperature.
    EXPECT_LT(tw, 300);
    EXPECT_GT(tw, 290);
}

TEST(Calc, InvalidInput)
{
    // Two markers are in use and callers depend on which one they get, so zero tolerance pins
    // both. mix_ratio returns MISSING_F for a missing argument but 0 for 0 K or a negative
    // pressure. eq_pot_temp returns MISSING_F for a missing dew point but 0 at 1200 hPa, a surface
    // pressure beyond what lcl_pres accepts (1101 is already refused).
    check({
        {"vapor_pr cold", [] { return vapor_pr(50); }, 0, 0},
        {"vapor_pr missing", [] { return vapor_pr(MISSING_F); }, MISSING_F, 0},
        {"temp_vapor_pr 0", [] { return temp_vapor_pr(0); }, 0, 0},
        {"temp_on_mixrat 0", [] { return temp_on_mixrat(0, 1000); }, 0, 0},
        {"mix_ratio missing", [] { return mix_ratio(MISSING_F, 1000); }, MISSING_F, 0},
        {"mix_ratio missing pr", [] { return mix_ratio(300, MISSING_F); }, MISSING_F, 0},
        {"mix_ratio 0 K", [] { return mix_ratio(0, 1000); }, 0, 0},
        {"mix_ratio negative pr", [] { return mix_ratio(300, -5); }, 0, 0},
        {"spec_hum missing", [] { return spec_hum(MISSING_F, 1000); }, MISSING_F, 0},
        {"spec_hum negative", [] { return spec_hum(-3, 1000); }, 0, 0},
        {"rel_hum 0", [] { return rel_hum(0, 290); }, MISSING_F, 0},
        {"pot_temp pr 0", [] { return pot_temp(273.15f, 0); }, MISSING_F, 0},
        {"temp_on_dryad", [] { return temp_on_dryad(300, 0); }, 0, 0},
        {"virt_temp missing", [] { return virt_temp(MISSING_F, 290, 1000); }, MISSING_F, 0},
        {"thetae_on_satad", [] { return thetae_on_satad(300, 0); }, 0, 0},
        {"temp_on_satad high pr", [] { return temp_on_satad(300, 2001); }, MISSING_F, 0},
        {"lcl_pres cold", [] { return lcl_pres(300, 90, 1000); }, MISSING_F, 0},
        {"lcl_pres high ps", [] { return lcl_pres(300, 290, 1101); }, MISSING_F, 0},
        {"eq_pot_temp missing", [] { return eq_pot_temp(300, MISSING_F, 1000); }, MISSING_F, 0},
        {"eq_pot_temp no lcl", [] { return eq_pot_temp(300, 290, 1200); }, 0, 0},
        {"wet_bulb missing", [] { return wet_bulb(300, 290, MISSING_F); }, MISSING_F, 0},
        {"interp_temp p 0", [] { return interp_temp(280, 290, 0, 500, 700); }, MISSING_F, 0},
        {"sfc_pr_alt no elevation", [] { return sfc_pr_alt(1013, MISSING_F); }, MISSING_F, 0},
        {"wind_chill missing", [] { return wind_chill(MISSING_F, 5); }, MISSING_F, 0},
        {"wind_chill_temp2 missing", [] { return wind_chill_temp2(270, MISSING_F); }, MISSING_F, 0},
        {"heat_index dew above temp", [] { return heat_index(300, 301); }, MISSING_F, 0},
        {"humiture missing", [] { return humiture(300, MISSING_F); }, MISSING_F, 0},
        {"temp_hum_index missing", [] { return temp_hum_index(MISSING_F, 290); }, MISSING_F, 0},
    });
}

TEST(Calc, NoDivisionByZeroOrLogOfNothing)
{
    // The mixing ratio divides by pressure minus vapour pressure, which is 0 for 40 in 40 hPa and
    // negative for 50 in 40 hPa. Formulas built on it have to pass the failure on: virt_temp gives
    // MISSING_F, thetae_on_satad gives 0. With equal pressures the logarithm in interp_temp's
    // divisor would be 0, so the first temperature is returned.
    check({
        // Vapour pressure at or above the pressure: no mixing ratio.
        {"mix_ratio e > pr", [] { return mix_ratio(50, 40); }, MISSING_F, 0},
        {"mix_ratio e = pr", [] { return mix_ratio(40, 40); }, MISSING_F, 0},
        {"mix_ratio e(T) > pr", [] { return mix_ratio(320, 100); }, MISSING_F, 0},
        {"virt_temp", [] { return virt_temp(330, 320, 100); }, MISSING_F, 0},
        {"virt_pot_temp", [] { return virt_pot_temp(330, 320, 100); }, MISSING_F, 0},
        {"virt_pot_temp pr 0", [] { return virt_pot_temp(300, 290, 0); }, MISSING_F, 0},
        {"thetae_on_satad", [] { return thetae_on_satad(320, 100); }, 0, 0},
        {"lcl_pres dew e > ps", [] { return lcl_pres(500, 480, 1000); }, MISSING_F, 0},
        // e(t) is 0 below 100 K.
        {"heat_index cold", [] { return heat_index(50, 40); }, MISSING_F, 0},
        {"interp_temp equal p", [] { return interp_temp(280, 290, 700, 700, 700); }, 280, 0},
        {"interp_temp pr 0", [] { return interp_temp(280, 290, 1000, 500, 0); }, MISSING_F, 0},
        {"pres_alt 0", [] { return pres_alt(0); }, MISSING_F, 0},
        {"pres_alt missing", [] { return pres_alt(MISSING_F); }, MISSING_F, 0},
        {"sfc_pr_alt above 44 km", [] { return sfc_pr_alt(1013, 50000); }, MISSING_F, 0},
    });
    // 50 has to be read as a vapour pressure; taken as 50 K its vapour pressure would be 0, and
    // that would be the divisor.
    EXPECT_TRUE(std::isfinite(rel_hum(50, 300)));
    EXPECT_TRUE(std::isfinite(rel_hum(300, 50)));
    // A station without a position is not near anything.
    for (int i = 0; i < 4; i++) {
        // Blanks one coordinate at a time, so a check on one argument can't cover for a lacking
        // check on another.
        float a[4] = {40, -90, 41, -91};
        a[i] = MISSING_F;
        EXPECT_EQ(calc_earth_dist(a[0], a[1], a[2], a[3]), MISSING_F) << i;
    }
}

// University of Wyoming table of an observed sounding: from PRES, TEMP and
// DWPT every full row's THTA, MIXR, RELH and THTE, as that service computes
// them with its own formulas.
TEST(Calc, RealSoundingTable)
{
    const std::string path = std::string(ZEV_SHARED_DATA) + "/sounding/may4_sounding.txt";
    std::ifstream in(path);
    if (!in) GTEST_SKIP() << "no sounding table " << path;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::vector<float> f;
        // Extraction stops at the first token that is no number, so header lines yield few values
        // or none.
        float x;
        while (s >> x) f.push_back(x);
        // A row with a blank column yields fewer numbers, and those after the gap would move left
        // and be compared with the wrong quantity.
        if (f.size() != 11) continue;  // headers and rows with missing fields
        // Column 1 is not used; the table gives degrees Celsius, the formulas take kelvin.
        const float p = f[0], t = f[2] + 273.15f, td = f[3] + 273.15f;
        SCOPED_TRACE(line);
        EXPECT_NEAR(pot_temp(t, p), f[8], 0.2f);
        // Two percent of a very small ratio is less than the rounding of the printed table, so a
        // constant is added: at 0.05 g/kg the relative part is only 0.001.
        EXPECT_NEAR(mix_ratio(td, p), f[5], 0.02f * f[5] + 0.005f);
        EXPECT_NEAR(rel_hum(t, td), f[4], 1.0f);
        EXPECT_NEAR(eq_pot_temp(t, td, p), f[9], 1.0f);
        rows++;
    }
    // Without this a table whose layout no longer gives 11 numbers per row would pass with nothing
    // compared.
    EXPECT_GT(rows, 20);
}
