// Colour table files, colour names, attribute texts, fill pattern and
// marker words, the kernel's colour index search without a device, the
// fill patterns and the plotting layer's page arithmetic.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "zev.h"
#include "zevgks.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/gks_ws.h"

namespace {

std::vector<std::pair<M_type, std::string>> messages;
void capture(M_type type, const std::string &text) { messages.push_back({type, text}); }

struct TempDir {
    std::filesystem::path dir;
    TempDir()
    {
        dir = std::filesystem::temp_directory_path() / ("colors_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~TempDir() { std::filesystem::remove_all(dir); }
    void write(const std::string &name, const std::string &text) const { std::ofstream(dir / name) << text; }
};

class ColourTable : public ::testing::Test {
protected:
    TempDir t;
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        messages.clear();
        MESS_set_writer(capture);
        CLR_reset();
        gks_ws_reset();
        RES_put("file_path", t.dir.c_str());
    }
    void TearDown() override { MESS_set_writer(nullptr); }

    static std::vector<float> rgb(int ind)
    {
        float r, g, b;
        EXPECT_EQ(CLR_get_rgb(ind, &r, &g, &b), 0);
        return {r, g, b};
    }
};

const char *const USUAL = "# c\nblack 0 0 0\nred #FF0000\nEND\n10 grey 0.5 0.5 0.5\nwhite 1 1 1\n";

}  // namespace

TEST_F(ColourTable, UsualFileNamedByTheResource)
{
    t.write("usual.clr", USUAL);
    RES_put("color_table", "usual.clr");
    ASSERT_EQ(CLR_read_table(nullptr), 0);
    EXPECT_EQ(CLR_get_num(), 12);
    EXPECT_EQ(CLR_get_num_fill(), 2);
    EXPECT_STREQ(CLR_get_name(0), "black");
    EXPECT_STREQ(CLR_get_name(1), "red");
    EXPECT_EQ(rgb(1), (std::vector<float>{1, 0, 0}));
    EXPECT_STREQ(CLR_get_name(10), "grey");
    EXPECT_EQ(rgb(10), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_STREQ(CLR_get_name(11), "white");
    EXPECT_EQ(CLR_get_ind("GREY"), 10);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ColourTable, FillCountOnlyFromTheResourceTable)
{
    t.write("usual.clr", USUAL);
    t.write("plain.clr", "black 0 0 0\nwhite 1 1 1\nred 1 0 0\n");
    // Named by the caller: the fill count is not touched.
    CLR_read_table("usual.clr");
    EXPECT_EQ(CLR_get_num_fill(), 0);
    // The resource's table without END: the table size; a later read that
    // does not set the count keeps it.
    RES_put("color_table", "plain.clr");
    CLR_read_table(nullptr);
    EXPECT_EQ(CLR_get_num(), 3);
    EXPECT_EQ(CLR_get_num_fill(), 3);
    CLR_read_table("usual.clr");
    EXPECT_EQ(CLR_get_num_fill(), 3);
}

TEST_F(ColourTable, ListContinuesAfterEarlierFilesAndSkipsMissingOnes)
{
    t.write("a.clr", "black 0 0 0\nwhite 1 1 1\n");
    t.write("b.clr", "orange #FF8000\n3 teal 0 0.5 0.5\n");
    CLR_read_table("a.clr,nosuch.clr,b.clr");
    EXPECT_EQ(CLR_get_num(), 6);
    EXPECT_STREQ(CLR_get_name(2), "orange");
    EXPECT_NEAR(rgb(2)[1], 128 / 255.0f, 1e-6);
    EXPECT_STREQ(CLR_get_name(5), "teal");
    // No file at all: the table stays as it was.
    CLR_read_table("nosuch.clr");
    EXPECT_EQ(CLR_get_num(), 6);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ColourTable, OddLinesAndIndicesOutsideTheTable)
{
    // Blank and unparsable lines take a running index; a leading number
    // outside 0..255 is ignored; a name longer than 19 characters is no
    // entry; a trailing CR and blanks are removed.
    t.write("odd.clr", "black 0 0 0\n\nnonsense\nred 1 0 0\r   \nabcdefghijklmnopqrstuvwxyz 1 1 1\n"
                       "-4 neg 1 1 1\n300 far 1 1 1\n");
    CLR_read_table("odd.clr");
    EXPECT_EQ(CLR_get_num(), 6);
    EXPECT_STREQ(CLR_get_name(1), "");
    EXPECT_EQ(CLR_get_ind("red"), 3);
    EXPECT_STREQ(CLR_get_name(4), "");
    EXPECT_EQ(CLR_get_ind("far"), -1);
    EXPECT_EQ(CLR_get_ind("neg"), -1);
    // After a leading number past the table the rest of the file is not
    // looked at.
    t.write("past.clr", "black 0 0 0\n300 far 1 1 1\nred 1 0 0\n");
    CLR_read_table("past.clr");
    EXPECT_EQ(CLR_get_num(), 2);
    // Names 16 and above are cleared by the next read, 0 to 15 kept.
    t.write("big.clr", "20 far 1 1 1\n");
    CLR_read_table("big.clr");
    EXPECT_EQ(CLR_get_ind("far"), 20);
    t.write("small.clr", "black 0 0 0\n");
    CLR_read_table("small.clr");
    EXPECT_STREQ(CLR_get_name(20), "black");  // beyond the table: the last entry
}

TEST_F(ColourTable, NamesToIndices)
{
    t.write("usual.clr", USUAL);
    CLR_read_table("usual.clr");
    const std::pair<const char *, int> cases[] = {
        {"", -1},      {"none", -1},  {"OFF", -1},   {"Back", -1},  {"end", -2},    {"END", -2},
        {"pblk", 500}, {"pbblk", 501}, {"ptblk", 502}, {"pwht", 503}, {"pbwht", 504}, {"ptwht", 505},
        {"pgry", 506}, {"pbgry", 507}, {"ptgry", 508}, {"Red", 1},     {"white", 11},  {"42", 42},
        {"7abc", 7},   {"purple", -1}, {"#12345", -1}, {"#GG0000", -1}, {"#256000000", -1},
    };
    for (auto [name, ind] : cases) EXPECT_EQ(CLR_get_ind(name), ind) << name;
    EXPECT_EQ(CLR_get_ind(nullptr), -1);
    EXPECT_EQ(CLR_get_num(), 12);  // no refused '#' text was added
}

TEST_F(ColourTable, HashColoursAreAddedOnce)
{
    t.write("usual.clr", USUAL);
    CLR_read_table("usual.clr");
    Gattribs a;
    ATTRIB_init(&a);
    ATTRIB_parse("co=#FF8000", &a);
    EXPECT_EQ(a.color, 12);
    EXPECT_STREQ(CLR_get_name(12), "#FF8000");
    std::vector<float> c = rgb(12);
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_NEAR(c[1], 0.502f, 1e-3);
    EXPECT_FLOAT_EQ(c[2], 0);
    ATTRIB_parse("co=#FF8000", &a);
    ATTRIB_parse("#ff8000", &a);
    EXPECT_EQ(a.color, 12);
    EXPECT_EQ(CLR_get_num(), 13);
    // Three decimal numbers.
    EXPECT_EQ(CLR_get_ind("#000128255"), 13);
    EXPECT_NEAR(rgb(13)[1], 128 / 255.0f, 1e-6);
}

TEST_F(ColourTable, FullTableRefusesNewEntries)
{
    std::string text;
    for (int i = 0; i < 256; ++i) {
        text += 'c';
        text += std::to_string(i);
        text += ' ';
        text += std::to_string(i / 255.0);
        text += " 0 0\n";
    }
    t.write("full.clr", text);
    CLR_read_table("full.clr");
    ASSERT_EQ(CLR_get_num(), 256);
    EXPECT_EQ(CLR_add("more", 0, 1, 0), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, 192u);
    EXPECT_EQ(messages[0].second, "CLR_add: colour table full, more not added\n");
    // A '#' colour on a full table gets the nearest entry.
    EXPECT_EQ(CLR_get_ind("#800000"), 128);
    EXPECT_EQ(CLR_get_num(), 256);
}

TEST_F(ColourTable, LookupsOutsideTheTableAreClamped)
{
    // Empty table: "" and black, also for negative indices.
    EXPECT_STREQ(CLR_get_name(0), "");
    EXPECT_STREQ(CLR_get_name(-5), "");
    EXPECT_EQ(rgb(-1), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(rgb(300), (std::vector<float>{0, 0, 0}));
    t.write("usual.clr", USUAL);
    CLR_read_table("usual.clr");
    EXPECT_STREQ(CLR_get_name(-3), "black");
    EXPECT_STREQ(CLR_get_name(99), "white");
    EXPECT_EQ(rgb(1000), (std::vector<float>{1, 1, 1}));
    CLR_clear_table();
    EXPECT_EQ(CLR_get_num(), 0);
    EXPECT_STREQ(CLR_get_name(3), "");
}

TEST_F(ColourTable, AttributeTexts)
{
    t.write("usual.clr", USUAL);
    CLR_read_table("usual.clr");
    const int M = MISSING;
    const float MF = MISSING_F;
    struct Case {
        const char *text;
        Gattribs want;  // color, width, height, expan, style, fill_pat, font
    };
    const Case cases[] = {
        {"red:wi=2:st=dsh", {1, 2, MF, MF, 2, M, M}},
        {"wi=2", {M, 2, MF, MF, M, M, M}},
        {"w2", {M, MF, MF, MF, M, M, M}},  // no colour of the table: the one before stays
        {"white:w2.5:s3:t2:f4:h1.5:e0.8", {11, 2.5f, 1.5f, 0.8f, 3, 4, 2}},
        {"fM", {M, MF, MF, MF, M, M, M}},
        {"red:f0", {1, MF, MF, MF, M, 0, M}},
        {"red:fM", {1, MF, MF, MF, M, M, M}},
        {":st=7", {M, MF, MF, MF, 7, M, M}},
        {":st=abc:wi=x", {M, 0, MF, MF, 0, M, M}},
        {":ST=LLSDSH:fp=vln:sc=2:te=1.5:fo=3", {M, MF, 2, 1.5f, 4, 5, 3}},
        {":fi=5%:hi=0.25:co=none", {-1, MF, 0.25f, MF, M, 15, M}},
        {"grey:xyz:wabc:q1", {10, MF, MF, MF, M, M, M}},
        {"", {M, MF, MF, MF, M, M, M}},
    };
    for (const Case &k : cases) {
        Gattribs a;
        ATTRIB_init(&a);
        EXPECT_EQ(ATTRIB_parse(k.text, &a), 0);
        EXPECT_EQ(a.color, k.want.color) << k.text;
        EXPECT_EQ(a.width, k.want.width) << k.text;
        EXPECT_EQ(a.height, k.want.height) << k.text;
        EXPECT_EQ(a.expan, k.want.expan) << k.text;
        EXPECT_EQ(a.style, k.want.style) << k.text;
        EXPECT_EQ(a.fill_pat, k.want.fill_pat) << k.text;
        EXPECT_EQ(a.font, k.want.font) << k.text;
    }
}

// A colour name the table does not know is said and leaves the colour
// the default gave; "none" and its like still hide the thing drawn.
TEST_F(ColourTable, UnknownColourNamesKeepTheDefault)
{
    t.write("usual.clr", USUAL);
    CLR_read_table("usual.clr");
    const struct {
        const char *resource;
        int colour;
        bool said;
    } cases[] = {
        {"purpel", 11, true},     {"purpel:wi=3", 11, true}, {":co=purpel", 11, true}, {"#GG0000", 11, true},
        {"red", 1, false},        {"none", -1, false},       {"co=off", -1, false},    {"grey:co=nix", 10, true},
    };
    for (const auto &c : cases) {
        messages.clear();
        RES_put("color_cont", c.resource);
        Gattribs a;
        ATTRIB_init(&a);
        ATTRIB_get("color_cont", "white", &a);
        EXPECT_EQ(a.color, c.colour) << c.resource;
        if (c.said) {
            ASSERT_EQ(messages.size(), 1u) << c.resource;
            EXPECT_EQ(messages[0].first, 192u);
            EXPECT_NE(messages[0].second.find("Unknown colour"), std::string::npos) << messages[0].second;
        } else {
            EXPECT_TRUE(messages.empty()) << c.resource;
        }
    }
    messages.clear();
    EXPECT_EQ(CLR_get_ind("purpel"), -1);  // the plain lookup stays silent
    EXPECT_EQ(CLR_get_ind_or("purpel", 4), 4);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ColourTable, BundlesFromResourcesUpdatesAndPrint)
{
    t.write("usual.clr", USUAL);
    CLR_read_table("usual.clr");
    Gattribs a;
    ATTRIB_init(&a);
    EXPECT_EQ(ATTRIB_get("line_attr", "red:wi=2:st=dsh", &a), 0);
    EXPECT_EQ(a.color, 1);
    RES_put("line_attr", "white:st=dot");
    ATTRIB_init(&a);
    EXPECT_EQ(ATTRIB_get("line_attr", "red:wi=2:st=dsh", &a), 1);
    EXPECT_EQ(a.color, 11);
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.style, 5);

    Gattribs b;
    ATTRIB_init(&b);
    b.fill_pat = 3;
    b.color = 0;
    ATTRIB_update(&a, &b);
    EXPECT_EQ(a.color, 0);
    EXPECT_EQ(a.fill_pat, 3);
    EXPECT_EQ(a.width, 2);

    MESS_set(0, 0xF);
    messages.clear();
    ATTRIB_print(&a);
    std::string all;
    for (auto &m : messages) all += m.second;
    EXPECT_EQ(all, "Color: 0\nStyle: 5\nHeight: -9999.00\nWidth:  2.00\nExpansion: -9999.00\nFill: 3\nFont: -9999\n");
}

TEST(AttributeWords, FillPatternsAndMarkers)
{
    const std::pair<const char *, int> fills[] = {
        {"sol", 0}, {"ST", 1},  {"ost", 2}, {"rst", 3}, {"lst", 4}, {"vln", 5}, {"||", 5},  {"dlr", 6},
        {"\\\\", 6}, {"drl", 7}, {"//", 7}, {"hln", 8}, {"--", 8},  {"hat", 9}, {"XX", 9},  {"clr", 10},
        {"0%", 10}, {"1%", 11}, {"5%", 15}, {"9%", 19}, {"12", 12}, {"junk", 0}, {"sold", 0},
    };
    for (auto [w, v] : fills) EXPECT_EQ(ATTR_parse_fill_pat(w), v) << w;
    const std::pair<const char *, int> markers[] = {
        {"pnt", 1},  {".", 1},      {"plus", 2}, {"+", 2},    {"star", 3}, {"*", 3},  {"crcl", 4},
        {"circle", 4}, {"oval", 4}, {"X", 5},    {"sqr", 6},  {"square", 6}, {"#", 6}, {"tri", 7},
        {"^", 7},    {"itri", 9},   {"v", 9},    {"dot", 8},  {"DOTS", 8}, {"12", 12}, {"zz", 0},
    };
    for (auto [w, v] : markers) EXPECT_EQ(ATTR_parse_marker(w), v) << w;
}

TEST(FillPatterns, PixelsOfThePatterns)
{
    EXPECT_EQ(gfill_test(5, 2, 0), 0);
    EXPECT_NE(gfill_test(5, 4, 3), 0);
    // Counts of set pixels per pattern.
    const int set[20] = {64, 32, 16, 16, 16, 32, 16, 16, 32, 28, 0, 7, 14, 21, 28, 36, 43, 50, 56, 64};
    for (int p = 0; p < 20; ++p) {
        int n = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) n += gfill_test(p, x, y) != 0;
        EXPECT_EQ(n, set[p]) << "pattern " << p;
    }
    // Diagonal 6 runs from the upper left: row 0 has columns 0 and 1.
    EXPECT_NE(gfill_test(6, 0, 0), 0);
    EXPECT_NE(gfill_test(6, 1, 0), 0);
    EXPECT_EQ(gfill_test(6, 2, 0), 0);
    EXPECT_NE(gfill_test(6, 7, 7), 0);
    // The pattern repeats, also at negative positions; bad patterns are
    // empty.
    EXPECT_EQ(gfill_test(3, -3, -6) != 0, gfill_test(3, 5, 2) != 0);
    EXPECT_EQ(gfill_test(1, 9, 16) != 0, gfill_test(1, 1, 0) != 0);
    EXPECT_EQ(gfill_test(20, 0, 0), 0);
    EXPECT_EQ(gfill_test(-1, 0, 0), 0);
    EXPECT_EQ(gfill_test(1000000, 3, 3), 0);
}

// The kernel's colour index search, on no device (every index counts as
// allocated and no X colour is asked for).
TEST(ColourSearch, ReuseNewAndFullTable)
{
    gks_ws_reset();
    EXPECT_EQ(galloc_colr(0, 0, 0, 0), 1);
    EXPECT_EQ(galloc_colr(3, 1, 0, 0), 1);
    EXPECT_EQ(galloc_colr(5, 1, 0, 0), 1);
    EXPECT_EQ(gget_max_colr(), 5);
    // Two indices with the colour: the higher one.
    galloc_colr(-1, 1, 0.005f, 0);
    float r, g, b;
    gget_color_rgb(5, &r, &g, &b);
    EXPECT_FLOAT_EQ(g, 0.005f);
    EXPECT_EQ(gget_max_colr(), 5);
    // No near colour: a new index.
    galloc_colr(-1, 0, 0, 1);
    EXPECT_EQ(gget_max_colr(), 6);
    gget_color_rgb(6, &r, &g, &b);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(gis_color_near(6, 0, 0, 0.995f, 0), 1);
    EXPECT_EQ(gis_color_near(6, 0, 0, 0.98f, 0), 0);
    EXPECT_EQ(gis_color_near(-1, 0, 0, 0, 0), 0);
    // The background is never handed out, nor anything past 255: a full
    // table gives the nearest colour.
    galloc_colr(256, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(gget_max_colr(), 6);
    for (int i = 7; i <= 255; ++i) galloc_colr(i, 0.9f, 0.9f, 0.9f);
    EXPECT_EQ(gget_max_colr(), 255);
    galloc_colr(-1, 0.1f, 0.1f, 0.8f);
    EXPECT_EQ(gget_max_colr(), 255);
    gget_color_rgb(6, &r, &g, &b);
    EXPECT_FLOAT_EQ(b, 0.8f);  // index 6 (blue) was the nearest
    gget_color_rgb(256, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_EQ(galloc_colr(257, 0, 0, 0), -1);
    // Validity, print colours and the background.
    const std::pair<int, int> valid[] = {{-2, 0}, {-1, 1}, {0, 1}, {256, 1}, {257, 0}, {499, 0},
                                         {500, 1}, {508, 1}, {509, 0}};
    for (auto [i, v] : valid) EXPECT_EQ(gis_valid_colr(i), v) << i;
    gget_color_rgb(-1, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.5f);
    gget_color_rgb(507, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.7f);
    gget_color_rgb(504, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 1);
    int ir, ig, ib;
    gget_color_rgb256(6, &ir, &ig, &ib);
    EXPECT_EQ(ib, 204);
    EXPECT_EQ(gget_color_ind(600), -1);
    gks_ws_reset();
}

TEST(ColourSearch, KernelRefusesWithoutWorkstation)
{
    gks_ws_reset();
    messages.clear();
    MESS_reset();
    MESS_set_writer(capture);
    gopen_gks(nullptr, 0);
    Gcolr_rep red{1, 0, 0};
    EXPECT_EQ(gset_colr_rep(1, 2, &red), -1);
    EXPECT_EQ(gset_line_colr_ind(2), -1);
    EXPECT_EQ(gfill_area(0, nullptr), -1);
    std::string all;
    for (auto &m : messages) all += m.second;
    // The kernel's error print adds a line end to the message's own.
    EXPECT_EQ(all, "gset_colr_rep: GKS not opened\n\ngset_line_colr_ind: GKS not opened\n\n"
                   "gfill_area: GKS not opened\n\n");
    gclose_gks();
    MESS_set_writer(nullptr);
}

TEST(PlottingLayer, AspectFitAndDeviceText)
{
    // Margins 0.1 all round on a 1 x 0.8 page: [0.1, 0.9] x [0.08, 0.72];
    // aspect 2 keeps the width and centres a height of 0.4.
    Glim area = {0.1f, 0.9f, 0.08f, 0.72f}, vp;
    gset_aspect(&area, &vp, Gaspect{2, 1}, Gcenter{2, 2});
    EXPECT_NEAR(vp.x_min, 0.1f, 1e-6);
    EXPECT_NEAR(vp.x_max, 0.9f, 1e-6);
    EXPECT_NEAR(vp.y_min, 0.2f, 1e-6);
    EXPECT_NEAR(vp.y_max, 0.6f, 1e-6);
    // A tall aspect keeps the height; code 3 puts it at the high side,
    // other codes at 0.
    gset_aspect(&area, &vp, Gaspect{1, 2}, Gcenter{3, 1});
    EXPECT_NEAR(vp.x_max, 0.9f, 1e-6);
    EXPECT_NEAR(vp.x_min, 0.9f - 0.32f, 1e-6);
    EXPECT_NEAR(vp.y_min, 0, 1e-6);
    EXPECT_NEAR(vp.y_max, 0.64f, 1e-6);

    char conn[8];
    EXPECT_EQ(gdevice_setup("ps,out.ps", conn, sizeof conn), 4);
    EXPECT_STREQ(conn, "out.ps");
    EXPECT_EQ(gdevice_setup("hpgl", conn, sizeof conn), 5);
    EXPECT_STREQ(conn, "");
    // Long words and connection texts are cut, never overrun.
    EXPECT_EQ(gdevice_setup("metafile_of_a_long_name,a_very_long_output_file_name", conn, sizeof conn), 3);
    EXPECT_STREQ(conn, "a_very_");
    EXPECT_EQ(gdevice_setup(",:0", conn, sizeof conn), 1);
    EXPECT_STREQ(conn, ":0");

    GPH_clear_state();
    GPH_set_view_size(0.5f, 0.8f, 0.25f, 0.1f);
    Glim v;
    GPH_get_view_size(&v);
    EXPECT_FLOAT_EQ(v.x_min, 0.25f);
    EXPECT_FLOAT_EQ(v.x_max, 0.75f);
    EXPECT_FLOAT_EQ(v.y_min, 0.1f);
    EXPECT_FLOAT_EQ(v.y_max, 0.9f);
    GPH_clear_state();
}
