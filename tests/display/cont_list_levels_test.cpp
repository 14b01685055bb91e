// Contour plots of the GFS 500 mb height drawn with an image enhancement as
// their colour list ("color_fill" ir.enh, levels 0 to 160, far below the
// heights), as a forecaster would: the plot says once that the list gives
// no line or band within the data and draws at its own interval.  Every
// line label is then a height of the field, found on contourpy's line of
// that height at the label's place; the colour bar numbers the levels
// drawn; a fill plot fills band after band in the default colours.  The
// kernel draws into a text metafile; every text, fill and message is
// recorded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zevgks.h"
#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/system.h"
#include "core/var_tool.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "contourpy_lines.h"
#include "display_fixture.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "maps/plt_tool.h"
#include "../satellite/run_command.h"
#include "../support/peer_tool.h"

namespace fs = std::filesystem;

namespace {

const char kGfs[] = "gfs.t12z.pgrbf120.2p5deg.grib2";

using dispfix::Answers;
using dispfix::capture;
using dispfix::messages;
using dispfix::Prim;
using dispfix::prims;
using dispfix::record;

int said(const char *text)
{
    return static_cast<int>(std::count_if(messages().begin(), messages().end(),
                                           [&](const std::string &m) { return m.find(text) != std::string::npos; }));
}

// The text as a whole number; false for any other text.
bool whole_number(const std::string &s, long *v)
{
    char *end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0') return false;
    *v = n;
    return true;
}


using contourpy_ref::RefLine;

Domain lambert()
{
    Domain d;
    DOM_init(&d);
    DOM_decode("lamb:25:-95:25:25,38,-96,61,41,0.5,0.5", &d);
    return d;
}

Domain global()
{
    Domain d;
    DOM_init(&d);
    d.proj = 2;
    d.plat = d.clat = 0;
    d.plon = d.clon = 0;
    d.dx = d.dy = 1;
    d.nx = 361;
    d.ny = 181;
    return d;
}

// Distance in the map plane from p to the nearest piece of `line` (its
// points placed on the current map); pieces that jump across the map's
// seam are passed over.
float distance_to(const RefLine &line, Gpt p)
{
    float best = HUGE_VALF;
    Gpt last{};
    bool have_last = false;
    for (const auto &[la, lo] : line.pts) {
        Gpt q{};
        const bool ok = MAP_tran_point(la, lo, &q.x, &q.y);
        if (ok && have_last && std::fabs(q.x - last.x) < 50) {
            const float dx = q.x - last.x, dy = q.y - last.y, len2 = dx * dx + dy * dy;
            const float u = len2 > 0 ? std::clamp(((p.x - last.x) * dx + (p.y - last.y) * dy) / len2, 0.0f, 1.0f) : 0;
            best = std::min(best, std::hypot(p.x - last.x - u * dx, p.y - last.y - u * dy));
        }
        last = q;
        have_last = ok;
    }
    return best;
}

class ContListLevels : public ::testing::Test {
protected:
    fs::path dir;
    std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";

    void SetUp() override
    {
        char tmpl[] = "/tmp/cont_list_levelsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR)) fs::create_symlink(e.path(), dir / e.path().filename(), ec);
        for (const char *name : {"zev.clr", "ir.enh", "vis.enh", "grib2_var.lup", "variable.lup", "units.lup",
                                 "source.lup", "mod_name.lup"})
            fs::copy_file(fs::path(ZEV_ETC_DIR) / name, dir / name, ec);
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
        GPH_clear_state();
        VAR_init();
        MAP_reset_lists();
        PLT_param_reset();
        GRD_clear_grids();
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set_batch(0);
        MESS_set_writer(capture);
        RES_put("file_path", dir.c_str());
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
        RES_put("grid_path", folder.c_str());
        RES_put("map_file", "lalo:10:white");
    }
    bool have_gfs() const { return access((folder + "/" + kGfs).c_str(), R_OK) == 0; }

    // Record `rec` of the GFS file into the grid table's first entry.
    void read(int rec)
    {
        GRD_report g;
        GRD_init(&g);
        GRD_info info;
        int type = 0;
        ASSERT_EQ(GRD_read_file((std::string(kGfs) + "#" + std::to_string(rec)).c_str(), &g, &info, &type), 1);
        GRD_set_grid(0, &g);  // the table's first entry owns the values now
    }
    // The contour plot of the first grid on `dom` with plot format
    // `format`, recorded.
    void plot(const Domain &dom, const char *format)
    {
        std::snprintf(VAR_get_format(0), 101, "%s", format);
        Domain d = dom;
        messages().clear();
        prims().clear();
        gset_trace(record);
        ASSERT_EQ(CONT_plot_grid(GRD_get_grid(0), &d, nullptr), 0);
        gset_trace(nullptr);
    }
    // The line labels drawn on the map: the numbers written in the map's
    // transformation that are not the values of the marks of highs and
    // lows (which follow their letter).
    static std::vector<const Prim *> line_labels()
    {
        std::vector<const Prim *> out;
        const std::vector<Prim> &p = prims();
        const Prim *before = nullptr;
        for (const Prim &q : p) {
            if (q.prim != "gtext") continue;
            long v = 0;
            const bool mark_value = before && (before->text == "H" || before->text == "L");
            if (q.tran == 2 && !mark_value && whole_number(q.text, &v)) out.push_back(&q);
            before = &q;
        }
        return out;
    }
    // The numbers written on the page (the colour bar's), in order.
    static std::vector<long> page_numbers()
    {
        std::vector<long> out;
        long v = 0;
        for (const Prim &q : prims())
            if (q.prim == "gtext" && q.tran == 1 && whole_number(q.text, &v)) out.push_back(v);
        return out;
    }
};

// The line plot with "-cof ir.enh", "ln:in=60" and a colour bar on the
// Lambert domain over the US and on a global map: the message once; each
// line label a multiple of 60 within the data, standing on contourpy's
// line of its level (within a tenth of a grid cell: both place a line's
// crossings on the cell sides alike); the bar numbered 4860, 4980, ...
// 5820 and 5940 at its end.  Before, the labels were the table's level
// texts ("120" on the 5340 line) and the bar began 0 40 80 120 160.
TEST_F(ContListLevels, LinePlotLabelsAreHeightsOfTheField)
{
    if (!have_gfs()) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    if (!peer::tool("grib_get_data") || !peer::python_module("numpy") || !peer::python_module("contourpy")) GTEST_SKIP() << "grib_get_data or contourpy not available";
    const std::vector<RefLine> ref = contourpy_ref::lines(dir, folder + "/" + kGfs, 4860, 5940, 60, true);
    ASSERT_GT(ref.size(), 18u);

    read(99);
    RES_put("color_fill", "ir.enh");
    RES_put("plot_param", "bar");
    struct Case {
        const char *what;
        Domain dom;
    };
    for (const Case &c : {Case{"Lambert", lambert()}, Case{"global", global()}}) {
        SCOPED_TRACE(c.what);
        plot(c.dom, "ln:in=60");
        EXPECT_EQ(said("CONT_plot_setup: The colour list's levels (0 to 160) give no line within the data (4893.2 to "
                       "5901.73)"),
                  1);
        EXPECT_EQ(said("CONT_set_fill_colors: ir.enh: 10 of its 19 entries give no band and are left out"), 1);
        EXPECT_EQ(said("Unknown colour"), 0);
        EXPECT_EQ(said("Invalid colour range"), 0);

        // A tenth of a grid cell (2.5 degrees) in the map plane.
        float x0, y0, x1, y1;
        ASSERT_TRUE(MAP_tran_point(38, -96, &x0, &y0));
        ASSERT_TRUE(MAP_tran_point(38, -93.5f, &x1, &y1));
        const float tol = 0.1f * std::hypot(x1 - x0, y1 - y0);
        const std::vector<const Prim *> labels = line_labels();
        ASSERT_GT(labels.size(), 10u);
        std::set<long> heights;
        for (const Prim *l : labels) {
            long v = 0;
            whole_number(l->text, &v);
            heights.insert(v);
            EXPECT_TRUE(v % 60 == 0 && v > 4893 && v < 5902) << "label \"" << l->text << "\" is no height drawn";
            float d = HUGE_VALF;
            for (const RefLine &r : ref)
                if (r.level == v) d = std::min(d, distance_to(r, l->at));
            EXPECT_LT(d, tol) << "label \"" << l->text << "\" at " << l->at.x << ", " << l->at.y
                              << " stands off contourpy's line of its level";
        }
        // The 5340 line over the Great Lakes (labelled "160" before) among them.
        EXPECT_GE(heights.size(), 4u);
        EXPECT_EQ(heights.count(5340), 1u);

        std::vector<long> bar = page_numbers();
        ASSERT_EQ(bar.size(), 10u);
        for (size_t k = 0; k < bar.size(); ++k) EXPECT_EQ(bar[k], 4860 + 120 * static_cast<long>(k)) << "bar number " << k;
    }
}

// The fill plot with the same list: the message once, fills at the plot's
// 60 m in the default bands (the colour table's names among the 15), the
// colour changing band by band from the poles to the tropics; no picture
// in one grey.  Before it was silent and all in the table's last grey.
TEST_F(ContListLevels, FillPlotFillsAtItsOwnInterval)
{
    if (!have_gfs()) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    read(99);
    RES_put("color_fill", "ir.enh");
    plot(global(), "cf:in=60");
    EXPECT_EQ(said("CONT_plot_setup: The colour list's levels (0 to 160) give no band within the data (4893.2 to "
                   "5901.73): bands are filled in the default colours"),
              1);
    EXPECT_EQ(said("10 of its 19 entries give no band and are left out"), 1);
    EXPECT_TRUE(std::any_of(prims().begin(), prims().end(),
                            [](const Prim &p) { return p.prim == "gtext" && p.tran == 1 && p.text == "INTERVAL:  60.0"; }));

    // The colour of each band as the default list gives it: the bands
    // count from 4860 (the lowest level), band k taking the k-th default
    // name (modulo 15).
    const char *names[] = {"Magenta", "LMagenta", "Blue", "LBlue", "Cyan",  "LCyan", "Green", "LGreen",
                           "Brown",   "Yellow",   "Red",  "LRed",  "DGray", "LGray", "White"};
    std::set<int> expected, seen;
    for (int k = 0; k < 18; ++k) {
        const int c = CLR_get_ind(names[k % 15]);
        if (c >= 0) expected.insert(c);
    }
    for (const Prim &p : prims())
        if (p.prim == "gfill_area" && p.tran == 2) seen.insert(p.color);
    EXPECT_GE(seen.size(), 8u);
    EXPECT_EQ(seen, expected);
}

// Line and fill plots of the 500 mb heights over the US without an
// interval (the prompt answered 0: automatic), with and without the bar,
// drawn with "-cof ir.enh" (levels 0 to 160, none within 4893 to 5902 m):
// each is the plot drawn without the list, primitive for primitive, with
// the one message that the list is not used.  Before, the line plot's
// automatic interval counted the list's nine bands instead of the fifteen
// default ones: 200 m (5000 and 5200 only across the US, "INTERVAL: 200.0")
// where the plot without the list draws every 80 m.
TEST_F(ContListLevels, UnusedListLeavesThePlotWithoutAnIntervalAsWithoutIt)
{
    if (!have_gfs()) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    struct Case {
        const char *format, *param;
    };
    for (const Case &c : {Case{"ln", ""}, Case{"ln", "bar"}, Case{"cf", ""}, Case{"cf", "bar"}}) {
        SCOPED_TRACE(std::string(c.format) + " " + c.param);
        reset();
        read(99);
        RES_put("plot_param", c.param);
        std::vector<Prim> plain;
        {
            const Answers zero("0\n0\n0\n0\n");
            plot(lambert(), c.format);
            plain = prims();
        }
        EXPECT_EQ(said("not a colour list"), 0);
        EXPECT_EQ(said("within the data"), 0);
        EXPECT_FLOAT_EQ(CONT_get_intrvl(), 80.0f);
        const bool interval_shown =
            std::any_of(plain.begin(), plain.end(), [](const Prim &p) { return p.text == "INTERVAL:  80.0"; });
        EXPECT_EQ(interval_shown, std::string(c.param).empty());

        RES_put("color_fill", "ir.enh");
        {
            const Answers zero("0\n0\n0\n0\n");
            plot(lambert(), c.format);
        }
        EXPECT_EQ(said("CONT_set_fill_colors: ir.enh: 10 of its 19 entries give no band and are left out (the first: "
                       "c-30:#00b4ff)\n"),
                  1);
        EXPECT_EQ(said("within the data (4893.2 to 5901.73)"), 1);
        EXPECT_FLOAT_EQ(CONT_get_intrvl(), 80.0f);
        ASSERT_EQ(prims().size(), plain.size());
        for (size_t k = 0; k < plain.size(); ++k) {
            const Prim &a = prims()[k], &b = plain[k];
            ASSERT_TRUE(a.prim == b.prim && a.tran == b.tran && a.color == b.color && a.at.x == b.at.x &&
                        a.at.y == b.at.y && a.text == b.text)
                << "primitive " << k << ": " << a.prim << " " << a.text << " where the plain plot has " << b.prim
                << " " << b.text;
        }
    }
}

// A list the plot uses says nothing of its file's entries that give no
// band: "ir.enh" on the 500 mb relative humidity (0 to 100 %) fills by the
// list's levels 0 to 160.  Before, its message that it "is not a colour
// list the plot can use" came with a plot that used it.
TEST_F(ContListLevels, UsedListIsNotCalledUnusable)
{
    if (!have_gfs()) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    read(101);
    RES_put("color_fill", "ir.enh");
    for (const char *format : {"cf", "ln"}) {
        SCOPED_TRACE(format);
        plot(lambert(), format);
        EXPECT_EQ(said("not a colour list"), 0);
        EXPECT_EQ(said("within the data"), 0);
        EXPECT_TRUE(CONT_st().has_levels());
        // The bar the levels turn on numbers the list's levels.
        const std::vector<long> bar = page_numbers();
        ASSERT_GE(bar.size(), 3u);
        EXPECT_EQ(std::vector<long>(bar.begin(), bar.begin() + 3), (std::vector<long>{0, 20, 40}));
    }
}

// The list whose levels reach the data keeps the list's rule: "vis.enh"
// (0 to 240 by 16) on the 500 mb temperature (223.7 to 273.6 K) draws its
// lines at 224 and 240 without a word, labelled by the list's level texts
// (every level labelled: "lab=1.2").
TEST_F(ContListLevels, ListThatReachesTheDataKeepsItsLevels)
{
    if (!have_gfs()) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    read(100);
    RES_put("color_fill", "vis.enh");
    plot(global(), "ln:lab=1.2");
    EXPECT_EQ(said("within the data"), 0);
    EXPECT_EQ(said("not a colour list"), 0);
    std::set<std::string> texts;
    for (const Prim *l : line_labels()) texts.insert(l->text);
    ASSERT_FALSE(texts.empty());
    for (const std::string &t : texts) EXPECT_TRUE(t == "224" || t == "240") << "label " << t;
    EXPECT_GT(std::count_if(prims().begin(), prims().end(), [](const Prim &p) { return p.prim == "gpolyline" && p.tran == 2; }),
              20);
}

}  // namespace
