// Variable labels and the lookup files "variable.lup", "source.lup" and
// "mod_name.lup".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/var_intern.h"
#include "maps/plt_labl.h"
#include "zev.h"

namespace {

// Marks an absent number: given as time, level type and level it yields empty texts, and number
// slots a list entry does not use hold it.
constexpr int M = MISSING;

// Filled by capture() in order of arrival, so a test can look at the first or the last message as
// well as count them.
std::vector<std::pair<M_type, std::string>> g_messages;
void capture(M_type type, const std::string &text) { g_messages.emplace_back(type, text); }

// Compares whole texts, so the expected string must include the trailing newline of the message.
int count(const std::string &text)
{
    return static_cast<int>(
        std::count_if(g_messages.begin(), g_messages.end(), [&](const auto &m) { return m.second == text; }));
}

// Seven lines that load as five entries. They cover two numbers on one entry, a CRLF ending,
// trailing blanks, lines with too few fields, and the number 11 on two entries, where order
// decides which name is found.
const char *const kVariables = "1 pres Pressure\n"
                               "11,311 tmp Temperature\r\n"
                               "7 hgt Geopotential height\n"
                               "short\n"
                               "\n"
                               "52 rh Relative humidity   \n"
                               "11 t Temperature again\n";

// Gives each test its own lookup directory and a fresh module state. The variable list, label
// type, message writer and file_path are shared by the whole process, so whatever one test loads
// or sets would otherwise reach the next.
class VarLabel : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLAG_reset(M);
        var_state_reset();
        MESS_reset();
        MESS_set(1, VAR_TRACE);
        g_messages.clear();
        MESS_set_writer(capture);
        PLT_set_label_type(0);
        // The process id keeps test processes running at the same time out of each other's files.
        // Tests within one process reuse the name, which is why TearDown() removes the directory.
        dir = testing::TempDir() + "var_label_test_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        RES_put("file_path", dir.c_str());
    }
    void TearDown() override
    {
        var_state_reset();
        MESS_reset();
        PLT_set_label_type(0);
        RES_put("file_path", "");
        std::filesystem::remove_all(dir);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the code under test opens the file. An existing file is replaced.
    void write(const char *name, const std::string &text) const { std::ofstream(dir + "/" + name) << text; }
    std::string path(const char *name) const { return dir + "/" + name; }

    std::string dir;
};

std::string datalevel(int time, int ltype, int level)
{
    // The buffer starts non-empty, so an empty result proves that the function wrote the
    // terminator itself.
    char s[128] = "x";
    EXPECT_EQ(VAR_make_datalevel(time, ltype, level, s), 0);
    return s;
}

std::string level_key(int ltype, int level)
{
    char s[128] = "x";
    // Compares pointers, not text: the function must return the caller's own buffer.
    EXPECT_EQ(VAR_level(s, ltype, level), s);
    return s;
}

std::string time_key(int time)
{
    char s[64] = "x";
    EXPECT_EQ(VAR_time(s, time), s);
    return s;
}

TEST_F(VarLabel, LevelAndTimeTexts)
{
    // A layer packs two bounds into one level. For type 101, 50190 is 50 and 190: the top is 50 *
    // 10 = 500 mb and 190 reads as the surface, while 50205 gives sfc[50] from (205 - 200) * 10.
    // The label and the key are worded separately, so 20195 is "trop-200 mb" in one and
    // "1950-200mb" in the other, and 510, with a zero upper part, has a label but no key.
    struct Case {
        int time, ltype, level;
        const char *text, *key;
    } cases[] = {
        {4006012, 1, 0, "6 hour acc Surface", "sfc"},
        {12, 100, 500, "500 mb", "500mb"},
        {0, 1, 2010, "Surface[10]", "sfc[10]"},
        {0, 1, 10, "Surface[10]", "sfc[10]"},
        {0, 101, 50190, "sfc-500 mb", "sfc-500mb"},
        {0, 101, 50200, "sfc-500 mb", "sfc-500mb"},
        {0, 101, 50100, "1000-500 mb", "1000-500mb"},
        {0, 101, 20195, "trop-200 mb", "1950-200mb"},
        {0, 101, 50205, "sfc[50]-500 mb", "sfc[50]-500mb"},
        {0, 101, 510, "1000-500 mb", ""},
        {0, 101, 508, "850-500 mb", ""},
        {0, 101, 599, "SFC-500 mb", ""},
        {0, 101, 500, "", ""},
        {0, 104, 10995, "trop+1000 m", "99500-1000m"},
        {0, 104, 10000, "0-1000 m", "0-1000m"},
        {0, 106, 30000, "0-3000 m AG", "0-3000m_ag"},
        {0, 107, 5000, "0.50 sigma", "0.50sig"},
        {0, 108, 98050, "0.50-0.98 sigma", "0.50-0.98sig"},
        {0, 112, 10000, "0-10 cm BG", "0-10cm_bg"},
        {0, 114, 300290, "290-300 K", "290-300K"},
        {0, 116, 30000, "0-30 mb AG", "0-30mb_ag"},
        {0, 117, 2000, "2000*10^-6 Km2/kgs", "2000*10^-6Km2/kgs"},
        {0, 119, 9900, "0.99 Eta", "0.99eta"},
        {0, 102, 0, "Sea level", "sl"},
        {0, 7, 0, "Tropopause", "trop"},
        {0, 248, 0, "Shal Conv cld bot lvl", "sccld_bot"},
        {0, 9, 0, "", ""},
        {M, M, M, "", ""},
        // Statistics: length, unit by the end value, operation word.
        {3006012, 100, 500, "6 hour avg 500 mb", "500mb"},
        {6000024, 0, 0, "24 hour max ", ""},
        {13000806, 0, 0, "806 day iavg ", ""},
        {2000903, 0, 0, "903 month rng ", ""},
        {99006012, 0, 0, "12 hour ", ""},
        {1000012, 100, 850, "850 mb", "850mb"},
    };
    for (const auto &c : cases) {
        // A time such as 3006012 holds operation 3, start 6 and end 12, so the average covers 12 -
        // 6 = 6 hours. Operation 99 has no word and shows the end value 12 unreduced. Operation 1
        // adds no time text at all.
        EXPECT_EQ(datalevel(c.time, c.ltype, c.level), c.text) << c.time << " " << c.ltype << " " << c.level;
        EXPECT_EQ(level_key(c.ltype, c.level), c.key) << c.ltype << " " << c.level;
    }
    // Level types 0, 9 and M yield empty texts silently, unlike the types in LevelTypeWithoutText.
    EXPECT_TRUE(g_messages.empty());

    // Here the end time comes first and the length second: 3006012 gives 12hr, then 12 - 6 = 6.
    // Operation 23 keeps the end value, so 23012036 gives 36 and not 24. The blank after the
    // operation word belongs to the key.
    struct TimeCase {
        int time;
        const char *key;
    } times[] = {{0, "init"}, {24, "24hr"}, {3006012, "12hr-6avg "}, {4000024, "24hr-24acc "},
                 {23012036, "36hr-36uavg "}, {99006012, "12hr-12"}, {1000006, "6hr"}};
    for (const auto &t : times) EXPECT_EQ(time_key(t.time), t.key) << t.time;
}

TEST_F(VarLabel, LevelTypeWithoutText)
{
    EXPECT_EQ(datalevel(0, 300, 0), "");
    EXPECT_EQ(count("VAR_make_datatype: no ltype: 300\n"), 1);
    EXPECT_EQ(g_messages.back().first, 192u);
    // VAR_level() reports an unknown type under the name VAR_make_datatype too, so the expected
    // message is the same for both functions.
    EXPECT_EQ(level_key(118, 0), "");
    EXPECT_EQ(count("VAR_make_datatype: no ltype: 118\n"), 1);
    // Drops the two expected messages so that the final check speaks only for M and 0.
    g_messages.clear();
    EXPECT_EQ(datalevel(M, M, M), "");
    EXPECT_EQ(datalevel(0, 0, 0), "");
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(VarLabel, VariableList)
{
    write("variable.lup", kVariables);
    EXPECT_EQ(VAR_read_varfile(), 1);
    // Refers to the shared list itself, which the look-ups below use without loading it again.
    const auto &list = var_state().var_list;
    ASSERT_EQ(list.size(), 5u);  // the one-field and empty lines make none
    // "11,311" fills two number slots of one entry and leaves the third at M. The name must come
    // out without the carriage return.
    EXPECT_EQ(list[1].ind[0], 11);
    EXPECT_EQ(list[1].ind[1], 311);
    EXPECT_EQ(list[1].ind[2], M);
    EXPECT_STREQ(list[1].name, "Temperature");
    EXPECT_STREQ(list[3].name, "Relative humidity");

    // The search ignores case, and 0 means not found, also for a null name.
    EXPECT_EQ(VAR_search_var_num("TMP"), 11);
    EXPECT_EQ(VAR_search_var_num("t"), 11);
    EXPECT_EQ(VAR_search_var_num("nothing"), 0);
    EXPECT_EQ(VAR_search_var_num(nullptr), 0);

    char s[128];
    // Two entries carry 11; the earlier one supplies the name.
    EXPECT_STREQ(VAR_str(s, 11, "K"), "Temperature (K)");
    EXPECT_STREQ(VAR_str(s, 19000011, ""), "Temperature");  // modulo 1000
    EXPECT_STREQ(VAR_str(s, 7, nullptr), "Geopotential height");
    // Without an entry the number itself becomes the name, and the miss is reported. A negative
    // label type, set below, takes the abbreviation instead of the name.
    EXPECT_STREQ(VAR_str(s, 300, "m"), "v300 (m)");
    EXPECT_EQ(count("VAR_str: no var: 300\n"), 1);
    PLT_set_label_type(-1);
    EXPECT_STREQ(VAR_str(s, 11, "K"), "tmp (K)");
    PLT_set_label_type(0);

    EXPECT_STREQ(VAR_abbr(s, 52), "rh");
    EXPECT_STREQ(VAR_abbr(s, 1052), "");  // compared in full
    EXPECT_EQ(count("VAR_abbr: no var: 1052\n"), 1);

    // Loaded once: a changed file is not read again.
    write("variable.lup", "11 x Other\n");
    EXPECT_EQ(VAR_search_var_num("tmp"), 11);
}

// Numbers of GRIB parameters that no table names (edition 2 discipline,
// category and number; edition 1 centre, table version and number above
// 1000000000) are named by their own numbers in every label, never by the
// entry their last three digits find; ensemble numbers, and numbers whose
// parts are no parameter numbers, keep the list's names.
TEST_F(VarLabel, UnnamedGribParametersNameNoEntryOfTheList)
{
    // The numbers are chosen to collide with the cases below: 19223 % 1000 is 223, 1098128133 %
    // 1000 is 133 and 1009128237 % 1000 is 237, so a plain look-up by the last three digits would
    // return a wrong name.
    write("variable.lup", "11 tmp Temperature\n223 cnwat Plant canopy surface water\n"
                          "237 o3tot Total ozone\n133 kx K index\n");
    // 19223 splits into 0, 19 and 223, and 1098128133 into 1, 98, 128 and 133. Parts up to 255 are
    // accepted, so the 300 in 19300223 sends it back to the list. 19001011 has only small parts
    // and still keeps its list name, so size alone does not decide.
    struct Case {
        int var;
        int label_type;
        const char *units;
        const char *text;
    } cases[] = {
        {19223, 0, "", "Unknown param 0-19-223"},
        {19223, -1, "", "unknown_0_19_223"},
        {19223, 0, "K", "Unknown param 0-19-223 (K)"},
        {10003011, 0, nullptr, "Unknown param 10-3-11"},
        {255255255, 0, "", "Unknown param 255-255-255"},
        {1098128133, 0, "", "Unknown GRIB1 param 98-128-133"},
        {1098128133, -2, "", "unknown1_98_128_133"},
        {1009128237, 1, "", "Unknown GRIB1 param 9-128-237"},
        // Named by the list.
        {223, 0, "", "Plant canopy surface water"},
        {19300223, 0, "", "Plant canopy surface water"},   // ensemble member
        {19001011, -1, "", "tmp"},                          // ensemble spread
        {300011, 0, "", "Temperature"},                     // category 300: no parameter
        {1911330011, 0, "", "Temperature"},                 // probability
    };
    char s[128];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.var);
        PLT_set_label_type(c.label_type);
        EXPECT_STREQ(VAR_str(s, c.var, c.units), c.text);
    }
    // The label built from the number alone.
    PLT_set_label_type(0);
    VAR_make_datatype(0, 100, 100, 19223, "", s);
    EXPECT_STREQ(s, "100 mb Unknown param 0-19-223");
    int edition = 0, a = 0, b = 0, c = 0;
    EXPECT_EQ(VAR_unknown_code(1098128133, &edition, &a, &b, &c), 1);
    // Putting the parts together again checks all four at once: 1000000000 + 98000000 + 128000 +
    // 133. The sum still fits a 32-bit int.
    EXPECT_EQ(edition * 1000000000 + a * 1000000 + b * 1000 + c, 1098128133);
    EXPECT_EQ(VAR_unknown_code(999, &edition, &a, &b, &c), 0);
}

TEST_F(VarLabel, VariableListFieldsAreCutToTheirRoom)
{
    std::string lines;
    lines += "5 " + std::string(30, 'a') + " " + std::string(200, 'd') + "\n";
    // With the line above this makes 801 lines, which must stay more than VAR_LIST_MAX for the
    // limit to be tested.
    for (int i = 0; i < 800; ++i) lines += std::to_string(1000 + i) + " v" + std::to_string(i) + " Var\n";
    write("variable.lup", lines);
    ASSERT_EQ(VAR_read_varfile(), 1);
    const auto &list = var_state().var_list;
    ASSERT_EQ(static_cast<int>(list.size()), VAR_LIST_MAX);
    EXPECT_EQ(std::string(list[0].abbr), std::string(9, 'a'));
    EXPECT_EQ(std::string(list[0].name), std::string(49, 'd'));
    EXPECT_EQ(list[0].ind[0], 5);

    // The variable text of a label holds at most 49 characters.
    char s[200];
    // The 49 characters cover name and units together, so the long name pushes out " (K)". The
    // level text in front is not counted.
    VAR_make_datatype(0, 100, 500, 5, "K", s);
    EXPECT_EQ(std::string(s), "500 mb " + std::string(49, 'd'));
}

TEST_F(VarLabel, MissingVariableListIsRetriedAtEveryUse)
{
    const std::string msg = "VAR_read_varfile: Unable to open file: " + path("variable.lup") + "\n";
    char s[128];
    VAR_make_datatype(0, 100, 500, 11, "K", s);
    EXPECT_STREQ(s, "500 mb v11 (K)");
    EXPECT_EQ(VAR_search_var_num("tmp"), 0);
    VAR_data d;
    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("tmp", &d), 0);
    // Three uses, three messages: the label, the search and VAR_dec_var() each try to open the
    // file again. Once it exists, the next search loads it and the count stays at 3.
    EXPECT_EQ(count(msg), 3);
    EXPECT_EQ(g_messages.front().first, 64u);

    write("variable.lup", kVariables);
    EXPECT_EQ(VAR_search_var_num("tmp"), 11);
    EXPECT_EQ(count(msg), 3);
}

TEST_F(VarLabel, LabelsFollowTheLabelType)
{
    write("variable.lup", kVariables);
    char s[200];
    // Type -2 leaves out time and level, -1 adds them, 0 uses the full name, and 1 also appends
    // the entry's format in the form variants. The devtype text is the caller's own, so only the
    // time and level part changes.
    struct Case {
        int type;
        const char *datatype, *devtype, *form;
    } cases[] = {
        {-2, "tmp (K)", "thick (m)", "tmp (K)"},
        {-1, "12 hour avg 500 mb tmp (K)", "12 hour avg 500 mb thick (m)", "12 hour avg 500 mb tmp (K)"},
        {0, "12 hour avg 500 mb Temperature (K)", "12 hour avg 500 mb thick (m)", "12 hour avg 500 mb Temperature (K)"},
        {1, "12 hour avg 500 mb Temperature (K)", "12 hour avg 500 mb thick (m)",
         "12 hour avg 500 mb Temperature (K) - 5.1"},
    };
    // The pointer leads to shared entry 3, so filling it here also serves the calls below that
    // name the entry by its number.
    VAR_data *e = VAR_get_var(3);
    e->time = 3000012;
    e->ltype = 100;
    e->level = 500;
    e->var[0] = 11;
    std::snprintf(e->units, sizeof e->units, "K");
    std::snprintf(e->format, sizeof e->format, "5.1");
    for (const auto &c : cases) {
        PLT_set_label_type(c.type);
        EXPECT_EQ(VAR_make_datatype(3000012, 100, 500, 11, "K", s), 0);
        EXPECT_STREQ(s, c.datatype) << c.type;
        EXPECT_EQ(VAR_make_devtype(3000012, 100, 500, "thick", "m", s), 0);
        EXPECT_STREQ(s, c.devtype) << c.type;
        VAR_make_var_datatype(3, s);
        EXPECT_STREQ(s, c.datatype) << c.type;
        VAR_make_var_form_datatype(3, s);
        EXPECT_STREQ(s, c.form) << c.type;
        VAR_make_vardata_form_datatype(e, s);
        EXPECT_STREQ(s, c.form) << c.type;
    }
    PLT_set_label_type(0);
    // VAR_make_devtype() keeps the brackets for empty units, whereas VAR_make_datatype() drops
    // them.
    VAR_make_devtype(0, 0, 0, "x", "", s);
    EXPECT_STREQ(s, "x ()");
    VAR_make_datatype(0, 0, 0, 11, "", s);
    EXPECT_STREQ(s, "Temperature");
    VAR_make_var_form_datatype(VAR_MAX_VARS, s);
    EXPECT_STREQ(s, "");
    VAR_make_vardata_form_datatype(nullptr, s);
    EXPECT_STREQ(s, "");
}

TEST_F(VarLabel, Sources)
{
    char s[64] = "x";
    // Null means that the file could not be opened. A number that is absent, or has no text, gives
    // an empty string instead.
    EXPECT_EQ(VAR_source(s, 7), nullptr);
    EXPECT_EQ(count("VAR_source: Unable to open file: " + path("source.lup") + "\n"), 1);

    // Covers trailing blanks before CRLF, a line without a number, a number without a name, a tab
    // as separator, and a name of 60 characters that is cut to 40.
    write("source.lup", "7 US NWS - NCEP  \r\nno number\n9\n98 " + std::string(60, 'E') + "\n34\tJMA\n");
    EXPECT_STREQ(VAR_source(s, 7), "US NWS - NCEP");
    EXPECT_EQ(std::string(VAR_source(s, 98)), std::string(40, 'E'));
    EXPECT_STREQ(VAR_source(s, 34), "JMA");
    EXPECT_STREQ(VAR_source(s, 9), "");
    EXPECT_STREQ(VAR_source(s, 54), "");
    // Opened on every call: a new file is read at once.
    write("source.lup", "7 Other\n");
    EXPECT_STREQ(VAR_source(s, 7), "Other");
}

TEST_F(VarLabel, Models)
{
    char s[64] = "x";
    EXPECT_EQ(VAR_model(s, 7096), nullptr);
    EXPECT_EQ(count("VAR_model: Unable to open file: " + path("mod_name.lup") + "\n"), 1);

    // A line is keyed by model alone or by source:model, and the look-up number is source * 1000 +
    // model, so 8096 asks for source 8 and model 96. The order of lines matters: "96 Plain" stands
    // before "7:96 Seven" and hides it. The empty line ends the list.
    write("mod_name.lup", "# models\n"
                          "8:96 Eight\n"
                          "96 Plain\n"
                          "7:96 Seven\n"
                          "7:84 NAM  \n"
                          "1:200 " + std::string(200, 'L') + "\n"
                          "12 Twelve\n"
                          "\n"
                          "7:39 NGM\n");
    EXPECT_STREQ(VAR_model(s, 8096), "Eight");
    EXPECT_STREQ(VAR_model(s, 7096), "Plain");  // the first fitting line
    // Leaves "96 Plain" as the cached line, which the next check depends on; a look-up of another
    // model in between would change its result.
    EXPECT_STREQ(VAR_model(s, 96), "Plain");
    // The last look-up is cached with the source of its line: an unsourced
    // name then serves every source.
    EXPECT_STREQ(VAR_model(s, 8096), "Plain");
    EXPECT_STREQ(VAR_model(s, 84), "");  // sourced lines only for a source
    EXPECT_STREQ(VAR_model(s, 7084), "NAM");
    EXPECT_STREQ(VAR_model(s, 7039), "");  // behind the empty line
    // A name longer than the line limit is cut; the rest of its line is no
    // line of its own.
    EXPECT_EQ(std::string(VAR_model(s, 1200)), std::string(VAR_MODEL_NAME_MAX, 'L'));
    EXPECT_STREQ(VAR_model(s, 12), "Twelve");

    // The file stays open: removing it changes nothing.
    std::filesystem::remove(path("mod_name.lup"));
    // The cache holds model 12 at this point, so this name has to come from the open file. Looking
    // up 7084 also replaces the cached line, and 8096 then finds its own line again.
    EXPECT_STREQ(VAR_model(s, 7084), "NAM");
    EXPECT_STREQ(VAR_model(s, 8096), "Eight");
}

TEST_F(VarLabel, MissingModelListIsRetried)
{
    char s[64];
    // A failed open is not remembered, so the same call succeeds as soon as the file exists.
    EXPECT_EQ(VAR_model(s, 96), nullptr);
    write("mod_name.lup", "96 Plain\n");
    EXPECT_STREQ(VAR_model(s, 96), "Plain");
    EXPECT_STREQ(VAR_model(s, 7096), "Plain");
}

TEST_F(VarLabel, ProjectLookupFiles)
{
    // Must come before the first look-up, because the variable list is loaded once and kept.
    RES_put("file_path", ZEV_ETC_DIR);
    char s[128];
    EXPECT_EQ(VAR_search_var_num("TMP"), 11);
    EXPECT_EQ(VAR_search_var_num("hgt"), 7);
    EXPECT_EQ(VAR_search_var_num("prmsl"), 2);
    EXPECT_EQ(VAR_search_var_num("dewp"), 17);
    EXPECT_STREQ(VAR_str(s, 11, "K"), "Temperature (K)");
    EXPECT_STREQ(VAR_str(s, 7, ""), "Geopotential height");
    EXPECT_STREQ(VAR_str(s, 2, ""), "Pressure reduced to MSL");
    for (int centre : {7, 9, 34, 54, 58, 98}) {
        ASSERT_NE(VAR_source(s, centre), nullptr);
        EXPECT_STRNE(s, "") << centre;
    }
    ASSERT_NE(VAR_model(s, 7096), nullptr);
    EXPECT_STRNE(s, "");

    // Every line fits its fields: nothing was cut, no number lost.
    std::ifstream in(std::string(ZEV_ETC_DIR) + "/variable.lup");
    std::string line;
    size_t n = 0;
    // Walks the file and the list in step, so a line that made no entry shifts the pairs and shows
    // up as a mismatch.
    for (const VAR_desc &d : var_state().var_list) {
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_NE(d.ind[0], M) << line;
        EXPECT_NE(line.find(std::string(" ") + d.abbr + " " + d.name), std::string::npos) << line;
        ++n;
    }
    // The file must end together with the list; lines dropped beyond VAR_LIST_MAX would be left
    // over here.
    EXPECT_FALSE(std::getline(in, line)) << "lines after entry " << n;
    EXPECT_TRUE(g_messages.empty());
}

}  // namespace
