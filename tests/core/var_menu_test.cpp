// The variable definition file: opening, condition patterns, the variable
// menu, the printed list and the searches.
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
#include "zev.h"

namespace {

constexpr int M = MISSING;

// Lives outside the fixture because the message writer is the plain function capture; SetUp
// empties it before each test.
std::vector<std::pair<M_type, std::string>> g_messages;
void capture(M_type type, const std::string &text) { g_messages.emplace_back(type, text); }

bool printed(const std::string &text)
{
    return std::any_of(g_messages.begin(), g_messages.end(), [&](const auto &m) { return m.second == text; });
}

// A three-line definition, a hidden macro and rows for eta or ngm at 500 mb.
const char *const kDefinitions = "tw Wet_bulb_temp 1 wetblb(t,\\\n"
                                 "   rh,\\\n"
                                 "   q)\n"
                                 "t Temperature 0 t[C]\n"
                                 "z500 Height_500 mo=eta&le=500*,mo=ngm hgt\n"
                                 "fz Freezing_lvl le=[a-c]x hgt\n"
                                 "bad Unclosed mo=[a-c hgt\n"
                                 "up Upper_ANY_Model mo=~eta|xyz hgt\n";

// Each test starts with reset flags, variable state and messages, and with a directory for its
// definition files. The process id in the name keeps test processes that run at the same time
// apart.
class VarMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLAG_reset(M);
        var_state_reset();
        MESS_reset();
        g_messages.clear();
        MESS_set_writer(capture);
        dir = testing::TempDir() + "var_menu_test_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        RES_put("file_path", dir.c_str());
    }
    void TearDown() override
    {
        // The prompt lets go of the stream before fclose, so that it is not left with a closed
        // file.
        ZEV_set_prompt_input(nullptr);
        if (input) std::fclose(input);
        var_state_reset();
        MESS_reset();
        RES_put("file_path", "");
        std::filesystem::remove_all(dir);
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a caller opens it.
    void write(const char *name, const std::string &text) const { std::ofstream(dir + "/" + name) << text; }
    void open_definitions(const std::string &text)
    {
        write("test.var", text);
        ASSERT_EQ(VAR_open_file("test.var"), 1);
    }
    // The abbreviations of the menu rows 1 on, ','-joined.
    static std::string rows()
    {
        std::string s;
        const MENU_item *menu = var_state().var_menu;
        // Row 0 is the way back and is skipped; the list ends at the first row with a null name.
        for (int i = 1; menu[i].name; ++i) {
            if (i > 1) s += ',';
            s += menu[i].abbr;
        }
        return s;
    }
    void feed(const std::string &text)
    {
        answers = text;
        // fmemopen reads from the buffer it is given, so the text is first copied to a member that
        // outlives this call.
        input = fmemopen(answers.data(), answers.size(), "r");
        ZEV_set_prompt_input(input);
    }

    std::string dir, answers;
    FILE *input = nullptr;
};

// '|' separates alternatives, a leading '~' negates one, '?' and '.' stand for one character, and
// case counts. A '*' may be empty but tries no longer stretch once the next character fits: in
// "banana" it stops at the first 'a', "nana" is left over and "*a" fails. A '-' at either end of a
// class is an ordinary character.
TEST_F(VarMenu, Patterns)
{
    struct Case {
        const char *pattern, *text;
        int match;
    } cases[] = {
        {"eta*", "eta212", 1},  {"eta*", "eta", 1},     {"eta|ngm", "ngm", 1}, {"eta|ngm", "eta", 1},
        {"eta|ngm", "etax", 0}, {"~eta", "ngm", 1},     {"~eta", "eta", 0},    {"[a-c]x", "bx", 1},
        {"[a-c]x", "dx", 0},    {"e?a", "eta", 1},      {"e.a", "eta", 1},     {"*a", "banana", 0},
        {"*a", "a", 1},         {"ab", "abc", 0},       {"abc", "ab", 0},      {"ETA", "eta", 0},
        {"[-a]x", "-x", 1},     {"[a-]x", "-x", 1},     {"[ab]", "c", 0},      {"[]x", "x", 0},
        {"e~ta", "eta", 1},     {"x|~eta", "ngm", 1},   {"*", "anything", 1},  {"5*mb", "500mb", 1},
        // A class left open fails its alternative; later alternatives count.
        {"[a-c", "a", 0},       {"[a-c", "[a-c", 0},    {"[a-c|ngm", "ngm", 1}, {"~[a-c", "b", 1},
        {"", "eta", 0},         {"eta", "", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(VAR_menu_display(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
    EXPECT_EQ(VAR_menu_display(nullptr, "eta"), 0);
    EXPECT_EQ(VAR_menu_display("eta", nullptr), 0);
}

// In a condition ',' separates alternatives and '&' joins terms that must hold together. For eta
// at 850mb, z500 fails its first alternative on the level and its second on the model; for ngm the
// second is enough. The row bad stays out because its class is left open, and t because its third
// field is 0. With empty texts even the negated ~eta of up fails.
TEST_F(VarMenu, ConditionsChooseTheRows)
{
    open_definitions(kDefinitions);
    struct Case {
        const char *model, *level, *rows;
    } cases[] = {
        {"eta", "500mb", "tw,z500"},
        {"eta", "850mb", "tw"},
        {"ngm", "850mb", "tw,z500,up"},
        {"ngm", "bx", "tw,z500,fz,up"},
        {"", "", "tw"},  // empty texts match no pattern
    };
    for (const auto &c : cases) {
        VAR_set_model_str(c.model);
        VAR_set_level_str(c.level);
        EXPECT_EQ(VAR_read_menu(), 1);
        EXPECT_EQ(rows(), c.rows) << c.model << " " << c.level;
    }
    VAR_set_model_str("ngm");
    VAR_set_level_str("500mb");
    VAR_read_menu();
    const MENU_item *menu = var_state().var_menu;
    EXPECT_STREQ(menu[0].abbr, "back");
    EXPECT_STREQ(menu[0].name, "Return to previous menu");
    EXPECT_STREQ(menu[1].name, "Wet bulb temp");
    EXPECT_STREQ(menu[3].name, "Upper ANY Model");
    EXPECT_EQ(menu[1].index, 1);
    EXPECT_EQ(menu[1].disp[0], 1);

    // The hidden row still serves as a macro.
    char def[VAR_DEF_MAX + 1];
    EXPECT_EQ(VAR_lookup("t", def), 1);
    EXPECT_STREQ(def, "t[C]");
}

// Row a needs both its terms, so it goes when the time changes from 12 to 24. The unknown key in b
// and the empty term after the '&' in c count as not met, though the model is eta.
TEST_F(VarMenu, TermsOtherThanModelLevelAndTime)
{
    open_definitions("a A ft=12&mo=eta x\n"
                     "b B xx=eta x\n"
                     "c C mo=eta& x\n");
    VAR_set_model_str("eta");
    VAR_set_time_str("12");
    VAR_read_menu();
    EXPECT_EQ(rows(), "a");
    VAR_set_time_str("24");
    VAR_read_menu();
    EXPECT_EQ(rows(), "");
}

TEST_F(VarMenu, FullMenuAndLongFields)
{
    std::string text;
    for (int i = 0; i < 60; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "v%d D%d 1 x\n", i, i);
        text += line;
    }
    // The long definition goes first so that it lands in row 1; its abbreviation is cut to 8
    // characters and its description to 30.
    text = "abcdefghijkl " + std::string(40, 'd') + "___ 1 x\n" + text;
    open_definitions(text);
    VAR_read_menu();
    const MENU_item *menu = var_state().var_menu;
    EXPECT_STREQ(menu[1].abbr, "abcdefgh");
    EXPECT_EQ(std::string(menu[1].name), std::string(30, 'd'));
    // Row 1 is the long one, so v0 is row 2 and v46 is row 48. Row 49 holds the end mark, and the
    // 13 definitions v47 to v59 are left out.
    EXPECT_STREQ(menu[48].abbr, "v46");
    EXPECT_EQ(menu[49].name, nullptr);

    // Fewer rows afterwards: the end moves up.
    open_definitions("a A 1 x\n");
    VAR_read_menu();
    // Row 2 held v0 before, so this gives "a" alone only if its name is null now.
    EXPECT_EQ(rows(), "a");
}

// In batch mode VAR_menu answers without any input being fed: with the first visible row, or with
// "def" when the menu has none.
TEST_F(VarMenu, BatchAnswers)
{
    FLAG_set(FLAG_BATCH, 1);
    char answer[32];
    VAR_get_var(2)->type = 15;
    EXPECT_EQ(VAR_menu("Variables", "Variable: ", answer, 3), 1);
    EXPECT_STREQ(answer, "def");
    EXPECT_EQ(VAR_get_var(2)->type, M);  // the table is reset

    open_definitions(kDefinitions);
    VAR_set_model_str("eta");
    VAR_read_menu();
    EXPECT_EQ(VAR_menu("Variables", "Variable: ", answer, 3), 1);
    EXPECT_STREQ(answer, "tw");
    VAR_set_model_str("");
    open_definitions("t Temperature 0 t[C]\n");
    VAR_read_menu();
    EXPECT_EQ(VAR_menu("Variables", "Variable: ", answer, 3), 1);
    EXPECT_STREQ(answer, "def");
}

TEST_F(VarMenu, ListAtThePromptPrintsTheFileAndAsksAgain)
{
    open_definitions(kDefinitions);
    VAR_set_model_str("ngm");
    VAR_read_menu();
    // LIST, here in upper case, prints the file and leads to a second prompt; the 2 is then taken
    // as a row number and turned into the abbreviation of that row.
    feed("LIST\n2\n");
    char answer[32] = "";
    EXPECT_EQ(VAR_menu("Variables", "Variable: ", answer, 2), 1);
    EXPECT_STREQ(answer, "z500");
    EXPECT_EQ(std::count_if(g_messages.begin(), g_messages.end(),
                            [](const auto &m) { return m.second == "Variable: "; }),
              2);
    EXPECT_TRUE(printed(" Abbr    Description\n"));

    feed("back\n");
    EXPECT_EQ(VAR_menu("Variables", "Variable: ", answer, 2), 0);
    // Text that names no row comes back unchanged in answer, with -9999 as the result, while
    // "back" gives 0.
    feed("nothing\n");
    EXPECT_EQ(VAR_menu("Variables", "Variable: ", answer, 2), -9999);
    EXPECT_STREQ(answer, "nothing");
}

TEST_F(VarMenu, PrintedListAndSearches)
{
    // Without an open file nothing is printed and a search leaves name alone. The -1 also comes
    // back after a complete print, so only the captured messages tell the two apart.
    EXPECT_EQ(VAR_print_file(), -1);
    char name[VAR_MENU_DESC_MAX + 1] = "keep";
    EXPECT_EQ(VAR_search_name_file("tw", name), 0);
    EXPECT_STREQ(name, "keep");
    EXPECT_TRUE(g_messages.empty());

    open_definitions(kDefinitions);
    EXPECT_EQ(VAR_print_file(), -1);
    std::vector<std::string> lines;
    for (const auto &m : g_messages) {
        EXPECT_EQ(m.first, 15u);
        lines.push_back(m.second);
    }
    char row[80];
    std::snprintf(row, sizeof row, "%-8s %-50s\n", "tw", "Wet_bulb_temp");
    // Six definitions and the heading make 7: the three lines of tw count once, and the hidden t
    // and the unclosed bad are listed too, as no condition is applied here.
    ASSERT_EQ(lines.size(), 7u);  // the heading and one line per definition
    EXPECT_EQ(lines[0], " Abbr    Description\n");
    EXPECT_EQ(lines[1], row);
    std::snprintf(row, sizeof row, "%-8s %-50s\n", "t", "Temperature");
    EXPECT_EQ(lines[2], row);

    EXPECT_EQ(VAR_search_name_file("Z500", name), 1);
    EXPECT_STREQ(name, "Height_500");
    EXPECT_EQ(VAR_search_name_file("rh,\\", name), 0);  // no continuation is a line
    // After a search that reads to the end, name holds the description of the last definition even
    // though the result is 0.
    EXPECT_STREQ(name, "Upper_ANY_Model");
    EXPECT_EQ(VAR_search_name_file("tw", name), 1);  // rewound before each search
    char def[VAR_DEF_MAX + 1];
    EXPECT_EQ(VAR_lookup("tw", def), 1);
    EXPECT_STREQ(def, "wetblb(t,rh,q)");
}

TEST_F(VarMenu, OpeningTheDefinitionFile)
{
    ASSERT_EQ(VAR_open_file(nullptr), 0);  // "<program>.var" is not there yet
    char prog[RES_PROGNAME_LEN];
    std::string own = std::string(RES_get_progname(prog, sizeof prog)) + ".var";
    EXPECT_TRUE(printed("VAR_open_file: Unable to open var file: " + dir + "/" + own + "\n"));
    write(own.c_str(), "own Own 1 x\n");
    // An empty name leads to the same default file as null does.
    EXPECT_EQ(VAR_open_file(""), 1);
    char name[VAR_MENU_DESC_MAX + 1];
    EXPECT_EQ(VAR_search_name_file("own", name), 1);

    // A failed open closes the file opened before.
    g_messages.clear();
    EXPECT_EQ(VAR_open_file("missing.var"), 0);
    EXPECT_TRUE(printed("VAR_open_file: Unable to open var file: " + dir + "/missing.var\n"));
    EXPECT_EQ(g_messages.back().first, 64u);
    EXPECT_EQ(VAR_search_name_file("own", name), 0);
    EXPECT_EQ(VAR_read_menu(), 0);
    // Standard input cannot be read again and again.
    EXPECT_EQ(VAR_open_file("-"), 0);
}

}  // namespace
