// The zoom handlers behind a real X window: a Shift press and a release of
// button 1 sent to the window reach the program's event function as
// "B1-P-Shft" and "B1-R-Shft" with plane positions, the press starts the
// kernel's rectangle band, and the release calls the zoom function with the
// domain of the box; the read-out gives the window pixel of the pointer.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "graphics/gks_evnt.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "graphics/gks_x11.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"

#include "../graphics/event_support.h"

namespace {

std::vector<std::string> g_events;
std::vector<Domain> g_zooms;
std::string g_text;

void capture(M_type level, const std::string &text)
{
    if (level == 8) g_text += text;
}

void callback(int, char *str, float x, float y)
{
    g_events.push_back(str);
    PLT_print_values(str, x, y);
    PLT_plot_zoom(str, x, y);
    PLT_plot_resize(str, x, y);
}

int zoom_fn(Domain *d)
{
    g_zooms.push_back(*d);
    return 0;
}

class ZoomWindow : public ::testing::Test {
protected:
    Display *dpy = nullptr;
    Domain map{};

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dpy = XOpenDisplay(nullptr);
        if (!dpy) GTEST_SKIP() << "cannot connect to the X server";
        RES_reset();
        MESS_reset();
        MESS_set(0, 0xFFFFFFFF);
        MESS_set_writer(capture);
        gks_ws_reset();
        GPH_clear_state();
        PLT_reset_state();
        MAP_reset_state();
        MAP_reset_lists();
        PLT_set_label_type(0);
        FLAG_set(FLAG_PLOT_TYPE, 0);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set_batch(0);
        RES_put("file_path", ZEV_FONT_DIR);
        RES_put("device", "x");
        ASSERT_EQ(PLT_open(1.0f), 0);
        PLT_set_callback(callback);
        PLT_set_zoom_func(zoom_fn);
        // A latitude/longitude map of 101 by 101 points, 0.5 degrees apart.
        DOM_init(&map);
        map.proj = DOM_LATLON;
        map.clat = 0;
        map.clon = -100;
        map.nx = map.ny = 101;
        map.dx = map.dy = 0.5f;
        for (int i = 1; i < 5; ++i) map.param[i] = 0;
        map.ellipse = 0;
        MAP_setup(&map);
        gsel_norm_tran(2);
        gset_input_mode(1);
        gcheck_event();
        g_events.clear();
        g_zooms.clear();
        g_text.clear();
    }
    void TearDown() override
    {
        if (!dpy) return;
        gset_mouse_callback(nullptr);
        if (gchk_graphics()) GPH_end(1);
        PLT_reset_state();
        MAP_reset_state();
        MESS_set_writer(nullptr);
        MESS_reset();
        XCloseDisplay(dpy);
    }

    void send(int type, unsigned state, int x, int y)
    {
        send_button_event(dpy, gget_root_window(), type, Button1, state, x, y);
        XSync(dpy, False);
        XSync(gget_display(), False);
        gcheck_event();
    }
};

TEST_F(ZoomWindow, ShiftDragOfButtonOneZoomsOntoTheBox)
{
    send(ButtonPress, ShiftMask, 200, 150);
    ASSERT_EQ(g_events, std::vector<std::string>{"B1-P-Shft"});
    EXPECT_EQ(gks_ws().event.rubber_band, 2);
    send(ButtonRelease, ShiftMask | Button1Mask, 300, 180);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1], "B1-R-Shft");
    ASSERT_EQ(g_zooms.size(), 1u);

    // The box in plane units, as the kernel converts the two pixels.
    gsel_norm_tran(2);
    const float x1 = xp_W(200), y1 = yp_W(150), x2 = xp_W(300), y2 = yp_W(180);
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    ASSERT_GT(w, 0);
    const Domain &z = g_zooms[0];
    EXPECT_NEAR(z.dx, std::max(w, h) / 100, 1e-5);
    EXPECT_EQ(z.dx, z.dy);
    EXPECT_NEAR(z.clat, (y1 + y2) / 2, 1e-3);
    EXPECT_NEAR(z.clon, -100 + (x1 + x2) / 2, 1e-3);
    EXPECT_EQ(z.nx, 101);
    EXPECT_EQ(PLT_get_zoom(), 1);

    // The read-out of a plane point names its window pixel.
    g_text.clear();
    PLT_print_location(const_cast<char *>("v-Alt"), x1, y1);
    char want[160];
    std::snprintf(want, sizeof want, "Lat: %6.2f Lon: %7.2f XY: %6.2f %6.2f Pixel: %6.2f %6.2f\n", y1, x1 - 100, x1, y1,
                  200.0, 150.0);
    EXPECT_EQ(g_text, want);
}

}  // namespace
