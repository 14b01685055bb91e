// The window-event handlers of the held plot driven with event texts on the
// metafile device: the rubber-band zoom of maps and diagrams with its unzoom
// and replot, and the read-out of the location, the nearest station and
// the values under the pointer, with a zoom function that records the
// domains it is given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/system.h"
#include "core/var_tool.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "gridcalc/grd_tool.h"
#include "map_fixture.h"
#include "maps/cty_tool.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "zevgrd.h"

namespace fs = std::filesystem;

namespace {

struct Message {
    M_type level;
    std::string text;
};
std::vector<Message> g_messages;
void capture(M_type level, const std::string &text) { g_messages.push_back({level, text}); }

// The domains the zoom function was given; like a program's plot function
// it installs each one.
std::vector<Domain> g_zooms;
int zoom_fn(Domain *d)
{
    g_zooms.push_back(*d);
    MAP_domain(d);
    return 0;
}

using maptest::domain;

int ev(const char *text, float x, float y)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s", text);
    PLT_print_values(buf, x, y);
    const int r = PLT_plot_zoom(buf, x, y);
    PLT_plot_resize(buf, x, y);
    return r;
}

class PlotEvents : public ::testing::Test {
protected:
    fs::path dir;
    // A latitude/longitude map: plane x is degrees east of -100, y the
    // latitude; the window runs from -25 to 25 across and -12.5 to 12.5 up.
    Domain map = domain(DOM_LATLON, 0, -100, 101, 51, 0.5f, 0.5f);

    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        MESS_set(0, 0xFFFFFFFF);
        MESS_set_writer(capture);
        gks_ws_reset();
        GPH_clear_state();
        PLT_reset_state();
        MAP_reset_state();
        CTY_reset_state();
        GRD_table_reset();
        VAR_init();
        VAR_reset();
        PLT_set_label_type(0);
        FLAG_set(FLAG_PLOT_TYPE, 0);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set_batch(0);
        FILE_first(nullptr);
        char tmpl[] = "/tmp/plt_zoom_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        RES_put("file_path", ZEV_FONT_DIR);
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
        ASSERT_EQ(PLT_open(1.0f), 0);
        gsel_norm_tran(2);
        MAP_domain(&map);
        PLT_set_zoom_func(zoom_fn);
        g_zooms.clear();
        g_messages.clear();
    }
    void TearDown() override
    {
        if (gchk_graphics()) GPH_end(1);
        MESS_set_writer(nullptr);
        MESS_reset();
        ZEV_set_prompt_input(nullptr);
        GRD_table_reset();
        CTY_reset_state();
        VAR_init();
        VAR_reset();
        RES_reset();
        FILE_first(nullptr);
        PLT_reset_state();
        MAP_reset_state();
        fs::remove_all(dir);
    }

    // The texts printed at `level`, joined.
    static std::string printed(M_type level)
    {
        std::string s;
        for (const Message &m : g_messages)
            if (m.level == level) s += m.text;
        return s;
    }
    static std::string all_printed()
    {
        std::string s;
        for (const Message &m : g_messages) s += m.text;
        return s;
    }
    static bool said(const std::string &text)
    {
        for (const Message &m : g_messages)
            if (m.text == text) return true;
        return false;
    }
    // A grid of the map's domain holding `value` everywhere.
    void constant_grid(int ind, float value)
    {
        GRD_set_grid_domain(ind, &map);
        ASSERT_EQ(GRD_alloc_grid(ind), 0);
        GRD_report *g = GRD_get_grid(ind);
        for (int i = 0; i < map.nx * map.ny; ++i) g->grid[i] = value;
    }
};

TEST_F(PlotEvents, MapBoxKeepsProjectionAndGridSize)
{
    struct Case {
        float x, y;  // release point (press at the origin)
        float spacing;
        float clat, clon;
    } cases[] = {{10, 2, 0.1f, 1, -95}, {2, 10, 0.2f, 5, -99}, {-10, -2, 0.1f, -1, -105}};
    for (const Case &c : cases) {
        MAP_domain(&map);
        PLT_reset_state();
        PLT_set_zoom_func(zoom_fn);
        g_zooms.clear();
        g_messages.clear();
        EXPECT_EQ(ev("B1-P-Shft", 0, 0), 0);
        EXPECT_EQ(ev("B1-R-Shft", c.x, c.y), 0);
        ASSERT_EQ(g_zooms.size(), 1u) << c.x << "," << c.y;
        const Domain &z = g_zooms[0];
        EXPECT_FLOAT_EQ(z.dx, c.spacing);
        EXPECT_FLOAT_EQ(z.dy, c.spacing);
        EXPECT_FLOAT_EQ(z.clat, c.clat);
        EXPECT_FLOAT_EQ(z.clon, c.clon);
        EXPECT_EQ(z.proj, DOM_LATLON);
        EXPECT_EQ(z.nx, 101);
        EXPECT_EQ(z.ny, 51);
        EXPECT_EQ(z.plon, -100.0f);
        EXPECT_EQ(printed(0x200), "New domain: ");
        EXPECT_EQ(PLT_get_zoom(), 1);
        // The station priority follows the box height.
        EXPECT_EQ(DOM_get_prior(), std::fabs(c.y) > 6.25f ? 4 : 6);
    }
}

TEST_F(PlotEvents, UnzoomReturnsToTheDomainBeforeTheFirstZoom)
{
    ev("B1-P-Shft", 0, 0);
    ev("B1-R", 10, 2);
    ev("B1-P-Shft", 1, 1);
    ev("B1-R", 2, 2);
    ASSERT_EQ(g_zooms.size(), 2u);
    EXPECT_EQ(PLT_get_zoom(), 2);
    g_messages.clear();
    EXPECT_EQ(ev("u-Alt", 3, 3), 0);
    ASSERT_EQ(g_zooms.size(), 3u);
    EXPECT_TRUE(DOM_comp(&g_zooms[2], &map));
    EXPECT_EQ(g_zooms[2].dx, 0.5f);
    EXPECT_EQ(printed(0x200), "Original domain: ");
    EXPECT_EQ(PLT_get_zoom(), 0);
    // (ny - 1) * dy of the original map: 25 plane units.
    EXPECT_EQ(DOM_get_prior(), 3);

    // Nothing left to undo: "u-Alt" only closes the band.
    ev("B1-P-Shft", 0, 0);
    EXPECT_EQ(ev("u-Alt", 0, 0), 0);
    EXPECT_EQ(g_zooms.size(), 3u);
    EXPECT_EQ(ev("B1-R", 10, 10), 0);
    EXPECT_EQ(g_zooms.size(), 3u);

    // A new series saves its own start.
    Domain other = domain(DOM_LATLON, 10, -90, 101, 51, 0.25f, 0.25f);
    MAP_domain(&other);
    ev("B1-P-Shft", 0, 0);
    ev("B1-R", 4, 4);
    ev("B1-P-Shft", 0, 0);
    ev("B1-R", 1, 1);
    ev("u-Alt", 0, 0);
    EXPECT_TRUE(DOM_comp(&g_zooms.back(), &other));
}

TEST_F(PlotEvents, UnzoomReturnsToTheRequestedDomain)
{
    // The program asked for a domain the installed plot domain rounds (a
    // smaller grid, a centre off by a fraction of a pixel): "u-Alt" asks
    // for that request again, not for the installed domain.
    Domain asked = domain(DOM_LATLON, 0.01f, -100.02f, 41, 21, 1.25f, 1.25f);
    PLT_set_request_domain(&asked);
    ev("B1-P-Shft", 0, 0);
    ev("B1-R", 10, 2);
    ASSERT_EQ(g_zooms.size(), 1u);
    EXPECT_EQ(g_zooms[0].nx, 101);   // the box is a box of the installed domain
    PLT_set_request_domain(&g_zooms[0]);
    ev("B1-P-Shft", 1, 1);
    ev("B1-R", 2, 2);
    ev("u-Alt", 0, 0);
    ASSERT_EQ(g_zooms.size(), 3u);
    EXPECT_TRUE(DOM_comp(&g_zooms[2], &asked));
    EXPECT_EQ(g_zooms[2].nx, 41);

    // Without a request the installed domain is kept.
    PLT_set_request_domain(nullptr);
    MAP_domain(&map);
    ev("B1-P-Shft", 0, 0);
    ev("B1-R", 10, 2);
    ev("u-Alt", 0, 0);
    EXPECT_TRUE(DOM_comp(&g_zooms.back(), &map));
}

TEST_F(PlotEvents, EachPlotUnzoomsToItsOwnRequest)
{
    // A plot on `shown`, started by `start` after an optional request: a
    // zoom to a box and back gives the domain the unzoom returns to.
    auto unzoomed = [](const Domain *request, int (*start)(float), Domain shown) {
        if (request) PLT_set_request_domain(request);
        EXPECT_EQ(start(1.0f), 0);
        MAP_domain(&shown);
        ev("B1-P-Shft", 0, 0);
        ev("B1-R", 4, 2);
        ev("u-Alt", 0, 0);
        return g_zooms.back();
    };
    // A satellite picture gives its request before its plot starts, as
    // SAT_plot does; its unzoom returns to it.
    const Domain asked = domain(DOM_LATLON, 0.01f, -100.02f, 41, 21, 1.25f, 1.25f);
    Domain back = unzoomed(&asked, PLT_reset, map);
    EXPECT_TRUE(DOM_comp(&back, &asked));
    EXPECT_EQ(back.nx, 41);
    // Then a plot that gives none, in the same process: its unzoom returns
    // to its own domain, not to the satellite's.
    const Domain other = domain(DOM_LATLON, 10, -90, 101, 51, 0.25f, 0.25f);
    back = unzoomed(nullptr, PLT_reset, other);
    EXPECT_TRUE(DOM_comp(&back, &other));
    EXPECT_EQ(back.nx, 101);
    // A request given before an open belongs to that plot alone.
    GPH_end(1);
    back = unzoomed(&asked, PLT_open, map);
    EXPECT_TRUE(DOM_comp(&back, &asked));
    back = unzoomed(nullptr, PLT_reset, other);
    EXPECT_TRUE(DOM_comp(&back, &other));
    EXPECT_EQ(g_zooms.size(), 8u);
}

TEST_F(PlotEvents, KernelPixelZoomKeepsTheMapZoom)
{
    ev("B1-P-Shft", 0, 0);
    ev("B1-R", 10, 2);
    ASSERT_EQ(g_zooms.size(), 1u);
    gks_ws().zoom.zoom = 2;
    ev("u-Alt", 0, 0);
    EXPECT_EQ(g_zooms.size(), 1u);
    EXPECT_EQ(PLT_get_zoom(), 1);
    gks_ws().zoom.zoom = 1;
    ev("u-Alt", 0, 0);
    EXPECT_EQ(g_zooms.size(), 2u);
}

TEST_F(PlotEvents, BandOpenUntilAReleaseWithABoxOrAnotherEvent)
{
    // A release on the press point's x or y keeps the band open.
    ev("B1-P-Shft", 1, 1);
    EXPECT_EQ(ev("B1-R", 1, 5), -1);
    EXPECT_EQ(ev("B1-R", 5, 1), -1);
    EXPECT_TRUE(g_zooms.empty());
    EXPECT_EQ(ev("B1-R", 11, 3), 0);
    ASSERT_EQ(g_zooms.size(), 1u);
    EXPECT_FLOAT_EQ(g_zooms[0].dx, 0.1f);

    // Another event between press and release cancels the zoom.
    for (const char *other : {"v-Alt", "B2-P", "size", "x"}) {
        ev("B1-P-Shft", 0, 0);
        ev(other, 1, 1);
        EXPECT_EQ(ev("B1-R", 10, 2), 0) << other;
        EXPECT_EQ(g_zooms.size(), 1u) << other;
    }
    // A release without a press does nothing.
    EXPECT_EQ(ev("B1-R", 10, 2), 0);
    EXPECT_EQ(g_zooms.size(), 1u);

    // "r-Alt" replots the current domain and leaves the band as it was.
    ev("B1-P-Shft", 0, 0);
    EXPECT_EQ(ev("r-Alt", 7, 7), 0);
    ASSERT_EQ(g_zooms.size(), 2u);
    EXPECT_TRUE(DOM_comp(&g_zooms[1], MAP_get_domain(nullptr)));
    EXPECT_EQ(PLT_get_zoom(), 1);
    EXPECT_EQ(ev("B1-R", 2, 10), 0);
    EXPECT_EQ(g_zooms.size(), 3u);
}

TEST_F(PlotEvents, MapOfOneRowOrColumnKeepsTheBandOpen)
{
    for (const Domain &flat :
         {domain(DOM_LATLON, 40, -100, 1, 51, 0.5f, 0.5f), domain(DOM_LATLON, 40, -100, 101, 1, 0.5f, 0.5f)}) {
        Domain d = flat;
        MAP_domain(&d);
        ev("B1-P-Shft", 0, 0);
        EXPECT_EQ(ev("B1-R", 10, 2), -1) << d.nx << "x" << d.ny;
        EXPECT_TRUE(g_zooms.empty());
        EXPECT_EQ(PLT_get_zoom(), 0);
        EXPECT_EQ(ev("B1-R", 3, 3), -1);
        ev("v-Alt", 0, 0);
    }
    // A box whose centre has no earth position (beside an orthographic
    // disc) is refused the same way.
    Domain ortho = domain(DOM_ORTHO, 0, 0, 101, 101, 2, 2);
    MAP_domain(&ortho);
    ev("B1-P-Shft", 70, 70);
    EXPECT_EQ(ev("B1-R", 80, 80), -1);
    EXPECT_TRUE(g_zooms.empty());
}

TEST_F(PlotEvents, DiagramBoxesBecomeDataRanges)
{
    // Pixel domain: the box's corners as rows counted downwards; the new
    // domain's window is the box itself.
    Domain px = domain(DOM_PIXEL, 0, 0, 640, 480, 640, 480);
    MAP_domain(&px);
    ev("B1-P-Shft", 100, -300);
    ASSERT_EQ(ev("B1-R", 300, -100), 0);
    ASSERT_EQ(g_zooms.size(), 1u);
    EXPECT_FLOAT_EQ(g_zooms[0].clat, 100);
    EXPECT_FLOAT_EQ(g_zooms[0].clon, 300);
    EXPECT_FLOAT_EQ(g_zooms[0].dx, 200);
    EXPECT_FLOAT_EQ(g_zooms[0].dy, -200);
    EXPECT_EQ(g_zooms[0].nx, 640);
    MAP_limits lim;
    MAP_get_limits(&lim);
    EXPECT_FLOAT_EQ(lim.x_min, 100);
    EXPECT_FLOAT_EQ(lim.x_max, 300);
    EXPECT_FLOAT_EQ(lim.y_min, -300);
    EXPECT_FLOAT_EQ(lim.y_max, -100);
    EXPECT_EQ(printed(0x200), "New domain: ");

    // Hodograph: plane units both ways.
    Domain ho = domain(DOM_HODO, -30, -30, 10, 10, 60, 60);
    MAP_domain(&ho);
    ev("B1-P-Shft", 10, -5);
    ASSERT_EQ(ev("B1-R", -10, 5), 0);
    MAP_get_limits(&lim);
    EXPECT_FLOAT_EQ(lim.x_min, -10);
    EXPECT_FLOAT_EQ(lim.x_max, 10);
    EXPECT_FLOAT_EQ(lim.y_min, -5);
    EXPECT_FLOAT_EQ(lim.y_max, 5);

    // Skew-T: temperature and pressure of the lower-left corner, the plane
    // width as the temperature range, the pressure range of the box.
    MAP_limits view = {0, 1, 0, 1};
    MAP_set_view(&view);
    Domain sk = domain(DOM_SKEWT, -40, 1000, 10, 10, 80, -900);
    MAP_domain(&sk);
    const float y1 = static_cast<float>(-std::log(900.0)), y2 = static_cast<float>(-std::log(500.0));
    ev("B1-P-Shft", -10, y1);
    ASSERT_EQ(ev("B1-R", 20, y2), 0);
    const Domain &z = g_zooms.back();
    float t = 0, p = 0;
    MAP_domain(&sk);
    MAP_untran(-10, y1, &t, &p);
    EXPECT_FLOAT_EQ(z.clat, t);
    EXPECT_NEAR(z.clon, 900, 1e-2);
    EXPECT_FLOAT_EQ(z.dx, 30);
    EXPECT_NEAR(z.dy, -400, 1e-2);
    EXPECT_EQ(PLT_get_zoom(), 3);
    ev("u-Alt", 0, 0);
    EXPECT_EQ(g_zooms.back().proj, DOM_PIXEL);
}

TEST_F(PlotEvents, LocationLine)
{
    g_messages.clear();
    PLT_print_location(const_cast<char *>("v-Alt"), 5, 1);
    char want[160];
    std::snprintf(want, sizeof want, "Lat: %6.2f Lon: %7.2f XY: %6.2f %6.2f Pixel: %6.2f %6.2f\n", 1.0, -95.0, 5.0,
                  1.0, xW_p(5), yW_p(1));
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].level, 8u);
    EXPECT_EQ(g_messages[0].text, want);
    g_messages.clear();
    PLT_print_location(const_cast<char *>("e-Alt"), 5, 1);
    EXPECT_TRUE(g_messages.empty());
}

void fill_block(CTY_data *data, char *block) { std::snprintf(block, 16, "T=%s", data->id); }

TEST_F(PlotEvents, ReadOutOfTheNearestStationAndTheGrids)
{
    const fs::path cty = dir / "read.cty";
    std::ofstream(cty) << "HERE -- XX HRE 1 1.20 -94.50 5 11111 0\nTHERE -- XX THR 1 30.00 -80.00 5 22222 0\n";
    CTY_data_size(16);
    CTY_enter_func(fill_block);
    ASSERT_GT(CTY_store(cty.c_str(), CTY_STORE_LOC_POS, &map, 9), 0);

    // One plotted variable that is no contour: the station's data.
    VAR_setup(nullptr, "t");
    g_messages.clear();
    ev("v-Alt", 5, 1);
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[0].text.substr(0, 5), "Lat: ");
    EXPECT_EQ(g_messages[1].text, "Id: HRE Lat:   1.20 Lon:  -94.50 ");
    EXPECT_EQ(g_messages[2].text, "= T=HRE\n");
    for (const Message &m : g_messages) EXPECT_EQ(m.level, 8u);

    // Far from every station: the location line alone.
    g_messages.clear();
    ev("v-Alt", -40, -20);
    ASSERT_EQ(g_messages.size(), 1u);

    // A sequence of files: the station line ends there.
    RES_put("filename", "a,b");
    FILE_first(nullptr);
    g_messages.clear();
    ev("v-Alt", 5, 1);
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[2].text, "\n");
    RES_put("filename", "");
    FILE_first(nullptr);

    // Two vector variables, a contour and two other plotted variables: each
    // vector prints its own components, the station data comes once.
    VAR_setup(nullptr, "wind(u,v),wnd2(p,q),z,s1,s2");
    VAR_set_type(0, 21);
    VAR_set_type(3, 21);
    VAR_set_type(6, 11);
    constant_grid(1, 1);
    constant_grid(2, 2);
    constant_grid(4, 4);
    constant_grid(5, 5);
    constant_grid(6, 7);
    g_messages.clear();
    ev("v-Alt", 5, 1);
    std::vector<std::string> texts;
    for (size_t i = 1; i < g_messages.size(); ++i) texts.push_back(g_messages[i].text);
    const std::vector<std::string> want = {
        "Id: HRE Lat:   1.20 Lon:  -94.50 ",
        "\n",
        "Var:   wind - ",
        "Grid:  60.00, 23.00 =   1.00,  2.00\n",
        "Var:   wnd2 - ",
        "Grid:  60.00, 23.00 =   4.00,  5.00\n",
        "Var:      z - ",
        "Grid:  60.00, 23.00 =   7.00\n",
        "Var:     s1 - ",
        "T=HRE\n",
    };
    EXPECT_EQ(texts, want);
}

TEST_F(PlotEvents, ContourValueOfTheOnlyVariable)
{
    VAR_setup(nullptr, "t");
    VAR_set_type(0, 11);
    // No grid read (as in the satellite display): the location alone.
    g_messages.clear();
    ev("v-Alt", 5, 1);
    ASSERT_EQ(g_messages.size(), 1u);
    constant_grid(0, 3.5f);
    g_messages.clear();
    ev("v-Alt", 5, 1);
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[1].text, "Grid:  60.00, 23.00 =   3.50\n");
    // An unnamed variable is labelled by its index.
    VAR_setup(nullptr, "a,b");
    std::strcpy(VAR_get_name(1), "");
    VAR_set_type(1, 11);
    constant_grid(1, 1);
    g_messages.clear();
    ev("v-Alt", 5, 1);
    EXPECT_TRUE(said("Var: #    1 - "));
}

TEST_F(PlotEvents, EditOnlyOneGridOfOneFile)
{
    VAR_setup(nullptr, "t");
    constant_grid(0, 3.5f);
    FILE *in = fmemopen(const_cast<char *>("12.5\n"), 5, "r");
    ASSERT_NE(in, nullptr);
    ZEV_set_prompt_input(in);
    g_messages.clear();
    ev("e-Alt", 5, 1);
    // Plane (5, 1) is column 60, row 23 of the grid.
    EXPECT_FLOAT_EQ(GRD_get_grid(0)->grid[23 * 101 + 60], 12.5f);
    EXPECT_TRUE(said("Grid:  60, 23 Val =   3.50 "));
    ZEV_set_prompt_input(nullptr);
    std::fclose(in);

    // Two variables, or a sequence of files: nothing happens.
    VAR_setup(nullptr, "t,u");
    g_messages.clear();
    ev("e-Alt", 5, 1);
    EXPECT_EQ(all_printed(), "");
    VAR_setup(nullptr, "t");
    RES_put("filename", "a,b");
    FILE_first(nullptr);
    g_messages.clear();
    ev("e-Alt", 5, 1);
    EXPECT_EQ(all_printed(), "");
}

}  // namespace
