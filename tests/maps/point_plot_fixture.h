// Shared pieces of the station plot and map plotting program tests: every
// primitive the kernel draws recorded with the attributes in force,
// messages captured, a scratch folder holding the colour table and a small
// station file, and the state of every module a plot touches put back to
// its start.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "zevcty.h"
#include "zevgks.h"
#include "zevraw.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"

#include "map_fixture.h"

namespace plottest {

namespace fs = std::filesystem;

// Colour indices of the test table.
enum { BLACK = 0, WHITE = 1, RED = 2, GREEN = 3, BLUE = 4, YELLOW = 5, MAGENTA = 6, CYAN = 7 };
constexpr const char *kColours =
    "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\nyellow 1 1 0\nmagenta 1 0 1\ncyan 0 1 1\n";

// Stations: name, state, region, call sign, flags (priority digit, '*'
// upper air), latitude, longitude, elevation, WMO number, station number.
constexpr const char *kStations =
    "DENVER           CO US DEN     2*   39.75 -104.87  1611 72565 0\n"
    "BOULDER          CO US BOU     3*   40.01 -105.25  1655 72469 17\n"
    "GRAND_JUNCTION   CO US GJT     1*   39.12 -108.53  1475 72476 23\n"
    "DENTON           TX US DTO     5    33.20  -97.20   196 72258 31\n"
    "THULE            -- GL BGTL    4    76.53  -68.75    77 04202 0\n";

struct Prim {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
    int color;
    int tran;    // the selected transformation
    int marker;    // markers: the marker type
    float height;  // texts: the character height
};

inline std::vector<Prim> &prims()
{
    static std::vector<Prim> p;
    return p;
}

// Messages posted to the workstation ("Labels", "Map: ...").
inline std::vector<std::string> &posted()
{
    static std::vector<std::string> p;
    return p;
}

inline void record(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    if (std::string(prim) == "gmessage") {
        posted().push_back(text ? text : "");
        return;
    }
    const GKS_ws &ws = gks_ws();
    prims().push_back({prim, std::vector<Gpt>(pts, pts + num), text ? text : "", color, ws.tran.cur_trans,
                       ws.marker.marker_type, ws.text.text_height});
}

inline std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
inline void capture(M_type level, const std::string &text) { messages().push_back({level, text}); }

inline std::vector<Prim> drawn(const char *prim)
{
    std::vector<Prim> out;
    for (const Prim &p : prims())
        if (p.prim == prim) out.push_back(p);
    return out;
}

inline std::vector<std::string> texts()
{
    std::vector<std::string> out;
    for (const Prim &p : drawn("gtext")) out.push_back(p.text);
    return out;
}

inline std::vector<std::string> printed(M_type level)
{
    std::vector<std::string> out;
    for (const auto &[l, s] : messages())
        if (l == level) out.push_back(s);
    return out;
}

// The plane point of an earth point under the current projection.
inline Gpt at(float lat, float lon)
{
    Gpt p{MISSING_F, MISSING_F};
    MAP_tran(lat, lon, &p.x, &p.y);
    return p;
}

// A latitude/longitude map wide enough for every station: 181 by 91
// points one degree apart around 40 N, 100 W (plane x is the longitude,
// y the latitude).
inline Domain map_domain() { return maptest::domain(2, 40, -100, 181, 91, 1, 1, 0, 0); }

class PlotTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zev_plotXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        write("zev.clr", kColours);
        write("sao.cty", kStations);
        // The stroke fonts beside them, and a map list of one empty map
        // file for each pass mark.
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR))
            fs::create_symlink(e.path(), dir / e.path().filename(), ec);
        for (const char *m : {"under.map", "plain.map", "over.map"}) write(m, "");
        restart();
    }
    // Every module and resource back to its start; the folder stays.
    virtual void restart()
    {
        gset_trace(nullptr);
        if (gchk_graphics()) GPH_end(1);
        RES_reset();
        MESS_reset();
        CLR_reset();
        gks_ws_reset();
        GPH_clear_state();
        CONT_reset();
        RAW_plot_reset();
        MAP_reset_state();
        MAP_reset_lists();
        CTY_reset_state();
        CTY_plot_reset();
        PLT_reset_state();
        PLT_labels_reset();
        FILE_reset_names();
        FLAG_resetplot(1);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set_batch(0);
        DOM_set_prior(4);
        messages().clear();
        prims().clear();
        posted().clear();
        MESS_set_writer(capture);
        RES_put("file_path", dir.c_str());
        RES_put("color_data", "white");
        RES_put("map_file", "-under.map,plain.map,+over.map");
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        if (gchk_graphics()) GPH_end(1);
        gclose_gks();
        MESS_set_writer(nullptr);
        CTY_plot_reset();
        CTY_reset_state();
        RAW_plot_reset();
        CONT_reset();
        PLT_reset_state();
        PLT_labels_reset();
        MAP_reset_lists();
        MAP_reset_state();
        FILE_reset_names();
        DOM_set_prior(3);
        RES_reset();
        MESS_reset();
        CLR_reset();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    std::string write(const std::string &name, const std::string &text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // The list resources (identifier, data list) with one item a line, so
    // that items may hold ','.
    static void put_list(const char *name, const std::string &lines) { RES_new(MISSING, name, lines.c_str(), CV_strings); }
};

// Expects a primitive at plane point `p` (first vertex).
inline void expect_at(const Prim &got, Gpt p, const std::string &what)
{
    ASSERT_FALSE(got.pts.empty()) << what;
    EXPECT_NEAR(got.pts[0].x, p.x, 1e-3) << what;
    EXPECT_NEAR(got.pts[0].y, p.y, 1e-3) << what;
}

}  // namespace plottest
