// The sounding record initialisers and the sounding tools: the open file
// with its label, the station counter, search and prompt, the level menu
// file and the level prompt, and the input naming convention.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sounding_tables.h"
#include "zevmap.h"
#include "zevupa.h"
#include "upperair/ua_read_intern.h"

namespace fs = std::filesystem;

namespace {

// Checks the initialisers by giving them records full of other values, so a field they leave alone
// shows up. The type is the exception: the caller's value has to survive.
TEST(UpaRecords, InitializeSetsEverythingMissingButType)
{
    UPA_report report;
    // The byte pattern makes each field neither zero nor missing beforehand; a record that
    // happened to start zeroed would hide counts the initialiser forgot.
    std::memset(&report, 0x5a, sizeof report);
    report.type = 17;
    EXPECT_EQ(UPA_initialize(&report), 0);
    EXPECT_STREQ(report.id, "");
    EXPECT_STREQ(report.area, "");
    EXPECT_EQ(report.wmo, MISSING);
    EXPECT_EQ(report.time, MISSING);
    EXPECT_EQ(report.lat, MISSING_F);
    EXPECT_EQ(report.lon, MISSING_F);
    EXPECT_EQ(report.elev, MISSING_F);
    EXPECT_EQ(report.type, 17);
    EXPECT_EQ(report.numman, 0);
    EXPECT_EQ(report.numsig, 0);
    EXPECT_EQ(report.numwnd, 0);
    // The three arrays are walked over their full size, not up to the counts, which are 0 by now.
    // ASSERT stops at the first bad value instead of reporting one failure per level.
    for (const UPA_level &l : report.man)
        for (float v : {l.p, l.h, l.t, l.td, l.dir, l.spd}) ASSERT_EQ(v, MISSING_F);
    for (const UPA_sig_level &l : report.sig)
        for (float v : {l.p, l.t, l.td}) ASSERT_EQ(v, MISSING_F);
    for (const UPA_wind_level &l : report.wnd)
        for (float v : {l.h, l.dir, l.spd}) ASSERT_EQ(v, MISSING_F);

    UPA_level lev{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(UPA_level_init(&lev), 0);
    for (float v : {lev.p, lev.h, lev.t, lev.td, lev.dir, lev.spd}) EXPECT_EQ(v, MISSING_F);
    EXPECT_EQ(UPA_initialize(nullptr), -1);
    EXPECT_EQ(UPA_level_init(nullptr), -1);
}

// ---- sounding tools ----

std::string &out()
{
    // One buffer serves both the message writer and the tests. Tests clear it just before the call
    // whose messages they compare.
    static std::string text;
    return text;
}
// The message type is dropped and nothing is put between messages, so the line ends in the
// expected texts have to come from the messages themselves.
void capture(M_type, const std::string &text) { out() += text; }

// Builds a small sounding with a surface and an 850 mb level. Only the identifier, the WMO number
// and the 850 mb temperature differ between stations, and tests tell records apart by these.
UPA_report station(const char *id, int wmo, float temp850)
{
    UPA_report r;
    UPA_initialize(&r);
    // The precision cuts a long identifier to the field size less one, leaving room for the
    // terminator.
    std::snprintf(r.id, sizeof r.id, "%.*s", static_cast<int>(sizeof r.id - 1), id);
    r.wmo = wmo;
    r.lat = 35.18f;
    r.lon = -97.44f;
    r.elev = 357;
    r.numman = 1;
    r.man[UPA_SLOT_SFC] = {966, 357, 25, 15, 180, 10};
    r.man[UPA_SLOT_850] = {850, 1500, temp850, 5, 200, 30};
    return r;
}

// Gives each test its own directory and resets the library's global state both before and after
// it, since the tools keep the open file, the station counter and the prompt choices between
// calls.
class UpaTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/zev_uat_XXXXXX";
        dir_ = mkdtemp(tmpl);
        MESS_reset();
        MESS_set(0, M_DEBUG);
        MESS_set_writer(capture);
        out().clear();
        RES_reset();
        FLAG_reset(MISSING);
        FILE_reset_names();
        ZEV_reset();
        PLT_labels_reset();
        // Rows of the level menu can depend on the model and time strings, so values set by an
        // earlier test must not carry over.
        VAR_set_model_str("");
        VAR_set_time_str("");
        VAR_set_level_str("");
        ua_read_intern::reset();
        UPA_tool_reset();
        // The command line is kept, not copied.
        static char prog[] = "/opt/bin/skewt";
        // Static storage keeps the array and the program name valid after SetUp returns, as the
        // resources go on pointing at them.
        static char *argv[] = {prog, nullptr};
        RES_setCL(1, argv);
    }
    void TearDown() override
    {
        // Stays null unless the test called answer().
        if (answers_) std::fclose(answers_);
        ZEV_reset();
        ua_read_intern::reset();
        UPA_tool_reset();
        RES_reset();
        MESS_reset();
        fs::remove_all(dir_);
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // A type-5 file of `reports` under the label "12Z 22 DEC 18"; its path.
    std::string write(std::vector<UPA_report> reports, int type = UPA_TEXT_X)
    {
        // The name is fixed, so a second write in one test goes to the same path; a test has one
        // such file at a time.
        const std::string file = path("s.upa");
        // UPA_open takes the type through a pointer, so it gets a local copy.
        int t = type;
        const int fd = UPA_open(file.c_str(), 1, &t);
        EXPECT_GE(fd, 0);
        UPA_info info{};
        std::snprintf(info.datim, sizeof info.datim, "12Z 22 DEC 18");
        EXPECT_GE(UPA_putinfo(fd, &info), 0);
        int statnum = 0;
        // The same statnum is handed to each write, and the records land in the order of the
        // vector, which the reading and listing tests rely on.
        for (UPA_report &r : reports) EXPECT_EQ(UPA_write(fd, &r, UPA_REP_ALL, &statnum), 0);
        EXPECT_EQ(UPA_close(fd), 0);
        return file;
    }
    std::string three_stations() { return write({station("OUN", 72357, 18), station("DNR", 72469, 12), station("KDEN", 72565, 10)}); }

    // The terminal answers of the prompts, one a line.
    void answer(const std::string &lines)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before fopen reads it.
        std::ofstream(path("answers")) << lines;
        answers_ = std::fopen(path("answers").c_str(), "r");
        ZEV_set_prompt_input(answers_);
    }
    void level_file(const std::string &rows)
    {
        // Replaces any earlier level file of the test; pointing file_path at the test directory is
        // what lets the menu reader find it.
        std::ofstream(path("skewt.lev")) << rows;
        RES_put("file_path", dir_.c_str());
    }

    fs::path dir_;
    FILE *answers_ = nullptr;
};

TEST_F(UpaTools, OpenFilePostsItsDateLabel)
{
    const std::string file = three_stations();
    EXPECT_EQ(UPA_open_file(file.c_str()), 1);
    EXPECT_STREQ(UPA_get_datim(), "12Z 22 DEC 18");
    EXPECT_STREQ(PLT_get_label(PLT_UP_RIGHT, 0), "12Z 22 DEC 18");
    EXPECT_NE(out().find("Date: 12Z 22 DEC 18\n"), std::string::npos);
    // The date is decoded from the label: "12Z 22 DEC 18" gives hour 12 of 22 December, with the
    // two-digit year 18 read as 2018.
    Date d;
    UPA_get_date(&d);
    EXPECT_EQ(d.year, 2018);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 22);
    EXPECT_EQ(d.hour, 12);

    // A file that does not open leaves a warning and 0.
    out().clear();
    EXPECT_EQ(UPA_open_file(path("none.upa").c_str()), 0);
    EXPECT_EQ(out(), "UPA_open_file: Unable to open file:" + path("none.upa") + "\n");

    // A text file that ends before its date label gets no label of an
    // earlier file.
    std::ofstream(path("bare.upa")) << "ZEVUPAx\n";
    // The open still succeeds with only the first line present. The label and the date must both
    // be cleared, as the file opened above left "12Z 22 DEC 18" behind.
    EXPECT_EQ(UPA_open_file(path("bare.upa").c_str()), 1);
    EXPECT_STREQ(UPA_get_datim(), "");
    UPA_get_date(&d);
    EXPECT_EQ(d.year, MISSING);
}

TEST_F(UpaTools, DateAndLabelSetters)
{
    // 167 is the day of the year: the first five months of leap year 2024 have 152 days, plus 15.
    Date d{2024, 6, 15, 167, 6, 12, 30, 0};
    UPA_set_date(&d);
    Date got{};
    UPA_get_date(&got);
    EXPECT_EQ(got.year, 2024);
    EXPECT_EQ(got.min, 30);
    UPA_set_datim(std::string(60, 'x').c_str());
    // A label of 60 characters is cut to its first 39.
    EXPECT_EQ(std::string(UPA_get_datim()), std::string(39, 'x'));
}

TEST_F(UpaTools, StationCounterAdvancesPastTheEnd)
{
    ASSERT_EQ(UPA_open_file(three_stations().c_str()), 1);
    UPA_report r;
    for (const char *id : {"OUN", "DNR", "KDEN"}) {
        ASSERT_EQ(UPA_read_station(&r), 0);
        EXPECT_STREQ(r.id, id);
    }
    // 10 is the 850 mb temperature given to KDEN, so the last read filled in the levels and not
    // just the identifier.
    EXPECT_EQ(r.man[UPA_SLOT_850].t, 10);
    // Reading past the end fails each time and does not wrap round to the first station; only the
    // rewind makes OUN readable again.
    EXPECT_EQ(UPA_read_station(&r), -1);
    EXPECT_EQ(UPA_read_station(&r), -1);
    UPA_rewind_file();
    ASSERT_EQ(UPA_read_station(&r), 0);
    EXPECT_STREQ(r.id, "OUN");
}

TEST_F(UpaTools, ListsFifteenStationsToALine)
{
    std::vector<UPA_report> many;
    // 17 stations fill one line of 15 and leave two, S15 and S16, for a second line.
    for (int i = 0; i < 17; i++) many.push_back(station(("S" + std::to_string(i)).c_str(), 70000 + i, 10));
    ASSERT_EQ(UPA_open_file(write(many).c_str()), 1);
    out().clear();
    UPA_list_stations();
    // Each identifier is set right-aligned in four columns with a blank after it, so lines end in
    // a blank; an empty line closes the list.
    EXPECT_EQ(out(),
              "Possible stations\n"
              "  S0   S1   S2   S3   S4   S5   S6   S7   S8   S9  S10  S11  S12  S13  S14 \n"
              " S15  S16 \n\n");
}

TEST_F(UpaTools, SearchByIdentifierOrWmoNumber)
{
    ASSERT_EQ(UPA_open_file(three_stations().c_str()), 1);
    struct Case {
        const char *id;
        const char *found;
    };
    // Digits are matched against the WMO number and letters against the identifier in either case.
    // The final OUN comes after searches that reached KDEN, the last record, so a search must not
    // depend on where the previous one stopped.
    const Case cases[] = {{"72357", "OUN"}, {"dnr", "DNR"}, {"kden", "KDEN"}, {"72565", "KDEN"}, {"OUN", "OUN"}};
    for (const Case &c : cases) {
        UPA_report r;
        // Clears what the previous search left, so the 850 mb pressure checked below must come
        // from this one.
        UPA_initialize(&r);
        out().clear();
        EXPECT_EQ(UPA_get_station(c.id, &r), 1) << c.id;
        EXPECT_STREQ(r.id, c.found) << c.id;
        EXPECT_EQ(r.man[UPA_SLOT_850].p, 850) << c.id;  // read whole
        EXPECT_EQ(out(), std::string("Searching for ") + c.id + "...\n");
    }
    UPA_report r;
    out().clear();
    // One more than the number of OUN: a near number is no match.
    EXPECT_EQ(UPA_get_station("72358", &r), 0);
    EXPECT_EQ(UPA_get_station("XYZ", &r), 0);
    EXPECT_EQ(out(),
              "Searching for 72358...\nUPA_get_station: No such station:72358\n"
              "Searching for XYZ...\nUPA_get_station: No such station:XYZ\n");
}

TEST_F(UpaTools, PromptStationTakesTheResourceOnce)
{
    ASSERT_EQ(UPA_open_file(three_stations().c_str()), 1);
    RES_put("identifier", "dnr");
    UPA_report r;
    out().clear();
    EXPECT_EQ(UPA_prompt_station(&r), 1);
    EXPECT_STREQ(r.id, "DNR");
    EXPECT_EQ(out(), "Searching for DNR...\n");  // upper case, no list, no prompt
    // The resource was used up by the first call, so this one returns 0 without choosing a
    // station. Setting the prompt flag makes the next call choose again, with the new identifier.
    EXPECT_EQ(UPA_prompt_station(&r), 0);
    UPA_set_prompt(1);
    RES_put("identifier", "72357");
    EXPECT_EQ(UPA_prompt_station(&r), 1);
    EXPECT_STREQ(r.id, "OUN");
}

TEST_F(UpaTools, PromptStationAsksAtTheTerminal)
{
    ASSERT_EQ(UPA_open_file(three_stations().c_str()), 1);
    // The first answer is unknown, so the question is asked again, but the station list is not
    // repeated. Unlike the resource value, a typed answer is searched for as typed: the message
    // says "kden".
    answer("XYZ\nkden\n");
    UPA_report r;
    out().clear();
    EXPECT_EQ(UPA_prompt_station(&r), 1);
    EXPECT_STREQ(r.id, "KDEN");
    EXPECT_EQ(out(),
              "Possible stations\n OUN  DNR KDEN \n\n"
              "Enter station to be used in the analysis: \n"
              "Searching for XYZ...\nUPA_get_station: No such station:XYZ\n"
              "Enter station to be used in the analysis: \n"
              "Searching for kden...\n");
}

using UpaToolsDeathTest = UpaTools;

TEST_F(UpaToolsDeathTest, PromptStationEndsTheProgram)
{
    // In this style the child process runs the test again from its start up to the exit being
    // checked, so it sets up its own directory and files.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(UPA_open_file(three_stations().c_str()), 1);
    UPA_report r;
    // Four wrong answers end with 31 before the fifth, right one is read.
    answer("a1\nb2\nc3\nd4\nOUN\n");
    // The call runs only in the child. The parent's prompt state does not move on, so the later
    // cases still count as first prompts.
    EXPECT_EXIT(UPA_prompt_station(&r), ::testing::ExitedWithCode(31), "");
    answer("exit\n");
    EXPECT_EXIT(UPA_prompt_station(&r), ::testing::ExitedWithCode(0), "");
    // An unknown identifier from the resource is tried once.
    answer("OUN\n");
    // The answer OUN is waiting at the terminal and would succeed; the exit with 31 shows that a
    // bad resource value does not fall back to asking.
    RES_put("identifier", "XYZ");
    EXPECT_EXIT(UPA_prompt_station(&r), ::testing::ExitedWithCode(31), "");
    // LIST is a request and not a failed search, so the program ends with 0 instead of 31.
    RES_put("identifier", "LIST");
    EXPECT_EXIT(UPA_prompt_station(&r), ::testing::ExitedWithCode(0), "");
}

TEST_F(UpaTools, InFileSelectsTheSoundingConventions)
{
    // The naming conventions are looked up through file_path, so it points at the installed tables
    // and not at the test directory.
    RES_put("file_path", ZEV_ETC_DIR);
    char conv[FILE_NAME_CONV_LEN];
    UPA_in_file();
    EXPECT_EQ(FLAG_get(FLAG_INPUT_TYPE), 20);
    FILE_get_name_conv(conv);
    EXPECT_NE(std::string(conv).find(" %D/%y%m%d%h.upa "), std::string::npos) << conv;

    RES_put("in_file", "upa_snd");
    // Another input type is put in first, so the 20 checked below must have been set again by this
    // call.
    FLAG_set(FLAG_INPUT_TYPE, 51);
    UPA_in_file();
    FILE_get_name_conv(conv);
    EXPECT_NE(std::string(conv).find(" %R/%y%m%d%h_%i.snd "), std::string::npos) << conv;
    EXPECT_EQ(FLAG_get(FLAG_INPUT_TYPE), 20);

    // With two names in the list the convention of UPA, the second, is the one in force.
    RES_put("in_file", "upa_snd,UPA");
    UPA_in_file();
    FILE_get_name_conv(conv);
    EXPECT_NE(std::string(conv).find(" %D/%y%m%d%h.upa "), std::string::npos) << conv;
}

// The shown rows of the level menu from row 1 on: "abbr=name" each.  Rows
// of a level file carry the index 1.
std::vector<std::string> shown_rows(bool from_file = true)
{
    std::vector<std::string> rows;
    // Row 0 is the back row and is left out. A null name ends the menu, and the row bound stops
    // the loop should there be none.
    for (int i = 1; i < UPA_LEV_MENU_ROWS && lev_menu[i].name; i++) {
        EXPECT_EQ(lev_menu[i].disp[0], 1);
        if (from_file) {
            EXPECT_EQ(lev_menu[i].index, 1);
        }
        rows.push_back(std::string(lev_menu[i].abbr) + "=" + lev_menu[i].name);
    }
    return rows;
}

TEST_F(UpaTools, LevelMenuFileKeepsTheRowsWhoseConditionHolds)
{
    // No file: the built-in rows stay.
    EXPECT_EQ(UPA_read_level_menu(), 0);
    // Rows 1 to 21 are the built-in levels, so index 21 below is the last of them.
    EXPECT_EQ(shown_rows(false).size(), 21u);
    EXPECT_STREQ(lev_menu[21].abbr, "snd");

    // A comma separates whole alternatives, '&' joins tests that must both hold, and '|' separates
    // values of one test. So ngm at 12 passes by the first alternative, ngm at 24 by neither, and
    // avn at any time by the second.
    const std::string cond = "mo=eta|ngm&ft=12,mo=avn";
    // Underscores in a name become blanks. A condition of 0 hides its row, a row without a
    // condition is dropped, and the condition of over 300 characters must not disturb the row
    // after it.
    level_file("850mb  850_mb  1\n"
               "hid    Hidden  0\n"
               "model  By_model " + cond + "\n"
               "longabbreviation A_name_of_more_than_thirty_characters 1\n"
               "long   Long_condition 1" + std::string(300, 'x') + "\n"
               "trop   Tropopause 1\n"
               "half   Half_row\n");
    struct Case {
        const char *model, *time;
        bool model_row;
    };
    const Case cases[] = {{"avn", "24", true}, {"eta", "12", true}, {"ngm", "12", true},
                          {"ngm", "24", false}, {"eta", "", false}, {"", "12", false}};
    for (const Case &c : cases) {
        VAR_set_model_str(c.model);
        VAR_set_time_str(c.time);
        EXPECT_EQ(UPA_read_level_menu(), 1);
        std::vector<std::string> want = {"850mb=850 mb"};
        if (c.model_row) want.push_back("model=By model");
        // Abbreviations are cut to 8 characters and names to 30, which is where "thirty cha" ends.
        want.insert(want.end(), {"longabbr=A name of more than thirty cha", "long=Long condition",
                                 "trop=Tropopause"});
        EXPECT_EQ(shown_rows(), want) << c.model << " " << c.time;
    }
    EXPECT_STREQ(lev_menu[0].abbr, "back");

    level_file("a A 0\nb B 0\n");
    // The result tells that the file was read, not that it gave rows: with both conditions 0 only
    // the back row is left.
    EXPECT_EQ(UPA_read_level_menu(), 1);
    EXPECT_TRUE(shown_rows().empty());
    EXPECT_STREQ(lev_menu[0].abbr, "back");
}

TEST_F(UpaTools, LevelMenuHoldsAtMost38FileRows)
{
    std::string rows;
    // Of l0 to l44 the first 38 are kept, in rows 1 to 38 after the back row, so the last is l37.
    // Row 39 must keep its null name, which ends the menu.
    for (int i = 0; i < 45; i++) rows += "l" + std::to_string(i) + " Level 1\n";
    level_file(rows);
    EXPECT_EQ(UPA_read_level_menu(), 1);
    const std::vector<std::string> got = shown_rows();
    ASSERT_EQ(got.size(), 38u);
    EXPECT_EQ(got.back(), "l37=Level");
    EXPECT_EQ(lev_menu[39].name, nullptr);
}

// The flags a level text sets, as the level decoder gives them.
void expect_level(const char *text)
{
    int ltype = MISSING, level = MISSING;
    // Decodes the text separately and compares, so callers need not spell out the codes for each
    // level.
    VAR_dec_level(text, &ltype, &level);
    EXPECT_EQ(FLAG_get(FLAG_LEVEL), level) << text;
    EXPECT_EQ(FLAG_getl(FLAG_LEVEL_TYPE), ltype) << text;
    EXPECT_STREQ(VAR_get_level_str(), text);
}

TEST_F(UpaTools, LevelFromResourceOrBatchIsChosenOnce)
{
    RES_put("level", "700");
    EXPECT_EQ(UPA_prompt_level(), 1);
    expect_level("700");
    EXPECT_EQ(UPA_prompt_level(), 0);

    // The level was chosen already, so the tool is reset to allow a new choice, and the resource
    // is removed so that batch mode has to supply its own level, 500.
    UPA_tool_reset();
    RES_reset();
    FLAG_set_batch(1);
    EXPECT_EQ(UPA_prompt_level(), 1);
    expect_level("500");
    EXPECT_EQ(FLAG_get(FLAG_LEVEL_TYPE), 100);  // a pressure level
    EXPECT_EQ(FLAG_get(FLAG_LEVEL), 500);
    EXPECT_EQ(UPA_prompt_level(), 0);
}

TEST_F(UpaTools, LevelMenuAsksEveryTime)
{
    // Row 5 of the built-in menu, a text of no row, then the back row.
    answer("5\n600\nback\n");
    out().clear();
    // A number picks the row with that index, here the one whose text is 850mb. The 600 that
    // follows exceeds the menu's rows and is taken as a level itself; "back" returns 0 without a
    // level.
    EXPECT_EQ(UPA_prompt_level(), 1);
    expect_level("850mb");
    EXPECT_NE(out().find("        Vertical Level Menu\n"), std::string::npos);
    EXPECT_NE(out().find("Enter the level: "), std::string::npos);
    EXPECT_EQ(UPA_prompt_level(), 1);
    expect_level("600");
    EXPECT_EQ(UPA_prompt_level(), 0);

    // The menu comes from the level file when there is one.
    level_file("300mb 300_mb 1\n");
    answer("1\n");
    // Row 1 is now the file's 300mb, so the menu is read again at this call and not kept from the
    // earlier ones.
    EXPECT_EQ(UPA_prompt_level(), 1);
    expect_level("300mb");
}

TEST_F(UpaToolsDeathTest, ExitAtTheLevelMenuEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // At the level menu -1 ends the whole program with status 0, where "back" only returns to the
    // caller.
    answer("-1\n");
    EXPECT_EXIT(UPA_prompt_level(), ::testing::ExitedWithCode(0), "");
}

// A real sounding found by its WMO number in a type-5 file.
TEST_F(UpaTools, RealSoundingFoundByWmoNumber)
{
    const fs::path table_file = fs::path(ZEV_SHARED_DATA) / "sounding" / "oun_uwyo.html";
    // The sounding data lies outside the test directory and may be absent; the test is then
    // skipped, not failed.
    if (!fs::exists(table_file)) GTEST_SKIP() << "shared sounding data absent: " << table_file;
    sounding_tables::Table table;
    ASSERT_TRUE(sounding_tables::read_table(table_file.string(), table));
    UPA_report oun;
    sounding_tables::to_report(table, &oun);
    ASSERT_EQ(oun.wmo, 72357);
    // DNR stands first so that the search has to pass over a record that does not match.
    ASSERT_EQ(UPA_open_file(write({station("DNR", 72469, 12), oun}).c_str()), 1);
    RES_put("identifier", "72357");
    UPA_report r;
    EXPECT_EQ(UPA_prompt_station(&r), 1);
    EXPECT_STREQ(r.id, oun.id);
    EXPECT_EQ(r.wmo, 72357);
    EXPECT_EQ(r.man[UPA_SLOT_500].p, 500);
    // The height is compared with the report built from the table, so it has survived both the
    // write to the text file and the read back.
    EXPECT_EQ(r.man[UPA_SLOT_500].h, oun.man[UPA_SLOT_500].h);
}

}  // namespace
