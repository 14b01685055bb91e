// Colour bands: building the band table from lists, level files, the
// colour table's fill colours and the default colours, and the band of a
// value; the contour settings: what CONT_init resets, the automatic
// interval and the level extent.  The colour table is the test's own: black, white, red, green,
// blue, yellow, cyan, magenta at 0 to 7.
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
#include "core/string.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "zevgrd.h"
#include "graphics/colors.h"

namespace {
enum { BLACK = 0, WHITE = 1, RED = 2, GREEN = 3, BLUE = 4, YELLOW = 5, CYAN = 6, MAGENTA = 7 };

std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
void capture(M_type type, const std::string &text) { messages().push_back({type, text}); }

const char *const COLOURS = "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\n"
                            "yellow 1 1 0\ncyan 0 1 1\nmagenta 1 0 1\n";

// Reads the test's colour table; with `num_fill` 0 or more the table is
// the one named by "color_table" and its first `num_fill` entries are fill
// colours.
void read_colours(int num_fill = -1)
{
    auto dir = std::filesystem::temp_directory_path() / ("cont_clr_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string text = COLOURS;
    if (num_fill >= 0) {
        size_t pos = 0;
        for (int i = 0; i < num_fill; ++i) pos = text.find('\n', pos) + 1;
        text.insert(pos, "END\n");
    }
    std::ofstream(dir / "test.clr") << text;
    CLR_reset();
    RES_put("file_path", dir.c_str());
    RES_put("color_table", num_fill >= 0 ? "test.clr" : "");
    CLR_read_table(num_fill >= 0 ? nullptr : (dir / "test.clr").c_str());
    std::filesystem::remove_all(dir);
}

int colour_of(float value)
{
    Gattribs a;
    EXPECT_EQ(CONT_get_fill_attrib(value, &a), 0);
    return a.color;
}

class ContTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        messages().clear();
        MESS_set_writer(capture);
        read_colours();
        CONT_reset();
    }
    void TearDown() override { MESS_set_writer(nullptr); }

    // A fresh table from `list`, cyclic bands on base 0 and interval 1 unless
    // the list gives levels.
    void build(const char *list, float base = 0, float interval = 1)
    {
        CONT_reset();
        CONT_set_base(base);
        CONT_set_intrvl(interval);
        EXPECT_EQ(CONT_set_fill_colors(list, 1), 0) << list;
    }
    // Builds from `list` over the settings in force.
    static void build_kept(const char *list) { EXPECT_EQ(CONT_set_fill_colors(list, 1), 0) << list; }
};
}  // namespace

TEST_F(ContTest, BandsOfLists)
{
    struct Case {
        const char *list;
        std::vector<std::pair<float, int>> probes;  // value, colour
    };
    const Case cases[] = {
        // A run of colours 1 .. 15 without levels; cyclic with interval 1.
        {"1-15", {{0, 1}, {0.5f, 1}, {14.5f, 15}, {15, 1}, {-1, 15}}},
        {"15-1", {{0, 15}, {14, 1}, {15, 15}}},
        // Levels 0 and 30 with two bands between them: levels 10 and 20.
        {"0:blue,red,green,30:yellow", {{-1, -1}, {0, BLUE}, {9.9f, BLUE}, {10, RED}, {25, GREEN}, {30, YELLOW}, {1000, YELLOW}}},
        // A leading '-' is a sign, not a run.
        {"-5:red,5:blue", {{-6, -1}, {-5, RED}, {0, RED}, {5, BLUE}}},
        // An item without ':' after its level is also its colour text.
        {"10,20:red", {{9, -1}, {10, 10}, {19, 10}, {20, RED}}},
        // Without a level on the first item there are no explicit levels.
        {"red,10:blue", {{0, RED}, {1, BLUE}, {2, RED}}},
        // Leading blanks are skipped.
        {"  0:red,  10:blue", {{5, RED}, {15, BLUE}}},
        // Bands after the last level go on with the last gap.
        {"0:red,10:blue,green", {{15, BLUE}, {20, GREEN}, {100, GREEN}}},
    };
    for (const Case &k : cases) {
        build(k.list);
        for (auto [v, colour] : k.probes) EXPECT_EQ(colour_of(v), colour) << k.list << " value " << v;
    }
}

TEST_F(ContTest, CyclicBandsFollowBaseAndInterval)
{
    build("1-15", 0, 10);
    const std::pair<float, int> probes[] = {{9.95f, 2}, {9.8f, 1}, {-5, 15}, {155, 1}, {0, 1}, {149, 15}};
    for (auto [v, colour] : probes) EXPECT_EQ(colour_of(v), colour) << v;
    // Another base moves the bands.
    build("1-15", 5, 10);
    EXPECT_EQ(colour_of(4), 15);
    EXPECT_EQ(colour_of(5), 1);
}

TEST_F(ContTest, ValuesOutsideEveryBand)
{
    build("1-15");
    EXPECT_EQ(colour_of(MISSING_F), -1);
    CONT_set_cutoff(20, 0);
    EXPECT_EQ(colour_of(-0.5f), -1);
    EXPECT_EQ(colour_of(20.5f), -1);
    EXPECT_EQ(colour_of(20), 6);
    // A missing cut-off leaves the other one alone.
    CONT_set_cutoff(MISSING_F, -10);
    EXPECT_EQ(colour_of(20.5f), -1);
    EXPECT_EQ(colour_of(-5), 11);
    // No interval, or no table: no band.
    CONT_reset();
    CONT_set_intrvl(0);
    EXPECT_EQ(CONT_set_fill_colors("1-15", 1), 0);
    EXPECT_EQ(colour_of(3), -1);
    CONT_reset();
    CONT_set_intrvl(1);
    EXPECT_EQ(colour_of(3), -1);
    // The attributes of no band are all missing.
    Gattribs a{};
    CONT_get_fill_attrib(MISSING_F, &a);
    EXPECT_EQ(a.width, MISSING_F);
    EXPECT_EQ(a.style, MISSING);
}

TEST_F(ContTest, AttributesOfBands)
{
    build("0:red:wi=2:la=low,10:blue:fp=3,1:wi=3-4");
    Gattribs a;
    CONT_get_fill_attrib(5, &a);
    EXPECT_EQ(a.color, RED);
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.fill_pat, MISSING);
    CONT_get_fill_attrib(12, &a);
    EXPECT_EQ(a.color, BLUE);
    EXPECT_EQ(a.fill_pat, 3);
    EXPECT_EQ(a.width, MISSING_F);
    // A run gives every band the attributes of its first part.
    build("1:wi=3-4");
    for (int v = 0; v < 4; ++v) {
        CONT_get_fill_attrib(static_cast<float>(v), &a);
        EXPECT_EQ(a.color, v + 1);
        EXPECT_EQ(a.width, 3);
    }
}

TEST_F(ContTest, BuiltOncePerPlot)
{
    build("1-3");
    EXPECT_EQ(CONT_set_fill_colors("4-6", 1), -1);
    EXPECT_EQ(colour_of(0), 1);
    CONT_reset_fill_set();
    EXPECT_EQ(CONT_set_fill_colors("4-6", 1), 0);
    EXPECT_EQ(colour_of(0), 4);
}

TEST_F(ContTest, ResourceColorFill)
{
    struct Case {
        const char *resource;
        int flag;
        int colour;  // of value 0
    };
    const Case cases[] = {
        {"5-7", 0, 5},   // the resource replaces the argument
        {"5-7", 1, 2},   // flag 1: the argument
        {"default", 0, 2}, {"DEF", 0, 2}, {"Miss", 0, 2}, {"", 0, 2},
    };
    for (const Case &k : cases) {
        CONT_reset();
        CONT_set_base(0);
        CONT_set_intrvl(1);
        RES_put("color_fill", k.resource);
        EXPECT_EQ(CONT_set_fill_colors("2-3", k.flag), 0);
        EXPECT_EQ(colour_of(0), k.colour) << k.resource << " " << k.flag;
    }
}

TEST_F(ContTest, FillColoursAndDefaults)
{
    // The colour table's fill colours: bands 0 .. n-1; the build answers -1.
    read_colours(4);
    ASSERT_EQ(CLR_get_num_fill(), 4);
    CONT_set_base(0);
    CONT_set_intrvl(1);
    EXPECT_EQ(CONT_set_fill_colors(nullptr, 0), -1);
    EXPECT_EQ(colour_of(2), 2);
    EXPECT_EQ(colour_of(5), 1);
    EXPECT_EQ(CONT_set_fill_colors(nullptr, 0), -1);  // built: refused
    // Without fill colours: the 15 default names (Magenta, LMagenta, Blue ...;
    // the test's table knows Magenta, Blue, Cyan, Green, Yellow, Red, White).
    read_colours();
    ASSERT_EQ(CLR_get_num_fill(), 0);
    CONT_reset();
    CONT_set_base(0);
    CONT_set_intrvl(1);
    EXPECT_EQ(CONT_set_fill_colors(nullptr, 0), 0);
    const std::pair<float, int> probes[] = {{0, MAGENTA}, {1, -1}, {2, BLUE}, {4, CYAN}, {6, GREEN},
                                            {9, YELLOW}, {10, RED}, {14, WHITE}, {15, MAGENTA}};
    for (auto [v, colour] : probes) EXPECT_EQ(colour_of(v), colour) << v;
}

TEST_F(ContTest, LevelFile)
{
    auto dir = std::filesystem::temp_directory_path() / ("cont_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "levels") << "# levels\n\n@skip\n0:red\r\n10:blue   \n20:green\n";
    RES_put("file_path", dir.c_str());
    build("levels");
    EXPECT_EQ(colour_of(-1), -1);
    EXPECT_EQ(colour_of(5), RED);
    EXPECT_EQ(colour_of(15), BLUE);
    EXPECT_EQ(colour_of(25), GREEN);

    // A single item, even with a level, names a file; an unreadable one is
    // reported, and the table is the one built without a list, not the
    // bands of the list before.
    CONT_reset_fill_set();
    EXPECT_EQ(CONT_set_fill_colors("5:red", 1), 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].first, 192u);
    EXPECT_EQ(messages()[0].second,
              "CONT_set_fill_colors: Unable to read contour level file: " + (dir / "5:red").string() + "\n");
    EXPECT_EQ(CONT_set_fill_colors("1-3", 1), -1);  // still marked built
    std::vector<int> after, plain;
    for (int v = 0; v < 40; ++v) after.push_back(colour_of(static_cast<float>(v)));
    CONT_reset_fill_set();
    CONT_set_fill_colors(nullptr, 1);
    for (int v = 0; v < 40; ++v) plain.push_back(colour_of(static_cast<float>(v)));
    EXPECT_EQ(after, plain);
    std::filesystem::remove_all(dir);
}

TEST_F(ContTest, TooManyBandsAndBadRuns)
{
    // 400 bands asked for: 256 kept.
    build("1-200,1-200", 0, 1);
    EXPECT_EQ(colour_of(199), 200);
    EXPECT_EQ(colour_of(200), 1);
    EXPECT_EQ(colour_of(255), 56);
    EXPECT_EQ(colour_of(256), 1);  // cyclic over 256 bands
    // A run whose end names no colour makes no band: one message names
    // the end and says the entry is left out.  No lookup says first that a
    // default colour is used for it (before: "CLR_get_ind: Unknown colour
    // nosuch: the default colour is used", then "Invalid colour range:
    // nosuch-3" without a word of what became of it).
    const struct {
        const char *list, *message;
    } runs[] = {
        {"red,nosuch-3,blue", "CONT_decode_fill_color: Invalid colour range: nosuch-3: nosuch names no colour, the "
                              "entry is left out\n"},
        {"red,3-nosuch,blue", "CONT_decode_fill_color: Invalid colour range: 3-nosuch: nosuch names no colour, the "
                              "entry is left out\n"},
        {"red,bad-worse,blue", "CONT_decode_fill_color: Invalid colour range: bad-worse: bad and worse name no "
                               "colour, the entry is left out\n"},
    };
    for (const auto &r : runs) {
        messages().clear();
        build(r.list);
        std::string said;
        for (const auto &m : messages()) said += m.second;
        ASSERT_EQ(messages().size(), 1u) << r.list << ":\n" << said;
        EXPECT_EQ(messages()[0].second, r.message);
        EXPECT_EQ(colour_of(0), RED) << r.list;
        EXPECT_EQ(colour_of(1), BLUE) << r.list;
        EXPECT_EQ(colour_of(2), RED) << r.list;
    }
}

TEST_F(ContTest, BandsByIndexAndCallersLists)
{
    build("red,green,blue");
    Gattribs a;
    CONT_get_fill_attrib_ind(1, &a);
    EXPECT_EQ(a.color, GREEN);
    CONT_get_fill_attrib_ind(3, &a);
    EXPECT_EQ(a.color, -2);  // the end mark
    // Indices outside the table have no band.
    for (int ind : {-1, 257, 100000}) {
        a.color = 5;
        a.width = 3;
        CONT_get_fill_attrib_ind(ind, &a);
        EXPECT_EQ(a.color, -1) << ind;
        EXPECT_EQ(a.width, MISSING_F) << ind;
    }

    // A caller's list up to its first colour below -1; not marked built.
    CONT_reset();
    Gattribs list[4];
    for (Gattribs &g : list) ATTRIB_init(&g);
    list[0].color = RED;
    list[1].color = -1;
    list[2].color = BLUE;
    list[3].color = -2;
    EXPECT_EQ(CONT_set_fill_attribs(list), 0);
    CONT_set_intrvl(1);
    CONT_set_base(0);
    EXPECT_EQ(colour_of(0), RED);
    EXPECT_EQ(colour_of(1), -1);
    EXPECT_EQ(colour_of(2), BLUE);
    EXPECT_EQ(colour_of(3), RED);
    EXPECT_EQ(CONT_set_fill_colors("1-2", 1), 0);
    // An empty list is one band of colour 1.
    CONT_reset();
    list[0].color = -2;
    CONT_set_fill_attribs(list);
    CONT_set_intrvl(1);
    EXPECT_EQ(colour_of(7), WHITE);

    CONT_set_fill_pat(3);
    EXPECT_EQ(CONT_get_fill_pat(), 3);
}

TEST_F(ContTest, ExplicitLevelsOfACaller)
{
    CONT_reset();
    const float levels[] = {0, 10, 20, MISSING_F, 30};
    EXPECT_EQ(CONT_set_values(levels, 5), 0);
    EXPECT_EQ(CONT_get_num_cont(), 3);
    EXPECT_FLOAT_EQ(CONT_get_intrvl(), 10);
    float got[CONT_MAX_BANDS];
    ASSERT_EQ(CONT_get_values(got), 3);
    EXPECT_EQ(std::vector<float>(got, got + 3), (std::vector<float>{0, 10, 20}));
    EXPECT_EQ(CONT_get_values(nullptr), 3);

    // A caller's bands over these levels.
    Gattribs bands[4];
    for (Gattribs &g : bands) ATTRIB_init(&g);
    bands[0].color = RED;
    bands[1].color = GREEN;
    bands[2].color = BLUE;
    bands[3].color = -2;
    CONT_set_fill_attribs(bands);
    EXPECT_EQ(colour_of(-1), -1);
    EXPECT_EQ(colour_of(10), GREEN);
    EXPECT_EQ(colour_of(1000), BLUE);
    // Refused while a table is built.
    EXPECT_EQ(CONT_set_fill_colors("0:red,10:blue", 1), 0);
    const float other[] = {5, 6};
    EXPECT_EQ(CONT_set_values(other, 2), -1);
    ASSERT_EQ(CONT_get_values(got), 2);
    EXPECT_EQ(got[1], 10);

    // Dropping them drops the interval and range they set.
    EXPECT_EQ(CONT_reset_values(), 0);
    EXPECT_EQ(CONT_get_values(got), 0);
    EXPECT_EQ(CONT_get_intrvl(), MISSING_F);
    EXPECT_EQ(CONT_st().grid_max, MISSING_F);
}

TEST_F(ContTest, InitResetsThePlotsSettingsOnly)
{
    CONT_reset();
    CONT_state &st = CONT_st();
    EXPECT_EQ(CONT_get_bar(), 0);
    EXPECT_EQ(st.max_line_fact, -2);
    build("0:red:la=low,10:blue,20:green");
    EXPECT_STREQ(st.cont_label[0].data(), "low");
    CONT_set_type(16);
    CONT_set_intrvl(5);
    CONT_set_base(2);
    CONT_set_range(10, 1);
    CONT_set_cutoff(9, 2);
    CONT_set_scale(3);
    CONT_set_dash(1);
    CONT_set_label_type(4, 0);
    CONT_set_label_space(3, 3);
    CONT_set_over(1);
    CONT_set_skip(2, 3);
    CONT_set_fill_pat(4);
    CONT_set_format(17, "%5.1f");
    CONT_set_bar(2);
    CONT_set_bar_range(100, 0);
    CONT_set_plot_offset(0.5f, -1);
    CONT_draw_grid(1);

    // A band list without labels keeps the labels of the last build.
    CONT_reset_fill_set();
    build_kept("red,green");
    EXPECT_STREQ(st.cont_label[0].data(), "low");

    EXPECT_EQ(CONT_init(), 0);
    EXPECT_EQ(CONT_get_type(), MISSING);
    EXPECT_EQ(CONT_get_intrvl(), MISSING_F);
    EXPECT_EQ(CONT_get_base(), MISSING_F);
    EXPECT_EQ(st.grid_min, MISSING_F);
    EXPECT_EQ(st.max_cut, MISSING_F);
    EXPECT_EQ(st.min_cut, MISSING_F);
    EXPECT_EQ(st.scale, 1);
    EXPECT_EQ(st.dash, 0);
    EXPECT_EQ(st.label_skip, 2);
    EXPECT_EQ(st.ext_radius, 2);
    EXPECT_EQ(st.x_label_space, MISSING);
    EXPECT_EQ(st.over, 0);
    EXPECT_EQ(st.x_skip, 1);
    EXPECT_EQ(st.y_skip, 1);
    EXPECT_EQ(CONT_get_fill_pat(), MISSING);
    EXPECT_STREQ(st.format.data(), "");
    EXPECT_EQ(CONT_get_values(nullptr), 0);
    EXPECT_STREQ(st.cont_label[0].data(), "");
    EXPECT_EQ(CONT_set_fill_colors("1-3", 1), 0);  // may build again
    // The plot parameters' settings stay.
    EXPECT_EQ(CONT_get_bar(), 2);
    EXPECT_EQ(st.bar_max, 100);
    EXPECT_EQ(st.bar_min, 0);
    EXPECT_EQ(st.x_off, 0.5f);
    EXPECT_EQ(st.y_off, -1);
    EXPECT_EQ(st.draw_grid, 1);
}

TEST_F(ContTest, TypesFormatsAndCutoffs)
{
    CONT_reset();
    CONT_state &st = CONT_st();
    CONT_set_type(52);
    EXPECT_EQ(CONT_get_type(), 15);
    struct Case {
        int type;
        int want_type, want_dash;
    } cases[] = {{12, 12, 0}, {13, 12, 1}, {14, 12, -1}, {15, 15, 0}, {16, 16, 0}, {17, 17, 0}, {11, 99, 0}};
    for (const Case &c : cases) {
        CONT_set_type(99);
        CONT_set_dash(0);
        CONT_set_format(c.type, "fmt");
        EXPECT_EQ(CONT_get_type(), c.want_type) << c.type;
        EXPECT_EQ(st.dash, c.want_dash) << c.type;
    }
    // The format text keeps 99 characters; NULL empties it.
    const std::string long_text(150, 'f');
    CONT_set_format(0, long_text.c_str());
    EXPECT_EQ(std::string(st.format.data()), long_text.substr(0, 99));
    CONT_set_format(0, nullptr);
    EXPECT_STREQ(st.format.data(), "");

    // Only the cut-offs given are stored.
    CONT_set_cutoff(MISSING_F, 0);
    EXPECT_EQ(st.min_cut, 0);
    EXPECT_EQ(st.max_cut, MISSING_F);
    CONT_set_cutoff(50, MISSING_F);
    EXPECT_EQ(st.min_cut, 0);
    EXPECT_EQ(st.max_cut, 50);
}

TEST_F(ContTest, AutomaticInterval)
{
    struct Case {
        float max, min;
        int num;
        float want;
    } cases[] = {
        {150, 0, 14, 20}, {15, 0, 14, 2}, {2, 0, 14, 0.2f}, {1, 0, 14, 0.08f}, {5, 5, 14, 1},
        // A gap that is a round number stays that number.
        {1.4f, 0, 14, 0.1f}, {140, 0, 14, 10},
        {15000, 0, 10, 2000}, {100, 0, 0, 100}, {0.0015f, 0, 10, 0.0002f}, {0.00003f, 0, 1, 0.00003f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(CONT_calc_intrvl(c.max, c.min, c.num), c.want, c.want * 1e-5) << c.max << " " << c.min << " " << c.num;
}

TEST_F(ContTest, LevelExtent)
{
    CONT_state &st = CONT_st();
    struct Case {
        float base;
        float conlo, conhi;
        int num;
    } cases[] = {{MISSING_F, 0, 100, 10}, {5, -5, 105, 11}};
    for (const Case &c : cases) {
        CONT_reset();
        CONT_set_range(97, 3);
        CONT_set_intrvl(10);
        CONT_set_base(c.base);
        ASSERT_EQ(CONT_set_cont_ext(nullptr), 0);
        EXPECT_EQ(st.conlo, c.conlo) << c.base;
        EXPECT_EQ(st.conhi, c.conhi) << c.base;
        EXPECT_EQ(CONT_get_num_cont(), c.num) << c.base;
        EXPECT_EQ(st.cbase, c.base == MISSING_F ? c.conlo : c.base);
    }

    // A constant field with automatic interval over 15 bands.
    build("1-15", MISSING_F, 0);
    CONT_set_range(0, 0);
    ASSERT_EQ(CONT_set_cont_ext(nullptr), 0);
    EXPECT_EQ(CONT_get_intrvl(), 1);
    EXPECT_EQ(st.conlo, 0);
    EXPECT_EQ(st.conhi, 1);
    EXPECT_EQ(CONT_get_num_cont(), 1);

    // No range and no grid: nothing known, nothing changed.
    CONT_reset();
    EXPECT_EQ(CONT_set_cont_ext(nullptr), -1);
    EXPECT_EQ(st.conlo, MISSING_F);
    EXPECT_EQ(CONT_get_intrvl(), MISSING_F);

    // The range of a grid's values (missing ones left out), the interval
    // from "con_interval".
    CONT_reset();
    RES_put("con_interval", "5");
    float values[] = {12, MISSING_F, -3, 7, 40, MISSING_F};
    GRD_report grid{};
    DOM_init(&grid.domain);
    grid.domain.nx = 3;
    grid.domain.ny = 2;
    grid.grid = values;
    ASSERT_EQ(CONT_set_cont_ext(&grid), 0);
    EXPECT_EQ(st.grid_max, 40);
    EXPECT_EQ(st.grid_min, -3);
    EXPECT_EQ(CONT_get_intrvl(), 5);
    EXPECT_EQ(st.conlo, -5);
    EXPECT_EQ(st.conhi, 45);

    // Grid values without any interval keep it unset.
    CONT_reset();
    RES_reset();
    CONT_set_type(17);
    CONT_set_range(10, 0);
    ASSERT_EQ(CONT_set_cont_ext(nullptr), 0);
    EXPECT_EQ(CONT_get_intrvl(), MISSING_F);

    // Explicit levels give the lowest level and the band origin.
    CONT_reset();
    build_kept("2:red,4:blue");
    ASSERT_EQ(CONT_set_cont_ext(nullptr), 0);
    EXPECT_EQ(st.conlo, 2);
    EXPECT_EQ(st.cbase, 2);
}

TEST_F(ContTest, BandOriginTakesAMissingBase)
{
    // Bands cycle from the base even when it is unset (-9999): with an
    // interval of 10 and 15 bands, 1 lies in band floor(10000.1 / 10) mod 15.
    build("1-15", MISSING_F, 10);
    EXPECT_EQ(colour_of(1), 1000 % 15 + 1);
}

// An entry that gives no band is left out and said, in a list and in a
// level file alike: a level that is a number followed by other characters
// ("270x:cyan"), a colour name the table lacks ("270:nosuch") and a '#'
// colour of the wrong length.  Before, the file left "270x:cyan" out
// without a word, and "270:nosuch" was drawn in the line colour (white)
// after "the default colour is used", in a file and in a list.  A list
// says each entry; a file says its entries in one message naming it.
TEST_F(ContTest, EntriesThatGiveNoBandAreLeftOutAndSaid)
{
    auto dir = std::filesystem::temp_directory_path() / ("cont_left_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    RES_put("file_path", dir.c_str());
    const std::string left = "CONT_decode_fill_color: ";
    const struct {
        const char *bad;  // the entry between 260:blue and 280:red
        std::string said;
    } cases[] = {
        {"270x:cyan", left + "Invalid level: 270x:cyan: the entry is left out\n"},
        {"270:nosuch", left + "Invalid colour: 270:nosuch: nosuch names no colour, the entry is left out\n"},
        {"270:co=nosuch:wi=2", left + "Invalid colour: 270:co=nosuch:wi=2: nosuch names no colour, the entry is "
                                      "left out\n"},
        {"270:#12345", left + "Invalid colour: 270:#12345: #12345 names no colour, the entry is left out\n"},
        {"270:\x1b[2Jnosuch", left + "Invalid colour: 270:\\x1b[2Jnosuch: \\x1b[2Jnosuch names no colour, the "
                                     "entry is left out\n"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.bad);
        const std::string list = std::string("260:blue,") + k.bad + ",280:red";
        std::ofstream(dir / "levels") << "260:blue\n" << k.bad << "\n280:red\n";
        for (const bool file : {false, true}) {
            messages().clear();
            build(file ? "levels" : list.c_str());
            ASSERT_EQ(messages().size(), 1u) << (file ? "file" : "list");
            EXPECT_EQ(messages()[0].second,
                      file ? "CONT_set_fill_colors: levels: 1 of its 3 entries give no band and are left out (the "
                             "first: " + string_printable(k.bad) + ")\n"
                           : k.said);
            // Two bands: the entry's level is no boundary, and no value is
            // drawn in a colour the entry did not name.
            EXPECT_EQ(CONT_get_num_cont(), 2);
            EXPECT_EQ(colour_of(259), -1);
            EXPECT_EQ(colour_of(270), BLUE);
            EXPECT_EQ(colour_of(279), BLUE);
            EXPECT_EQ(colour_of(285), RED);
        }
    }
    // A colour the entry names beside one the table lacks is its colour,
    // as the attribute text reads it; "none" is no colour on purpose.
    messages().clear();
    build("260:blue,270:green:co=nosuch,280:none,290:red");
    EXPECT_EQ(colour_of(275), GREEN);
    EXPECT_EQ(colour_of(285), -1);
    for (const auto &m : messages()) EXPECT_EQ(m.second.find("Invalid"), std::string::npos) << m.second;
    std::filesystem::remove_all(dir);
}
