// Domain texts, region files and the region and text menus.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zev.h"
#include <algorithm>
#include <cstdlib>

namespace {
// Messages with their types, in the order written. Tests that construct a Capture start with it
// empty.
std::vector<std::pair<M_type, std::string>> captured;
void capture(M_type t, const std::string &s) { captured.emplace_back(t, s); }

// Joins the messages, so that a search does not depend on how the output was split into calls.
std::string all_text()
{
    std::string s;
    for (auto &c : captured) s += c.second;
    return s;
}

// Catches messages for the life of one object. The destructor gives the writer back even when an
// ASSERT leaves the test early.
struct Capture {
    Capture()
    {
        captured.clear();
        MESS_set_writer(capture);
    }
    ~Capture() { MESS_set_writer(nullptr); }
};

Domain decode(const char *text, int *result)
{
    Domain d;
    *result = DOM_decode(text, &d);
    return d;
}
}  // namespace

TEST(DomainText, ExplicitForms)
{
    // The rows show how gaps are filled. Sizes left out altogether become 25 by 17, but empty
    // items, as in "40,-90,,,1", become MISSING. A single spacing serves for both dx and dy, and
    // without one it is 1.2, or 1 for zoom.
    struct Case {
        const char *text;
        int result, proj, nx, ny;
        float clat, clon, dx, dy;
    } cases[] = {
        {"40,-90", 1, 1, 25, 17, 40, -90, 1.2f, 1.2f},
        {"40, -90", 1, 1, 25, 17, 40, -90, 1.2f, 1.2f},
        {"ps,40,-90", 1, 1, 25, 17, 40, -90, 1.2f, 1.2f},
        {"zoom,40,-90", 1, 50, 25, 17, 40, -90, 1, 1},
        {"lc,40,-90,1.5", 1, 4, 25, 17, 40, -90, 1.5f, 1.5f},
        {"40,-90,50,40,1.5", 1, 1, 50, 40, 40, -90, 1.5f, 1.5f},
        {"40,-90,,,1", 1, 1, MISSING, MISSING, 40, -90, 1, 1},
        {"lambaz,40,-90", 1, 4, 25, 17, 40, -90, 1.2f, 1.2f},
        {"lamb,38,-96,101,71,0.5,0.5", 1, 4, 101, 71, 38, -96, 0.5f, 0.5f},
        {"none", 1, 1, 25, 17, MISSING_F, MISSING_F, 1.2f, 1.2f},
    };
    for (const auto &c : cases) {
        int r;
        Domain d = decode(c.text, &r);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(d.proj, c.proj);
        EXPECT_EQ(d.nx, c.nx);
        EXPECT_EQ(d.ny, c.ny);
        EXPECT_FLOAT_EQ(d.clat, c.clat);
        EXPECT_FLOAT_EQ(d.clon, c.clon);
        EXPECT_FLOAT_EQ(d.dx, c.dx);
        EXPECT_FLOAT_EQ(d.dy, c.dy);
    }
}

TEST(DomainText, SizesAndProjectionItems)
{
    int r;
    // A size text gives no centre and no spacing, so those fields stay missing instead of taking
    // the defaults of a map.
    for (const char *t : {"size,640,480", "sizes,640,480"}) {
        Domain d = decode(t, &r);
        EXPECT_EQ(r, 1) << t;
        EXPECT_EQ(d.proj, 51);
        EXPECT_EQ(d.nx, 640);
        EXPECT_EQ(d.ny, 480);
        EXPECT_EQ(d.clat, MISSING_F);
        EXPECT_EQ(d.dx, MISSING_F);
    }
    // The parts after the name are separated by colons: ellipse, plat, plon and then the
    // parameters. Parameters not given, such as the third here, stay MISSING_F.
    Domain d = decode("lamb:e:25:-95:25:25,38,-96,101,71,0.5,0.5", &r);
    EXPECT_EQ(d.ellipse, 1);
    EXPECT_FLOAT_EQ(d.plat, 25);
    EXPECT_FLOAT_EQ(d.plon, -95);
    EXPECT_FLOAT_EQ(d.param[0], 25);
    EXPECT_FLOAT_EQ(d.param[1], 25);
    EXPECT_EQ(d.param[2], MISSING_F);
    d = decode("ps:60,40,-90", &r);  // one part after the name sets plon
    EXPECT_FLOAT_EQ(d.plon, 60);
    EXPECT_EQ(d.plat, MISSING_F);
    // With two parts after the name they are plat and plon. An empty plat counts as 0 here, not as
    // missing.
    d = decode("ps::-105,40,-90", &r);
    EXPECT_FLOAT_EQ(d.plat, 0);
    EXPECT_FLOAT_EQ(d.plon, -105);
}

TEST(DomainText, MissingAndInvalid)
{
    Capture cap;
    // The 7 is a marker: missing texts must leave flag 5 untouched, while the invalid text further
    // down must set it to -1.
    FLAG_set(5, 7);
    int r;
    for (const char *t : {"miss", "MISS", ""}) {
        Domain d = decode(t, &r);
        EXPECT_EQ(r, MISSING) << t;
        EXPECT_EQ(d.proj, MISSING);
    }
    Domain d;
    EXPECT_EQ(DOM_decode(nullptr, &d), MISSING);
    EXPECT_EQ(FLAG_get(5), 7);
    EXPECT_TRUE(captured.empty());

    decode("xyz,40,-90", &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(FLAG_get(5), -1);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].first, 192u);
    EXPECT_EQ(captured[0].second, "DOM_decode: Invalid plot domain\n");
}

// A projection or diagram keyword alone lacks the numbers that place the
// plot: refused with the usage of the plot domain, and the domain left
// empty; with its numbers the same keyword is a domain.
TEST(DomainText, KeywordWithoutItsNumbersIsRefusedWithTheUsage)
{
    Capture cap;
    int r;
    for (const char *t : {"skewt", "SKEWT", "teph", "stuve", "lamb", "ll"}) {
        SCOPED_TRACE(t);
        // Cleared for each keyword, since the check below wants the error to be the very first
        // text written.
        captured.clear();
        Domain d = decode(t, &r);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(d.proj, MISSING);
        EXPECT_EQ(FLAG_get(5), -1);
        std::string all;
        for (const auto &m : captured) all += m.second;
        EXPECT_EQ(all.rfind("DOM_decode: Invalid plot domain\n", 0), 0u) << all;
        EXPECT_NE(all.find("-pd region or [proj],clat,clon[,nx,ny][,dx,dy]"), std::string::npos) << all;
    }
    captured.clear();
    // The same keyword with its four numbers is accepted; the last of them, -950, ends up in dy.
    Domain d = decode("skewt,-40,1050,90,-950", &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(d.proj, 40);
    EXPECT_FLOAT_EQ(d.dy, -950);
    // An unknown region name is no keyword: it stays a region item.
    decode("nowhere", &r);
    EXPECT_EQ(r, 2);
    EXPECT_TRUE(captured.empty());
}

// The printed line is itself a valid domain text. Decoding it again must give an equal domain, so
// a change to the print format has to stay readable for DOM_decode.
TEST(DomainText, PrintDecodesBack)
{
    Capture cap;
    int r;
    Domain d = decode("40,-90", &r);
    DOM_print(15, &d);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].second, "pstereo:::::,40.000,-90.000,25,17,1.2000,1.2000\n");
    std::string line = captured[0].second;
    // Drops the newline that DOM_print adds, leaving just the domain text.
    line.pop_back();
    Domain back = decode(line.c_str(), &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(DOM_comp(&d, &back), 1);
    captured.clear();
    // The mask 0x30 does not contain the bit 0x100, so the next print is dropped. The wide mask is
    // set again afterwards because the setting would otherwise carry over into later tests.
    MESS_set(0, 0x30);
    DOM_print(0x100, &d);  // disabled level: nothing
    MESS_set(0, 0xFFFFF);
    EXPECT_TRUE(captured.empty());
}

TEST(DomainRecord, CompareAndAspect)
{
    int r;
    Domain a = decode("40,-90", &r);
    Domain b = a;
    // A missing plat compares as if it were the centre latitude: with clat 40, a plat of 40 is
    // equal to none at all, and 41 is not.
    b.plat = b.clat;
    EXPECT_EQ(DOM_comp(&a, &b), 1);
    b.plat = 41;
    EXPECT_EQ(DOM_comp(&a, &b), 0);
    Domain c = a;
    c.clat = 30;  // centre differs, projection the same
    c.plat = MISSING_F;
    EXPECT_EQ(DOM_comp(&a, &c), 0);
    // Both records get the same plat, because a missing one would follow the differing centres.
    // DOM_comp_proj then finds the projections equal although the centres are 40 and 30.
    a.plat = 60;
    c.plat = 60;
    EXPECT_EQ(DOM_comp_proj(&a, &c), 1);
    // The aspect counts intervals, not points: 25 by 17 points with equal spacing make 24 / 16 =
    // 1.5. With ny at 1 there is no interval to divide by, and the result is 1.
    EXPECT_FLOAT_EQ(DOM_aspect(&a), 1.5f);
    a.ny = 1;
    EXPECT_FLOAT_EQ(DOM_aspect(&a), 1.0f);
}

// Longer words can share a number with a related keyword, as "lambaz" does with "lambert", but
// "xpp" and "xyz" are not taken for "xp" and "xy". "miss" gives MISSING, which differs from the -1
// of an unknown word or a null pointer.
TEST(DomainText, KeywordsInOrder)
{
    struct Case {
        const char *word;
        int id;
    } cases[] = {{"lambert", 4}, {"latlon", 2}, {"pstereo", 1}, {"sizes", 51}, {"lambaz", 4}, {"polar", 1},
                 {"xp", 25},     {"xpp", -1},   {"xy", 20},    {"xyz", -1},   {"miss", MISSING}, {"sat", 9},   {"merc", 3},    {"foo", -1}};
    for (const auto &c : cases) EXPECT_EQ(DOM_proj_str(c.word), c.id) << c.word;
    EXPECT_EQ(DOM_proj_str(nullptr), -1);
}

// Gives each test an empty directory and points the file_path resource at it, so that region files
// come from the test and not from the user's setup.
class RegionFiles : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/zevregXXXXXX";
        dir = mkdtemp(tmpl);
        RES_put("file_path", dir.c_str());
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    void write(const std::string &name, const std::string &text)
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before a test decodes anything.
        std::ofstream(dir + "/" + name) << text;
    }
};

TEST_F(RegionFiles, BuiltInRegionWithoutFile)
{
    int r;
    Domain d = decode("us", &r);
    // A result of 2 means the domain came by way of a region, where explicit texts give 1. Flag 5
    // holds the same value.
    EXPECT_EQ(r, 2);
    EXPECT_EQ(d.proj, 1);
    EXPECT_FLOAT_EQ(d.clat, 39);
    EXPECT_FLOAT_EQ(d.clon, -97);
    EXPECT_FLOAT_EQ(d.plon, -97);
    EXPECT_FLOAT_EQ(d.dx, 2.3f);
    EXPECT_EQ(FLAG_get(5), 2);
    d = decode("xyz", &r);  // unknown word: a region of unknown projection
    EXPECT_EQ(r, 2);
    EXPECT_EQ(d.proj, -1);
}

TEST_F(RegionFiles, FileRegionsCommentsAndFiItems)
{
    // Each line holds an abbreviation, a name, a menu flag and a domain text. Underscores in the
    // name become spaces in the menu, and lines starting with '#' are skipped.
    write("zev.reg", "# regions of the test\nne New_England 1 lc,42,-72,0.8\nhid Hidden 0 40,-100\n");
    write("one.reg", "40,-90\n");
    int r;
    Domain d = decode("ne", &r);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(d.proj, 4);
    EXPECT_FLOAT_EQ(d.dx, 0.8f);
    d = decode("hid", &r);  // flag 0: found by its abbreviation
    EXPECT_FLOAT_EQ(d.clon, -100);
    // An "fi:" item names a file whose content is the domain text; it counts as a region too,
    // hence the 2.
    d = decode(("fi:" + dir + "/one.reg").c_str(), &r);
    EXPECT_EQ(r, 2);
    EXPECT_FLOAT_EQ(d.clat, 40);
    EXPECT_EQ(d.proj, 1);
    EXPECT_EQ(DOM_read_menu("zev.reg"), 1);
    EXPECT_STREQ(DOM_get_region_name(1), "New England");
    EXPECT_EQ(DOM_get_region_name(2), nullptr);  // flag 0 is not in the menu
}

TEST_F(RegionFiles, RegionCycleIsInvalid)
{
    Capture cap;
    // Each region is defined by the other: aa leads to bb and bb back to aa. Decoding has to stop
    // with the usual error instead of following them forever.
    write("zev.reg", "aa A 1 bb\nbb B 1 aa\n");
    int r;
    decode("aa", &r);
    EXPECT_EQ(r, -1);
    EXPECT_NE(all_text().find("DOM_decode: Invalid plot domain"), std::string::npos);
}

// The larger the plot, the smaller the number: a size of 60 gives 1 and a size of 2 gives 6.
TEST(StationPriority, FromPlotHeight)
{
    struct Case {
        float size;
        int prior;
    } cases[] = {{60, 1}, {30, 2}, {13, 3}, {7, 4}, {4, 5}, {2, 6}};
    for (const auto &c : cases) {
        DOM_set_base_prior(c.size);
        EXPECT_EQ(DOM_get_prior(), c.prior) << c.size;
    }
}

namespace {
// Feeds `answers` to standard input for the prompts of one menu call.
struct StdinFrom {
    FILE *old = nullptr;
    explicit StdinFrom(const std::string &answers)
    {
        FILE *f = std::tmpfile();
        std::fputs(answers.c_str(), f);
        // Without this, reading would start at the end of the file and the menu would see no
        // answers.
        std::rewind(f);
        old = stdin;
        // Relies on a C library where stdin can be assigned, as in glibc. The object must live
        // until the menu call has returned; its destructor closes the temporary file and puts the
        // old stream back.
        stdin = f;
    }
    ~StdinFrom()
    {
        std::fclose(stdin);
        stdin = old;
    }
};

// Builds a menu list whose rows 1 to `shown` have the numbers 101 upwards; `shown` must stay below
// 40. With with_hidden, a row numbered 99 with flag 0 sits between rows 1 and 2.
std::vector<MENU_item> rows(int shown, bool with_hidden)
{
    // The menu rows keep bare pointers into these strings, so they are static and filled
    // completely before the first pointer is taken. Another call replaces them, which makes an
    // earlier list unusable.
    static std::vector<std::string> names, abbrs;
    names.clear();
    abbrs.clear();
    for (int i = 0; i < 40; ++i) {
        std::string name = "Row ", abbr = "r";
        name += std::to_string(i);
        abbr += std::to_string(i);
        names.push_back(name);
        abbrs.push_back(abbr);
    }
    std::vector<MENU_item> m;
    m.push_back({"Return to previous menu", "back", 0, {1}});
    for (int i = 1; i <= shown; ++i) {
        if (with_hidden && i == 2) m.push_back({"Hidden", "hid", 99, {0}});
        m.push_back({names[i].c_str(), abbrs[i].c_str(), 100 + i, {1}});
    }
    // The row with null pointers marks the end of the list for the menu functions, which are given
    // no length.
    m.push_back({nullptr, nullptr, 0, {0}});
    return m;
}
}  // namespace

TEST(Menus, OneAndTwoColumns)
{
    Capture cap;
    auto m = rows(9, false);
    MENU_print("Title %s", m.data(), 0, MENU_EXIT | MENU_MAIN);
    std::string text = all_text();
    EXPECT_EQ(text.substr(0, 9), "Title %s\n");  // a '%' in the title is text
    EXPECT_NE(text.find("  9: Row 9                         \n"), std::string::npos);
    EXPECT_NE(text.find("  0: Return to previous menu       \n -1: Exit program"), std::string::npos);

    captured.clear();
    m = rows(14, false);
    MENU_print("T", m.data(), 0, 0);
    text = all_text();
    // 14 shown rows: 7 lines of two rows each.
    char line[100];
    // Numbers run down the columns, not across: with 14 rows in 7 lines, row 1 stands beside row 8
    // and row 7 beside row 14.
    std::snprintf(line, sizeof line, " %2d: %-30s  %2d: %-30s\n", 1, "Row 1", 8, "Row 8");
    EXPECT_NE(text.find(line), std::string::npos);
    std::snprintf(line, sizeof line, " %2d: %-30s  %2d: %-30s\n", 7, "Row 7", 14, "Row 14");
    EXPECT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 7 + 1);
}

TEST(Menus, ChoiceRules)
{
    Capture cap;
    auto m = rows(5, true);
    char answer[40];
    {
        StdinFrom in("3\n");  // third shown row, past the hidden one
        // The result is the row's own number, not the one typed. Skipping the hidden row, "3" is
        // Row 3, so 103 comes back and its abbreviation goes into the answer.
        EXPECT_EQ(MENU_process("T", m.data(), 0, "? ", answer, MENU_EXIT | MENU_MAIN), 103);
        EXPECT_STREQ(answer, "r3");
    }
    {
        StdinFrom in("BACK\n");
        // Letter case does not matter, and 0 is the number stored in the "back" row.
        EXPECT_EQ(MENU_process("T", m.data(), 0, "? ", answer, MENU_MAIN), 0);
    }
    {
        StdinFrom in("hid\n");  // hidden rows are not offered
        // An answer that fits no row gives -9999, with the typed text left in `answer` for the
        // caller.
        EXPECT_EQ(MENU_process("T", m.data(), 0, "? ", answer, MENU_MAIN), -9999);
        EXPECT_STREQ(answer, "hid");
    }
    {
        StdinFrom in("0\n");  // no back or exit choice: 0 chooses nothing
        EXPECT_EQ(MENU_process("T", m.data(), 0, "? ", answer, 0), -9999);
    }
    {
        // "?" lists the abbreviations of the shown rows and asks again; the -1 that follows then
        // chooses exit.
        StdinFrom in("?\n-1\n");
        captured.clear();
        EXPECT_EQ(MENU_process("T", m.data(), 0, "? ", answer, MENU_EXIT | MENU_MAIN), -1);
        EXPECT_NE(all_text().find("back,r1,r2,r3,r4,r5\n\n"), std::string::npos);
    }
    // Unlike the prompt, a direct search does find hidden rows. MENU_check tells the two kinds
    // apart: 0 for 99, 1 for 101.
    EXPECT_EQ(MENU_search("HID", m.data()), 99);
    EXPECT_STREQ(MENU_get_abbr(102, m.data()), "r2");
    EXPECT_EQ(MENU_check(99, m.data(), 0), 0);
    EXPECT_EQ(MENU_check(101, m.data(), 0), 1);
}

// The region menu read from a pipe, run in a helper process since -1 ends it.
namespace {
struct PromptRun {
    int status;
    std::string out, err;
};

// Runs the helper through the shell with its three streams tied to files in `dir`, and returns
// what it wrote. The status is -1 if the command did not exit normally, and an output file that
// cannot be opened reads as empty text.
PromptRun prompt_region(const std::string &dir, const std::string &answers)
{
    const std::string in = dir + "/answers", out = dir + "/out", err = dir + "/err";
    std::ofstream(in) << answers;
    const std::string cmd = std::string(ZEV_HELPER_DIR) + "/region_menu " + dir + " < " + in + " > " + out + " 2> " + err;
    const int rc = std::system(cmd.c_str());
    auto slurp = [](const std::string &name) {
        std::ifstream f(name);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out), slurp(err)};
}
}  // namespace

TEST_F(RegionFiles, RegionMenuFromAPipe)
{
    // Menu numbers follow the order of the lines in this file, so the checks below expect New
    // England as 1 and Midwest as 2.
    write("zev.reg", "ne New_England 1 lc,42,-72,0.8\nmw Midwest 1 42,-90\n");
    PromptRun r = prompt_region(dir, "-1\n");
    EXPECT_EQ(r.status, 0);
    char row[60];
    std::snprintf(row, sizeof row, " %2d: %-30s\n", 1, "New England");
    EXPECT_NE(r.out.find(row), std::string::npos) << r.out;
    std::snprintf(row, sizeof row, " %2d: %-30s\n", 2, "Midwest");
    EXPECT_NE(r.out.find(row), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  0: Return to previous menu"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" -1: Exit program"), std::string::npos) << r.out;
    // The helper's "result=" text must be absent: the exit choice ends the process inside the
    // menu, with status 0.
    EXPECT_EQ(r.out.find("result="), std::string::npos) << "-1 must end the program";

    r = prompt_region(dir, "0\n");
    EXPECT_EQ(r.status, 0);
    // Going back chooses no region, so the result is 0 and the projection is still missing.
    EXPECT_NE(r.out.find("result=0 proj=-9999"), std::string::npos) << r.out;

    // A misspelt answer is asked again; a row's number chooses its region.
    r = prompt_region(dir, "nowhere\n1\n");
    // Comparing the whole error text shows that just one complaint was made. The second answer
    // then picks New England, whose "lc" text gives projection 4.
    EXPECT_EQ(r.err, "Invalid domain\n");
    EXPECT_NE(r.out.find("result=2 proj=4"), std::string::npos) << r.out;
}
