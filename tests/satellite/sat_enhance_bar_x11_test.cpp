// The colour bar of the satellite display drawn on a real X window: what
// is drawn is read through the kernel's trace of primitives (with the
// transformation each was drawn in), and the boxes are checked in pixels.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zev.h"
#include "zevgks.h"
#include "zevsat.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/gks_ws.h"
#include "graphics/gks_ps.h"
#include "maps/plt_tool.h"
#include "enhance_colours.h"
#include "satellite/sat_enhance_internal.h"

namespace {
enum { BLACK = 0, WHITE = 1, RED = 2, GREEN = 3, BLUE = 4, YELLOW = 5, CYAN = 6, MAGENTA = 7 };

struct Drawn {
    std::string prim;
    std::vector<Gpt> pts;
    int color;
    int tran;
};
std::vector<Drawn> drawn;

void record(const char *prim, int num, const Gpt *pts, const char *, int color)
{
    Gint err = 0, tran = -1;
    ginq_cur_norm_tran_num(&err, &tran);
    drawn.push_back({prim, std::vector<Gpt>(pts, pts + num), color, tran});
}

void quiet(M_type, const std::string &) {}

std::vector<const Drawn *> of(const char *prim, int num = 0)
{
    std::vector<const Drawn *> out;
    for (const Drawn &d : drawn)
        if (d.prim == prim && (num == 0 || static_cast<int>(d.pts.size()) == num)) out.push_back(&d);
    return out;
}

class ColourBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        RES_reset();
        MESS_reset();
        MESS_set_writer(quiet);
        gks_ws_reset();
        GPH_clear_state();
        gps_set_colorPS(0);
        PLT_reset_state();
        sat_enhance::reset();
        read_test_colours(0);
        RES_put("file_path", ZEV_FONT_DIR);
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set_batch(1);
        // A tenth of the panel free below the plot.
        PLT_set_view_offsets(0.05f, 0.05f, 0.1f, 0.1f);
        ASSERT_EQ(PLT_open(1.5f), 0);
        ASSERT_EQ(gchk_graphics(), 1);
        ASSERT_EQ(PLT_get_work_type(), 1);
        PLT_get_view(&view);
        GPH_trans(2);
        drawn.clear();
        gset_trace(record);
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        if (gchk_graphics()) GPH_end(1);
        FLAG_set_batch(0);
        MESS_set_writer(nullptr);
    }

    void setup(const char *color_fill)
    {
        if (color_fill) RES_put("color_fill", color_fill);
        ASSERT_EQ(SAT_color_setup(), 0);
    }

    Glim view{};

    static unsigned long pixel(double x, double y)
    {
        Display *d = gget_display();
        const int px = static_cast<int>(xW_p(static_cast<float>(x)) + 0.5f);
        const int py = static_cast<int>(yW_p(static_cast<float>(y)) + 0.5f);
        XImage *img = XGetImage(d, gget_base_window(), px, py, 1, 1, AllPlanes, ZPixmap);
        unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return p;
    }
};
}  // namespace

TEST_F(ColourBar, WithoutRoomDrawsNothing)
{
    // A tall plot without margins reaches the bottom of the page.
    PLT_set_view_offsets(0, 0, 0, 0);
    ASSERT_EQ(PLT_reset(0.5f), 0);
    Glim page{};
    GPH_get_view_size(&page);
    PLT_get_view(&view);
    ASSERT_LT(view.y_min - page.y_min, 0.01f);
    drawn.clear();
    EXPECT_EQ(SAT_color_bar(1), -1);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(ColourBar, BoxesTicksAndBorder)
{
    setup("0:black,100:red,200:white");
    RES_put("color_text", "yellow");
    ASSERT_EQ(SAT_color_bar(1), 0);
    ASSERT_FALSE(drawn.empty());
    // Everything is drawn on the page (transformation 1), the lines in the
    // text colour; the plot's transformation is selected again after.
    for (const Drawn &d : drawn) {
        EXPECT_EQ(d.tran, 1) << d.prim;
        if (d.prim == "gpolyline") {
            EXPECT_EQ(d.color, YELLOW);
        }
    }
    Gint err = 0, tran = -1;
    ginq_cur_norm_tran_num(&err, &tran);
    EXPECT_EQ(tran, 2);

    // The room below the plot is limited to 0.035.
    Glim page{};
    GPH_get_view_size(&page);
    ASSERT_GT(view.y_min - page.y_min, 0.035f);
    const float xmin = view.x_min + 0.03f * (view.x_max - view.x_min), xmax = (view.x_min + view.x_max) / 2,
                ymin = view.y_min - 0.035f, ymax = view.y_min - 0.15f * 0.035f;
    const float step = (xmax - xmin) / 256;
    std::vector<const Drawn *> boxes = of("gfill_area");
    ASSERT_EQ(boxes.size(), 256u);
    EXPECT_EQ(boxes[0]->color, BLACK);
    EXPECT_EQ(boxes[99]->color, BLACK);
    EXPECT_EQ(boxes[100]->color, RED);
    EXPECT_EQ(boxes[255]->color, WHITE);
    // Box 100: x from xmin + 100 step to xmin + 101 step, ymin to ymax.
    ASSERT_EQ(boxes[100]->pts.size(), 4u);
    EXPECT_NEAR(boxes[100]->pts[0].x, xmin + 100 * step, 1e-5);
    EXPECT_NEAR(boxes[100]->pts[1].x, xmin + 101 * step, 1e-5);
    EXPECT_NEAR(boxes[100]->pts[0].y, ymin, 1e-5);
    EXPECT_NEAR(boxes[100]->pts[2].y, ymax, 1e-5);

    // 17 temperature ticks (50 to -110 C) and 16 value ticks.
    std::vector<const Drawn *> lines = of("gpolyline", 2);
    ASSERT_EQ(lines.size(), 17u + 16u);
    auto x1 = [&](int i) { return lines[i]->pts[0].x; };
    auto y1 = [&](int i) { return lines[i]->pts[0].y; };
    auto y2 = [&](int i) { return lines[i]->pts[1].y; };
    EXPECT_NEAR(x1(0), xmin + 14 * step, 1e-5);  // 50 C is value 14
    EXPECT_NEAR(y1(0) - y2(0), 0.015f, 1e-5);
    EXPECT_NEAR(y1(1) - y2(1), 0.01f, 1e-5);     // 40 C
    EXPECT_NEAR(x1(8), xmin + 174 * step, 1e-5);  // -30 C
    EXPECT_NEAR(y1(15) - y2(15), 0.015f, 1e-5);  // -100 C
    EXPECT_NEAR(x1(17), xmin, 1e-5);
    EXPECT_NEAR(y1(17), ymin, 1e-5);
    EXPECT_NEAR(y2(17), ymin + 0.01f, 1e-5);
    EXPECT_NEAR(x1(18), xmin + 16 * step, 1e-5);

    // The border is the last thing drawn.
    const Drawn &border = drawn.back();
    ASSERT_EQ(border.prim, "gpolyline");
    ASSERT_EQ(border.pts.size(), 5u);
    EXPECT_NEAR(border.pts[0].x, xmin, 1e-5);
    EXPECT_NEAR(border.pts[1].x, xmax, 1e-5);
    EXPECT_NEAR(border.pts[0].y, ymin, 1e-5);
    EXPECT_NEAR(border.pts[2].y, ymax, 1e-5);

    // In the picture: a red box and a white box inside the bar.
    GPH_trans(1);
    const float ymid = (ymin + ymax) / 2;
    EXPECT_EQ(pixel(xmin + 150.5 * step, ymid), static_cast<unsigned long>(gget_color_ind(RED)));
    EXPECT_EQ(pixel(xmin + 230.5 * step, ymid), static_cast<unsigned long>(gget_color_ind(WHITE)));
}

TEST_F(ColourBar, PlainTicksAndDefaultTextColour)
{
    setup(nullptr);
    ASSERT_EQ(SAT_color_bar(0), 0);
    std::vector<const Drawn *> lines = of("gpolyline", 2);
    EXPECT_EQ(lines.size(), 16u);
    for (const Drawn *l : lines) EXPECT_EQ(l->color, WHITE);
}

TEST_F(ColourBar, ShowsTheEnhancementKeptAfterAnUnreadableFile)
{
    setup("0:black,100:red,200:white");
    RES_put("file_path", "/nonexistent_dir_of_the_test");
    setup("nosuch");
    ASSERT_EQ(SAT_color_bar(0), 0);
    std::vector<const Drawn *> boxes = of("gfill_area");
    ASSERT_EQ(boxes.size(), 256u);
    EXPECT_EQ(boxes[100]->color, RED);
    EXPECT_EQ(boxes[200]->color, WHITE);
}
