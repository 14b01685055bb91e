// The printed pages of the analysed soundings: where the level and wind
// tables hold at the default page length, the wind parameters from set
// results, and the storm table's mean, inflow and missing-data columns.
#include <cmath>

#include "thm_fixture.h"

using namespace thm_test;

namespace {

class ThermTables : public ThermTest {
protected:
    // A sounding of n levels from 1000 mb up, 13 mb apart.
    void install_levels(int n)
    {
        sm.assign(THERM_MAX_LEVELS, UPA_level{});
        for (int i = 0; i < n; i++) {
            const float p = 1000 - 13.0f * static_cast<float>(i);
            sm[i] = {p, 100 + 110.0f * static_cast<float>(i), 20 - 0.7f * static_cast<float>(i),
                     10 - 0.8f * static_cast<float>(i), 200, 10 + static_cast<float>(i)};
        }
        wm = sm;
        THERM_set_data(1000, sm.data(), n, wm.data(), n);
    }

    // The lines printed just before each hold, by their first four
    // characters (the row label).
    static std::vector<std::string> rows_before_holds()
    {
        std::vector<std::string> out;
        const std::vector<std::string> lines = all_lines();
        for (size_t i = 1; i < lines.size(); i++)
            if (lines[i] + "\n" == HOLD) out.push_back(lines[i - 1].substr(0, 4));
        return out;
    }
};

TEST_F(ThermTables, LevelTableHoldsAtPageEnds)
{
    install_levels(70);
    UPA_level trop{200, 12000, -55, -65, M, M}, mwnd{250, 10500, -50, -60, 260, 90};
    THERM_set_trop(&trop);
    THERM_set_mwnd(&mwnd);
    captured().clear();
    EXPECT_EQ(THERM_sig_table(), 0);
    EXPECT_EQ(rows_before_holds(), (std::vector<std::string>{" 18 ", " 40 ", " 62 ", "WND "}));
    const std::vector<std::string> lines = all_lines();
    // Header of four lines, the surface row labelled, every level a row.
    ASSERT_GE(lines.size(), 4u + 70 + 2);
    EXPECT_EQ(lines[4].substr(0, 9), "SFC 1000 ");
    EXPECT_EQ(lines[5].substr(0, 8), "  1  987");
    EXPECT_TRUE(has("\nTRP  200 12000 -55.0 -65.0"));
    EXPECT_EQ(levels_of(HOLD), (std::vector<M_type>(4, 0x1000)));

    // A sounding of 39 levels: the tropopause row closes a page as well.
    install_levels(39);
    captured().clear();
    THERM_sig_table();
    EXPECT_EQ(rows_before_holds(), (std::vector<std::string>{" 18 ", "TRP ", "WND "}));
}

TEST_F(ThermTables, WindTableHoldsOnceAfterItsLastRow)
{
    struct Case {
        int rows;
        std::vector<std::string> before;
    } cases[] = {
        {19, {" 18 "}},
        {20, {" 18 ", " 19 "}},
        {5, {"  4 "}},
        {41, {" 18 ", " 40 "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        install_levels(c.rows);
        captured().clear();
        EXPECT_EQ(THERM_wind_table(), 0);
        EXPECT_EQ(rows_before_holds(), c.before);
        EXPECT_EQ(levels_of(HOLD), std::vector<M_type>(c.before.size(), 0x400000));
    }
}

TEST_F(ThermTables, WindParameters)
{
    install_made();
    THERM_values &v = *THERM_get_values();
    v.shear = {0.0042f, -0.0011f};
    v.helicity = {35.5f, 180.25f, -20, 160.25f, 0.0534f, 0.85f, 0.0061f, M};
    v.ehi = 1.5f;
    v.brn = 25;
    v.bshear = M;
    WIND storm{250, 30};
    THERM_set_storm(&storm);
    captured().clear();
    EXPECT_EQ(THERM_wind(), 0);
    WIND mean;
    layer_wind_mean(wm.data(), MADE_LEVELS, 103, 100, 6100, &mean);
    char mean_line[100];
    std::snprintf(mean_line, sizeof mean_line, "Mean winds (0-6000m):           %6.1f at %6.1f knts\n", mean.dir,
                  mean.spd);
    const std::string out = all_text();
    for (const std::string &line :
         {std::string("\nWind Parameters\n"), std::string(mean_line),
          std::string("Storm direction:                 250.0 at   30.0 knts\n"),
          std::string("Shear (0-3000m)              pos:    4.2 neg:   -1.1 tot:    3.1 10-3/s\n"),
          std::string("Storm rel Dir Shear (0-3000m):      35.5 deg\n"),
          std::string("Storm rel helicity (0-3000m) pos:  180.2 neg:  -20.0 tot:  160.2 m^2/s^2\n"),
          std::string("                             ave:   53.4 10^-3 m/s^2 rel:   0.85\n"),
          std::string("Storm rel vorticity (0-3000m) horiz:    6.1 stream: -9999.0 10^-3/s\n"),
          std::string("Energy-Hel index:          1.50\n"), std::string("Bulk Rich Number:         25.00\n"),
          std::string(HOLD)})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    EXPECT_EQ(out.find("Bulk Shear"), std::string::npos);
    EXPECT_EQ(levels_of("Storm rel helicity").at(0), 0x40000u);
    EXPECT_EQ(levels_of("Storm rel vorticity").at(0), 0x80000u);
    EXPECT_EQ(levels_of(HOLD).at(0), 0x40000u);

    // No storm motion, no shear: their lines are left out.
    WIND none{M, M};
    THERM_set_storm(&none);
    v.shear = {M, M};
    captured().clear();
    THERM_wind();
    EXPECT_FALSE(has("Storm direction"));
    EXPECT_FALSE(has("Shear (0-3000m)              pos:"));
    EXPECT_TRUE(has("Storm rel Dir Shear (0-3000m):"));
}

// The storm table over a wind sounding 1500 m deep above the surface.
class StormTable : public ThermTables {
protected:
    void SetUp() override
    {
        ThermTables::SetUp();
        sm = made_sounding();
        wm.assign(THERM_MAX_LEVELS, UPA_level{});
        const UPA_level winds[] = {{1000, 100, M, M, 180, 10},
                                   {950, 560, M, M, 190, 16},
                                   {900, 1030, M, M, 200, 22},
                                   {850, 1500, M, M, 210, 28},
                                   {820, 1610, M, M, 215, 30}};
        for (size_t i = 0; i < std::size(winds); i++) wm[i] = winds[i];
        THERM_set_data(1000, sm.data(), MADE_LEVELS, wm.data(), 5);
    }
    // The printed row of a depth.
    static std::string row(int depth)
    {
        char head[8];
        std::snprintf(head, sizeof head, "%4d  ", depth);
        for (const std::string &l : all_lines())
            if (l.rfind(head, 0) == 0) return l;
        return {};
    }
};

TEST_F(StormTable, HeaderAndRowsWithoutData)
{
    captured().clear();
    EXPECT_EQ(THERM_storm_table(), 0);
    const std::vector<std::string> lines = all_lines();
    const std::string dashes(79, '-');
    ASSERT_GE(lines.size(), 7u + 9);
    EXPECT_EQ(lines[1], "Storm Parameters");
    EXPECT_EQ(lines[2], dashes);
    EXPECT_EQ(lines[3], "Depth  Mean    Inflow|    Shear      |           Helicity           | Vorticity");
    EXPECT_EQ(lines[4], " AGL  Dir Spd Dir Spd|  Pos  Neg  Tot|  Pos   Neg   Tot   Ave   Rel |  Hor Strm");
    EXPECT_EQ(lines[5], "  m       knt     knt|     10^-3/s   |       m^2/s^2     m/s^2      | 10^-3/s");
    EXPECT_EQ(lines[6], dashes);
    for (const auto &[t, text] : captured()) EXPECT_EQ(t, 0x400000u);

    // Every depth has its row; those the wind sounding does not reach have
    // no mean wind and print the shear and helicity groups all the same.
    for (int depth : {500, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000}) {
        SCOPED_TRACE(depth);
        const std::string r = row(depth);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.find(" NO DATA       | ") == 6, depth > 1500) << r;
        // The column groups keep their places.
        EXPECT_EQ(r.substr(21, 1), "|") << r;
        EXPECT_EQ(r.substr(37, 1), "|") << r;
    }
}

// A zero storm motion makes the inflow the mean wind; a missing one leaves
// the inflow blank instead of a wind relative to missing components.
TEST_F(StormTable, Inflow)
{
    WIND zero{0, 0};
    THERM_set_storm(&zero);
    captured().clear();
    THERM_storm_table();
    for (int depth : {500, 1000, 1500}) {
        SCOPED_TRACE(depth);
        WIND mean;
        ASSERT_EQ(layer_wind_mean(wm.data(), 5, 103, 100, 100.0f + static_cast<float>(depth), &mean), 1);
        char want[40];
        std::snprintf(want, sizeof want, "%4d  %3.0f %3.0f %3.0f %3.0f| ", depth, mean.dir, mean.spd, mean.dir,
                      mean.spd);
        EXPECT_EQ(row(depth).substr(0, 23), want);
    }

    WIND none{M, M};
    THERM_set_storm(&none);
    captured().clear();
    THERM_storm_table();
    EXPECT_FALSE(has("-9999"));
    for (int depth : {500, 1000, 1500}) {
        SCOPED_TRACE(depth);
        const std::string r = row(depth);
        EXPECT_EQ(r.substr(14, 9), "       | ") << r;
        EXPECT_NE(r.substr(6, 7), "       ") << r;
    }
}

// A storm moving with the mean wind of a layer leaves no inflow there.
TEST_F(StormTable, StormWithTheMeanWind)
{
    WIND mean;
    ASSERT_EQ(layer_wind_mean(wm.data(), 5, 103, 100, 1100, &mean), 1);
    THERM_set_storm(&mean);
    captured().clear();
    THERM_storm_table();
    const std::string r = row(1000);
    EXPECT_EQ(r.substr(14, 9), "  0   0| ") << r;
}

}  // namespace
