// Units of CF coordinates: the pressures and lengths the reader recognises
// are the ones the udunits2 program converts to Pa and to m, with its
// factors, on the same strings (blanks around a unit trimmed, which the
// program does not take); "mb" and the case-blind spellings the reader
// always knew are the stated exceptions.  Without a unit database the
// reader says so and keeps those spellings.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "grid_fixture.h"
#include "gridfile/cf_units.h"
#include "../support/peer_tool.h"

using namespace gridfix;

namespace {

// What `udunits2 -H <have> -W <want>` converts one <have> to: true with the
// factor, false when it does not convert ("Don't recognize", "not
// convertible").
bool peer_factor(const std::string &have, const char *want, double *f)
{
    const std::string cmd = "udunits2 -H '" + have + "' -W " + want + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return false;
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    const size_t eq = out.find(" = ");
    if (out.find("udunits2:") != std::string::npos || eq == std::string::npos) return false;
    *f = std::strtod(out.c_str() + eq + 3, nullptr);
    return true;
}

std::string trim(const std::string &s)
{
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

class CfUnits : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        unsetenv("UDUNITS2_XML_PATH");
        if (!peer::tool("udunits2")) GTEST_SKIP() << "udunits2 not installed";
    }
    void TearDown() override
    {
        unsetenv("UDUNITS2_XML_PATH");
        GridTest::TearDown();
    }
};

}  // namespace

TEST_F(CfUnits, PressuresAndLengthsAsUdunitsConvertsThem)
{
    const char *const units[] = {
        "hPa", "Pa", "kPa", "bar", "mbar", "atm", "dbar", "hPa ", " hPa", "millibar", "millibars", "hectopascals",
        "pascal", "Pascal", "N/m2", "N m-2", "kg m-1 s-2", "100 Pa", "1e2 Pa", "Pa**1", "decibar", "psi", "torr",
        "mmHg", "MPa", "cbar", "m", "km", "cm", "mm", "metres", "meter", "ft", "foot", "dam", "m2",
        "degrees_north", "degrees_east", "K", "1", "level", "sigma", "hours since 2000-01-01", "Pa s-1", "m s-1",
        "Pa/m", "gpm", "",
    };
    for (const char *u : units) {
        const std::string t = trim(u);
        double peer_pa = 0, peer_m = 0, hpa = 0, m = 0;
        const bool is_pa = !t.empty() && peer_factor(t, "Pa", &peer_pa);
        const bool is_m = !t.empty() && peer_factor(t, "m", &peer_m);
        ASSERT_EQ(CF_pressure_units(u, &hpa), is_pa) << "[" << u << "]";
        ASSERT_EQ(CF_length_units(u, &m), is_m) << "[" << u << "]";
        if (is_pa) {
            EXPECT_NEAR(hpa * 100 / peer_pa, 1.0, 1e-5) << "[" << u << "] " << hpa << " hPa, " << peer_pa << " Pa";
        }
        if (is_m) {
            EXPECT_NEAR(m / peer_m, 1.0, 1e-5) << "[" << u << "] " << m << " m, " << peer_m << " m";
        }
    }
    // The exceptions: udunits2 takes "mb" for a millibarn (an area) and
    // knows no "HPA"; files mean a millibar, and the reader read them so.
    double f = 0;
    EXPECT_FALSE(peer_factor("mb", "Pa", &f));
    EXPECT_FALSE(peer_factor("HPA", "Pa", &f));
    for (const char *u : {"mb", "MB", "HPA", "hpa", "Millibars"}) {
        double hpa = 0;
        EXPECT_TRUE(CF_pressure_units(u, &hpa)) << u;
        EXPECT_EQ(hpa, 1.0) << u;
    }
}

// Speeds as the udunits2 program converts them to m/s; units that are no
// speed, none, and bytes that are no UTF-8 do not convert.  A temperature
// converts with its offset.
TEST_F(CfUnits, ConversionsAsUdunitsMakesThem)
{
    for (const char *u : {"m s-1", "m/s", "knots", "knot", "km h-1", "km/h", "cm/s", "mph", "ft s-1", "m", "1",
                          "K", "s", "%", "kt", "\xb5m/s", ""}) {
        double peer = 0, scale = 0, offset = 0;
        const bool utf8 = std::string(u).find('\xb5') == std::string::npos;
        const bool speed = *u && utf8 && peer_factor(u, "m/s", &peer);
        ASSERT_EQ(CF_unit_conversion(u, "m/s", &scale, &offset), speed) << "[" << u << "]";
        if (!speed) continue;
        EXPECT_NEAR(scale / peer, 1.0, 1e-5) << u;  // the program prints six digits
        EXPECT_EQ(offset, 0.0) << u;
    }
    double scale = 0, offset = 0;
    ASSERT_TRUE(CF_unit_conversion("degC", "K", &scale, &offset));
    EXPECT_NEAR(scale, 1.0, 1e-12);
    EXPECT_NEAR(offset, 273.15, 1e-9);
    ASSERT_TRUE(CF_unit_conversion("1", "%", &scale, &offset));
    EXPECT_NEAR(scale, 100.0, 1e-9);
}

// A unit database that cannot be read: a message naming its path, the
// spellings of old still pressures and lengths, no others; the default
// database again once the variable is gone.
TEST_F(CfUnits, MissingDatabaseIsSaidAndOldSpellingsKept)
{
    const std::string missing = path("none.xml");
    setenv("UDUNITS2_XML_PATH", missing.c_str(), 1);
    double f = 0;
    EXPECT_FALSE(CF_pressure_units("kPa", &f));
    EXPECT_FALSE(CF_length_units("ft", &f));
    EXPECT_NE(all_messages().find("Unable to read the udunits2 unit database " + missing), std::string::npos)
        << all_messages();
    EXPECT_TRUE(CF_pressure_units("hPa", &f));
    EXPECT_EQ(f, 1.0);
    EXPECT_TRUE(CF_pressure_units("Pa", &f));
    EXPECT_EQ(f, 0.01);
    EXPECT_TRUE(CF_length_units("km", &f));
    EXPECT_EQ(f, 1000.0);
    unsetenv("UDUNITS2_XML_PATH");
    messages().clear();
    EXPECT_TRUE(CF_pressure_units("kPa", &f));
    EXPECT_EQ(f, 10.0);
    EXPECT_EQ(all_messages(), "");
}

// The pressure a record's level gives: an isobaric level's, or the one a
// model level's label gives beside the level's number, where the netCDF
// reader keeps a pressure no level code holds.  A label whose note is no
// pressure, or a note of another level, gives none; a missing or
// non-positive one is a level without a pressure.
TEST_F(CfUnits, PressureOfARecordsLevel)
{
    const struct {
        int ltype, level, time;
        const char *info;
        int held;
        double mb;
        const char *text;
    } cases[] = {
        {109, 3, 6, "3 lev (0.5 Pa) Temperature (K)", 1, 0.005, "3 lev (0.5 Pa)"},
        {109, 1, 6, "1 lev (0.5 atm) Ens[2] Temperature (K)", 1, 506.625, "1 lev (0.5 atm)"},
        {109, 2, 4006012, "6 hour acc 2 lev (12.5 psi) Total precipitation (kg/m^2)", 1, 861.8446617, ""},
        {109, 1, 0, "1 lev (no pressure) Temperature (K)", -1, 0, "1 lev (no pressure)"},
        {109, 1, 0, "1 lev (-500 Pa) Temperature (K)", -1, 0, "1 lev (-500 Pa)"},
        {109, 2, 0, "2 lev (0.995) Temperature (K)", 0, 0, "2 lev (0.995)"},
        {109, 2, 0, "2 lev Potential temperature (K)", 0, 0, "2 lev"},
        {109, 2, 0, "12 lev (0.5 Pa) Temperature (K)", 0, 0, "2 lev"},
        {109, 2, 0, "Temperature (K) 2 lev (0.5 Pa)", 0, 0, "2 lev"},
        {100, 500, 0, "500 mb Temperature (K)", 1, 500, "500 mb"},
        {100, -50, 0, "0.5 mb Temperature (K)", 1, 0.5, "0.5 mb"},
        {100, MISSING, 0, "Isobaric (no level) Temperature (K)", -1, 0, "Isobaric (no level)"},
        {105, 2, 0, "2 m AG (0.5 Pa) Temperature (K)", 0, 0, "2 m AG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.info);
        GRD_report r;
        GRD_init(&r);
        r.ltype = c.ltype;
        r.level = c.level;
        r.time = c.time;
        std::snprintf(r.info, sizeof r.info, "%s", c.info);
        double mb = -1;
        std::string text;
        EXPECT_EQ(CF_level_pressure(&r, &mb, &text), c.held);
        if (c.held == 1) {
            EXPECT_NEAR(mb, c.mb, c.mb * 1e-6);
        } else {
            EXPECT_EQ(mb, c.held < 0 && c.ltype == 100 ? MISSING : -1);
        }
        if (c.text[0]) {
            EXPECT_EQ(text, c.text);
        }
    }
}

// The canonical unit a standard name gives a variable without "units":
// each one udunits2 takes, of the quantity the name is (a temperature in
// K, a height in m, a wind in m/s ...), one of it making exactly one of
// that base unit.  A name with a modifier (whose unit differs), a
// dimensionless one and a name the table lacks give none.
TEST_F(CfUnits, StandardNamesGiveUnitsUdunitsTakes)
{
    const struct {
        const char *name, *base;
    } named[] = {
        {"air_temperature", "K"}, {"tropopause_air_temperature", "K"}, {"sea_surface_temperature", "K"},
        {"air_pressure", "Pa"}, {"air_pressure_at_mean_sea_level", "Pa"}, {"air_pressure_at_sea_level", "Pa"},
        {"surface_air_pressure", "Pa"}, {"tropopause_air_pressure", "Pa"}, {"geopotential_height", "m"},
        {"geopotential", "m2/s2"}, {"surface_altitude", "m"}, {"tropopause_altitude", "m"},
        {"eastward_wind", "m/s"}, {"northward_wind", "m/s"}, {"x_wind", "m/s"}, {"y_wind", "m/s"},
        {"upward_air_velocity", "m/s"}, {"lagrangian_tendency_of_air_pressure", "Pa/s"},
        {"precipitation_amount", "kg/m2"}, {"lwe_thickness_of_precipitation_amount", "m"},
        {"surface_snow_amount", "kg/m2"}, {"surface_snow_thickness", "m"}, {"thickness_of_snowfall_amount", "m"},
        {"sea_surface_wave_significant_height", "m"}, {"sea_surface_wave_mean_period", "s"},
        {"sea_surface_wave_from_direction", "degree"},
    };
    for (const auto &n : named) {
        const std::string u = CF_standard_units(n.name);
        double f = 0;
        ASSERT_TRUE(peer_factor(u, n.base, &f)) << n.name << " [" << u << "]";
        EXPECT_DOUBLE_EQ(f, 1.0) << n.name << " [" << u << "]";
    }
    EXPECT_EQ(CF_standard_units(" air_temperature "), "K");
    for (const char *none : {"air_temperature standard_error", "relative_humidity", "specific_humidity",
                             "Temperature", "", "air_temperature_x"})
        EXPECT_EQ(CF_standard_units(none), "") << none;
}

// Ratios of masses, whatever their spelling: each is a plain number to the
// udunits2 program (which is why a specific humidity converted to "%"
// without a word), and each is recognised here; plain numbers that are no
// ratio of masses (a fraction, percent, ppm of no stated kind, moles) and
// units that are no plain number are not.  A standard name of a mass ratio
// writes a plain number as one.  Without the database the package's own
// spellings are still recognised.
TEST_F(CfUnits, MassRatiosAreToldFromOtherPlainNumbers)
{
    for (const char *u : {"kg/kg", "kg kg-1", "kg kg**-1", "kg kg^-1", "kg.kg-1", "g/kg", "g kg-1", "g kg**-1",
                          "mg/kg", "g g-1", "1e-3 kg/kg", "0.01 kg/kg", ".1 g/kg", " kg/kg "}) {
        double f = 0;
        EXPECT_TRUE(peer_factor(trim(u), "1", &f)) << "[" << u << "]";
        EXPECT_TRUE(CF_mass_ratio_units(u)) << "[" << u << "]";
    }
    // The package's gram ("gm/kg" of the mixing ratio) and a ratio said in
    // words are no units to the program.
    for (const char *u : {"gm/kg", "ppm by mass", "ppmv by mass"}) EXPECT_TRUE(CF_mass_ratio_units(u)) << u;
    for (const char *u : {"1", "%", "percent", "ppm", "ppmv", "mol/mol", "mol mol-1", "K/K", "m/m", "kg", "kg m-2",
                          "kg kg-1 s-1", "g/kg/s", "m", "", "-", "1e-3"})
        EXPECT_FALSE(CF_mass_ratio_units(u)) << "[" << u << "]";

    for (const char *n : {"specific_humidity", "surface_specific_humidity", "humidity_mixing_ratio",
                          "mass_fraction_of_cloud_liquid_water_in_air", " specific_humidity "})
        EXPECT_TRUE(CF_mass_ratio_name(n)) << n;
    for (const char *n : {"relative_humidity", "air_temperature", "mole_fraction_of_ozone_in_air", ""})
        EXPECT_FALSE(CF_mass_ratio_name(n)) << n;
    const struct {
        const char *units, *as;
    } as[] = {
        {"1", "kg/kg"}, {"%", "0.01 kg/kg"}, {"ppm", "1e-06 kg/kg"}, {"g/kg", "g/kg"}, {"kg kg-1", "kg kg-1"},
        {"K", "K"},     {"", ""},           {"nonsense", "nonsense"},
    };
    for (const auto &a : as) EXPECT_EQ(CF_mass_ratio_as_units(a.units), a.as) << "[" << a.units << "]";

    setenv("UDUNITS2_XML_PATH", path("none.xml").c_str(), 1);
    for (const char *u : {"kg/kg", "g/kg", "gm/kg", "kg kg-1", "g kg-1"}) EXPECT_TRUE(CF_mass_ratio_units(u)) << u;
    EXPECT_FALSE(CF_mass_ratio_units("1"));
    EXPECT_EQ(CF_mass_ratio_as_units("1"), "1");
}
