// Colour enhancement: colour entries, breaks, dithers, enhancement files,
// colouring an image and the infrared calibrations (the colour bar is
// drawn in sat_enhance_bar_x11_test).  The colour table is the test's own:
// black, white, red, green, blue, yellow, cyan, magenta at 0 to 7, then
// "#RRGGBB" colours as they are named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/colors.h"
#include "graphics/gks_ps.h"
#include "enhance_colours.h"
#include "maps/plt_tool.h"
#include "satellite/sat_enhance_internal.h"

namespace {
enum { BLACK = 0, WHITE = 1, RED = 2, GREEN = 3, BLUE = 4, YELLOW = 5, CYAN = 6, MAGENTA = 7 };

std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
void capture(M_type type, const std::string &text) { messages().push_back({type, text}); }

bool has_message(M_type type, const std::string &text)
{
    for (const auto &m : messages())
        if (m.first == type && m.second == text) return true;
    return false;
}

// An 8-bit image of the given pixels, owned by the test.
struct Image {
    IMG_report rep{};
    Image(int width, int height, std::vector<unsigned char> pixels)
    {
        rep.depth = 8;
        rep.width = width;
        rep.bytes_line = width;
        rep.height = height;
        rep.data = static_cast<unsigned char *>(std::malloc(pixels.size()));
        std::memcpy(rep.data, pixels.data(), pixels.size());
    }
    ~Image()
    {
        std::free(rep.data);
        std::free(rep.colors);
    }
    unsigned char at(int x, int y) const { return rep.data[y * rep.bytes_line + x]; }
};

// The colour index every pixel value 0 .. 255 gets.
std::vector<int> colours_of_values()
{
    std::vector<unsigned char> px(256);
    for (int v = 0; v < 256; ++v) px[v] = static_cast<unsigned char>(v);
    Image img(256, 1, px);
    EXPECT_EQ(SAT_color_image(&img.rep), 0);
    return std::vector<int>(img.rep.data, img.rep.data + 256);
}

// Colours of a uniform block of value `v`, `n` x `n` pixels.
Image block(int n, unsigned char v) { return Image(n, n, std::vector<unsigned char>(n * n, v)); }

int count(const Image &img, int colour)
{
    int c = 0;
    for (int i = 0; i < img.rep.bytes_line * img.rep.height; ++i) c += img.rep.data[i] == colour;
    return c;
}

struct TempDir {
    std::filesystem::path dir;
    TempDir()
    {
        dir = std::filesystem::temp_directory_path() / ("enh_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~TempDir() { std::filesystem::remove_all(dir); }
    void write(const std::string &name, const std::string &text) const { std::ofstream(dir / name) << text; }
};

class EnhanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        messages().clear();
        MESS_set_writer(capture);
        gps_set_colorPS(0);
        read_test_colours();
        PLT_reset_state();
        sat_enhance::reset();
    }
    void TearDown() override { MESS_set_writer(nullptr); }

    std::vector<int> setup(const char *color_fill)
    {
        if (color_fill) RES_put("color_fill", color_fill);
        EXPECT_EQ(SAT_color_setup(), 0);
        return colours_of_values();
    }
};
}  // namespace

TEST_F(EnhanceTest, SixteenShadesWithoutColorFill)
{
    std::vector<int> c = setup(nullptr);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(c[v], v / 16) << "value " << v;
}

TEST_F(EnhanceTest, FillColoursOfTheColourTable)
{
    // Four fill colours make five entries: the plain colours 0 to 3 and
    // the shade of colour 4 after them, spread evenly.
    read_test_colours(4);
    ASSERT_EQ(CLR_get_num_fill(), 4);
    std::vector<int> c = setup(nullptr);
    const std::pair<int, int> probes[] = {{0, 0}, {50, 0}, {51, 1}, {101, 1}, {102, 2}, {153, 3}, {204, 4}, {255, 4}};
    for (auto [v, colour] : probes) EXPECT_EQ(c[v], colour) << "value " << v;
}

TEST_F(EnhanceTest, EntriesAndBreaks)
{
    struct Case {
        const char *fill;
        std::vector<std::pair<int, int>> probes;  // value, colour
    };
    const Case cases[] = {
        {"0:black,100:red,200:white", {{0, BLACK}, {99, BLACK}, {100, RED}, {199, RED}, {200, WHITE}, {255, WHITE}}},
        // A range of shades 1 .. 5 at breaks 0, 51, 102, 153, 204.
        {"1-5", {{0, 1}, {50, 1}, {51, 2}, {101, 2}, {102, 3}, {153, 4}, {203, 4}, {204, 5}, {255, 5}}},
        {"5-1", {{0, 5}, {51, 4}, {204, 1}, {255, 1}}},
        // Unset breaks are spread between their neighbours: 50, 153, 256.
        {"50:red,blue", {{0, RED}, {49, RED}, {152, RED}, {153, BLUE}, {255, BLUE}}},
        // A repeated break empties the first of the two entries; the walk goes
        // on to the right entry instead of stalling.
        {"0:black,100:red,100:green,200:white", {{99, BLACK}, {100, GREEN}, {199, GREEN}, {200, WHITE}, {255, WHITE}}},
        // A break that goes down: the entry before it is never reached.
        {"0:black,150:red,100:green,200:white", {{149, BLACK}, {150, GREEN}, {199, GREEN}, {200, WHITE}}},
        // Values below the first break take entry 0.
        {"64:red,128:blue", {{0, RED}, {63, RED}, {127, RED}, {128, BLUE}}},
        // A temperature break: -40 C with an AREA calibration is 185.
        {"black,c-40:white", {{184, BLACK}, {185, WHITE}, {255, WHITE}}},
        // A name that is not a colour is the background (stored as 255).
        {"0:black,100:nosuch", {{99, BLACK}, {100, 255}}},
        // Leading blanks of an item are ignored, also before a temperature.
        {"0:black, c-40:red", {{184, BLACK}, {185, RED}}},
        // Colours named by number and by "#RRGGBB".
        {"0:6,128:#ff8000", {{0, CYAN}, {127, CYAN}, {128, 8}}},
    };
    for (const Case &k : cases) {
        sat_enhance::reset();
        std::vector<int> c = setup(k.fill);
        for (auto [v, colour] : k.probes) EXPECT_EQ(c[v], colour) << k.fill << " value " << v;
    }
}

TEST_F(EnhanceTest, InvalidRangeIsReportedAndMakesNoEntry)
{
    std::vector<int> c = setup("0:red,nosuch-3,200:blue");
    EXPECT_TRUE(has_message(192, "SAT_decode_colors: Invalid colour range: nosuch-3\n"));
    EXPECT_EQ(c[0], RED);
    EXPECT_EQ(c[199], RED);
    EXPECT_EQ(c[200], BLUE);
}

TEST_F(EnhanceTest, EntriesPastTheLastAreIgnored)
{
    // 300 items: only 256 entries; everything stays inside the tables.
    std::string fill = "0:red";
    for (int i = 1; i < 300; ++i) fill += ",green";
    std::vector<int> c = setup(fill.c_str());
    EXPECT_EQ(c[0], RED);
    EXPECT_EQ(c[1], GREEN);
    EXPECT_EQ(c[255], GREEN);
    // A range that runs past the last entry stops there.
    sat_enhance::reset();
    fill = "0:red";
    for (int i = 0; i < 60; ++i) fill += ",0-7";
    c = setup(fill.c_str());
    EXPECT_EQ(c[0], RED);
}

TEST_F(EnhanceTest, DecodeColorsAdvancesAndSplitsTheText)
{
    char text[] = "red%5blue";
    int ind = 3;
    EXPECT_EQ(SAT_decode_colors(text, &ind), 0);
    EXPECT_EQ(ind, 4);
    EXPECT_STREQ(text, "red");  // the '%' became a string end
    char range[] = "1-5";
    EXPECT_EQ(SAT_decode_colors(range, &ind), 0);
    EXPECT_EQ(ind, 9);
    char last[] = "white";
    ind = 256;
    EXPECT_EQ(SAT_decode_colors(last, &ind), 0);
    EXPECT_EQ(ind, 256);
}

TEST_F(EnhanceTest, DitheredEntries)
{
    // red%5blue chooses the 3 x 3 dither: 5 cells of every block are blue.
    // In green%cyellow the level 'c' - '0' = 51 is limited to 9: all yellow.
    ASSERT_EQ(SAT_color_setup(), 0);
    RES_put("color_fill", "0:red%5blue,128:green%cyellow");
    ASSERT_EQ(SAT_color_setup(), 0);
    Image a = block(6, 10);
    ASSERT_EQ(SAT_color_image(&a.rep), 0);
    EXPECT_EQ(count(a, BLUE), 4 * 5);
    EXPECT_EQ(count(a, RED), 4 * 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(a.at(x, y), a.at(x % 3, y % 3)) << x << "," << y;
    Image b = block(3, 200);
    ASSERT_EQ(SAT_color_image(&b.rep), 0);
    EXPECT_EQ(count(b, YELLOW), 9);
}

TEST_F(EnhanceTest, DitherKindIsChosenOnceForTheRun)
{
    // A lower-case level letter chooses the 5 x 5 dither: 'm' is level 12.
    RES_put("color_fill", "0:red%mblue,255:red%mblue");
    ASSERT_EQ(SAT_color_setup(), 0);
    Image a = block(5, 0);
    ASSERT_EQ(SAT_color_image(&a.rep), 0);
    EXPECT_EQ(count(a, BLUE), 12);
    // The kind stays 5, so the digit '5' reads as '5' - 'a', limited to 0.
    RES_put("color_fill", "0:red%5blue,255:red%5blue");
    ASSERT_EQ(SAT_color_setup(), 0);
    Image b = block(5, 0);
    ASSERT_EQ(SAT_color_image(&b.rep), 0);
    EXPECT_EQ(count(b, RED), 25);
    // A level character that is neither chooses no dither; a '%' at the end
    // of the text leaves an empty second colour.
    sat_enhance::reset();
    RES_put("color_fill", "0:red%Xblue,128:green%");
    ASSERT_EQ(SAT_color_setup(), 0);
    Image c = block(3, 0), d = block(3, 200);
    SAT_color_image(&c.rep);
    SAT_color_image(&d.rep);
    EXPECT_EQ(count(c, RED), 9);
    EXPECT_EQ(count(d, GREEN), 9);
}

TEST_F(EnhanceTest, FillPatternBlackensCellsThatAreOff)
{
    // Pattern 1 is a checkerboard set where x + y is odd.
    SAT_set_fill(1);
    RES_put("color_fill", "red,red");
    ASSERT_EQ(SAT_color_setup(), 0);
    Image a = block(9, 50);
    ASSERT_EQ(SAT_color_image(&a.rep), 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(a.at(x, y), (x + y) % 2 ? RED : BLACK) << x << "," << y;
}

TEST_F(EnhanceTest, ImageGetsTheColourTable)
{
    ASSERT_EQ(SAT_color_setup(), 0);
    Image a = block(2, 40);
    a.rep.colors = static_cast<IMG_color *>(std::calloc(3, sizeof(IMG_color)));  // replaced, not leaked
    a.rep.num_colors = 3;
    ASSERT_EQ(SAT_color_image(&a.rep), 0);
    ASSERT_EQ(a.rep.num_colors, CLR_get_num());
    ASSERT_NE(a.rep.colors, nullptr);
    EXPECT_FLOAT_EQ(a.rep.colors[RED].r, 1);
    EXPECT_FLOAT_EQ(a.rep.colors[RED].g, 0);
    EXPECT_FLOAT_EQ(a.rep.colors[CYAN].b, 1);
    EXPECT_EQ(a.at(1, 1), 2);  // 40 / 16
    // Other depths keep their pixels.
    Image b = block(2, 40);
    b.rep.depth = 16;
    ASSERT_EQ(SAT_color_image(&b.rep), 0);
    EXPECT_EQ(b.at(0, 0), 40);
    EXPECT_EQ(b.rep.num_colors, CLR_get_num());
}

TEST_F(EnhanceTest, PostScriptGreyAndColour)
{
    // The plot open on the PostScript device; opening read the default
    // colour table, so the test's own is read again.
    TempDir t;
    RES_put("device", ("ps," + (t.dir / "out.ps").string()).c_str());
    ASSERT_EQ(PLT_open(1.5f), 0);
    ASSERT_EQ(PLT_get_work_type(), 4);
    read_test_colours();
    // Grey: two shades (black, white) at breaks 0 and 128; the grey runs
    // across the first bin; white is (int)(255 * 2.7 / 2.7) = 254.
    std::vector<int> c = setup("0-1");
    const std::pair<int, int> grey[] = {{0, 0}, {64, 127}, {127, 252}, {128, 254}, {255, 254}};
    for (auto [v, g] : grey) EXPECT_EQ(c[v], g) << "value " << v;
    // Plain colours are not interpolated; red is (int)(255 * 0.9 / 2.7) = 85.
    c = setup("0:black,128:red");
    EXPECT_EQ(c[64], 0);
    EXPECT_EQ(c[128], 85);
    // Colour PostScript keeps the colour index and ignores dithers.
    gps_set_colorPS(1);
    c = setup("0:red%5blue,128:white");
    EXPECT_EQ(c[0], RED);
    Image a = block(3, 0);
    SAT_color_image(&a.rep);
    EXPECT_EQ(count(a, RED), 9);
    EXPECT_EQ(PLT_close(), 0);
    EXPECT_EQ(gchk_graphics(), 0);
    gps_set_colorPS(0);
}

TEST_F(EnhanceTest, EnhancementFile)
{
    TempDir t;
    t.write("tops", "@IR4 #comment 0:black\n100:red @skip\n@label:Cloud_tops 200:white\n");
    t.write("plain", "@IR4\n0:black 128:white\n");
    RES_put("file_path", t.dir.c_str());

    std::vector<int> c = setup("tops");
    EXPECT_TRUE(has_message(0xF000, "Enhancement: Cloud_top\n"));
    EXPECT_EQ(c[99], BLACK);
    EXPECT_EQ(c[100], RED);
    EXPECT_EQ(c[200], WHITE);

    messages().clear();
    c = setup("plain");
    EXPECT_TRUE(has_message(0xF000, "Enhancement: IR4\n"));
    EXPECT_EQ(c[127], BLACK);
    EXPECT_EQ(c[128], WHITE);
    EXPECT_EQ(SAT_color_file_failed(), 0);
}

TEST_F(EnhanceTest, UnreadableFileKeepsThePreviousEnhancement)
{
    TempDir t;
    RES_put("file_path", t.dir.c_str());
    setup("0:black,100:red,200:white");
    EXPECT_EQ(SAT_color_file_failed(), 0);
    std::vector<int> c = setup("nosuch");
    EXPECT_TRUE(has_message(192, "SAT_color_setup: Unable to read enhancement file: " + (t.dir / "nosuch").string() + "\n"));
    EXPECT_TRUE(has_message(192, "SAT_color_setup: The image keeps the enhancement of the picture before\n"));
    EXPECT_EQ(SAT_color_file_failed(), 1);
    EXPECT_EQ(c[100], RED);
    EXPECT_EQ(c[200], WHITE);
}

// An unreadable enhancement file before any other set-up: the tables are
// those made without "color_fill" (the colour table's fill colours, else
// 16 shades), not the empty tables that drew every pixel black.  The
// failure is kept for the run until the next set-up, which reads its file.
TEST_F(EnhanceTest, UnreadableFileFirstIsDrawnAsWithoutAnEnhancement)
{
    TempDir t;
    t.write("plain", "@IR4\n0:black 128:white\n");
    for (int fill : {-1, 4}) {
        SCOPED_TRACE(fill);
        read_test_colours(fill);
        RES_put("file_path", t.dir.c_str());
        sat_enhance::reset();
        RES_put("color_fill", "");
        const std::vector<int> plain = setup(nullptr);
        sat_enhance::reset();
        messages().clear();
        const std::vector<int> c = setup("nosuch.enh");
        EXPECT_TRUE(has_message(192, "SAT_color_setup: Unable to read enhancement file: " +
                                         (t.dir / "nosuch.enh").string() + "\n"));
        EXPECT_TRUE(has_message(192, "SAT_color_setup: The image is drawn without an enhancement\n"));
        EXPECT_EQ(SAT_color_file_failed(), 1);
        EXPECT_EQ(c, plain);
        EXPECT_NE(c, std::vector<int>(256, BLACK));
        // The next picture with the file still unreadable is drawn so too.
        messages().clear();
        EXPECT_EQ(setup("nosuch.enh"), plain);
        EXPECT_TRUE(has_message(192, "SAT_color_setup: The image is drawn without an enhancement\n"));
        EXPECT_EQ(SAT_color_file_failed(), 1);

        const std::vector<int> p = setup("plain");
        EXPECT_EQ(SAT_color_file_failed(), 0);
        EXPECT_EQ(p[127], BLACK);
        EXPECT_EQ(p[128], WHITE);
    }
}

// One item with a '-' that is no run (neither side names a colour) and no
// entry (no ':' or '%') names an enhancement file: read when it is there,
// said as a file that cannot be read when it is not.  Before, it was
// decoded as a colour run ("Invalid colour range") or, beginning with
// 'c', as one colour that is none, and drawn in the default shades or all
// in the background, with no word of a file.  Runs stay runs.
TEST_F(EnhanceTest, FileWhosePathHoldsADash)
{
    TempDir t;
    std::filesystem::create_directories(t.dir / "my-enh");
    t.write("my-enh/ir.enh", "@IR4\n0:black 128:white\n");
    t.write("cloud-tops.enh", "@TOPS\n0:blue 200:red\n");
    RES_put("file_path", t.dir.c_str());
    std::vector<int> c = setup("my-enh/ir.enh");
    EXPECT_TRUE(has_message(0xF000, "Enhancement: IR4\n"));
    EXPECT_EQ(SAT_color_file_failed(), 0);
    EXPECT_EQ(c[127], BLACK);
    EXPECT_EQ(c[128], WHITE);
    c = setup("cloud-tops.enh");
    EXPECT_TRUE(has_message(0xF000, "Enhancement: TOPS\n"));
    EXPECT_EQ(c[199], BLUE);
    EXPECT_EQ(c[200], RED);

    messages().clear();
    c = setup("my-enh/nosuch.enh");
    EXPECT_TRUE(has_message(192, "SAT_color_setup: Unable to read enhancement file: " +
                                     (t.dir / "my-enh" / "nosuch.enh").string() + "\n"));
    EXPECT_EQ(SAT_color_file_failed(), 1);
    for (const auto &m : messages()) EXPECT_EQ(m.second.find("Invalid colour range"), std::string::npos) << m.second;
    EXPECT_EQ(c[200], RED);  // the enhancement before is kept

    // Runs of colours and a range with one bad end are no file names.
    sat_enhance::reset();
    c = setup("1-5");
    EXPECT_EQ(c[51], 2);
    // A run with one bad end is said, gives no entry and so no colour:
    // the enhancement before is kept, and the set-up fails.
    messages().clear();
    c = setup("nosuch-3");
    EXPECT_TRUE(has_message(192, "SAT_decode_colors: Invalid colour range: nosuch-3\n"));
    EXPECT_EQ(SAT_color_file_failed(), 1);
    EXPECT_EQ(c[51], 2);
}

// What is no enhancement file is never read as one: a FIFO without a writer
// and /dev/zero are not read at all (either would hang the set-up), a
// folder, an image, a file of no entry or of entries none of which names a
// colour are refused.  Each is said with the file and why, and drawn as
// without "color_fill" (the 16 shades here), never as the background alone;
// after a good enhancement the picture keeps it.  Words of the file are
// printed with their control characters escaped.
TEST_F(EnhanceTest, WhatIsNoEnhancementFileIsSaidAndNotUsed)
{
    TempDir t;
    const std::string dir = t.dir.string();
    ASSERT_EQ(mkfifo((t.dir / "fifo.enh").c_str(), 0600), 0);
    std::filesystem::create_directories(t.dir / "folder.enh");
    t.write("empty.enh", "");
    t.write("comments.enh", "@NONE\n#nothing_here\n@label:None\n");
    t.write("nocolour.enh", "c-30:nosuchcolour c-40:alsonot");
    t.write("words.enh", "@X 0:nosuch 100:alsonot\n200:\x1b[2Jnorthis");
    // The first bytes of a PNG file, then words that would give colours.
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR 0:red 100:blue";
    t.write("binary.enh", std::string(png, sizeof png - 1));
    // Good entries, the last one past 64 KiB: not read cut to another colour.
    t.write("large.enh", "0:red\n#" + std::string(65536 - 16, 'x') + "\n100:#fff000\n");
    const std::string head = "SAT_color_setup: Unable to read enhancement file: ";
    struct Case {
        std::string name;  // the "color_fill" item
        std::string said;  // the message after the head
    };
    const Case cases[] = {
        {"fifo.enh", dir + "/fifo.enh: it is no regular file"},
        {"/dev/zero", "/dev/zero: it is no regular file"},
        {"folder.enh", dir + "/folder.enh: it is a folder"},
        {"empty.enh", dir + "/empty.enh: it holds no colour entry"},
        {"comments.enh", dir + "/comments.enh: it holds no colour entry"},
        {"nocolour.enh", dir + "/nocolour.enh: its one colour entry names no colour: c-40:alsonot"},
        {"words.enh",
         dir + "/words.enh: none of its 3 colour entries names a colour (the first: 0:nosuch)"},
        {"binary.enh", dir + "/binary.enh: it is no text file"},
        {"large.enh", dir + "/large.enh: it is larger than 65536 bytes"},
    };
    RES_put("file_path", dir.c_str());
    const std::vector<int> plain = setup(nullptr);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // First picture: drawn as without "color_fill".
        sat_enhance::reset();
        messages().clear();
        EXPECT_EQ(setup(k.name.c_str()), plain);
        EXPECT_TRUE(has_message(192, head + k.said + "\n"));
        EXPECT_TRUE(has_message(192, "SAT_color_setup: The image is drawn without an enhancement\n"));
        EXPECT_EQ(SAT_color_file_failed(), 1);
        for (const auto &m : messages()) EXPECT_NE(m.first, 0xF000u) << m.second;  // no "Enhancement:" line
        // After a good enhancement: kept.
        const std::vector<int> good = setup("0:black,100:red,200:white");
        messages().clear();
        EXPECT_EQ(setup(k.name.c_str()), good);
        EXPECT_TRUE(has_message(192, "SAT_color_setup: The image keeps the enhancement of the picture before\n"));
        EXPECT_EQ(SAT_color_file_failed(), 1);
    }

    // The escape character of a word that is said stays out of the text.
    messages().clear();
    t.write("escape.enh", "@X \x1b[2Jnosuch");
    setup("escape.enh");
    EXPECT_TRUE(has_message(192, head + dir + "/escape.enh: its one colour entry names no colour: \\x1b[2Jnosuch\n"));
    t.write("escape.enh", "@\x1b]0;IR\x07 0:red");
    messages().clear();
    setup("escape.enh");
    EXPECT_TRUE(has_message(0xF000, "Enhancement: \\x1b]0;IR\\x07\n"));
}

// Only "no colour at all" is refused: a name that is no colour among
// entries that give colours is the background, as it always was, and
// "none" is a colour given on purpose.
TEST_F(EnhanceTest, EntriesThatNameNoColourBesideOthersAreTheBackground)
{
    TempDir t;
    t.write("mixed.enh", "@MIX 0:black 100:nosuch 200:white");
    RES_put("file_path", t.dir.c_str());
    std::vector<int> c = setup("mixed.enh");
    EXPECT_EQ(SAT_color_file_failed(), 0);
    EXPECT_EQ(c[99], BLACK);
    EXPECT_EQ(c[100], 255);
    EXPECT_EQ(c[200], WHITE);
    c = setup("0:red,100:nosuch");
    EXPECT_EQ(SAT_color_file_failed(), 0);
    EXPECT_EQ(c[0], RED);
    EXPECT_EQ(c[100], 255);
    c = setup("0:none,128:none");
    EXPECT_EQ(SAT_color_file_failed(), 0);
    EXPECT_EQ(c[0], 255);

    // A list none of whose entries names a colour is said and not used.
    sat_enhance::reset();
    const std::vector<int> plain = setup(nullptr);
    messages().clear();
    c = setup("c-30:nosuchcolour,c-40:alsonot");
    EXPECT_TRUE(has_message(192, "SAT_color_setup: The enhancement of color_fill gives no colour: none of its 2 "
                                 "colour entries names a colour (the first: c-30:nosuchcolour)\n"));
    EXPECT_EQ(SAT_color_file_failed(), 1);
    EXPECT_EQ(c, plain);
}

// An entry that cannot be read makes the whole enhancement one that cannot
// be read: a break that is no number, or a number followed by other
// characters (read as 0, or as its first digits, it moved every value
// after it into another entry), and a colour word that names a number the
// table does not hold (drawn in no colour the device has).  The entry is
// said once, escaped, and the image drawn as without "color_fill"; a
// break problem is said before a colour problem.  Whole numbers, signs and
// temperatures read as before.
TEST_F(EnhanceTest, EntryThatCannotBeReadRefusesTheEnhancement)
{
    TempDir t;
    t.write("cut.enh", "@IR 0:#282828\n20:#383838\n40:#484848\n60");
    t.write("cut_garbage.enh", "@IR 0:#282828\n20:#383838\n40:#484848\n60\ngarbage:::\n");
    t.write("hash.enh", "@H 0:#282828\n100:#12345\n");
    RES_put("file_path", t.dir.c_str());
    const std::vector<int> plain = setup(nullptr);
    const std::string dir = t.dir.string();
    const std::string file = "SAT_color_setup: Unable to read enhancement file: ";
    const std::string list = "SAT_color_setup: The enhancement of color_fill cannot be read: ";
    struct Case {
        const char *fill;
        std::string said;
    };
    const Case cases[] = {
        {"0:red,garbage:::", list + "its entry names no break: garbage:::"},
        {"0:red,x100:blue,160:green", list + "its entry names no break: x100:blue"},
        {"0:red,100x:blue", list + "its entry names no break: 100x:blue"},
        {"0:red,:blue", list + "its entry names no break: :blue"},
        {"0:red,cx:blue", list + "its entry names no break: cx:blue"},
        {"0:red,c-40x:blue", list + "its entry names no break: c-40x:blue"},
        {"0:red,\x1b[2J:blue", list + "its entry names no break: \\x1b[2J:blue"},
        {"0:red,100:60", list + "its entry names no colour of the table: 100:60"},
        {"0:red,100:2x", list + "its entry names no colour of the table: 100:2x"},
        {"0:red,100:red%5300", list + "its entry names no colour of the table: 100:red%5300"},
        {"0:red,1-60", list + "its entry names no colour of the table: 1-60"},
        {"0:red,100:60,x:blue", list + "its entry names no break: x:blue"},
        // A '#' colour of the wrong length (before: drawn black, without a
        // word), a temperature below absolute zero, a break with a blank
        // or in hexadecimal (before: taken as 10 and 16 degrees).
        {"0:red,100:#12345", list + "its entry names no colour of the table: 100:#12345"},
        {"0:red,100:#1234567", list + "its entry names no colour of the table: 100:#1234567"},
        {"0:red,100:red%5#12345", list + "its entry names no colour of the table: 100:red%5#12345"},
        {"0:red,c-300:", list + "its entry names no break: c-300:"},
        {"0:red,c-300:blue", list + "its entry names no break: c-300:blue"},
        {"0:red,c 10:blue", list + "its entry names no break: c 10:blue"},
        {"0:red,c0x10:blue", list + "its entry names no break: c0x10:blue"},
        {"0:red,cinf:blue", list + "its entry names no break: cinf:blue"},
        {"0:red,10 :blue", list + "its entry names no break: 10 :blue"},
        {"hash.enh", file + dir + "/hash.enh: its entry names no colour of the table: 100:#12345"},
        {"cut.enh", file + dir + "/cut.enh: its entry names no colour of the table: 60"},
        {"cut_garbage.enh", file + dir + "/cut_garbage.enh: its entry names no break: garbage:::"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.fill);
        sat_enhance::reset();
        messages().clear();
        EXPECT_EQ(setup(k.fill), plain);
        EXPECT_TRUE(has_message(192, k.said + "\n"));
        EXPECT_EQ(SAT_color_file_failed(), 1);
        int said = 0;
        for (const auto &m : messages()) said += m.second.find("its entry names") != std::string::npos;
        EXPECT_EQ(said, 1);
    }

    const std::pair<const char *, std::vector<std::pair<int, int>>> good[] = {
        {"+0:red,+100:blue", {{99, RED}, {100, BLUE}}},
        {"0:red,c-40.0:blue", {{184, RED}, {185, BLUE}}},
        {"0:red,100:7", {{99, RED}, {100, MAGENTA}}},
        {"0:red,c-273.15:blue", {{254, RED}, {255, BLUE}}},  // absolute zero: the coldest value
        {"0:red,c-4e1:blue", {{184, RED}, {185, BLUE}}},
    };
    for (const auto &[fill, probes] : good) {
        SCOPED_TRACE(fill);
        sat_enhance::reset();
        messages().clear();
        const std::vector<int> c = setup(fill);
        EXPECT_EQ(SAT_color_file_failed(), 0);
        for (auto [v, colour] : probes) EXPECT_EQ(c[v], colour) << "value " << v;
    }
}

TEST_F(EnhanceTest, OverlongAndManyWordsInAFile)
{
    TempDir t;
    std::string text = "@MANY 0:red " + std::string(200, 'x');
    for (int i = 0; i < 400; ++i) text += " green";
    t.write("many", text);
    RES_put("file_path", t.dir.c_str());
    std::vector<int> c = setup("many");
    // Only 255 entries follow the name; the long word is cut to 79
    // characters and reads as no colour (255).
    EXPECT_EQ(c[0], RED);
    EXPECT_EQ(c[1], 255);
    EXPECT_EQ(c[2], GREEN);
    EXPECT_EQ(c[255], GREEN);
}

TEST_F(EnhanceTest, ShippedEnhancementFiles)
{
    RES_put("file_path", ZEV_ETC_DIR);
    auto rgb = [](int ind) {
        float r, g, b;
        CLR_get_rgb(ind, &r, &g, &b);
        return std::vector<int>{static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
                                static_cast<int>(std::lround(b * 255))};
    };
    // Infrared (AREA calibration): greys up to -30 C, colours above.
    std::vector<int> c = setup("ir.enh");
    EXPECT_TRUE(has_message(0xF000, "Enhancement: IR_tops\n"));
    EXPECT_EQ(rgb(c[0]), (std::vector<int>{0x28, 0x28, 0x28}));
    EXPECT_EQ(rgb(c[173]), (std::vector<int>{0xb4, 0xb4, 0xb4}));
    EXPECT_EQ(rgb(c[SAT_ir_ind(-30)]), (std::vector<int>{0x00, 0xb4, 0xff}));
    EXPECT_EQ(rgb(c[SAT_ir_ind(-65)]), (std::vector<int>{0xff, 0x00, 0x00}));
    EXPECT_EQ(rgb(c[255]), (std::vector<int>{0, 0, 0}));

    c = setup("wv.enh");
    EXPECT_TRUE(has_message(0xF000, "Enhancement: Water_vap\n"));
    EXPECT_EQ(rgb(c[SAT_ir_ind(-35)]), (std::vector<int>{0xff, 0xff, 0xff}));

    c = setup("vis.enh");
    EXPECT_TRUE(has_message(0xF000, "Enhancement: Visible\n"));
    for (int v = 0; v < 256; v += 17) EXPECT_EQ(rgb(c[v])[0], (v / 16) * 0x11) << "value " << v;
}

TEST(InfraredCalibration, TemperatureToValue)
{
    struct Case {
        int source;
        float t;
        int value;
    };
    const Case cases[] = {
        {51, -30, 174}, {51, -31, 176}, {53, -30, 174}, {53, -31, 176}, {51, -40, 185}, {51, 50, 14},
        {51, 57, 0},    {51, 80, 0},    {51, -110, 255}, {51, -150, 255}, {51, 1e30f, 0}, {51, -1e30f, 255},
        // Unisys: values from the formula, computed independently.
        {55, -30, 201}, {55, -60, 228}, {55, 20, 121}, {55, -100, 246},
        // At or below absolute zero: the coldest value, no division by zero.
        {55, -273.15f, 252}, {55, -400, 252}, {55, 5000, 0},
        {59, -30, 0},   {0, 20, 0},
        {51, MISSING_F, MISSING}, {55, MISSING_F, MISSING}, {51, NAN, MISSING},
    };
    for (const Case &k : cases) EXPECT_EQ(sat_enhance::ir_ind(k.source, k.t), k.value) << k.source << " " << k.t;
}

TEST(InfraredCalibration, ValueToTemperature)
{
    EXPECT_FLOAT_EQ(sat_enhance::ind_ir(51, 174), -30);
    EXPECT_FLOAT_EQ(sat_enhance::ind_ir(51, 175), -30.5f);
    EXPECT_FLOAT_EQ(sat_enhance::ind_ir(51, 176), -31);
    EXPECT_FLOAT_EQ(sat_enhance::ind_ir(53, 255), -110);
    EXPECT_FLOAT_EQ(sat_enhance::ind_ir(51, 0), 57);
    EXPECT_NEAR(sat_enhance::ind_ir(55, 0), 67.787f, 1e-3);
    EXPECT_NEAR(sat_enhance::ind_ir(55, 200), -29.607f, 1e-3);
    EXPECT_NEAR(sat_enhance::ind_ir(55, 251), -160.890f, 1e-3);
    // Unisys values 252 and up have no temperature (the log would be of a
    // negative number).
    for (int v = 252; v < 256; ++v) EXPECT_EQ(sat_enhance::ind_ir(55, v), MISSING_F) << v;
    EXPECT_EQ(sat_enhance::ind_ir(51, MISSING), MISSING_F);
    EXPECT_EQ(sat_enhance::ind_ir(59, 100), 0);
    // Round trips through both directions.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(sat_enhance::ir_ind(51, sat_enhance::ind_ir(51, v)), v) << v;
    for (int v = 0; v < 252; ++v)
        EXPECT_NEAR(sat_enhance::ir_ind(55, sat_enhance::ind_ir(55, v)), v, 1) << v;
    // The display uses the calibration of the last file read (AREA at start).
    EXPECT_EQ(SAT_ir_ind(-30), 174);
    EXPECT_FLOAT_EQ(SAT_ind_ir(176), -31);
}

TEST(Dither, LevelKTurnsOnExactlyKCells)
{
    for (int pat : {3, 5}) {
        int cells = pat * pat;
        for (int level = 0; level <= cells; ++level) {
            int on = 0;
            for (int x = 0; x < pat; ++x)
                for (int y = 0; y < pat; ++y) {
                    int v = DITHER_val(pat, level, x, y);
                    on += v;
                    // Each level keeps the cells of the level below.
                    if (level > 0 && DITHER_val(pat, level - 1, x, y)) {
                        EXPECT_EQ(v, 1);
                    }
                    // The pattern repeats, also for negative positions.
                    EXPECT_EQ(DITHER_val(pat, level, x + pat, y - 2 * pat), v);
                }
            EXPECT_EQ(on, level) << "pattern " << pat << " level " << level;
        }
    }
    // The first cells of each pattern.
    EXPECT_EQ(DITHER_val(3, 1, 1, 1), 1);
    EXPECT_EQ(DITHER_val(3, 1, 0, 0), 0);
    EXPECT_EQ(DITHER_val(3, 2, 2, 2), 1);
    EXPECT_EQ(DITHER_val(5, 1, 2, 2), 1);
    EXPECT_EQ(DITHER_val(5, 2, 0, 0), 1);
    EXPECT_EQ(DITHER_val(5, 24, 1, 4), 1);
    EXPECT_EQ(DITHER_val(5, 24, 2, 1), 0);
    // Levels are limited; other patterns are off.
    EXPECT_EQ(DITHER_val(3, 51, 0, 1), 1);
    EXPECT_EQ(DITHER_val(3, -4, 1, 1), 0);
    EXPECT_EQ(DITHER_val(5, 99, 2, 1), 1);
    EXPECT_EQ(DITHER_val(4, 9, 1, 1), 0);
    EXPECT_EQ(DITHER_val(0, 9, 1, 1), 0);
}

// The shipped colour table places grey10 at 30 after lgray at 27: numbers
// 28 and 29 name no colour of the table, as 44 past its end does, and an
// enhancement that names them is refused (before: drawn black, status 0).
// The numbers around the gap name their colours.
TEST_F(EnhanceTest, NumbersTheShippedTableLeavesEmptyRefuseTheEnhancement)
{
    CLR_reset();
    CLR_read_table((std::string(ZEV_ETC_DIR) + "/zev.clr").c_str());
    ASSERT_STREQ(CLR_get_name(27), "lgray");
    ASSERT_STREQ(CLR_get_name(30), "grey10");
    const std::string list = "SAT_color_setup: The enhancement of color_fill cannot be read: ";
    for (const char *fill : {"0:red,100:28", "0:red,100:29", "0:red,100:44", "0:red,28-30"}) {
        SCOPED_TRACE(fill);
        sat_enhance::reset();
        messages().clear();
        setup(fill);
        EXPECT_TRUE(has_message(192, list + "its entry names no colour of the table: " +
                                         std::string(std::strchr(fill, ',') + 1) + "\n"));
        EXPECT_EQ(SAT_color_file_failed(), 1);
    }
    for (const auto &[fill, colour] : {std::pair{"0:red,100:27", 27}, std::pair{"0:red,100:30", 30}}) {
        SCOPED_TRACE(fill);
        sat_enhance::reset();
        messages().clear();
        const std::vector<int> c = setup(fill);
        EXPECT_EQ(SAT_color_file_failed(), 0);
        EXPECT_EQ(c[100], colour);
    }
}
