// Polylines and fill areas on the X window: pixels of lines, widths, dash
// lists, exclusive-or rectangles, solid and patterned fills, and the
// errors of their setters.
#include "x11_draw_fixture.h"

#include "graphics/gks_xline.h"

#include <cmath>

using namespace draw_fixture;

namespace {
// The empty classes only give each group of tests its own suite name; set-up and helpers come from
// DrawWindow.
class Lines : public DrawWindow {};
class Fills : public DrawWindow {};

// Transformation 0 maps the unit square onto 511 x 511 pixels.
int px(float x) { return static_cast<int>(xW_p(x) + 0.5f); }
// Adding 0.5 before the cast rounds a non-negative pixel position to the nearest one, since the
// cast alone cuts off the fraction.
int py(float y) { return static_cast<int>(yW_p(y) + 0.5f); }
}  // namespace

TEST_F(Lines, RedLineAcrossTheWindow)
{
    ASSERT_EQ(gset_line_colr_ind(RED), 0);
    Gpt pts[2] = {{0, 0.5f}, {1, 0.5f}};
    ASSERT_EQ(gpolyline(2, pts), 0);
    // Half of 511 is 255.5, which rounds to row 256. A line of default width covers that row
    // alone, so rows 255 and 257 must stay black.
    for (int x : {0, 100, 256, 511}) EXPECT_TRUE(is(x, 256, RED)) << x;
    EXPECT_TRUE(is(100, 255, BLACK));
    EXPECT_TRUE(is(100, 257, BLACK));
    EXPECT_TRUE(is(520, 256, BLACK));  // clipped to the viewport
    // Only the drawing call leaves a trace record; setting the colour adds none.
    ASSERT_EQ(traced().size(), 1u);
    EXPECT_EQ(traced()[0].prim, "gpolyline");
    EXPECT_EQ(traced()[0].color, RED);
    EXPECT_EQ(traced()[0].pts.size(), 2u);
    EXPECT_EQ(captured(), "");
}

TEST_F(Lines, ErrorsLeaveTheStateAlone)
{
    Gpt one = {0.5f, 0.5f};
    EXPECT_EQ(gpolyline(1, &one), -1);
    // Index 20 and index 300 fail with different messages: the first is a valid index without a
    // colour, the second is no index at all.
    EXPECT_EQ(gset_line_colr_ind(20), -1);
    EXPECT_EQ(gset_line_colr_ind(300), -1);
    EXPECT_EQ(gset_linewidth(-1), -1);
    EXPECT_EQ(gset_linetype(-2), -1);
    // The messages come in call order, each closed by an empty line, so this one string also
    // checks that every failed call reports exactly once.
    EXPECT_EQ(captured(), "gpolyline: invalid number of points: 1\n\n"
                          "gset_line_colr_ind: color index not initialized\n\n"
                          "gset_line_colr_ind: invalid color index: 300\n\n"
                          "gset_linewidth: invalid line width: -1.000000\n\n"
                          "gset_linetype: invalid line type: -2\n\n");
    EXPECT_EQ(gget_line_colr(), 1u);
    EXPECT_TRUE(traced().empty());
    // A print colour stands for colour 1 on the window.
    ASSERT_EQ(gset_line_colr_ind(RED), 0);
    // RED is set first so that the change to colour 1 shows. 503 is accepted although 300 is
    // refused.
    ASSERT_EQ(gset_line_colr_ind(503), 0);
    EXPECT_EQ(gget_line_colr(), 1u);
}

TEST_F(Lines, OutsideTheWindowNothingIsDrawn)
{
    // All three x values lie left of 0, so the whole polyline misses the window. That counts as
    // success, not as an error, and leaves no trace.
    Gpt left[3] = {{-2, 0.2f}, {-1, 0.5f}, {-1.5f, 0.9f}};
    EXPECT_EQ(gpolyline(3, left), 0);
    EXPECT_TRUE(traced().empty());
    // A line touching the window is drawn whole and clipped.
    Gpt touching[2] = {{-1, 0.25f}, {0, 0.25f}};
    EXPECT_EQ(gpolyline(2, touching), 0);
    EXPECT_EQ(traced().size(), 1u);
}

TEST_F(Lines, WidthTypeAndManyPoints)
{
    gset_line_colr_ind(GREEN);
    ASSERT_EQ(gset_linewidth(5), 0);
    Gpt h[2] = {{0.1f, 0.5f}, {0.9f, 0.5f}};
    gpolyline(2, h);
    // Width 5 centred on row 256 covers rows 254 to 258. Rows 253 and 259 are left unchecked.
    for (int y = 254; y <= 258; ++y) EXPECT_TRUE(is(200, y, GREEN)) << y;
    EXPECT_TRUE(is(200, 252, BLACK));
    EXPECT_TRUE(is(200, 260, BLACK));

    // Dashed: 6 on, 6 off along the line.
    gset_linewidth(0);
    ASSERT_EQ(gset_linetype(2), 0);
    Gpt d[2] = {{0, 0.25f}, {1, 0.25f}};
    gpolyline(2, d);
    const int row = py(0.25f);
    std::string runs;
    // The line starts at pixel 0, so the dashes do too: 48 pixels hold four periods of 12.
    for (int x = 0; x < 48; ++x) runs += is(x, row, GREEN) ? '#' : '.';
    EXPECT_EQ(runs, "######......######......######......######......");
    // Type 7 keeps the previous dash list; type 1 draws solid again.
    gset_linetype(7);
    Gpt d7[2] = {{0, 0.75f}, {1, 0.75f}};
    gpolyline(2, d7);
    // With the 6 on, 6 off list still in force, pixel 3 falls in the first dash and pixel 8 in the
    // first gap. The solid line below is checked at pixel 8 for the same reason.
    EXPECT_TRUE(is(3, py(0.75f), GREEN));
    EXPECT_TRUE(is(8, py(0.75f), BLACK));
    gset_linetype(1);
    Gpt s[2] = {{0, 0.1f}, {1, 0.1f}};
    gpolyline(2, s);
    EXPECT_TRUE(is(8, py(0.1f), GREEN));

    // A polyline of more points than the fixed array holds.
    std::vector<Gpt> zig;
    for (int i = 0; i < 25; ++i) zig.push_back({0.04f * i, i % 2 ? 0.6f : 0.65f});
    gset_line_colr_ind(BLUE);
    EXPECT_EQ(gpolyline(25, zig.data()), 0);
    // Point 4 is a corner of the zigzag at (0.16, 0.65), so both segments that meet there pass
    // through the checked pixel.
    EXPECT_TRUE(is(px(zig[4].x), py(zig[4].y), BLUE));
    EXPECT_EQ(traced().back().pts.size(), 25u);
}

TEST_F(Lines, XorRectangleAndLine)
{
    gset_line_colr_ind(WHITE);
    // The corners are the upper right and lower left ones, so gxrect has to sort them into x 20 to
    // 50 and y 10 to 40.
    XPoint a = {50, 10}, b = {20, 40};
    gxrect(gget_base_window(), &a, &b);
    // Xlib buffers requests; XSync sends them and waits until the server has handled them, so the
    // pixels read next are up to date.
    XSync(gget_display(), False);
    for (auto [x, y] : {std::pair{20, 10}, {50, 10}, {20, 40}, {50, 40}, {35, 10}, {20, 25}})
        EXPECT_TRUE(is(x, y, WHITE)) << x << "," << y;
    EXPECT_TRUE(is(35, 25, BLACK));
    EXPECT_TRUE(is(51, 25, BLACK));
    // Exclusive or: drawing the same line twice leaves nothing.
    ASSERT_EQ(gset_line_gc_func(6), 0);
    EXPECT_EQ(gget_line_gc_func(), 6);
    XPoint c = {100, 100}, d = {200, 100};
    gxline(gget_base_window(), &c, &d);
    XSync(gget_display(), False);
    // The exclusive or mixes the line colour with the pixel below, so the test asks only that the
    // pixel is no longer black.
    EXPECT_FALSE(is(150, 100, BLACK));
    gxline(gget_base_window(), &c, &d);
    XSync(gget_display(), False);
    EXPECT_TRUE(is(150, 100, BLACK));
    // 3 is GXcopy, plain overwriting, as 6 is GXxor.
    gset_line_gc_func(3);
}

TEST_F(Lines, RedefinedColourFollowsTheCurrentLine)
{
    gset_line_colr_ind(RED);
    Gpt a[2] = {{0, 0.3f}, {1, 0.3f}};
    gpolyline(2, a);
    // The pixel value is saved now because colour(RED) gives the new one after the redefinition.
    const unsigned long old_red = colour(RED);
    const Gcolr_rep teal{0, 0.5f, 0.5f};
    ASSERT_EQ(gset_colr_rep(1, RED, &teal), 0);
    Gpt b[2] = {{0, 0.7f}, {1, 0.7f}};
    gpolyline(2, b);
    EXPECT_TRUE(is(100, py(0.7f), RED));  // the new colour without setting it again
    // Shared colours (true colour): what was drawn keeps its colour.
    EXPECT_EQ(pixel(100, py(0.3f)), old_red);
    EXPECT_NE(colour(RED), old_red);
    EXPECT_EQ(gget_line_print_bold(), 1);
    gset_line_print_bold(-3);
    EXPECT_EQ(gget_line_print_bold(), 1);
    gset_line_print_bold(2);
    EXPECT_EQ(gget_line_print_bold(), 2);
}

TEST_F(Fills, PatternPaintsItsPixelsAndKeepsTheGaps)
{
    // A solid green ground comes first, so that pixels the pattern skips can be told from those it
    // paints.
    gset_fill_colr_ind(GREEN);
    Gpt box[4] = {{0.1f, 0.1f}, {0.6f, 0.1f}, {0.6f, 0.6f}, {0.1f, 0.6f}};
    ASSERT_EQ(gfill_area(4, box), 0);
    ASSERT_EQ(gset_fill_int_style(GPAT), 0);
    ASSERT_EQ(gset_fill_style_ind(5), 0);
    gset_fill_colr_ind(RED);
    ASSERT_EQ(gfill_area(4, box), 0);
    int red = 0, green = 0;
    for (int y = 250; y < 266; ++y)
        for (int x = 100; x < 116; ++x) {
            // gfill_test gets window pixels, not offsets in the box, so the pattern is anchored to
            // the window. The counts below, 128 of 256 each, rule out a pattern that is all set or
            // all clear.
            const bool set = gfill_test(5, x, y) != 0;
            EXPECT_TRUE(is(x, y, set ? RED : GREEN)) << x << "," << y;
            (set ? red : green)++;
        }
    EXPECT_EQ(red, 128);
    EXPECT_EQ(green, 128);
    // Hollow keeps the X fill style it finds (still the pattern).
    ASSERT_EQ(gset_fill_int_style(GHOLLOW), 0);
    gset_fill_colr_ind(BLUE);
    gfill_area(4, box);
    // Pixel 100 is set in the pattern and turns blue; pixel 102 is a gap and keeps the green of
    // the first fill.
    EXPECT_TRUE(is(100, 250, BLUE));
    EXPECT_TRUE(is(102, 250, GREEN));
    // Solid again: every pixel.
    gset_fill_int_style(GSOLID);
    gfill_area(4, box);
    EXPECT_TRUE(is(102, 250, BLUE));
}

TEST_F(Fills, ErrorsAndPrintColours)
{
    EXPECT_EQ(gset_fill_style_ind(20), -1);
    EXPECT_EQ(gset_fill_style_ind(-1), -1);
    EXPECT_EQ(gset_fill_colr_ind(30), -1);
    Gpt one = {0.5f, 0.5f};
    EXPECT_EQ(gfill_area(1, &one), -1);
    // A null point list is refused with the message for a bad count, even though 3 is a valid
    // count.
    EXPECT_EQ(gfill_area(3, nullptr), -1);
    EXPECT_EQ(captured(), "gset_fill_style_ind: invalid style index: 20\n\n"
                          "gset_fill_style_ind: invalid style index: -1\n\n"
                          "gset_fill_colr_ind: color index not initialized\n\n"
                          "gfill_area: invalid number of points: 1\n\n"
                          "gfill_area: invalid number of points: 3\n\n");
    EXPECT_TRUE(traced().empty());
    gset_fill_colr_ind(RED);
    EXPECT_EQ(gset_fill_colr_ind(507), 0);
    EXPECT_EQ(gget_fill_colr(), 1);
    gset_fill_print_solid(1);
    EXPECT_EQ(gget_fill_print_solid(), 1);
}

TEST_F(Fills, TwoPointAreaDrawsItsLine)
{
    gset_fill_colr_ind(WHITE);
    Gpt two[2] = {{0.2f, 0.5f}, {0.8f, 0.5f}};
    // Two points are the fewest accepted, and they enclose nothing, so just the line on row 256
    // appears.
    ASSERT_EQ(gfill_area(2, two), 0);
    EXPECT_TRUE(is(200, 256, WHITE));
    EXPECT_TRUE(is(200, 255, BLACK));
    EXPECT_TRUE(is(200, 257, BLACK));
    // Many points: a filled circle-like polygon.
    std::vector<Gpt> ring;
    for (int i = 0; i < 36; ++i) {
        // Steps of pi/18, or 10 degrees, close the ring after 36 points.
        const float a = static_cast<float>(i) * 3.14159265f / 18;
        ring.push_back({0.5f + 0.1f * std::cos(a), 0.25f + 0.1f * std::sin(a)});
    }
    gset_fill_colr_ind(BLUE);
    ASSERT_EQ(gfill_area(36, ring.data()), 0);
    EXPECT_TRUE(is(px(0.5f), py(0.25f), BLUE));
    // This point is 0.15 from the centre, outside the radius of 0.1.
    EXPECT_TRUE(is(px(0.5f), py(0.4f), BLACK));
    EXPECT_EQ(traced().back().color, BLUE);
    EXPECT_EQ(traced().back().prim, "gfill_area");
}
