// Markers drawn in the X window: the nine figures at their sizes, the drop
// shadow, the trace of the primitive and the attribute setters.
#include <gtest/gtest.h>

#include "../support/x11_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/mess.h"
#include "core/resrc.h"
#include "gks.h"
#include "graphics/gks_ws.h"

namespace {

// Drives the marker primitive against a real X window and checks the result pixel by pixel. A test
// sets the marker attributes, calls gpolymarker and then compares a Picture of the window with the
// background at offsets from the marker's centre pixel. The fixture opens the kernel and X
// workstation 1 before each test, and skips the test when no display can be reached. Kernel
// messages pass through capture into one shared string, which must be emptied before a test
// compares it whole.
std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

struct Box {
    // The limits start inverted so that the first pixel sets all four through min and max. A box
    // that met no pixel keeps x1 = -10000 below x0 = 10000, which empty() takes as nothing drawn.
    int x0 = 10000, y0 = 10000, x1 = -10000, y1 = -10000;
    bool empty() const { return x1 < x0; }
};

class GksMarkX : public ::testing::Test {
protected:
    Display *dpy = nullptr;
    unsigned long back = 0;
    Gpt centre = {};
    int cx = 0, cy = 0;  // its pixel

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dpy = XOpenDisplay(nullptr);
        if (!dpy) GTEST_SKIP() << "cannot connect to the X server";
        gks_ws_reset();
        RES_reset();
        captured.clear();
        MESS_set_writer(capture);
        unsetenv("zevinverse");
        gopen_gks(nullptr, 0);
        gset_cache(0);
        ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
        gset_cache(0);
        // Only the low 24 bits are kept, the same form as the black pixel in the shadow test, so
        // that bits above the colour cannot upset a comparison.
        back = gks_ws().back_colr & 0xffffff;
        // A quarter pixel off a pixel centre, so that the cut is clear.
        const float unit = xW_p(1.0f) - xW_p(0.0f);
        // unit is the number of pixels in one world unit along x, so 0.25 / unit is a quarter
        // pixel in world terms; at 500 pixels per unit it is 0.0005.
        centre = {0.5f + 0.25f / unit, 0.5f + 0.25f / unit};
        // Adding a half and cutting rounds to the nearest pixel: 320.25 becomes 320.75 and then
        // 320.
        cx = static_cast<int>(xW_p(centre.x) + 0.5f);
        cy = static_cast<int>(yW_p(centre.y) + 0.5f);
        // Messages from the opening are dropped, because the setter test compares the whole
        // captured text and not just a part of it.
        captured.clear();
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. A null dpy means that nothing was opened, so
        // there is nothing to close.
        if (!dpy) return;
        gset_font_drop(0);
        gclose_ws(1);
        gclose_gks();
        MESS_set_writer(nullptr);
        RES_reset();
        XCloseDisplay(dpy);
    }

    // The box of the drawn pixels within `r` of the centre.
    Box drawn(const Picture &pic, int r) const
    {
        Box b;
        // The result is relative to the centre, with y positive downwards. r must be larger than
        // the reach a test expects, since a figure that is too big would otherwise be cut to r and
        // pass: 20 serves for a reach of 5, 60 for 50.
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if (pic.at(x, y) != back) {
                    b.x0 = std::min(b.x0, x - cx);
                    b.x1 = std::max(b.x1, x - cx);
                    b.y0 = std::min(b.y0, y - cy);
                    b.y1 = std::max(b.y1, y - cy);
                }
        return b;
    }

    void mark(int type, float size)
    {
        // The window is cleared first, or the figure of the previous case would still count in the
        // box. A failed ASSERT here leaves only mark(), and the calling test goes on.
        gclear_ws(1, GALWAYS);
        ASSERT_EQ(gset_marker_type(type), 0);
        ASSERT_EQ(gset_marker_size(size), 0);
        ASSERT_EQ(gpolymarker(1, &centre), 0);
    }
};

using Offsets = std::vector<std::pair<int, int>>;

TEST_F(GksMarkX, NineFiguresAtSizeOne)
{
    // Size 1: drawn size 10 pixels, s = 5; y grows down the window.
    const struct {
        int type;
        const char *name;
        // Expected extent with both ends included, so a box from -5 to 5 is eleven pixels wide.
        Box box;
        // Pixels that must differ from the background and pixels that must equal it. They tell
        // apart figures with the same box: {3, 3} is set in the star but clear in the plus, and
        // {-5, 5} is set in the triangle but clear in the inverted one.
        Offsets on, off;
    } cases[] = {
        {1, "point", {0, 0, 1, 1}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}},
        {2, "plus", {-5, -5, 5, 5}, {{-5, 0}, {5, 0}, {0, -5}, {0, 5}}, {{3, 3}, {-5, -5}}},
        {3, "star", {-5, -5, 5, 5}, {{-5, 0}, {0, 5}, {3, 3}, {-3, 3}, {5, -5}}, {{-5, 2}}},
        {4, "circle", {-5, -5, 5, 5}, {{-5, 0}, {5, 0}, {0, -5}, {0, 5}}, {{0, 0}, {-5, -5}}},
        {5, "x", {-5, -5, 5, 5}, {{-5, -5}, {5, 5}, {5, -5}, {-5, 5}, {0, 0}}, {{-5, 0}}},
        {6, "square", {-5, -5, 5, 5}, {{-5, -5}, {5, 5}, {-5, 0}, {0, 5}}, {{0, 0}}},
        {7, "triangle", {-5, -5, 5, 5}, {{-5, 5}, {5, 5}, {0, -5}, {0, 5}}, {{-5, -5}, {5, -5}, {0, 0}}},
        {8, "dot", {0, 0, 0, 0}, {{0, 0}}, {}},
        {9, "inverted triangle", {-5, -5, 5, 5}, {{-5, -5}, {5, -5}, {0, 5}, {0, -5}}, {{-5, 5}, {5, 5}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mark(c.type, 1.0f);
        Picture pic;
        const Box b = drawn(pic, 20);
        EXPECT_EQ(b.x0, c.box.x0);
        EXPECT_EQ(b.y0, c.box.y0);
        EXPECT_EQ(b.x1, c.box.x1);
        EXPECT_EQ(b.y1, c.box.y1);
        for (auto [x, y] : c.on) EXPECT_NE(pic.at(cx + x, cy + y), back) << x << "," << y;
        for (auto [x, y] : c.off) EXPECT_EQ(pic.at(cx + x, cy + y), back) << x << "," << y;
    }
}

TEST_F(GksMarkX, SizeScalesTheFigureAndOtherTypesDrawNothing)
{
    const struct {
        int type;
        float size;
        // Expected half extent: the size times 10 pixels, halved and cut to a whole number. Size
        // 2.3 gives 23 pixels and a reach of 11, size 0.5 gives 5 pixels and 2. The value -1 marks
        // the point, which does not scale.
        int reach;
    } cases[] = {{2, 10.0f, 50}, {2, 0.5f, 2}, {6, 2.3f, 11}, {1, 10.0f, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        mark(c.type, c.size);
        const Box b = drawn(Picture(), 60);
        if (c.reach < 0) {  // the point stays one unit whatever the size
            EXPECT_EQ(b.x1, 1);
            continue;
        }
        EXPECT_EQ(b.x0, -c.reach);
        EXPECT_EQ(b.x1, c.reach);
        EXPECT_EQ(b.y0, -c.reach);
        EXPECT_EQ(b.y1, c.reach);
    }

    // A static can be used in the lambda without a capture, which keeps the lambda convertible to
    // a plain function pointer. The assignment after it matters when the test is repeated in one
    // process.
    static int traced = 0;
    traced = 0;
    gset_trace([](const char *prim, int num, const Gpt *, const char *, int) {
        if (std::string(prim) == "gpolymarker") traced += num;
    });
    mark(10, 1.0f);
    gset_trace(nullptr);
    // Type 10 has no figure, yet the call succeeds and is traced with its one point: the trace
    // does not depend on pixels being drawn.
    EXPECT_TRUE(drawn(Picture(), 20).empty());
    EXPECT_EQ(traced, 1);
}

TEST_F(GksMarkX, ResetMakesAPlusOfFiftyPixels)
{
    // No size is set here, so the 50 pixels each way come from the reset height of 10: 10 times 10
    // pixels, halved.
    greset_marker();
    gset_marker_type(2);
    gclear_ws(1, GALWAYS);
    ASSERT_EQ(gpolymarker(1, &centre), 0);
    const Box b = drawn(Picture(), 60);
    EXPECT_EQ(b.x0, -50);
    EXPECT_EQ(b.x1, 50);
}

TEST_F(GksMarkX, DropShadowOfFourDrawsBlackCopiesBeforeTheMarker)
{
    // Colour index 1 draws red: the pixel the colour table keeps for it (the
    // background pixel stands for every index until that table exists).
    const unsigned long red = 0xff0000, grey = 0x808080;
    gks_ws().colr.color_ind[1] = static_cast<int>(red);
    gks_ws().back_colr = red;
    // The ground is painted grey, unlike both the red marker and the black copies, so that each
    // probe below can tell the three apart.
    XSetForeground(gget_display(), gget_root_gc(), grey);
    XFillRectangle(gget_display(), gget_draw_window(), gget_root_gc(), 0, 0, 640, 512);
    back = grey;

    gset_marker_type(6);
    gset_marker_size(1.0f);
    gset_font_drop(4);
    const float unit = xW_p(1.0f) - xW_p(0.0f);
    // The second marker lies 40 pixels to the right. Its left edge at 35 is well clear of the
    // first one's last copy, which ends at 8.
    const Gpt pts[2] = {centre, {centre.x + 40.0f / unit, centre.y}};
    ASSERT_EQ(gpolymarker(2, pts), 0);
    Picture pic;
    const unsigned long black = BlackPixel(dpy, DefaultScreen(dpy)) & 0xffffff;
    for (int dx : {0, 40}) {
        SCOPED_TRACE(dx);
        // Copy k lies k pixels right and k down, so its right edge is at 5 + k: 6, 7 and 8 for
        // copies 1 to 3. The bottom edge of copy 3 is row 8 from column -2 to 8, which the probe
        // at (2, 8) hits.
        const int x = cx + dx;
        EXPECT_EQ(pic.at(x + 5, cy), red);        // the right edge in colour
        EXPECT_EQ(pic.at(x + 6, cy), black);      // copies 1 to 3 beside it
        EXPECT_EQ(pic.at(x + 8, cy), black);
        EXPECT_EQ(pic.at(x + 9, cy), grey);       // no fifth copy
        EXPECT_EQ(pic.at(x, cy + 5), red);        // the bottom edge
        EXPECT_EQ(pic.at(x + 2, cy + 8), black);  // copy 3, moved down
        EXPECT_EQ(pic.at(x, cy), grey);           // inside stays clear
    }
}

TEST_F(GksMarkX, SettersCheckTheirValues)
{
    EXPECT_EQ(gset_marker_size(-1.0f), -1);
    EXPECT_EQ(gset_marker_width(-0.5f), -1);
    EXPECT_EQ(gset_marker_colr_ind(600), -1);
    EXPECT_EQ(captured,
              "gset_marker_size: invalid marker size: -1.000000\n\n"
              "gset_marker_width: invalid marker width: -0.500000\n\n"
              "gset_marker_colr_ind: invalid color index: 600\n\n");
    // A reference into the live state, so the check of marker_type further down sees the value set
    // in between.
    const GKS_marker_state &m = gks_ws().marker;
    EXPECT_FLOAT_EQ(m.marker_height, 10.0f);  // the workstation opening reset it
    EXPECT_FLOAT_EQ(m.marker_width, 1.0f);

    const Gcolr_rep white = {1.0f, 1.0f, 1.0f};
    ASSERT_EQ(gset_colr_rep(1, 1, &white), 0);
    EXPECT_EQ(gset_marker_colr_ind(505), 0);  // a print colour is colour 1 here
    EXPECT_EQ(gget_marker_colr(), 1);
    EXPECT_EQ(gset_marker_width(3.0f), 0);
    // The width is read back from the graphics context itself, which shows that the setter reached
    // X and did not just store the number.
    XGCValues values;
    XGetGCValues(gget_display(), gget_marker_gc(), GCLineWidth, &values);
    EXPECT_EQ(values.line_width, 3);
    EXPECT_EQ(gset_marker_type(42), 0);  // stored without a range test
    EXPECT_EQ(m.marker_type, 42);

    // Only the workstation is closed; the kernel stays open until TearDown. That is enough for
    // both calls to fail with the "not opened" message under their own names.
    gclose_ws(1);
    captured.clear();
    EXPECT_EQ(gpolymarker(1, &centre), -1);
    EXPECT_EQ(gset_marker_type(3), -1);
    EXPECT_EQ(captured, "gpolymarker: GKS not opened\n\ngset_marker_type: GKS not opened\n\n");
}

}  // namespace
