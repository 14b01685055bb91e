// Resource defaults files: conditional sections, patterns, quoting and the
// environment variables of a resource.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include "zev.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::pair<std::string, std::string>>;

// Checks how the DEF_ functions read resource defaults: files with conditional sections, name
// patterns, and environment variables. A test writes a small file with write(), and lines() runs
// it through DEF_open, DEF_get and DEF_close, giving back the pairs that count for the tags set at
// that moment. Tags, title and program name live in the library, not in the fixture, so tests set
// them before reading.
class Defaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests may end with a tag still set, such as "t" in the nesting test, so the library
        // state is reset on both sides of a test.
        DEF_reset();
        // The process id keeps test processes running at the same time out of one another's files.
        dir = fs::temp_directory_path() / ("def_test_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        DEF_reset();
        fs::remove_all(dir);
    }

    std::string write(const std::string &name, const std::string &text)
    {
        // The temporary stream is destroyed at the end of this statement, so the text is on file
        // before the path is returned. An existing file is replaced, and a subdirectory in the
        // name must already exist.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    // Every resource line that counts, from an opened file.
    Lines lines(const std::string &file)
    {
        Lines out;
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(DEF_open(file.c_str()), 0) << file;
        // The loop below stops on any result other than 1, so an error ends the list just as the
        // end of the file does.
        char r[DEF_RESRC_LEN], v[DEF_VALUE_LEN];
        while (DEF_get(r, v) == 1) out.emplace_back(r, v);
        DEF_close();
        return out;
    }

    fs::path dir;
};

TEST_F(Defaults, ConditionalSections)
{
    std::string f = write("a.def", "IF big\n*plot_domain us\nELSE\n*plot_domain ne\nEND\n");
    EXPECT_EQ(lines(f), (Lines{{"*plot_domain", "ne"}}));
    DEF_tag("BIG");  // tags compare without case
    EXPECT_EQ(lines(f), (Lines{{"*plot_domain", "us"}}));

    // With both tags set, the first true branch wins: "x 1" is returned and "x 2" is not.
    std::string g = write("b.def", "IF a\nx 1\nELIF b\nx 2\nELSE\nx 3\nEND\n");
    DEF_clr_tag();
    DEF_tag("b");
    EXPECT_EQ(lines(g), (Lines{{"x", "2"}}));
    DEF_tag("a");
    EXPECT_EQ(lines(g), (Lines{{"x", "1"}}));
    DEF_clr_tag();
    EXPECT_EQ(lines(g), (Lines{{"x", "3"}}));

    // DEF and UNDEF act in inactive branches too; UNDEF of an unknown tag
    // changes nothing.
    std::string h = write("c.def",
                          "IF none\nDEF big\nEND\nUNDEF other\nIF big\ny yes\nEND\nUNDEF big\nIF big\nz no\nEND\n");
    // No tag is set at this point, so "y yes" can come only from the DEF inside the skipped IF.
    // UNDEF big then keeps "z no" out.
    EXPECT_EQ(lines(h), (Lines{{"y", "yes"}}));
}

TEST_F(Defaults, MisplacedDirectivesWarnAndLaterLinesCount)
{
    // The three directives without an open IF give one warning apiece. The bare IF, the comment,
    // the empty line and the lone word "one" yield neither a pair nor a warning, and "b 2" still
    // counts.
    std::string f = write("a.def", "ELSE\nELIF x\nEND\na 1\nIF\nb 2\n# comment\n\none\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(lines(f), (Lines{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DEF_get: else without an if\nDEF_get: elif without an if\nDEF_get: end without an if\n");
}

TEST_F(Defaults, NestingBeyondTenLevelsIsIgnored)
{
    // Twelve IFs are two more than the limit. The ELSE belongs to an ignored level, so "deep 2"
    // counts as well, and the twelve ENDs must still balance for "after 3" to be returned.
    std::string text;
    for (int k = 0; k < 12; ++k) text += "IF t\n";
    text += "deep 1\nELSE\ndeep 2\n";
    for (int k = 0; k < 12; ++k) text += "END\n";
    text += "after 3\n";
    DEF_tag("t");
    testing::internal::CaptureStderr();
    EXPECT_EQ(lines(write("a.def", text)), (Lines{{"deep", "1"}, {"deep", "2"}, {"after", "3"}}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("DEF_get: more than 10 nested ifs, ignored\n"), std::string::npos);
}

TEST_F(Defaults, QuotingCaseAndColons)
{
    // A closing quote ends the value, so "rest" is dropped; without one the value runs to the end
    // of the line. Names lose their colon and become lower case, while values keep their case.
    std::string f = write("a.def", "*TITLE: \"Loop one\" rest\n*label \"open to the end\n*Icon:  yes\n");
    EXPECT_EQ(lines(f), (Lines{{"*title", "Loop one"}, {"*label", "open to the end"}, {"*icon", "yes"}}));
    // Lines longer than 249 characters continue as the next line.
    std::string longv(300, 'v');
    // The line has 302 characters, so 53 of them are left for the second piece. That piece is a
    // single word with no value and adds no pair.
    EXPECT_EQ(lines(write("b.def", "k " + longv + "\n")).size(), 1u);
}

TEST_F(Defaults, PatternsAgainstProgramAndTitle)
{
    RES_reset();
    char arg0[] = "/usr/bin/dral";
    char *argv[] = {arg0, nullptr};
    // DEF_prog comes after RES_setCL because the program name is taken from this command line. The
    // patterns below expect "dral", without the directory.
    RES_setCL(1, argv);
    DEF_prog();
    // A title starting with '+' is added to the program name, giving "dral.loop", while a plain
    // title replaces it. A '*' may stand for part of the name, as in "*domain", and the comparison
    // heeds case.
    struct Case {
        const char *title;  // nullptr: none
        const char *pattern;
        int match;
    } cases[] = {
        {nullptr, "*.plot_domain", 1},      {nullptr, "*plot_domain", 1},
        {nullptr, "dral.plot_domain", 1},   {nullptr, "*domain", 1},
        {nullptr, "other.plot_domain", 0},  {nullptr, "dral.*", 0},
        {nullptr, "plot_domain", 0},        {nullptr, "DRAL.plot_domain", 0},
        {"+loop", "dral.loop.plot_domain", 1}, {"+loop", "dral.plot_domain", 0},
        {"loop", "loop.plot_domain", 1},    {"loop", "dral.plot_domain", 0},
        {"loop", "*plot_domain", 1},
    };
    for (const Case &c : cases) {
        // An empty title removes the one left by the case before.
        DEF_name(c.title ? c.title : "");
        EXPECT_EQ(DEF_cmp("plot_domain", c.pattern), c.match) << c.pattern << " title " << (c.title ? c.title : "");
    }
    // With "loop" still set as title, "dral.anything" would be tested against the wrong program.
    DEF_name("");
    EXPECT_EQ(DEF_valid("dral.anything"), 1);
    EXPECT_EQ(DEF_valid("*anything"), 1);
    EXPECT_EQ(DEF_valid("xyz.anything"), 0);
    EXPECT_EQ(DEF_valid("anything"), 0);  // no '.' or '*': applies to no program
    char name[DEF_RESRC_LEN];
    DEF_parse_name("dral.plot_domain", name);
    EXPECT_STREQ(name, "plot_domain");
    DEF_parse_name("*a*b", name);
    EXPECT_STREQ(name, "b");
    // Without a '.' or '*' the first character is dropped, so "xname" gives "name".
    DEF_parse_name("xname", name);
    EXPECT_STREQ(name, "name");
    RES_reset();
}

TEST_F(Defaults, EnvironmentVariablesInOrder)
{
    RES_reset();
    char arg0[] = "dral";
    char *argv[] = {arg0, nullptr};
    RES_setCL(1, argv);
    DEF_prog();
    char v[DEF_VALUE_LEN] = "";
    // Values inherited from the caller's environment would spoil the first check, which expects
    // that nothing is found.
    unsetenv("zevdral.plot_domain");
    unsetenv("zevdomain");
    unsetenv("zevplot_domain");
    EXPECT_EQ(DEF_env("plot_domain", "zevdomain", v), 0);
    // The variables are set from lowest to highest precedence, so each new one must hide those set
    // earlier.
    setenv("zevplot_domain", "c", 1);
    EXPECT_EQ(DEF_env("plot_domain", "zevdomain", v), 1);
    EXPECT_STREQ(v, "c");
    setenv("zevdomain", "b", 1);
    EXPECT_EQ(DEF_env("plot_domain", "zevdomain", v), 1);
    EXPECT_STREQ(v, "b");
    // With an empty second name that step is skipped, and "c" is found although zevdomain is set.
    EXPECT_EQ(DEF_env("plot_domain", "", v), 1);
    EXPECT_STREQ(v, "c");
    setenv("zevdral.plot_domain", "a", 1);
    EXPECT_EQ(DEF_env("plot_domain", "zevdomain", v), 1);
    EXPECT_STREQ(v, "a");
    // A long program title cannot overrun the composed name or the value.
    std::string title(200, 't');
    DEF_name(title.c_str());
    // The title has no '+', so it takes the place of "dral" and the variable name is 3 + 200 + 12
    // = 215 characters long. The 500 character value must be cut to leave room for the terminating
    // null.
    setenv(("zev" + title + ".plot_domain").c_str(), std::string(500, 'x').c_str(), 1);
    EXPECT_EQ(DEF_env("plot_domain", "zevdomain", v), 1);
    EXPECT_EQ(std::string(v), std::string(DEF_VALUE_LEN - 1, 'x'));
    unsetenv(("zev" + title + ".plot_domain").c_str());
    // The environment belongs to the whole process and would otherwise carry over into later
    // tests.
    for (const char *n : {"zevdral.plot_domain", "zevdomain", "zevplot_domain"}) unsetenv(n);
    RES_reset();
}

TEST_F(Defaults, OpeningFilesDirectoriesAndCommands)
{
    EXPECT_EQ(DEF_open((dir / "missing").c_str()), -1);
    char r[DEF_RESRC_LEN], v[DEF_VALUE_LEN];
    // Reading with no file open gives -1.
    EXPECT_EQ(DEF_get(r, v), -1);

    fs::create_directories(dir / "etc");
    // The three file names are added from lowest to highest precedence, so each new file hides the
    // ones before it. A trailing slash on the directory makes no difference.
    write("etc/Zev.res", "*a res\n");
    EXPECT_EQ(lines((dir / "etc").string()), (Lines{{"*a", "res"}}));
    write("etc/.zevdef", "*a zevdef\n");
    EXPECT_EQ(lines((dir / "etc/").string()), (Lines{{"*a", "zevdef"}}));
    write("etc/zev.cfg", "*a cfg\n");
    EXPECT_EQ(lines((dir / "etc").string()), (Lines{{"*a", "cfg"}}));

    // A leading '|' runs the rest as a command and reads its output. The doubled backslash leaves
    // "\n" for printf to turn into a line end.
    EXPECT_EQ(lines("|printf '*b piped\\n'"), (Lines{{"*b", "piped"}}));
}

}  // namespace
