// File-name conventions: the "name_conv" table, the '%' code language,
// keys, the user time spec and the file period.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "zev.h"

namespace fs = std::filesystem;

namespace {

constexpr int M = MISSING;

// Collects what the library prints; printed() looks through the whole list, while some tests look
// only at the first or last entry.
std::vector<std::pair<M_type, std::string>> g_messages;
void capture(M_type type, const std::string &text) { g_messages.emplace_back(type, text); }

// The two fields between day and hour are left missing and the seconds are 0. Hour and minute are
// missing unless given.
Date make(int y, int mo, int d, int h = M, int mi = M)
{
    return Date{y, mo, d, M, M, h, mi, 0};
}

// No clock is set, since the tests pass their dates themselves. No table is written either: a test
// that looks up a type must call write_table first or point file_path elsewhere.
class FilesConvTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        FILE_reset_names();
        g_messages.clear();
        MESS_set_writer(capture);
        dir = fs::path(::testing::TempDir()) / ("files_conv_" + std::to_string(getpid()));
        fs::create_directories(dir);
        RES_put("file_path", dir.c_str());
        RES_put("name_conv", "name_conv");
        // Only text for the built names; no file is opened or created below it.
        RES_put("sat_path", "/data/sat");
    }
    void TearDown() override
    {
        MESS_reset();
        fs::remove_all(dir);
        FILE_reset_names();
    }
    void write_table(const std::string &text)
    {
        std::ofstream(dir / "name_conv") << text;
    }
    // Builds `date` with convention `conv`.
    std::string build(const std::string &conv, Date date)
    {
        // The '@' gives the convention itself instead of a type from the table, so these names
        // need no table file.
        FILE_set_name(("@" + conv).c_str());
        char out[FILE_NAME_LEN];
        EXPECT_EQ(FILE_set_date(&date, out), 0) << conv;
        return out;
    }
    // Compares whole messages, including the newline at the end.
    bool printed(const std::string &text) const
    {
        for (const auto &m : g_messages)
            if (m.second == text) return true;
        return false;
    }
};

TEST_F(FilesConvTest, DateCodesAndPeriod)
{
    // Steps round down: hour 17 with "%6h" gives 12. A spec hour of -306 means steps of 6 hours
    // shifted by 3, so 14 goes down to 12 and becomes 15, and 2 becomes 03. A spec hour of -100
    // has a step of 0, which acts as 1, so 17 becomes 18. A spec day of -2 turns 15 into 14.
    struct Case {
        const char *conv;
        Date date;
        Date spec;  // user time spec (all missing: none)
        const char *name;
        // In seconds and set by the finest time field: "%d" with a spec day of -2 gives 172800,
        // but "%d%h" gives 3600. It is M if there is no day, hour or minute field.
        int period;
    } cases[] = {
        {"%y%m%d%h", make(1999, 12, 31, 18, 40), make(M, M, M), "99123118", 3600},
        {"%2h", make(1999, 12, 31, 18, 40), make(M, M, M), "18", 7200},
        {"%3h", make(1999, 12, 31, 18, 40), make(M, M, M), "18", 10800},
        {"%6h", make(2024, 6, 15, 17), make(M, M, M), "12", 21600},
        {"%h", make(2024, 6, 15, 14), make(M, M, M, -306), "15", 21600},
        {"%h", make(2024, 6, 15, 2), make(M, M, M, -306), "03", 21600},
        {"%h", make(2024, 6, 15, 17), make(M, M, M, 0), "00", 3600},
        {"%n", make(2024, 6, 15, 17, 44), make(M, M, M, M, -15), "30", 900},
        {"%d%h", make(2024, 6, 15, 17), make(M, M, -2), "1417", 3600},
        {"%d", make(2024, 6, 15, 17), make(M, M, -2), "14", 172800},
        {"%b", make(2024, 3, 15), make(M, M, M), "mar", M},
        {"%b", make(2024, M, 15), make(M, M, M), "xxx", M},
        {"%Y%m", make(2024, 6, 15), make(M, M, M), "202406", M},
        {"%Y", make(M, 6, 15), make(M, M, M), "0000", M},
        {"%y%m%d", make(2024, 6, 15), make(2023, 1, M), "230115", 86400},
        {"%j", make(2024, 3, 1), make(M, M, M), "061", 86400},
        {"%y%m%d%h%n", make(2024, 6, 15, 12, 30), make(M, M, M), "2406151230", 60},
        // A count of 0 acts as 1 instead of dividing by zero.
        {"%0h", make(2024, 6, 15, 17), make(M, M, M), "17", 3600},
        {"%h", make(2024, 6, 15, 17), make(M, M, M, -100), "18", 3600},
        {"100%% a{b}c", make(2024, 6, 15), make(M, M, M), "100%_abc", M},
        // An unclosed "%{" is copied as it stands.
        {"x%{sat_path", make(2024, 6, 15), make(M, M, M), "x%{sat_path", M},
        {"%{sat_path}/f", make(2024, 6, 15), make(M, M, M), "/data/sat/f", M},
        {"%{no_such}f", make(2024, 6, 15), make(M, M, M), "f", M},
        {"%S/%D/a", make(2024, 6, 15), make(M, M, M), "/data/sat/./a", M},
        {"%", make(2024, 6, 15), make(M, M, M), "%", M},
    };
    for (const auto &c : cases) {
        Date spec = c.spec;
        spec.sec = 0;
        // Must be set before the name is built, because its fields replace or round those of the
        // date: 2023 and month 1 turn 240615 into 230115.
        FILE_set_time(&spec);
        EXPECT_EQ(build(c.conv, c.date), c.name) << c.conv;
        EXPECT_EQ(FILE_get_late_off(), c.period) << c.conv;
        // Keeps the spec of this case from acting on the next one.
        FILE_reset_time();
    }
}

TEST_F(FilesConvTest, FileDateFollowsTheWrittenFields)
{
    build("%y%m%d%h", make(1999, 12, 31, 18, 40));
    Date d;
    FILE_get_date(&d);
    EXPECT_EQ(d.year, 1999);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 31);
    EXPECT_EQ(d.hour, 18);
    // The date had minute 40, but the convention writes no minutes, so the file date has none.
    EXPECT_EQ(d.min, M);

    build("%Y%m%b", make(2024, M, 15, 6));
    FILE_get_date(&d);
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, M);
    // The day is missing because no day code was written, although the date had one.
    EXPECT_EQ(d.day, M);

    build("%y%6h", make(2024, 6, 15, 17));
    FILE_get_date(&d);
    // The file date holds the hour as written, rounded from 17 to 12, and not the hour passed in.
    EXPECT_EQ(d.hour, 12);

    // NULL builds the file date itself.
    char out[FILE_NAME_LEN];
    // Selecting another convention leaves the file date in place: 2024 and hour 12 come from the
    // previous build.
    FILE_set_name("@%Y-%h");
    EXPECT_EQ(FILE_set_date(nullptr, out), 0);
    EXPECT_STREQ(out, "2024-12");
    EXPECT_STREQ(FILE_get_filename(nullptr), "2024-12");
}

TEST_F(FilesConvTest, Keys)
{
    FILE_set_name("none");  // the first selection empties the keys
    FILE_set_key('r', "north america");
    char key[30];
    FILE_get_key('r', key);
    // Blanks in a key become underscores, so that the file name has none.
    EXPECT_STREQ(key, "north_america");

    FILE_set_key('v', std::string(40, 'v').c_str());
    FILE_get_key('v', key);
    // Keys are cut to 29 characters, which with the closing null fill the 30 bytes of the buffer.
    EXPECT_EQ(std::string(key), std::string(29, 'v'));

    // Where char is signed this value is negative, so it tests that key names outside ASCII work
    // too.
    const char high = static_cast<char>(0xC8);
    FILE_set_key(high, "hi");
    const Date d = make(2024, 6, 15, 12);
    // The keys outlast the new selection inside build(). A count takes the first characters, so
    // "%3r" gives "nor", and the unset key x gives "0".
    EXPECT_EQ(build("%r_%3r_%2v_%x", d), "north_america_nor_vv_0");
    // A count beyond the key's length copies the key only.
    FILE_set_key('r', "us");
    EXPECT_EQ(build("%5r.", d), "us.");
    EXPECT_EQ(build(std::string("k%") + high, d), "khi");
}

TEST_F(FilesConvTest, TableSelection)
{
    // The order of the lines matters: sat_ir comes before sat_ir_goes16 and is a prefix of it.
    write_table(
        "# type   convention               header     min\n"
        "\n"
        "sat_ir   %S/%y%m%d%h%n_ir.img      -          1000\n"
        "sat_vis  %S/%y%m%d%h%n_vis.img     %S/%y.hdr  10\n"
        "sat_ir_goes16 %S/never.img         -\n"
        "grid     %G/%r_%y%m%d%h.grd        -\n");
    char conv[FILE_NAME_CONV_LEN];

    // Lets debug messages through, so that the "Opening" line checked below is printed.
    MESS_set(1, M_DEBUG);
    // Upper and lower case are treated alike in the type.
    EXPECT_EQ(FILE_set_name("SAT_VIS"), 1);
    FILE_get_name_conv(conv);
    // The text consists of the period, the name convention and the header convention. A '-' in the
    // table leaves the last part empty.
    EXPECT_STREQ(conv, "3600 %S/%y%m%d%h%n_vis.img %S/%y.hdr");
    EXPECT_EQ(FILE_get_min_size(), 10);
    EXPECT_TRUE(printed("Opening name convention file: " + (dir / "name_conv").string() + "\n"));

    // The earlier prefix line wins over the later exact one.
    EXPECT_EQ(FILE_set_name("sat_ir_goes16"), 1);
    FILE_get_name_conv(conv);
    EXPECT_STREQ(conv, "3600 %S/%y%m%d%h%n_ir.img ");
    EXPECT_EQ(FILE_get_min_size(), 1000);
    Date d = make(2024, 6, 15, 12, 30);
    char out[FILE_NAME_LEN];
    // "%e" stands for what the requested type has beyond the table entry: sat_ir_goes16 matched
    // sat_ir, which leaves "goes16".
    FILE_set_name_conv("3600 %e.%y -");
    FILE_set_date(&d, out);
    EXPECT_STREQ(out, "goes16.24");
    EXPECT_EQ(FILE_get_late_off(), M);  // no day, hour or minute field
    // Puts back a number after the missing period, as the texts compared below begin with 3600.
    FILE_set_late_off(3600);

    FILE_set_min_size(5);
    EXPECT_EQ(FILE_get_min_size(), 5);
    FILE_set_min_size(0);

    // Keys in the type; the type is looked up without them.
    EXPECT_EQ(FILE_set_name("grid:r=us:x=gfs"), 1);
    FILE_get_name_conv(conv);
    EXPECT_STREQ(conv, "3600 %G/%r_%y%m%d%h.grd ");
    char key[30];
    FILE_get_key('x', key);
    EXPECT_STREQ(key, "gfs");
    FILE_get_key('r', key);
    EXPECT_STREQ(key, "us");

    // A type that is not in the table is itself used as the convention, and the result 0 tells the
    // caller so.
    EXPECT_EQ(FILE_set_name("%y%m%d%h.dat"), 0);
    FILE_get_name_conv(conv);
    EXPECT_STREQ(conv, "3600 %y%m%d%h.dat ");
    FILE_set_date(&d, out);
    EXPECT_STREQ(out, "24061512.dat");

    EXPECT_EQ(FILE_set_name("@%h.x"), 1);
    // "none" also gives 0, but leaves the convention empty.
    EXPECT_EQ(FILE_set_name("none"), 0);
    FILE_get_name_conv(conv);
    EXPECT_STREQ(conv, "3600  ");
}

TEST_F(FilesConvTest, MissingTableWarnsAndUsesTheType)
{
    // No table was written for this test. The lookup warns and goes on, and names can still be
    // built.
    EXPECT_EQ(FILE_set_name("%y%m%d%h.dat"), 0);
    EXPECT_TRUE(printed("FILE_set_name: No file name convention file: " +
                        (dir / "name_conv").string() + "\n"));
    EXPECT_EQ(g_messages.front().first, M_WARN);
    Date d = make(2024, 6, 15, 12);
    char out[FILE_NAME_LEN];
    EXPECT_EQ(FILE_set_date(&d, out), 0);
    EXPECT_STREQ(out, "24061512.dat");
}

TEST_F(FilesConvTest, ExtractedPathOfAnExplicitName)
{
    FILE_set_name("@%S/sat/%m%d.img");
    // The directory of a name set explicitly takes the place of the convention's own, so the next
    // date gives 0704.img under /data/2024/sat.
    FILE_set_filename("/data/2024/sat/0615.img");
    Date d = make(2024, 7, 4);
    char out[FILE_NAME_LEN];
    EXPECT_EQ(FILE_set_date(&d, out), 0);
    EXPECT_STREQ(out, "/data/2024/sat/0704.img");
    // A generated name lends no directory.
    FILE_set_name("@%S/sat/%m%d.img");
    FILE_set_date(&d, out);
    EXPECT_STREQ(out, "/data/sat/sat/0704.img");
}

TEST_F(FilesConvTest, NamesThatAreNotBuilt)
{
    char out[FILE_NAME_LEN];
    Date d = make(2024, 6, 15, 12);
    FILE_set_name("none");
    // The result 1 means that no name was built and out holds the current one, which is "filename"
    // until a name is set.
    EXPECT_EQ(FILE_set_date(&d, out), 1);
    EXPECT_STREQ(out, "filename");
    FILE_set_filename("mine.dat");
    EXPECT_EQ(FILE_set_date(&d, out), 1);
    EXPECT_STREQ(out, "mine.dat");

    FILE_set_name("@stdn");
    EXPECT_EQ(FILE_set_date(&d, out), 1);
    EXPECT_STREQ(out, "-");

    // A date without a year gives back the current name.
    FILE_set_name("@%y%m%d%h");
    Date none = make(M, 6, 15, 12);
    // Builds a valid name first, so that the call without a year has a current name to give back.
    EXPECT_EQ(FILE_set_date(&d, out), 0);
    EXPECT_EQ(FILE_set_date(&none, out), 1);
    EXPECT_STREQ(out, "24061512");
}

TEST_F(FilesConvTest, HeaderNames)
{
    FILE_set_name_conv("3600 %y%m%d%h.img %y%m%d%h.hdr");
    Date d = make(2024, 6, 15, 12);
    char out[FILE_NAME_LEN];
    // The results are the reverse of FILE_set_date: 1 means that a header name was built, 0 that
    // it was not.
    EXPECT_EQ(FILE_hdr_set_date(&d, out), 1);
    EXPECT_STREQ(out, "24061512.hdr");
    EXPECT_EQ(FILE_set_date(&d, out), 0);  // the header choice does not stick
    EXPECT_STREQ(out, "24061512.img");
    Date none = make(M, 6, 15, 12);
    strcpy(out, "untouched");
    // A date without a year leaves out as it was, whereas an absent header convention, tested
    // next, empties it.
    EXPECT_EQ(FILE_hdr_set_date(&none, out), 0);
    EXPECT_STREQ(out, "untouched");
    FILE_set_name_conv("3600 %y%m%d%h.img");
    EXPECT_EQ(FILE_hdr_set_date(&d, out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(FilesConvTest, SaveAndRestore)
{
    FILE_set_name("@%S/%y%m%d%h.img");
    Date d = make(2024, 6, 15, 12);
    char out[FILE_NAME_LEN];
    FILE_set_date(&d, out);
    // Has to come before the second selection, which replaces the convention, the period and the
    // current name.
    FILE_save_name_conv();
    FILE_set_name("@out/%y.gif");
    FILE_set_date(&d, out);
    FILE_set_late_off(77);
    EXPECT_STREQ(FILE_get_filename(nullptr), "out/24.gif");
    FILE_restore_name_conv();
    char conv[FILE_NAME_CONV_LEN];
    FILE_get_name_conv(conv);
    // The period is restored as well: 3600 is back in place of the 77 set in between.
    EXPECT_STREQ(conv, "3600 %S/%y%m%d%h.img ");
    EXPECT_STREQ(FILE_get_filename(nullptr), "/data/sat/24061512.img");
}

TEST_F(FilesConvTest, NameTooLongIsRefused)
{
    // The 201 characters of the directory alone exceed the limit of 159.
    const std::string path = "/" + std::string(200, 'p');
    RES_put("sat_path", path.c_str());
    FILE_set_name("@%S/%y%m%d%h.img");
    Date d = make(2024, 6, 15, 12);
    char out[FILE_NAME_LEN] = "x";
    // A name that does not fit is refused with -1 and an empty result instead of being cut, which
    // could have named another file.
    EXPECT_EQ(FILE_set_date(&d, out), -1);
    EXPECT_STREQ(out, "");
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.back().first, M_WARN);
    // rfind from position 0 tests only the start of the message, because the long path follows.
    EXPECT_EQ(g_messages.back().second.rfind("FILE_set_date: File name longer than 159 characters: /pp", 0),
              0u);
    EXPECT_EQ(FILE_set_filename((path + path).c_str()), -1);
}

TEST_F(FilesConvTest, ProjectTableHasTheSatelliteConventions)
{
    // Reads the table of the project instead of the one in the test directory.
    RES_put("file_path", ZEV_ETC_DIR);
    RES_put("sat_path", "sat");
    RES_put("image_path", "img");
    Date d = make(2024, 6, 15, 12, 30);
    char out[FILE_NAME_LEN];
    for (const char *type : {"sat_vis", "sat_ir", "sat_wv", "sat_img"}) {
        EXPECT_EQ(FILE_set_name(type), 1) << type;
        EXPECT_EQ(FILE_set_date(&d, out), 0) << type;
        // Only the date digits and the period of one minute are required, so directories and
        // suffixes in the table may change without breaking the test.
        EXPECT_NE(std::string(out).find("2406151230"), std::string::npos) << out;
        EXPECT_EQ(FILE_get_late_off(), 60) << type;
    }
}

}  // namespace
