// The colour bar: box geometry, band colours in order, the label step and
// end label, the refusals (too many levels, no interval, no room), explicit
// levels, the caption as plain text, the level under a page point and the
// blinking of a band's colour.  The kernel draws into a text metafile and
// every primitive is recorded; the page and the map plane are the unit
// square, the plot viewport 0.1..0.9 in both directions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "zevgks.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {
// 16 colours: black, white and 14 more; bands use 1 to 15.
constexpr const char *kColours =
    "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\nyellow 1 1 0\ncyan 0 1 1\n"
    "magenta 1 0 1\nc8 0.5 0 0\nc9 0 0.5 0\nc10 0 0 0.5\nc11 0.5 0.5 0\nc12 0 0.5 0.5\n"
    "c13 0.5 0 0.5\nc14 0.5 0.5 0.5\nc15 0.25 0.25 0.25\n";

struct Prim {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
    int color;
    int line_type;
};

std::vector<Prim> &prims()
{
    static std::vector<Prim> p;
    return p;
}

void record(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    if (std::string(prim) == "gmessage") return;
    prims().push_back({prim, std::vector<Gpt>(pts, pts + num), text ? text : "", color, gks_ws().line.line_type});
}

std::vector<Prim> of(const char *kind)
{
    std::vector<Prim> out;
    for (const Prim &p : prims())
        if (p.prim == kind) out.push_back(p);
    return out;
}

std::string trim(const std::string &s)
{
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Expected geometry for the viewport 0.1..0.9 over a plot area 0..1.
constexpr float XMIN = 0.1f + 0.03f * 0.8f, XMAX = 0.5f;
constexpr float YMAX = 0.1f - 0.15f * 0.035f, YMIN = 0.1f - 0.035f;
constexpr float MID = (YMIN + YMAX) / 2;

std::vector<float> &sleeps()
{
    static std::vector<float> s;
    return s;
}
int fake_sleep(float secs)
{
    sleeps().push_back(secs);
    return 0;
}

class ContBar : public ::testing::Test {
protected:
    dispfix::Kernel kernel;

    void SetUp() override
    {
        dispfix::reset_modules();
        GPH_clear_state();
        const Glim view{0.1f, 0.9f, 0.1f, 0.9f};
        ASSERT_NO_FATAL_FAILURE(kernel.open("cont_bar", kColours, view, record));
        // The page and the map plane are both the unit square.
        const Glim unit{0, 1, 0, 1};
        for (int t = 1; t <= 2; ++t) {
            gset_win(t, &unit);
            gset_vp(t, &unit);
        }
        prims().clear();
        sleeps().clear();
        kernel.record();
    }
    void TearDown() override
    {
        CONT_set_sleep(nullptr);
        kernel.close();
    }
    // Colour fill over the data range with 15 bands in colours 1 to 15.
    static void fill_15(float max, float min)
    {
        ASSERT_EQ(CONT_set_fill_colors("1-15", 1), 0);
        CONT_set_type(15);
        CONT_set_range(max, min);
    }
};

// The numbers under one bar share one format: as many decimals as the
// levels need to be written as they are, and no more than two significant
// digits of the finest level give.
TEST_F(ContBar, OneNumberFormatABar)
{
    const struct {
        float intrvl, max, min;
        std::vector<std::string> want;  // every text, end label included
    } cases[] = {
        {5, 14, 0, {"0", "5", "10", "15"}},                // not "5.0" beside "10"
        {2.5f, 9, 0, {"0.0", "2.5", "5.0", "7.5", "10.0"}},  // not "10" beside "7.5"
        {0.25f, 0.7f, 0, {"0.00", "0.25", "0.50", "0.75"}},
        {20, 270, 200, {"200", "220", "240", "260", "280"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.intrvl);
        CONT_init();
        ASSERT_EQ(CONT_set_fill_colors("1-15", 1), 0);
        CONT_set_type(15);
        CONT_set_range(c.max, c.min);
        CONT_set_intrvl(c.intrvl);
        prims().clear();
        ASSERT_EQ(CONT_draw_bar(1, ""), 0);
        std::vector<std::string> got;
        for (const Prim &t : of("gtext")) got.push_back(trim(t.text));
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(ContBar, FifteenBandsOverTheDataRange)
{
    fill_15(140, 0);
    ASSERT_EQ(CONT_draw_bar(1, ""), 0);
    const CONT_state &st = CONT_st();
    EXPECT_FLOAT_EQ(st.intrvl, 10);
    EXPECT_FLOAT_EQ(st.conlo, 0);
    EXPECT_EQ(st.num_cont, 15);
    const float inc = (XMAX - XMIN) / 15;
    EXPECT_NEAR(st.bar_inc, inc, 1e-6);

    // One box per band, upper half of the bar, colours 1..15 in order.
    const auto boxes = of("gfill_area");
    ASSERT_EQ(boxes.size(), 15u);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(boxes[k].color, k + 1) << k;
        EXPECT_NEAR(boxes[k].pts[0].x, XMIN + k * inc, 1e-5) << k;
        EXPECT_NEAR(boxes[k].pts[0].y, YMAX, 1e-5);
        EXPECT_NEAR(boxes[k].pts[2].x, XMIN + (k + 1) * inc, 1e-5) << k;
        EXPECT_NEAR(boxes[k].pts[2].y, MID, 1e-5);
    }
    // A label under every second box, then 150 at the right end.
    const auto texts = of("gtext");
    ASSERT_EQ(texts.size(), 9u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(trim(texts[i].text), std::to_string(20 * i));
        EXPECT_NEAR(texts[i].pts[0].x, XMIN + 2 * i * inc, 1e-5);
        EXPECT_NEAR(texts[i].pts[0].y, YMIN, 1e-5);
    }
    EXPECT_EQ(trim(texts[8].text), "150");
    EXPECT_NEAR(texts[8].pts[0].x, XMAX, 1e-5);
    EXPECT_NEAR(gks_ws().text.text_height, 0.35f * (YMAX - YMIN), 1e-6);
    // The frame in the text colour (white) round the boxes.
    const auto lines = of("gpolyline");
    ASSERT_FALSE(lines.empty());
    const Prim &frame = lines.back();
    EXPECT_EQ(frame.color, 1);
    ASSERT_EQ(frame.pts.size(), 5u);
    EXPECT_NEAR(frame.pts[0].x, XMIN, 1e-5);
    EXPECT_NEAR(frame.pts[2].x, XMAX, 1e-5);
}

TEST_F(ContBar, FortyLevelsLabelEveryThirdBox)
{
    fill_15(395, 0);
    CONT_set_intrvl(10);
    ASSERT_EQ(CONT_draw_bar(1, ""), 0);
    EXPECT_EQ(CONT_st().num_cont, 40);
    const auto texts = of("gtext");
    ASSERT_EQ(texts.size(), 15u);  // k = 0, 3, ..., 39 and the end label
    EXPECT_EQ(trim(texts[1].text), "30");
    EXPECT_EQ(trim(texts[13].text), "390");
    EXPECT_EQ(trim(texts[14].text), "400");
    // Bands repeat after the 15th.
    const auto boxes = of("gfill_area");
    ASSERT_EQ(boxes.size(), 40u);
    EXPECT_EQ(boxes[15].color, 1);
}

TEST_F(ContBar, RefusedBars)
{
    struct Case {
        const char *name;
        void (*setup)();
    } cases[] = {
        {"201 levels", [] { CONT_set_intrvl(10); CONT_set_range(2005, 0); }},
        {"interval 0 between explicit levels", [] {
             CONT_reset_fill_set();
             ASSERT_EQ(CONT_set_fill_colors("5:red,5:green,10:blue", 1), 0);
         }},
        {"no data range", [] { CONT_set_range(MISSING_F, MISSING_F); }},
        {"gap of 0.005 below the plot", [] {
             const Glim view{0.1f, 0.9f, 0.005f, 0.9f};
             PLT_set_view(&view);
         }},
    };
    for (const Case &c : cases) {
        CONT_reset();
        fill_15(140, 0);
        // A bar shown before: the refused one must not leave it readable.
        ASSERT_EQ(CONT_draw_bar(1, ""), 0);
        CONT_reset();
        fill_15(140, 0);
        c.setup();
        prims().clear();
        EXPECT_EQ(CONT_draw_bar(1, ""), -1) << c.name;
        EXPECT_TRUE(prims().empty()) << c.name;
        EXPECT_EQ(CONT_get_bar_value(XMIN + 0.001f, MID), MISSING_F) << c.name;
        const Glim view{0.1f, 0.9f, 0.1f, 0.9f};
        PLT_set_view(&view);
    }
    // Full-page labels put the bar inside the viewport: a small gap is fine.
    CONT_reset();
    fill_15(140, 0);
    const Glim low{0.1f, 0.9f, 0.005f, 0.9f};
    PLT_set_view(&low);
    PLT_set_full_lab(1);
    EXPECT_EQ(CONT_draw_bar(1, ""), 0);
    EXPECT_NEAR(CONT_st().bar_lim.y_max, 0.005f + 0.035f, 1e-6);
    EXPECT_NEAR(CONT_st().bar_lim.y_min, 0.005f + 0.15f * 0.035f, 1e-6);
    PLT_set_full_lab(0);
    EXPECT_EQ(CONT_draw_bar(2, ""), -1);
}

TEST_F(ContBar, ExplicitLevelsAndTheirLabels)
{
    ASSERT_EQ(CONT_set_fill_colors("0:red,5:green:la=five,10:blue", 1), 0);
    CONT_set_type(15);
    ASSERT_EQ(CONT_draw_bar(1, ""), 0);
    const auto texts = of("gtext");
    ASSERT_EQ(texts.size(), 3u);  // no end label
    EXPECT_EQ(trim(texts[0].text), "0");
    EXPECT_EQ(trim(texts[1].text), "five");
    EXPECT_EQ(trim(texts[2].text), "10");
    const auto boxes = of("gfill_area");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].color, 2);
    EXPECT_EQ(boxes[1].color, 3);
    EXPECT_EQ(boxes[2].color, 4);
    const float inc = (XMAX - XMIN) / 3;
    EXPECT_FLOAT_EQ(CONT_get_bar_value(XMIN + 2.5f * inc, MID), 10);
    EXPECT_FLOAT_EQ(CONT_get_bar_value(XMIN + 0.5f * inc, YMIN), 0);
}

TEST_F(ContBar, ValueUnderAPagePoint)
{
    EXPECT_EQ(CONT_get_bar_value(0.3f, MID), MISSING_F);  // no bar yet
    fill_15(140, 0);
    ASSERT_EQ(CONT_draw_bar(1, ""), 0);
    const float inc = (XMAX - XMIN) / 15;
    struct Case {
        float x, y, want;
    } cases[] = {
        {XMIN + 2.5f * inc, MID, 20},          // third box: conlo + 2 * interval
        {XMIN + 0.1f * inc, YMAX, 0},          // first box, top edge
        {XMAX - 0.1f * inc, YMIN, 140},        // last box, label half
        {XMIN - 0.01f, MID, MISSING_F},        // left of the bar
        {XMIN + 2.5f * inc, YMAX + 0.01f, MISSING_F},  // above it
        {XMAX + 0.01f, MID, MISSING_F},        // right of it
    };
    for (const Case &c : cases) EXPECT_FLOAT_EQ(CONT_get_bar_value(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(ContBar, BarRangeAndBaseList)
{
    // Without a bar range, '>' raises the base and the low end.
    fill_15(140, 0);
    CONT_set_intrvl(10);
    RES_put("con_base", ">50");
    ASSERT_EQ(CONT_draw_bar(1, ""), 0);
    EXPECT_FLOAT_EQ(CONT_st().conlo, 50);
    EXPECT_EQ(CONT_st().num_cont, 10);
    // With a bar range the range decides; '>' and '<' items are ignored.
    CONT_reset();
    fill_15(140, 0);
    CONT_set_intrvl(10);
    CONT_set_bar_range(100, 20);
    RES_put("con_base", ">50,<60");
    ASSERT_EQ(CONT_draw_bar(1, ""), 0);
    EXPECT_FLOAT_EQ(CONT_st().conlo, 20);
    EXPECT_EQ(CONT_st().num_cont, 9);
    EXPECT_FLOAT_EQ(CONT_st().base, MISSING_F);
    // A plain item is the base.
    CONT_reset();
    fill_15(140, 0);
    CONT_set_intrvl(10);
    RES_put("con_base", "5");
    ASSERT_EQ(CONT_draw_bar(1, ""), 0);
    EXPECT_FLOAT_EQ(CONT_st().conlo, -5);
}

TEST_F(ContBar, CaptionIsPlainText)
{
    fill_15(140, 0);
    ASSERT_EQ(CONT_draw_bar(1, "T %d %s 100%"), 0);
    const auto texts = of("gtext");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "T %d %s 100%");
    EXPECT_NEAR(texts.back().pts[0].x, 0.9f, 1e-6);
    EXPECT_NEAR(texts.back().pts[0].y, 0.09f, 1e-6);
}

TEST_F(ContBar, LineSamplesForLineContours)
{
    // Type 12: no boxes; each box's right edge in the next band's colour
    // when the contours have no colour; dash mode -1 dashes levels below 0.
    ASSERT_EQ(CONT_set_fill_colors("1-15", 1), 0);
    CONT_set_type(12);
    CONT_set_dash(-1);
    CONT_set_intrvl(10);
    CONT_set_range(15, -15);
    RES_put("color_cont", "-1");
    ASSERT_EQ(CONT_draw_bar(1, ""), 0);
    EXPECT_TRUE(of("gfill_area").empty());
    auto lines = of("gpolyline");
    ASSERT_EQ(lines.size(), 5u);  // 4 samples (-20, -10, 0, 10) and the frame
    const int first = CONT_st().con_off - 3;  // band of the first box
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lines[k].color, 1 + (first + k + 1 + 15) % 15) << k;
        EXPECT_EQ(lines[k].line_type, k < 2 ? 2 : 1) << k;
    }
}

TEST_F(ContBar, FlashBlinksTheBandUnderThePointer)
{
    CONT_set_sleep(fake_sleep);
    fill_15(140, 0);
    ASSERT_EQ(CONT_set_cont_ext(nullptr), 0);  // as the plot set-up does
    ASSERT_EQ(CONT_draw_bar(1, ""), 0);
    const float inc = (XMAX - XMIN) / 15;
    char ev[] = "f-Alt";
    EXPECT_EQ(CONT_flash_value(ev, XMIN + 2.5f * inc, MID), 0);
    // Eight half-second waits; the colours themselves are checked on a
    // real window (the metafile keeps no colour representations).
    EXPECT_EQ(sleeps(), std::vector<float>(8, 0.5f));

    // Off the bar, another event, or no event: nothing happens.
    sleeps().clear();
    char other[] = "v-Alt";
    EXPECT_EQ(CONT_flash_value(ev, XMIN - 0.01f, MID), 0);
    EXPECT_EQ(CONT_flash_value(other, XMIN + 2.5f * inc, MID), 0);
    EXPECT_EQ(CONT_flash_value(nullptr, XMIN + 2.5f * inc, MID), 0);
    EXPECT_TRUE(sleeps().empty());
}

}  // namespace
