// Text attributes, font lists and the loading of stroke font files, on a
// workstation without a drawing device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/mess.h"
#include "core/resrc.h"
#include "gks.h"
#include "graphics/gks_ws.h"

namespace fs = std::filesystem;

namespace {

// Collects the text of each message, without its type. It grows until cleared: SetUp empties it
// for every test, and a test that compares the whole string clears it again when earlier messages
// must not count.
std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

const std::string fixtures = std::string(ZEV_TEST_DATA) + "/graphics";

// Offsets of the 256 character codes: `off` for 'A', -1 for the others.
std::string offsets_with_A(const std::string &off)
{
    // Builds the table in code order with a blank after each entry. 'A' is code 65, so 65 entries
    // of -1 come before `off`.
    std::string s;
    for (int c = 0; c < 256; ++c) s += (c == 'A' ? off : std::string("-1")) + " ";
    return s;
}

class GksText : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // State outside the fixture lives on between tests in one process, so workstation and
        // resources are reset before GKS is opened.
        gks_ws_reset();
        RES_reset();
        captured.clear();
        MESS_set_writer(capture);
        gopen_gks(nullptr, 0);
        // The process id keeps test programs that run at the same time out of each other's files.
        // Within one process the name repeats, which works because TearDown removes the directory.
        dir = fs::temp_directory_path() / ("gks_text_test_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }

    void TearDown() override
    {
        // Runs even for tests that opened no workstation. The writer is removed last, so messages
        // from closing still go to `captured`.
        gclose_ws(1);
        gclose_gks();
        MESS_set_writer(nullptr);
        RES_reset();
        fs::remove_all(dir);
    }

    // Opens a workstation without a drawing device, fonts along `path`.
    void open(const std::string &path = fixtures)
    {
        // Must come before gopen_ws, which already loads a font while opening and looks for it
        // along this path.
        RES_put("file_path", path.c_str());
        ASSERT_EQ(gopen_ws(1, nullptr, 2), 0);
    }

    void write(const std::string &name, const std::string &text)
    {
        // The temporary stream is destroyed at the end of this statement, so the text is on disk
        // before read_font opens the file. An existing file of that name is replaced.
        std::ofstream(dir / name) << text;
    }
};

TEST_F(GksText, LoadsBothFontForms)
{
    open();
    captured.clear();
    EXPECT_EQ(read_font("test.fnt"), 0);
    // Type 1 is a loaded stroke font, 0 means no font is loaded.
    EXPECT_EQ(gks_ws().text.font_type, 1);
    EXPECT_EQ(read_font("test_labelled.fnt"), 0);
    EXPECT_EQ(gks_ws().text.font_type, 1);
    EXPECT_EQ(captured, "");
}

TEST_F(GksText, MissingFontFileIsReportedWithItsPath)
{
    open();
    captured.clear();
    EXPECT_EQ(read_font("nosuch.fnt"), -1);
    EXPECT_EQ(captured, "read_font: unable to load font file: " + fixtures + "/nosuch.fnt\n");
    // A failed load does not keep the font that was there before.
    EXPECT_EQ(gks_ws().text.font_type, 0);
}

TEST_F(GksText, ReadFontNeedsAnOpenWorkstation) { EXPECT_EQ(read_font("test.fnt"), -1); }

TEST_F(GksText, BadFontFilesAreRefused)
{
    const std::string glyph = "128 35 0 140 255\n";
    std::string overflow = "255 ";
    // With the leading 255 and the end mark this makes 15002 values, two more than the 15000 that
    // fit.
    for (int i = 0; i < 15000; ++i) overflow += "1 ";
    overflow += "254 " + offsets_with_A("-1");
    // Each row breaks one rule. In the row with offset 2 the pairs start one place off: counting
    // the leading 255 as place 0, they are 35 0 and 140 254, so the end mark is swallowed as half
    // of a pair and nothing ends the glyph.
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no end of the stroke data", "255 " + glyph},
        {"a stroke value above 255", "255 300 35 255 254 " + offsets_with_A("1")},
        {"a word in the plain form", "255 128 x 255 254 " + offsets_with_A("1")},
        {"too few offsets", "255 " + glyph + "254 -1 -1 -1"},
        {"an offset past the store", "255 " + glyph + "254 " + offsets_with_A("99")},
        {"an offset below -1", "255 " + glyph + "254 " + offsets_with_A("-5")},
        {"an offset whose pairs run past the store", "255 128 35 0 140 254 " + offsets_with_A("2")},
        {"more strokes than the store holds", overflow},
    };
    open(dir.string());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write("bad.fnt", c.text);
        read_font("test.fnt");  // absent here: the failure leaves no font either way
        // Drops the message about the absent test.fnt, so that only the one for bad.fnt is
        // compared.
        captured.clear();
        EXPECT_EQ(read_font("bad.fnt"), -1);
        EXPECT_EQ(captured, "read_font: unable to load font file: " + (dir / "bad.fnt").string() + "\n");
        EXPECT_EQ(gks_ws().text.font_type, 0);
    }
}

TEST_F(GksText, FontOfTheLastPossibleSizeLoads)
{
    // 14998 stroke bytes after the leading 255 and the end mark fill the
    // store exactly.
    std::string text = "255 128 35 0 140 ";
    // 4 + 14994 = 14998 values, or 7499 whole pairs from offset 1, so the end mark falls where a
    // new pair would begin and ends the glyph.
    for (int i = 0; i < 14994; ++i) text += "1 ";
    text += "254 " + offsets_with_A("1");
    write("full.fnt", text);
    open(dir.string());
    captured.clear();
    EXPECT_EQ(read_font("full.fnt"), 0) << captured;
}

TEST_F(GksText, FontListFileNamesFontsByAbbreviation)
{
    // Set before opening, because the font table is built from the list when the workstation
    // opens.
    gset_font_list("fi:test.fnl");
    open();
    EXPECT_EQ(captured, "");
    EXPECT_EQ(gget_font_index("LAB"), 2);
    EXPECT_EQ(gget_font_index("tst"), 1);
    // An unknown abbreviation gives 1, as the empty string does below, so the result alone does
    // not tell a miss from the first font.
    EXPECT_EQ(gget_font_index("none"), 1);
    EXPECT_EQ(gget_font_index("2"), 2);
    EXPECT_EQ(gget_font_index("7x"), 7);  // a number whatever the table holds
    EXPECT_EQ(gget_font_index(""), 1);
    EXPECT_EQ(gks_ws().text.font_type, 1);
}

TEST_F(GksText, MissingFontListFileFallsBackToModern)
{
    gset_font_list("FI:nosuch.fnl");
    open();
    // Both failures are reported in this order, and the workstation opens all the same, without a
    // font.
    EXPECT_EQ(captured, "gsetup_fonts: unable to load font list file: " + fixtures +
                            "/nosuch.fnl\nread_font: unable to load font file: " + fixtures +
                            "/modern.fnt\n");
    EXPECT_EQ(gget_font_index("tst"), 1);
}

TEST_F(GksText, CommaListAndResourceList)
{
    // The blank after the comma is not part of the second name; font 2 would fail to load
    // otherwise.
    RES_put("font_list", "test.fnt, test_labelled.fnt");
    open();
    EXPECT_EQ(captured, "");
    Gfontprec fp = {2, GSTROKE_PREC};
    EXPECT_EQ(gset_fontprec(&fp), 0);
    EXPECT_EQ(gks_ws().text.font_ind, 2);
    EXPECT_EQ(gks_ws().text.font_type, 1);

    // The list set by the program takes precedence over the resource.
    gclose_ws(1);
    gset_font_list("test_labelled.fnt");
    captured.clear();
    ASSERT_EQ(gopen_ws(1, nullptr, 2), 0);
    EXPECT_EQ(gks_ws().text.font_ind, 1);  // id 2 left the one-font table
    fp.font = 2;
    EXPECT_EQ(gset_fontprec(&fp), -1);
}

TEST_F(GksText, InvalidFontIdKeepsTheCurrentFont)
{
    gset_font_list("test.fnt,nosuch.fnt");
    open();
    // The list has two names, so 3 is the first id past its end. Ids start at 1, which is why 0 is
    // refused further down.
    Gfontprec fp = {3, GSTROKE_PREC};
    captured.clear();
    EXPECT_EQ(gset_fontprec(&fp), -1);
    EXPECT_EQ(captured, "gset_fontprec: invalid font id: 3\n\n");
    EXPECT_EQ(gks_ws().text.font_ind, 1);
    EXPECT_EQ(gks_ws().text.font_type, 1);
    fp.font = 0;
    EXPECT_EQ(gset_fontprec(&fp), -1);
    EXPECT_EQ(gks_ws().text.font_ind, 1);

    // A valid id whose file is missing is selected, and leaves no font.
    fp.font = 2;
    captured.clear();
    EXPECT_EQ(gset_fontprec(&fp), 0);
    EXPECT_EQ(gks_ws().text.font_ind, 2);
    EXPECT_EQ(gks_ws().text.font_type, 0);
    EXPECT_EQ(captured, "read_font: unable to load font file: " + fixtures + "/nosuch.fnt\n");
}

TEST_F(GksText, DefaultFontListFileTakesWholeNames)
{
    // The first word is the abbreviation and the rest of the line the file name, less the blanks
    // around it. The empty line takes no number, so "two" is font 2, and a word without a file
    // name is passed over without a message.
    write("zev.fnl", "one   test font.fnt  \n\n  two second.fnt\nlonelyword\n");
    write("test font.fnt", "255 128 35 0 140 255 254 " + offsets_with_A("1"));
    open(dir.string());
    EXPECT_EQ(captured, "");  // "test font.fnt", a name with a blank, was loaded
    EXPECT_EQ(gget_font_index("two"), 2);
    EXPECT_EQ(gks_ws().text.font_type, 1);
}

TEST_F(GksText, OverlongFontListsAreBounded)
{
    // An abbreviation of 10 and a name of 100 characters do not fit.
    write("zev.fnl", "abcdefghij test.fnt\nok " + std::string(100, 'n') + "\nfine test.fnt\n");
    // The search path holds only the temporary directory, so the fixture font is copied there.
    std::ofstream(dir / "test.fnt") << std::ifstream(fixtures + "/test.fnt").rdbuf();
    open(dir.string());
    EXPECT_NE(captured.find("gsetup_fonts: font list entry too long: test.fnt"), std::string::npos);
    // Refused entries take no number: the third line becomes font 1.
    EXPECT_EQ(gget_font_index("fine"), 1);
    EXPECT_EQ(gks_ws().text.font_type, 1);
    gclose_ws(1);

    // More than 40 names: the first 40 are kept.
    std::string list;
    // zev.fnl is still in the directory, but a list in the resources is used before it.
    for (int i = 0; i < 42; ++i) list += "test.fnt,";
    RES_put("font_list", list.c_str());
    captured.clear();
    ASSERT_EQ(gopen_ws(1, nullptr, 2), 0);
    EXPECT_NE(captured.find("gsetup_fonts: more than 40 fonts in the font list"), std::string::npos);
    // 40 is the last id kept and 41 the first one dropped.
    Gfontprec fp = {40, GSTROKE_PREC};
    EXPECT_EQ(gset_fontprec(&fp), 0);
    fp.font = 41;
    EXPECT_EQ(gset_fontprec(&fp), -1);
}

TEST_F(GksText, FontListTextIsCutTo79Characters)
{
    const std::string lng(200, 'f');
    // Cutting the text is not reported as an error: the result is 1, not -1.
    EXPECT_EQ(gset_font_list(lng.c_str()), 1);
    EXPECT_EQ(std::string(gks_ws().text.font_list), lng.substr(0, 79));
}

TEST_F(GksText, UpVectorIsNormalised)
{
    open();
    // The length is 5, which gives 3/5 = 0.6 and 4/5 = 0.8.
    Gpt up = {3, 4};
    EXPECT_EQ(gset_char_up_vec(&up), 0);
    EXPECT_FLOAT_EQ(gks_ws().text.upx, 0.6f);
    EXPECT_FLOAT_EQ(gks_ws().text.upy, 0.8f);

    // A vector of length 0 has no direction and cannot be divided by its length, so it is refused
    // and the earlier one stays.
    up = {0, 0};
    captured.clear();
    EXPECT_EQ(gset_char_up_vec(&up), -1);
    EXPECT_EQ(captured, "gset_char_up_vec: invalid up vector: 0.000000,0.000000\n\n");
    EXPECT_FLOAT_EQ(gks_ws().text.upx, 0.6f);
    EXPECT_FLOAT_EQ(gks_ws().text.upy, 0.8f);
}

TEST_F(GksText, SettersRefuseNegativeValuesAndKeepState)
{
    open();
    captured.clear();
    EXPECT_EQ(gset_char_ht(-1.0f), -1);
    EXPECT_EQ(gset_expan(-0.5f), -1);
    EXPECT_EQ(gset_text_width(-2.0f), -1);
    EXPECT_EQ(captured,
              "gset_char_ht: invalid character height: -1.000000\n\n"
              "gset_expan: invalid expansion factor: -0.500000\n\n"
              "gset_text_width: invalid text width: -2.000000\n\n");
    // Refers to the live state, so the checks after greset_text see the new values through it.
    const GKS_text_state &t = gks_ws().text;
    EXPECT_FLOAT_EQ(t.text_height, 0.01f);
    EXPECT_FLOAT_EQ(t.text_expan, 1.0f);
    EXPECT_FLOAT_EQ(t.text_width, 1.0f);

    // These values differ from the defaults, so that the reset below has something to undo.
    EXPECT_EQ(gset_char_ht(0.05f), 0);
    EXPECT_EQ(gset_space(0.5f), 0);
    EXPECT_EQ(gset_char_space(1.0f), 0);
    const Gtext_align align = {GCENTER_HOR, GHALF_VERT};
    EXPECT_EQ(gset_text_align(&align), 0);
    // Starts at -1 so that the 0 checked later must have been written by the inquiry.
    Gint err = -1;
    Gtext_align got = {};
    EXPECT_EQ(ginq_text_align(&err, &got), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(got.hor, GCENTER_HOR);
    EXPECT_EQ(got.vert, GHALF_VERT);

    greset_text();
    EXPECT_FLOAT_EQ(t.text_height, 0.01f);
    EXPECT_FLOAT_EQ(t.text_space, 0.25f);
    EXPECT_FLOAT_EQ(t.text_char_space, 0.0f);
    EXPECT_EQ(t.horiz_align, GNORMAL_HOR);
}

TEST_F(GksText, ColourNeedsAnOpenWorkstationAndAValidIndex)
{
    EXPECT_EQ(gset_text_colr_ind(2), -1);
    // The workstation is checked before the position is used, so the null position gives an error
    // return here.
    EXPECT_EQ(gtext(nullptr, "x"), -1);
    EXPECT_EQ(captured, "gset_text_colr_ind: GKS not opened\n\ngtext: GKS not opened\n\n");
    open();
    captured.clear();
    // 300 is refused although the higher 504 is accepted below, so the valid indices are not one
    // unbroken range.
    EXPECT_EQ(gset_text_colr_ind(300), -1);
    EXPECT_EQ(captured, "gset_text_colr_ind: invalid color index: 300\n\n");
    EXPECT_EQ(gset_text_colr_ind(504), 0);  // a print colour off the X devices
    EXPECT_EQ(gget_text_colr(), 504);
}

TEST_F(GksText, DropShadowSurvivesReset)
{
    gset_font_drop(3);
    greset_text();
    EXPECT_EQ(gget_font_drop(), 3);
    // greset_text leaves the drop as it is, so the test sets it back by hand.
    gset_font_drop(0);
}

}  // namespace
