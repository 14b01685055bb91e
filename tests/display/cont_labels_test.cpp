// Labels of whole contour plots as a forecaster reads them: the 500 mb
// height of the GFS 2.5-degree file on latitude/longitude maps centred on
// 0 E and on 180 E and on a polar stereographic map, each drawn by the
// contour plot with its highs and lows and a 10-degree graticule.  Every
// text drawn inside the plot (line labels, the letters and values of the
// marks, the graticule's labels) is measured on the page from the kernel's
// trace: it stands whole inside the frame, and no two overlap.  The kernel
// draws into a text metafile with the build's stroke fonts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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
#include "display_fixture.h"
#include "core/resrc.h"
#include "core/var_tool.h"
#include "display/cont.h"
#include "graphics/colors.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {

// A text as drawn: its page box, from its point, alignment, width, height
// and up vector at the moment it was drawn (characters from the base line
// to the cap line, 105 of the font's 160 units of height, the base line
// 50 units below the point of a half-height text).
struct Label {
    std::string text;
    int tran;
    Glim box;  // NDC
};

std::vector<Label> &labels()
{
    static std::vector<Label> l;
    return l;
}

void record(const char *prim, int num, const Gpt *pts, const char *text, int)
{
    if (std::string(prim) != "gtext" || num < 1 || !text) return;
    const GKS_ws &ws = gks_ws();
    const GKS_text_state &t = ws.text;
    const float h = t.text_height, w = gget_text_width(text);
    float u0 = 0;
    if (t.horiz_align == GCENTER_HOR) u0 = -w / 2;
    else if (t.horiz_align == GRIGHT_HOR) u0 = -w;
    float lo = 0;  // base line above the point, in heights
    if (t.vert_align == GHALF_VERT) lo = -50.0f / 105;
    else if (t.vert_align == GCAP_VERT) lo = -1;
    else if (t.vert_align == GTOP_VERT) lo = -125.0f / 105;
    Glim b{1e9f, -1e9f, 1e9f, -1e9f};
    for (float u : {u0, u0 + w})
        for (float v : {lo * h, (lo + 1) * h}) {
            const float x = xW_NDC(pts[0].x + t.upy * u + t.upx * v);
            const float y = yW_NDC(pts[0].y - t.upx * u + t.upy * v);
            b = {std::min(b.x_min, x), std::max(b.x_max, x), std::min(b.y_min, y), std::max(b.y_max, y)};
        }
    labels().push_back({text, ws.tran.cur_trans, b});
}

void quiet(M_type, const std::string &) {}

Domain latlon(float clon)
{
    Domain d;
    DOM_init(&d);
    d.proj = 2;
    d.plat = 0;
    d.plon = clon;
    d.clat = 0;
    d.clon = clon;
    d.dx = d.dy = 1;
    d.nx = 361;
    d.ny = 181;
    return d;
}

class ContLabels : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/cont_labelsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(dir / "zev.clr") << "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\n";
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR)) fs::create_symlink(e.path(), dir / e.path().filename(), ec);
        for (const char *name : {"grib2_var.lup", "variable.lup", "units.lup", "source.lup", "mod_name.lup"})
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
        MESS_set_writer(quiet);
        RES_put("file_path", dir.c_str());
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
    }

    // Draws `grid` on `dom` as the contour plot does, with the plot
    // format `format` and a 10-degree graticule; the texts drawn inside
    // the plot are kept in labels().
    void plot(GRD_report *grid, Domain dom, const char *format)
    {
        std::snprintf(VAR_get_format(0), 101, "%s", format);
        RES_put("map_file", "lalo:10:white");
        if (!gchk_graphics()) {
            ASSERT_EQ(PLT_open(DOM_aspect(&dom)), 0);
        }
        labels().clear();
        gset_trace(record);
        ASSERT_EQ(CONT_plot_grid(grid, &dom, nullptr), 0);
        gset_trace(nullptr);
    }

    // Every text drawn in the plot's transformations lies whole inside the
    // frame, and no two overlap.  The number of texts checked.
    static size_t check_labels(const std::string &what)
    {
        Glim view{};
        PLT_get_view(&view);
        const float eps = 1e-5f;
        std::vector<const Label *> in;
        for (const Label &l : labels()) {
            if (l.tran != 2 && l.tran != 3) continue;
            in.push_back(&l);
            EXPECT_TRUE(l.box.x_min >= view.x_min - eps && l.box.x_max <= view.x_max + eps &&
                        l.box.y_min >= view.y_min - eps && l.box.y_max <= view.y_max + eps)
                << what << ": \"" << l.text << "\" at " << l.box.x_min << ".." << l.box.x_max << ", " << l.box.y_min
                << ".." << l.box.y_max << " is cut by the frame";
        }
        int overlaps = 0;
        for (size_t a = 0; a < in.size(); ++a)
            for (size_t b = a + 1; b < in.size(); ++b) {
                const Glim &p = in[a]->box, &q = in[b]->box;
                if (p.x_min < q.x_max - eps && q.x_min < p.x_max - eps && p.y_min < q.y_max - eps &&
                    q.y_min < p.y_max - eps) {
                    if (++overlaps <= 5)
                        ADD_FAILURE() << what << ": \"" << in[a]->text << "\" and \"" << in[b]->text << "\" overlap at "
                                      << p.x_min << ", " << p.y_min;
                }
            }
        EXPECT_EQ(overlaps, 0) << what;

        // A line is labelled once where labels meet: no two line labels of
        // one value within a label's length of each other.  (The values of
        // the marks follow their letters; graticule labels end in a letter.)
        std::vector<const Label *> lines;
        for (size_t k = 0; k < in.size(); ++k) {
            const std::string &s = in[k]->text;
            const bool mark_value = k > 0 && (in[k - 1]->text == "H" || in[k - 1]->text == "L");
            if (!mark_value && !s.empty() && std::isdigit(static_cast<unsigned char>(s.back()))) lines.push_back(in[k]);
        }
        for (size_t a = 0; a < lines.size(); ++a)
            for (size_t b = a + 1; b < lines.size(); ++b) {
                if (lines[a]->text != lines[b]->text) continue;
                const Glim &p = lines[a]->box, &q = lines[b]->box;
                const float d = std::max(p.x_max - p.x_min, p.y_max - p.y_min) - eps;
                EXPECT_FALSE(p.x_min - d < q.x_max && q.x_min < p.x_max + d && p.y_min - d < q.y_max &&
                             q.y_min < p.y_max + d)
                    << what << ": \"" << lines[a]->text << "\" twice side by side at " << p.x_min << ", " << p.y_min
                    << " and " << q.x_min << ", " << q.y_min;
            }
        return in.size();
    }

    static size_t count(const char *text)
    {
        return static_cast<size_t>(
            std::count_if(labels().begin(), labels().end(), [&](const Label &l) { return l.text == text; }));
    }
};

TEST_F(ContLabels, GfsHeightsOnThreeMaps)
{
    const std::string gfs = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";
    if (access(gfs.c_str(), R_OK) != 0)
        GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;

    struct Case {
        const char *what;
        Domain dom;
    };
    // The same plots in one program, one after the other: what one placed
    // does not keep the next from placing its labels.
    RES_put("grid_path", (std::string(ZEV_SHARED_DATA) + "/grib2").c_str());
    GRD_report z;
    GRD_init(&z);
    GRD_info info;
    int type = 0;
    ASSERT_EQ(GRD_read_file("gfs.t12z.pgrbf120.2p5deg.grib2#99", &z, &info, &type), 1);
    GRD_set_grid(0, &z);  // the table's first entry owns the values now
    for (const Case &c : {Case{"0 E", latlon(0)}, Case{"180 E", latlon(180)},
                          Case{"polar", dispfix::north_polar_map()},
                          Case{"0 E again", latlon(0)}}) {
        SCOPED_TRACE(c.what);
        plot(GRD_get_grid(0), c.dom, "ln:in=60:lab=1.2");
        const size_t n = check_labels(c.what);
        // Line labels, marks and graticule labels are all there.
        EXPECT_GT(n, 40u);
        EXPECT_GT(count("H") + count("L"), 3u);
        EXPECT_GT(std::count_if(labels().begin(), labels().end(),
                                [](const Label &l) {
                                    return l.text.size() > 1 && std::string("NEW").find(l.text.back()) != std::string::npos;
                                }),
                  2);
    }
}

}  // namespace

namespace {

// The surface temperature of the CF 1-degree file on its own domain (drawn
// in index space), where the marks crowd among the line labels.
TEST_F(ContLabels, CfTemperatureOnItsOwnDomain)
{
    const std::string cf = std::string(ZEV_SHARED_DATA) + "/netcdf/GFS_Global_onedeg_20120515_1200.grib2.nc";
    if (access(cf.c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    setenv("GRIDVAR", "Temperature_surface", 1);
    int type = 0;
    const int fd = GRD_open(cf.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    GRD_getinfo(fd, &info);
    GRD_report t;
    GRD_init(&t);
    int num = 0;
    const int read = GRD_read(fd, &t, 0, &num);
    unsetenv("GRIDVAR");
    GRD_close(fd);
    ASSERT_EQ(read, 0);
    ASSERT_NE(t.grid, nullptr);
    GRD_set_grid(0, &t);  // the table's first entry owns the values now
    Domain own;
    DOM_init(&own);
    plot(GRD_get_grid(0), own, "ln:lab=1.2");
    EXPECT_GT(check_labels("CF temperature"), 40u);
    EXPECT_GT(count("H") + count("L"), 3u);
}

}  // namespace
