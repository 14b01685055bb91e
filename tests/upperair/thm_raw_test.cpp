// Soundings as point-data tables: the table THERM_out_raw writes, the
// "out_file" words that name it, a refused output file, and THERM_read_raw:
// the round trip, tables without a surface or a wind row, tables longer than
// the state's buffers, an empty table and a missing file.
#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "thm_fixture.h"

using namespace thm_test;

namespace {

Date date_of(int year, int month, int day, int hour)
{
    return Date{year, month, day, MISSING, MISSING, hour, 0, 0};
}

std::string slurp(const std::string &file)
{
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string label_of(Date d)
{
    char label[64] = "";
    DATE_make_label(&d, label);
    return label;
}

class ThermRaw : public ThermTest {
protected:
    void SetUp() override
    {
        ThermTest::SetUp();
        RES_put("file_path", ZEV_ETC_DIR);
        RES_put("raw_path", dir.c_str());
        // As a sounding program starts: the input convention chosen before
        // any key is set.
        UPA_in_file();
    }

    // The made analysis: a height missing at 925 mb, no wind at 850 mb
    // (filled from the wind sounding on writing), four wind levels, a
    // tropopause and a maximum wind.
    void install_analysis()
    {
        sm.assign(THERM_MAX_LEVELS, UPA_level{});
        wm.assign(THERM_MAX_LEVELS, UPA_level{});
        const UPA_level t[] = {{1000, 100, 25, 15, 180, 10},
                               {925, M, 20, 12, 200, 20},
                               {850, 1500, 15, M, M, M},
                               {700, 3100, 5, -5, 240, 40},
                               {500, 5700, -12.5f, -25, 260, 50}};
        const UPA_level w[] = {{1000, 100, M, M, 180, 10},
                               {850, 1500, M, M, 220, 30},
                               {700, 3100, M, M, 240, 40},
                               {500, 5700, M, M, 260, 50}};
        for (size_t i = 0; i < std::size(t); i++) sm[i] = t[i];
        for (size_t i = 0; i < std::size(w); i++) wm[i] = w[i];
        THERM_set_data(1000, sm.data(), 5, wm.data(), 4);
        UPA_level trop{200, 12000, -55, -65, M, M}, mwnd{250, 10700, -50, -60, 265, 95};
        THERM_set_trop(&trop);
        THERM_set_mwnd(&mwnd);
        char id[] = "ABC";
        THERM_set_id(id, 12345);
        Date d = date_of(2018, 12, 22, 12);
        THERM_set_date(&d);
    }

    // A table with the given rows (no final empty line added).
    std::string table(const std::string &name, const std::string &rows, const char *info = "!XYZ Sounding")
    {
        return write(name, "ZEVRAW\n" + label_of(date_of(2018, 12, 22, 0)) + "\n" + info +
                               "\n Lev   P     H     T     Td    Dir Spd $\n" + rows + "\n");
    }
};

TEST_F(ThermRaw, WrittenTable)
{
    install_analysis();
    captured().clear();
    ASSERT_EQ(THERM_out_raw(), 1);
    const std::string file = path("18122212_ABC.snd");
    EXPECT_EQ(levels_of("Written raw file to: " + file + "\n"), std::vector<M_type>{0x200}) << all_text();
    const std::string want = "ZEVRAW\n" + label_of(date_of(2018, 12, 22, 12)) +
                             "\n"
                             "!ABC Sounding\n"
                             " Lev   P     H     T     Td    Dir Spd $\n"
                             " SFC 1000   100   25.0  15.0  180  10\n"
                             "   1  925     -   20.0  12.0  200  20\n"
                             "   2  850  1500   15.0     -  220  30\n"
                             "   3  700  3100    5.0  -5.0  240  40\n"
                             "   4  500  5700  -12.5 -25.0  260  50\n"
                             "WIND 1000   100      -     -  180  10\n"
                             "   1  850  1500      -     -  220  30\n"
                             "   2  700  3100      -     -  240  40\n"
                             "   3  500  5700      -     -  260  50\n"
                             "TROP  200 12000  -55.0 -65.0    -   - \n"
                             "MWND  250 10700  -50.0 -60.0  265  95\n"
                             "\n";
    EXPECT_EQ(slurp(file), want);
    // Writing filled the winds of the temperature levels.
    EXPECT_EQ(THERM_get_SM()[2].dir, 220);
}

TEST_F(ThermRaw, RoundTrip)
{
    install_analysis();
    ASSERT_EQ(THERM_out_raw(), 1);
    std::vector<UPA_level> t(sm.begin(), sm.begin() + 5), w(wm.begin(), wm.begin() + 4);
    const UPA_level trop = *THERM_get_trop(), mwnd = *THERM_get_mwnd();

    // A fresh state reads it back; the field trace runs too.
    THERM_reset();
    MESS_set(1, 0x40000000);
    captured().clear();
    std::string file = path("18122212_ABC.snd");
    EXPECT_EQ(THERM_read_raw(file.data()), 0);
    EXPECT_EQ(levels_of("ID: ABC Sounding\n"), std::vector<M_type>{0x1000});
    EXPECT_TRUE(has("Date: " + label_of(date_of(2018, 12, 22, 12)) + "\n"));
    EXPECT_TRUE(has("NAME: 0 "));
    EXPECT_STREQ(THERM_get_id(), "ABC");
    EXPECT_STREQ(UPA_get_datim(), label_of(date_of(2018, 12, 22, 12)).c_str());

    ASSERT_EQ(THERM_get_SM_num(), 5);
    ASSERT_EQ(THERM_get_WM_num(), 4);
    auto same = [](const UPA_level &got, const UPA_level &want) {
        EXPECT_EQ(got.p, want.p);
        EXPECT_EQ(got.h, want.h);
        EXPECT_EQ(got.t, want.t);
        EXPECT_EQ(got.td, want.td);
        EXPECT_EQ(got.dir, want.dir);
        EXPECT_EQ(got.spd, want.spd);
    };
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        same(THERM_get_SM()[i], t[i]);
    }
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        same(THERM_get_WM()[i], w[i]);
    }
    same(*THERM_get_trop(), trop);
    same(*THERM_get_mwnd(), mwnd);
    EXPECT_EQ(THERM_get_sfc()->p, 1000);
    EXPECT_EQ(THERM_get_sfc()->t, 25);
    // The missing height reads back missing.
    EXPECT_EQ(THERM_get_SM()[1].h, M);

    // The date and identifier read name the next output file as before.
    fs::remove(file);
    EXPECT_EQ(THERM_out_raw(), 1);
    EXPECT_TRUE(fs::exists(file));
}

// The table's own date and identifier name the output file.
TEST_F(ThermRaw, OutFileWords)
{
    struct Case {
        const char *words;  // nullptr: unset
        const char *file;
    } cases[] = {
        {nullptr, "18122212_ABC.snd"},       {"raw", "18122212_ABC.snd"},
        {"RAW", "18122212_ABC.snd"},         {"gif", "18122212_ABC.snd"},
        {"raw:%R/x_%y.txt", "x_18.txt"},     {"gif,raw:%R/y%h.txt", "y12.txt"},
        {"%R/z%d.txt", "z22.txt"},           {"raw:%R/a.txt,GIF=loop.gif", "a.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words ? c.words : "unset");
        RES_reset();
        RES_put("file_path", ZEV_ETC_DIR);
        RES_put("raw_path", dir.c_str());
        UPA_in_file();
        if (c.words) RES_put("out_file", c.words);
        install_analysis();
        captured().clear();
        EXPECT_EQ(THERM_out_raw(), 1);
        EXPECT_TRUE(has("Written raw file to: " + path(c.file) + "\n")) << all_text();
        EXPECT_TRUE(fs::exists(path(c.file)));
        fs::remove(path(c.file));
    }
}

TEST_F(ThermRaw, OutputFileNotOpened)
{
    write("plain", "not a directory\n");
    RES_put("out_file", "raw:%R/plain/x.snd");
    install_analysis();
    captured().clear();
    EXPECT_EQ(THERM_out_raw(), 0);
    const std::string name = path("plain/x.snd");
    EXPECT_EQ(levels_of("THERM_out_raw: Unable to open output file: " + name + "\n"), std::vector<M_type>{0xC0});
    EXPECT_FALSE(has("Written raw file"));
}

// Without a "wind" row the temperature levels are the wind sounding too;
// without a "sfc" row the first level is the surface.
TEST_F(ThermRaw, TableWithoutWindOrSurfaceRows)
{
    std::string file = table("nowind.raw",
                             "   0  990   200   20.0  10.0  170  15\n"
                             "   1  850  1500   12.0   5.0  200  25\n"
                             "   2  500  5600  -15.0 -30.0  250  45\n");
    EXPECT_EQ(THERM_read_raw(file.data()), 0);
    EXPECT_STREQ(THERM_get_id(), "XYZ");
    EXPECT_EQ(THERM_get_SM_num(), 3);
    EXPECT_EQ(THERM_get_WM(), THERM_get_SM());
    EXPECT_EQ(THERM_get_WM_num(), 3);
    EXPECT_EQ(THERM_get_sfc()->p, 990);
    EXPECT_EQ(THERM_get_sfc()->h, 200);
    // The mean wind and storm motion come from those levels.
    EXPECT_NE(THERM_get_storm().dir, M);

    // A table with winds read next keeps its temperature levels apart from
    // its wind levels.
    std::string winds = table("winds.raw",
                              " sfc  980   300   21.0  11.0  160  12\n"
                              "   1  700  3000    2.0  -8.0  230  35\n"
                              "wind  980   300     -     -  160  12\n"
                              "   1  900  1000     -     -  190  22\n"
                              "   2  800  2000     -     -  210  30\n");
    EXPECT_EQ(THERM_read_raw(winds.data()), 0);
    ASSERT_EQ(THERM_get_SM_num(), 2);
    ASSERT_EQ(THERM_get_WM_num(), 3);
    EXPECT_NE(THERM_get_WM(), THERM_get_SM());
    EXPECT_EQ(THERM_get_SM()[1].p, 700);
    EXPECT_EQ(THERM_get_SM()[1].t, 2);
    EXPECT_EQ(THERM_get_WM()[2].p, 800);
    EXPECT_EQ(THERM_get_WM()[2].dir, 210);
    EXPECT_EQ(THERM_get_sfc()->p, 980);
}

// After a table without winds, a merged report gets a wind sounding of its
// own: the wind merge does not write over the temperature levels.
TEST_F(ThermRaw, MergeAfterTableWithoutWinds)
{
    std::string file = table("nowind.raw",
                             "   0  990   200   20.0  10.0  170  15\n"
                             "   1  500  5600  -15.0 -30.0  250  45\n");
    ASSERT_EQ(THERM_read_raw(file.data()), 0);
    UPA_report r;
    UPA_initialize(&r);
    std::snprintf(r.id, sizeof r.id, "ABC");
    r.elev = 110;
    r.numman = 3;
    r.man[UPA_SLOT_1000] = {1000, 110, 24, 14, 170, 10};
    r.man[UPA_SLOT_850] = {850, 1510, 14, 7, 210, 30};
    r.man[UPA_SLOT_500] = {500, 5710, -13, -26, 250, 50};
    ASSERT_EQ(UPA_merge_report(&r), 1);
    EXPECT_NE(THERM_get_WM(), THERM_get_SM());
    ASSERT_EQ(THERM_get_SM_num(), 3);
    EXPECT_EQ(THERM_get_SM()[0].t, 24);
    EXPECT_EQ(THERM_get_SM()[1].t, 14);
    EXPECT_EQ(THERM_get_SM()[2].t, -13);
    EXPECT_GT(THERM_get_WM_num(), 0);
}

// Tables longer than the 300 levels of the state keep the first 300
// temperature and 300 wind levels, with one warning.
TEST_F(ThermRaw, LongTable)
{
    std::string rows;
    char line[80];
    for (int i = 0; i < 320; i++) {
        std::snprintf(line, sizeof line, "%4d %4d %5d  %5.1f %5.1f  200  20\n", i, 1000 - 3 * i, 100 + 30 * i,
                      20 - 0.2 * i, 10 - 0.2 * i);
        rows += line;
    }
    for (int i = 0; i < 310; i++) {
        std::snprintf(line, sizeof line, "%s %4d %5d      -     -  %3d  %2d\n", i == 0 ? "WIND" : "   1",
                      1000 - 3 * i, 100 + 30 * i, 200 + i % 100, 20 + i % 50);
        rows += line;
    }
    rows += "TROP  200 12000  -55.0 -65.0    -   -\n";
    std::string file = table("long.raw", rows);
    captured().clear();
    EXPECT_EQ(THERM_read_raw(file.data()), 0);
    EXPECT_EQ(THERM_get_SM_num(), THERM_MAX_LEVELS);
    EXPECT_EQ(THERM_get_WM_num(), THERM_MAX_LEVELS);
    EXPECT_EQ(THERM_get_SM()[299].p, 1000 - 3 * 299);
    EXPECT_EQ(THERM_get_WM()[299].p, 1000 - 3 * 299);
    EXPECT_EQ(THERM_get_WM()[299].dir, 299);
    // Rows after the dropped ones are still read.
    EXPECT_EQ(THERM_get_trop()->p, 200);
    const std::string warning = "THERM_read_raw: More than 300 levels in " + file + ": the first 300 are analysed\n";
    EXPECT_EQ(levels_of(warning), std::vector<M_type>{0xC0});
    EXPECT_EQ(levels_of("More than").size(), 1u);
}

// A damaged table whose surface lies at an absurd height over a wind
// sounding from the ground: the shear and helicity of the lowest 3000 m
// above it, walked in 500 m and 100 m steps, end.
TEST_F(ThermRaw, TableOfAbsurdHeightsIsAnalysed)
{
    std::string file = table("far.raw",
                             " sfc 1000  1e30   20.0  10.0  180  10\n"
                             "   1  500  2e30  -20.0 -30.0  250  40\n"
                             "wind 1000   100      -     -  180  10\n"
                             "   1  800  3e30      -     -  250  40\n");
    ASSERT_EQ(THERM_read_raw(file.data()), 0);
    // Heights no sounding holds are read as missing; the analysis still
    // runs to the end.
    EXPECT_EQ(THERM_get_sfc()->h, M);
    EXPECT_EQ(THERM_get_SM()[1].h, M);
    EXPECT_EQ(THERM_get_SM()[1].t, -20.0f);
    EXPECT_EQ(THERM_calc(), 0);
    // No step of the shear or the helicity could be counted.
    EXPECT_EQ(THERM_get_values()->shear.pos_shr, M);
    EXPECT_EQ(THERM_get_values()->helicity.tot_hel, M);
    EXPECT_EQ(THERM_storm_table(), 0);
}

TEST_F(ThermRaw, TableWithoutLevels)
{
    install_made();
    std::string file = table("empty.raw", "");
    captured().clear();
    EXPECT_EQ(THERM_read_raw(file.data()), -1);
    EXPECT_EQ(levels_of("THERM_read_raw: No sounding levels in file: " + file + "\n"), std::vector<M_type>{0xC0});
    EXPECT_EQ(THERM_get_SM_num(), 0);
}

TEST_F(ThermRaw, MissingFileEndsWithStatus10)
{
    MESS_set_writer(nullptr);
    std::string file = path("missing.raw");
    EXPECT_EXIT(THERM_read_raw(file.data()), ::testing::ExitedWithCode(10), "Unable to open file:" + file);
}

}  // namespace
