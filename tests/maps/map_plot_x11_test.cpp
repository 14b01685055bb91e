// The map plotting program's loop on the X window: the first call opens,
// draws, dumps and closes the plot; a rubber-band zoom and a resize sent to
// its event function while the window is held re-enter it with the new
// domain, which starts a new page and leaves the plot open.
#include <cstdlib>
#include <string>
#include <vector>

#include "maps/map_plot.h"
#include "point_plot_fixture.h"

namespace {

using namespace plottest;
using Texts = std::vector<std::string>;

class MapPlotWindow : public PlotTest {
protected:
    Domain dom = map_domain();

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        PlotTest::SetUp();
    }
    void restart() override
    {
        PlotTest::restart();
        RES_put("device", "x");
        // A dump request keeps the close from holding the window.
        PLT_set_dump(2, (dir / "plot.gif").c_str());
        RES_put("image_path", dir.c_str());
        put_list("identifier", "DEN");
        put_list("filename", "ul:Stations\n");
        gset_trace(record);
    }
    static Texts plane_texts()
    {
        Texts out;
        for (const Prim &p : drawn("gtext"))
            if (p.tran == 2) out.push_back(p.text);
        return out;
    }
    static int labels_drawn()
    {
        int n = 0;
        for (const std::string &m : posted()) n += m == "Labels";
        return n;
    }
};

TEST_F(MapPlotWindow, FirstCallDrawsDumpsAndCloses)
{
    EXPECT_EQ(MAP_plot(&dom), 0);
    EXPECT_EQ(plane_texts(), Texts{"DEN"});
    EXPECT_EQ(labels_drawn(), 1);
    EXPECT_TRUE(fs::exists(dir / "plot.gif"));
    EXPECT_EQ(gchk_graphics(), 0);
}

TEST_F(MapPlotWindow, ZoomAndResizeReenterWithoutClosing)
{
    MAP_plot(&dom);
    // The window as the hold loop has it: open, MAP_plot registered.
    ASSERT_EQ(PLT_open(2.0f), 0);
    Glim before{};
    MAP_setup(&dom);
    MAP_get_window(&before);

    prims().clear();
    posted().clear();
    MAP_callback(3, const_cast<char *>("B1-P-Shft"), -110, 30);
    MAP_callback(3, const_cast<char *>("B1-R-Shft"), -90, 45);
    EXPECT_EQ(gchk_graphics(), 1) << "a zoom leaves the plot open";
    EXPECT_EQ(labels_drawn(), 1);
    EXPECT_EQ(plane_texts(), Texts{"DEN"});
    // The plot was drawn for the box: a window about its centre, narrower
    // than the first, holding the whole box.
    Glim w{};
    MAP_get_window(&w);
    EXPECT_NEAR((w.x_min + w.x_max) / 2, -100, 0.5);
    EXPECT_NEAR((w.y_min + w.y_max) / 2, 37.5, 0.5);
    EXPECT_LT(w.x_max - w.x_min, before.x_max - before.x_min);
    EXPECT_LE(w.x_min, -110);
    EXPECT_GE(w.x_max, -90);
    EXPECT_LE(w.y_min, 30);
    EXPECT_GE(w.y_max, 45);

    // A resize draws the current domain again, still without closing.
    posted().clear();
    MAP_callback(2, const_cast<char *>("size"), 640, 480);
    EXPECT_EQ(labels_drawn(), 1);
    EXPECT_EQ(gchk_graphics(), 1);
    Glim after{};
    MAP_get_window(&after);
    EXPECT_FLOAT_EQ(after.x_min, w.x_min);
    EXPECT_FLOAT_EQ(after.y_max, w.y_max);
}

}  // namespace
