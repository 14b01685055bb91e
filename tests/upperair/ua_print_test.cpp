// Printed sounding tables: the report tables in two columns and the level
// table, narrow at the first message level and wide with the second.
#include <gtest/gtest.h>

#include <string>

#include "zevupa.h"

namespace {

constexpr float M = MISSING_F;

std::string &out()
{
    static std::string text;
    return text;
}
void capture(M_type, const std::string &text) { out() += text; }

class UpaPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        MESS_reset();
        MESS_set(0, M_OUT1);  // M_OUT1 and every class below it
        MESS_set_writer(capture);
        out().clear();
    }
    void TearDown() override { MESS_reset(); }
};

TEST_F(UpaPrint, SignificantLevelsRunDownTwoColumns)
{
    UPA_report r;
    UPA_initialize(&r);
    for (int i = 0; i < 9; i++) r.sig[i] = {1000.0f - 10 * i, 20.0f - i, 10.0f - i};
    r.numsig = 9;
    std::snprintf(r.id, sizeof r.id, "OUN");
    r.wmo = 72357;
    r.lat = 35.18f;
    r.lon = -97.44f;
    UPA_print_sig(M_OUT1, &r);
    EXPECT_EQ(out(),
              "STA:   OUN WMO: 72357 LAT:   35.18 LON:  -97.44\n"
              "Press    Temp    Dewpt     Press    Temp    Dewpt\n"
              "1000.0     20.0    10.0     950.0     15.0     5.0\n"
              " 990.0     19.0     9.0     940.0     14.0     4.0\n"
              " 980.0     18.0     8.0     930.0     13.0     3.0\n"
              " 970.0     17.0     7.0     920.0     12.0     2.0\n"
              " 960.0     16.0     6.0\n");
}

TEST_F(UpaPrint, MandatoryTableShowsSlotsWithAPressure)
{
    UPA_report r;
    UPA_initialize(&r);
    r.man[UPA_SLOT_SFC] = {966, 345, 25, 15, 180, 10};
    r.man[UPA_SLOT_850] = {850, 1500, 18, M, 200, 30};
    r.man[UPA_SLOT_TROP] = {200, M, -55, M, M, M};
    r.wnd[0] = {0, 180, 10};
    r.numwnd = 1;
    UPA_print_report(M_OUT1, &r);
    EXPECT_EQ(out(),
              "     Press    Height   Temp    Dewpt     Dir    Spd\n"
              "SFC   966.0      345     25.0    15.0     180     10\n"
              "      850.0     1500     18.0 -9999.0     200     30\n"
              "TROP  200.0    -9999    -55.0 -9999.0   -9999  -9999\n"
              "Press    Temp    Dewpt     Press    Temp    Dewpt\n"
              "Height    Dir    Spd     Height    Dir    Spd\n"
              "     0     180     10\n"
              "\n");
}

TEST_F(UpaPrint, LevelTableNarrowAndWide)
{
    UPA_level sfc{480, 6000, -20, M, 270, 50};
    UPA_print_level(M_OUT1, M_OUT2, -1, nullptr);
    UPA_print_level(M_OUT1, M_OUT2, -1, &sfc);
    UPA_level high{5.5f, 35000, -50, -60, M, M};
    UPA_print_level(M_OUT1, M_OUT2, 7, &high);
    EXPECT_EQ(out(),
              "---------------------------------------\n"
              "LEV PRES  HGHT  TEMP  DEWP  RH DIR SPD\n"
              "     mb     m     C     C    % deg knt\n"
              "---------------------------------------\n"
              " -1  480  6000 -20.0           270  50 \n"
              "  7  5.5 35000 -50.0 -60.0  30         \n");

    // Wide: a missing dew point leaves the moist columns blank, THETA printed.
    MESS_set(0, M_OUT2);
    out().clear();
    UPA_level ten{10, 31000, -45, M, 270, 40};
    UPA_print_level(M_OUT1, M_OUT2, -2, &ten);
    const std::string row = out();
    EXPECT_EQ(row.substr(0, 27), "TRP   10 31000 -45.0       ");
    // RH, DD, WETB blank; DIR SPD; THETA; THE-V, THE-W, THE-E, W blank.
    EXPECT_EQ(row.substr(27, 4 + 5 + 6), std::string(15, ' '));
    EXPECT_EQ(row.substr(42, 8), "270  40 ");
    EXPECT_NE(row.substr(50, 6), "      ");
    EXPECT_EQ(row.substr(56), std::string(6 + 6 + 6 + 5, ' ') + "\n");

    UPA_set_miss_dash();
    out().clear();
    UPA_print_level(M_OUT1, M_OUT2, -2, &ten);
    EXPECT_EQ(out().substr(27, 15), "  -    -     - ");
    EXPECT_EQ(out().substr(56), "    -     -     -     -\n");
}

TEST_F(UpaPrint, LocateShowsWhatIsKnown)
{
    UPA_set_datim("12Z 22 DEC 18");
    UPA_report r;
    UPA_initialize(&r);
    std::snprintf(r.id, sizeof r.id, "OUN");
    UPA_print_locate(M_OUT1, &r);
    EXPECT_EQ(out(), "Date:12Z 22 DEC 18\nStation: OUN\n");
    r.wmo = 72357;
    r.lat = 35.18f;
    r.lon = -97.44f;
    r.elev = 357;
    out().clear();
    UPA_print_locate(M_OUT1, &r);
    EXPECT_EQ(out(),
              "Date:12Z 22 DEC 18\nStation: OUN\nWMO ident:  72357\n"
              "Latitude:   35.18\nLongitude: -97.44\nElevation: 357.00\n");
    UPA_set_datim("");
}

TEST_F(UpaPrint, WindTableWithStormRelativeColumns)
{
    MESS_set(0, M_OUT2);
    WIND storm{240, 15};
    UPA_level lev{850, 1500, 10, 5, 225, 20};
    UPA_level calm{500, 5800, -10, -20, M, M};
    UPA_print_wind(M_OUT1, M_OUT2, 0, nullptr, &storm);
    UPA_print_wind(M_OUT1, M_OUT2, 3, &lev, &storm);
    UPA_print_wind(M_OUT1, M_OUT2, 7, &calm, &storm);
    // The components are in m/s, as the header says: 20 kt from 225 degrees
    // is (14.14, 14.14) kt, 7.3 m/s each; relative to the storm (12.99, 7.5
    // kt) the wind is (1.15, 6.64) kt, 6.7 kt from 190 degrees, (0.6, 3.4)
    // m/s.
    EXPECT_EQ(out(),
              "\nWind level data\n"
              "   Storm motion: 240 at  15 knt\n"
              "----------------------------------------------------------\n"
              "                   TRUE/GROUND REL   |     STORM REL\n"
              " LEV   P    H    DIR SPD   U     V   | DIR SPD   U     V\n"
              "       mb   m        knt     m/s     |     knt     m/s\n"
              "----------------------------------------------------------\n"
              "  3   850  1500  225  20   7.3   7.3 | 190   7   0.6   3.4 \n"
              "  7   500  5800                     \n");
}

TEST_F(UpaPrint, NarrowWindTableKeepsItsLineEnds)
{
    // The narrow table: with only the first level enabled the storm-relative
    // columns are left out and every line still ends; without a storm motion
    // (missing direction, or none) the table is the narrow one at both
    // levels.
    const std::string narrow =
        "\nWind level data\n"
        "------------------------------------\n"
        "                   TRUE/GROUND REL   \n"
        " LEV   P    H    DIR SPD   U     V   \n"
        "       mb   m        knt     m/s     \n"
        "------------------------------------\n"
        "  3   850  1500  225  20   7.3   7.3\n";
    WIND storm{240, 15}, none{M, M};
    UPA_level lev{850, 1500, 10, 5, 225, 20};
    const struct {
        M_type enabled;
        WIND *storm;
    } cases[] = {{M_OUT1, &storm}, {M_OUT2, &none}, {M_OUT2, nullptr}};
    for (const auto &c : cases) {
        MESS_set(0, c.enabled);
        out().clear();
        UPA_print_wind(M_OUT1, M_OUT2, 0, nullptr, c.storm);
        UPA_print_wind(M_OUT1, M_OUT2, 3, &lev, c.storm);
        EXPECT_EQ(out(), narrow) << c.enabled;
    }
}

}  // namespace
