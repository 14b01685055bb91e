// A kernel X window with colours 0 to 4 defined (black, white, red, green,
// blue), the kernel's messages captured and its primitives traced; pixels
// are read from the picture with XGetImage.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/mess.h"
#include "gks.h"
#include "graphics/gks_ws.h"

namespace draw_fixture {

struct Traced {
    std::string prim;
    std::vector<Gpt> pts;
    int color;
    std::string text;
};

inline std::string &captured()
{
    static std::string text;
    return text;
}
inline std::vector<Traced> &traced()
{
    static std::vector<Traced> t;
    return t;
}
inline void capture(M_type, const std::string &text) { captured() += text; }
inline void record(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    traced().push_back({prim, std::vector<Gpt>(pts, pts + num), color, text ? text : ""});
}

enum { BLACK = 0, WHITE = 1, RED = 2, GREEN = 3, BLUE = 4 };

class DrawWindow : public ::testing::Test {
protected:
    // Opens the window on `display` (NULL: $DISPLAY); false when it cannot.
    bool open(const char *display = nullptr)
    {
        gks_ws_reset();
        MESS_reset();
        captured().clear();
        traced().clear();
        MESS_set_writer(capture);
        RES_put("file_path", ZEV_FONT_DIR);  // the stroke fonts of the build
        gopen_gks(nullptr, 0);
        if (gopen_ws(1, display, GWS_X11) != 0) return false;
        const Gcolr_rep colours[] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int i = 0; i < 5; ++i) gset_colr_rep(1, i, &colours[i]);
        gset_trace(record);
        return true;
    }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        ASSERT_TRUE(open()) << captured();
    }

    void TearDown() override
    {
        gset_trace(nullptr);
        if (gchk_graphics()) gclose_ws(1);
        gclose_gks();
        MESS_set_writer(nullptr);
    }

    static unsigned long pixel(int x, int y)
    {
        XImage *img = XGetImage(gget_display(), gget_base_window(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return ~0ul;
        const unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return p;
    }
    static unsigned long colour(int ind) { return static_cast<unsigned long>(gget_color_ind(ind)); }
    static bool is(int x, int y, int ind) { return pixel(x, y) == colour(ind); }
};

}  // namespace draw_fixture
