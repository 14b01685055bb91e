// Contour plots whose map list carries a point-data file ("rf:"), as a
// forecaster draws them: the GFS 850 mb temperature through the library's
// contour plot on a Lambert map over the US, with the station temperatures
// of a small point-data file drawn over it.  The chart is the chart without
// the item, with the stations' numbers added: the same fills or lines, the
// same colour bar and the same lower labels ("INTERVAL:", "LEVELS:"); and
// the plot drawn after it is the plot drawn without it.  The kernel draws
// into a text metafile; every primitive is recorded with its
// transformation, colour, first point and text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zevgks.h"
#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/var_tool.h"
#include "display/cont.h"
#include "display/raw_plt.h"
#include "display_fixture.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {

const char kGfs[] = "gfs.t12z.pgrbf120.2p5deg.grib2";
constexpr int kT850 = 156;  // record of the 850 mb temperature (grib_ls: message 157, t at 850 isobaricInhPa)

using dispfix::capture;
using dispfix::messages;
using dispfix::Prim;
using dispfix::prims;
using dispfix::record;

// Station temperatures at 850 mb in K, the unit of the grid and of the
// colour levels below: every station lies in a band and is drawn.
struct Station {
    const char *id;
    float lat, lon;
    const char *temp;
};
constexpr Station kStations[] = {
    {"KDEN", 39.77f, -104.87f, "287"}, {"KOAX", 41.32f, -96.37f, "291"}, {"KBIS", 46.77f, -100.75f, "282"},
    {"KLZK", 34.83f, -92.26f, "293"},  {"KBUF", 42.94f, -78.73f, "270"},
};

Domain lambert()
{
    Domain d;
    DOM_init(&d);
    DOM_decode("lamb:25:-95:25:25,38,-96,61,41,0.5,0.5", &d);
    return d;
}

std::string line(const Prim &p)
{
    char at[64];
    std::snprintf(at, sizeof at, " %.4f,%.4f ", p.at.x, p.at.y);
    return p.prim + " t" + std::to_string(p.tran) + " c" + std::to_string(p.color) + at + p.text;
}

class ContPointOverlay : public ::testing::Test {
protected:
    fs::path dir;
    std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";

    void SetUp() override
    {
        char tmpl[] = "/tmp/cont_overlayXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR)) fs::create_symlink(e.path(), dir / e.path().filename(), ec);
        for (const char *name : {"zev.clr", "grib2_var.lup", "variable.lup", "units.lup", "source.lup", "mod_name.lup"})
            fs::copy_file(fs::path(ZEV_ETC_DIR) / name, dir / name, ec);
        std::string obs = "ZEVRAW\n12Z 20 MAY 2012\n!850 mb station temperatures\nid lat lon\ntemp:Temperature:\n$\n";
        for (const Station &s : kStations)
            obs += std::string(s.id) + " " + std::to_string(s.lat) + " " + std::to_string(s.lon) + " " + s.temp + "\n";
        std::ofstream(dir / "obs850") << obs;
        reset();
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        if (gchk_graphics()) GPH_end(1);
        reset();
        MESS_set_writer(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void reset()
    {
        dispfix::reset_modules();
        RAW_plot_reset();
        GPH_clear_state();
        gset_fill_print_solid(0);
        VAR_init();
        MAP_reset_lists();
        PLT_param_reset();
        GRD_clear_grids();
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_set(FLAG_DEVICE, MISSING);
        // Not in batch: a batch plot ends the program when it closes.
        FLAG_set_batch(0);
        messages().clear();
        MESS_set_writer(capture);
        RES_put("file_path", dir.c_str());
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
        RES_put("grid_path", folder.c_str());
    }
    bool have_gfs() const { return access((folder + "/" + kGfs).c_str(), R_OK) == 0; }

    void read(int rec)
    {
        GRD_report g;
        GRD_init(&g);
        GRD_info info;
        int type = 0;
        ASSERT_EQ(GRD_read_file((std::string(kGfs) + "#" + std::to_string(rec)).c_str(), &g, &info, &type), 1);
        GRD_set_grid(0, &g);  // the table's first entry owns the values now
    }
    // The contour plot of the first grid on the Lambert map with plot
    // format `format` and map list `maps`; what it drew.
    std::vector<Prim> plot(const char *format, const char *maps)
    {
        RES_put("map_file", maps);
        std::snprintf(VAR_get_format(0), 101, "%s", format);
        Domain d = lambert();
        messages().clear();
        prims().clear();
        gset_trace(record);
        EXPECT_EQ(CONT_plot_grid(GRD_get_grid(0), &d, nullptr), 0);
        gset_trace(nullptr);
        // The kernel's own messages are no part of the picture.
        std::vector<Prim> drawn;
        for (const Prim &p : prims())
            if (p.prim != "gmessage") drawn.push_back(p);
        return drawn;
    }
};

// The stations' numbers among the primitives: their texts, written in the
// map's plane where the map puts each station.
bool is_station(const Prim &p)
{
    if (p.prim != "gtext" || p.tran != 2) return false;
    for (const Station &s : kStations) {
        float x = 0, y = 0;
        if (p.text == s.temp && MAP_tran_point(s.lat, s.lon, &x, &y) && std::fabs(p.at.x - x) < 1e-3f &&
            std::fabs(p.at.y - y) < 1e-3f)
            return true;
    }
    return false;
}

std::vector<std::string> lines_of(const std::vector<Prim> &got, bool stations)
{
    std::vector<std::string> out;
    for (const Prim &p : got)
        if (is_station(p) == stations) out.push_back(line(p));
    return out;
}

bool has_text(const std::vector<Prim> &got, const std::string &prefix)
{
    return std::any_of(got.begin(), got.end(),
                       [&](const Prim &p) { return p.prim == "gtext" && p.tran == 1 && p.text.rfind(prefix, 0) == 0; });
}

// The numbers written on the page: the colour bar's.
std::vector<std::string> bar_numbers(const std::vector<Prim> &got)
{
    std::vector<std::string> out;
    for (const Prim &p : got) {
        if (p.prim != "gtext" || p.tran != 1 || p.text.empty()) continue;
        char *end = nullptr;
        std::strtod(p.text.c_str(), &end);
        if (*end == '\0') out.push_back(p.text);
    }
    return out;
}

// The fill of 850 mb temperature with the station file in the map list,
// drawn after the contours (the default), before them ("mapcon") and
// without a bar; a line plot; a colour list with levels.  Each chart is the
// chart without the item plus the five stations' numbers.  Before, the
// point plot reset the contour settings in the middle of the plot: the bar
// was missing (its range was gone), a line plot's bar came out as filled
// boxes, and with "mapcon" the fill itself was drawn by the point plot's
// settings.
TEST_F(ContPointOverlay, ChartKeepsItsBarAndLabelsUnderPointData)
{
    if (!have_gfs()) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    read(kT850);
    struct Case {
        const char *what, *format, *param, *color_fill, *lower_left;
        bool bar;
    } cases[] = {
        {"fill with bar", "cf:in=4", "bar", "", nullptr, true},
        {"fill, map first", "cf:in=4", "bar,mapcon", "", nullptr, true},
        {"fill without bar", "cf:in=4", "", "", "INTERVAL:", false},
        {"lines with bar", "ln:in=4", "bar", "", nullptr, true},
        {"colour levels", "cf", "", "260:blue,270:green,280:yellow,290:red", nullptr, true},
        {"colour levels, no bar", "cf:nobar", "", "260:blue,270:green,280:yellow,290:red", "LEVELS: 260.0,270.0,280.0,290.0",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        read(kT850);
        RES_put("plot_param", c.param);
        RES_put("color_fill", c.color_fill);
        const std::vector<Prim> plain = plot(c.format, "lalo:10:white");
        ASSERT_TRUE(lines_of(plain, true).empty());
        EXPECT_EQ(bar_numbers(plain).size() > 3, c.bar);
        if (c.lower_left) {
            EXPECT_TRUE(has_text(plain, c.lower_left));
        }

        const std::vector<Prim> with = plot(c.format, "lalo:10:white,rf:obs850");
        EXPECT_EQ(lines_of(with, true).size(), std::size(kStations)) << "the stations are drawn";
        EXPECT_EQ(lines_of(with, false), lines_of(plain, false));
        EXPECT_EQ(bar_numbers(with), bar_numbers(plain));
        if (c.lower_left) {
            EXPECT_TRUE(has_text(with, c.lower_left));
        }

        // The plot after it is the plot without it.
        EXPECT_EQ(lines_of(plot(c.format, "lalo:10:white"), false), lines_of(plain, false));
    }
}

// The station file sets the kernel to print its fills solid (filled
// symbols print black on a grey printer); over a contour plot that setting
// is its own: the bar's boxes drawn after it, and the plots after it, print
// in their greys as before.
TEST_F(ContPointOverlay, PointDataLeavesThePrintSettingOfThePlotBelow)
{
    if (!have_gfs()) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    read(kT850);
    RES_put("plot_param", "bar");
    plot("cf:in=4", "lalo:10:white,rf:obs850");
    EXPECT_EQ(gget_fill_print_solid(), 0);

    // A plot that asked for solid fills keeps them.
    gset_fill_print_solid(1);
    plot("cf:in=4", "lalo:10:white,rf:obs850");
    EXPECT_EQ(gget_fill_print_solid(), 1);
}

}  // namespace
