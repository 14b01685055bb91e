// Shared set-up of the map tests that draw: a kernel X window with a small
// colour table and the build's stroke fonts, captured messages, and every
// primitive the kernel draws traced with the attributes in force (plane
// coordinates of transformation 2 for map drawing).
#pragma once

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/colors.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_x11.h"
#include "graphics/gks_ws.h"
#include "map_fixture.h"
#include "maps/plt_tool.h"
#include "zevmap.h"

namespace maptest {

// One primitive drawn, with the attributes of its kind in force.
struct Traced {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
    int color;
    int tran;         // the selected transformation
    int line_type;    // polylines
    float height;     // texts: character height
    int hor, vert;    // texts: alignment
};

inline std::vector<Traced> &traced()
{
    static std::vector<Traced> t;
    return t;
}

inline void record(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    const GKS_ws &ws = gks_ws();
    traced().push_back({prim, std::vector<Gpt>(pts, pts + num), text ? text : "", color, ws.tran.cur_trans,
                        ws.line.line_type, ws.text.text_height, ws.text.horiz_align, ws.text.vert_align});
}

inline std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}

inline void capture(M_type type, const std::string &text) { messages().emplace_back(type, text); }

// Colours of the test table, by index.
constexpr const char *kColours =
    "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\nyellow 1 1 0\nmagenta 1 0 1\ncyan 0 1 1\nEND\n";

class MapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        MAP_reset_state();
        MAP_reset_lists();
        RES_reset();
        MESS_reset();
        CLR_reset();
        gks_ws_reset();
        messages().clear();
        MESS_set_writer(capture);
        FLAG_setplot(12, 1);
        // The folder of the test's files also holds the stroke fonts and
        // the colour table: the kernel finds both along "file_path".
        for (const auto &e : std::filesystem::directory_iterator(ZEV_FONT_DIR)) dir.link(e.path());
        dir.write("zev.clr", kColours);
        RES_put("file_path", dir.path().c_str());
        gopen_gks(nullptr, 0);
        ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0) << dump();
        CLR_read_table(nullptr);
        for (int i = 0; i < CLR_get_num(); ++i) {
            float r = 0, g = 0, b = 0;
            CLR_get_rgb(i, &r, &g, &b);
            GPH_set_color(i, r, g, b);
        }
        // The plot panel of the page: viewport of transformations 1 and 2.
        const Glim page{0, 1, 0, 0.8f};
        gset_win(1, &page);
        gset_vp(1, &page);
        gset_vp(2, &panel);
        PLT_set_view(&panel);
        gset_trace(record);
        ASSERT_TRUE(printed(192).empty()) << dump();
        clear_records();
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        if (gchk_graphics()) gclose_ws(1);
        gclose_gks();
        PLT_reset_state();
        MESS_set_writer(nullptr);
        MESS_reset();
        RES_reset();
        CLR_reset();
        MAP_reset_lists();
        MAP_reset_state();
    }
    static void clear_records()
    {
        traced().clear();
    }
    static std::vector<Traced> drawn(const char *prim)
    {
        std::vector<Traced> out;
        for (const Traced &t : traced())
            if (t.prim == prim) out.push_back(t);
        return out;
    }
    static std::vector<Traced> lines() { return drawn("gpolyline"); }
    static std::vector<Traced> fills() { return drawn("gfill_area"); }
    // Texts drawn, in order.
    static std::vector<std::string> texts()
    {
        std::vector<std::string> t;
        for (const Traced &x : drawn("gtext")) t.push_back(x.text);
        return t;
    }
    // Messages posted to the workstation, in order.
    static std::vector<std::string> posted()
    {
        std::vector<std::string> t;
        for (const Traced &x : drawn("gmessage")) t.push_back(x.text);
        return t;
    }
    static std::vector<std::string> printed(M_type level)
    {
        std::vector<std::string> t;
        for (const auto &[l, s] : messages())
            if (l == level) t.push_back(s);
        return t;
    }
    // Whether a pixel of colour index `ind` lies within `r` pixels of the
    // world point (x, y) of the current transformation in the picture.
    static bool colour_near(float x, float y, int ind, int r)
    {
        const GKS_ws &ws = gks_ws();
        const int cx = static_cast<int>(std::lround(xW_p(x))), cy = static_cast<int>(std::lround(yW_p(y)));
        const int x0 = std::max(cx - r, 0), y0 = std::max(cy - r, 0);
        const int x1 = std::min(cx + r, ws.root_width - 1), y1 = std::min(cy + r, ws.root_height - 1);
        if (x1 < x0 || y1 < y0) return false;
        XImage *img = XGetImage(gget_display(), gget_base_window(), x0, y0, static_cast<unsigned>(x1 - x0 + 1),
                                static_cast<unsigned>(y1 - y0 + 1), AllPlanes, ZPixmap);
        if (!img) return false;
        const unsigned long want = static_cast<unsigned long>(gget_color_ind(ind));
        bool found = false;
        for (int j = 0; j <= y1 - y0 && !found; ++j)
            for (int i = 0; i <= x1 - x0 && !found; ++i) found = XGetPixel(img, i, j) == want;
        XDestroyImage(img);
        return found;
    }
    static std::string dump()
    {
        std::string s;
        for (const auto &m : messages()) s += m.second;
        return s;
    }
    TempDir dir;
    const Glim panel{0.1f, 0.9f, 0.1f, 0.7f};
};

}  // namespace maptest
