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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zevgks.h"
#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "contourpy_lines.h"
#include "display_fixture.h"
#include "../support/peer_tool.h"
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

// ---- the marks and the frame's labels come before the line labels ----

namespace {

const char kGfs[] = "gfs.t12z.pgrbf120.2p5deg.grib2";

// The standard output of `cmd`; empty when it cannot run or fails.
std::string output_of(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return pclose(p) == 0 ? out : std::string();
}

// The 500 hPa height of the GFS file as ecCodes reads it (the message the
// reader calls record 99 is ecCodes' count=100):
//   grib_get_data -w count=100 gfs.t12z.pgrbf120.2p5deg.grib2
// 73 rows from 90 N down, 144 columns from 0 E, in that order.
struct Height {
    float lat, lon, v;
};
std::vector<Height> ecc_heights(const std::string &file)
{
    std::vector<Height> h;
    std::istringstream in(output_of("grib_get_data -w count=100 '" + file + "' 2>/dev/null"));
    std::string line;
    std::getline(in, line);  // "Latitude Longitude Value"
    Height p{};
    while (in >> p.lat >> p.lon >> p.v) h.push_back(p);
    return h;
}

// Highs and lows by Part's rule as the reader would see them: a point
// above (below) every other point within `r` rows and columns, the columns
// wrapping round the earth.
struct Extreme {
    bool high;
    float lat, lon, v;
};
std::vector<Extreme> extremes(const std::vector<Height> &h, int nx, int ny, int r)
{
    std::vector<Extreme> out;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const Height &c = h[static_cast<size_t>(j) * nx + i];
            bool above = true, below = true;
            for (int jj = std::max(j - r, 0); jj <= std::min(j + r, ny - 1); ++jj)
                for (int di = -r; di <= r; ++di) {
                    const int ii = (i + di + nx) % nx;
                    if (ii == i && jj == j) continue;
                    const float w = h[static_cast<size_t>(jj) * nx + ii].v;
                    above = above && c.v > w;
                    below = below && c.v < w;
                }
            if (above || below) out.push_back({above, c.lat, c.lon, c.v});
        }
    return out;
}

// A high or low as drawn: its letter's point and the page box of letter
// and value.
struct Mark {
    bool high;
    float value;
    float x, y;  // page point of the letter
    Glim box;
};
std::vector<Mark> drawn_marks()
{
    std::vector<Mark> out;
    const std::vector<Label> &l = labels();
    for (size_t k = 0; k + 1 < l.size(); ++k) {
        if (l[k].text != "H" && l[k].text != "L") continue;
        const Glim &a = l[k].box, &b = l[k + 1].box;
        out.push_back({l[k].text == "H", std::stof(l[k + 1].text), (a.x_min + a.x_max) / 2, (a.y_min + a.y_max) / 2,
                       {std::min(a.x_min, b.x_min), std::max(a.x_max, b.x_max), std::min(a.y_min, b.y_min),
                        std::max(a.y_max, b.y_max)}});
        ++k;
    }
    return out;
}

bool overlap(const Glim &p, const Glim &q, float eps = 1e-5f)
{
    return p.x_min < q.x_max - eps && q.x_min < p.x_max - eps && p.y_min < q.y_max - eps && q.y_min < p.y_max - eps;
}

bool inside(const Glim &b, const Glim &view, float eps = 1e-5f)
{
    return b.x_min >= view.x_min - eps && b.x_max <= view.x_max + eps && b.y_min >= view.y_min - eps &&
           b.y_max <= view.y_max + eps;
}

// The page point of (lat, lon) on the plot's map; false off the map.
bool on_page(float lat, float lon, float *x, float *y)
{
    gsel_norm_tran(2);
    float px = MISSING_F, py = MISSING_F;
    MAP_tran(lat, lon, &px, &py);
    if (px == MISSING_F || py == MISSING_F || !std::isfinite(px) || !std::isfinite(py)) return false;
    *x = xW_NDC(px);
    *y = yW_NDC(py);
    return true;
}

bool graticule_text(const std::string &s)
{
    return s == "EQ" || s == "PM" || s == "DL" ||
           (s.size() > 1 && std::string("NSEW").find(s.back()) != std::string::npos &&
            std::isdigit(static_cast<unsigned char>(s[0])));
}

}  // namespace

// The GFS heights on the maps centred on 0 E and on 180 E and on the polar
// map, with the highs and lows of ecCodes' values found by the rule
// (radius 2, "lab=1.2"): the mark of the deepest low and of the highest
// high whose mark fits in the frame are drawn, and every other extreme
// whose mark would fit is marked unless its mark would stand on another
// mark: a line label or a graticule label never takes its place.  (The
// polar map's deepest low is the 4893 m centre of the vortex at 85 N 30 E,
// which had given way to a "4980" label.)  Every graticule label that the
// map draws without the field is drawn with it too, unless a mark stands
// there.  No label is cut or overlaps another.
TEST_F(ContLabels, MarksAndGraticuleLabelsComeBeforeLineLabels)
{
    const std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";
    if (access((folder + "/" + kGfs).c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    if (!peer::tool("grib_get_data")) GTEST_SKIP() << "grib_get_data (ecCodes) not available";
    const std::vector<Height> ref = ecc_heights(folder + "/" + kGfs);
    ASSERT_EQ(ref.size(), 144u * 73u);
    const std::vector<Extreme> ext = extremes(ref, 144, 73, 2);
    ASSERT_GT(ext.size(), 20u);

    RES_put("grid_path", folder.c_str());
    GRD_report z;
    GRD_init(&z);
    GRD_info info;
    int type = 0;
    ASSERT_EQ(GRD_read_file((std::string(kGfs) + "#99").c_str(), &z, &info, &type), 1);
    GRD_set_grid(0, &z);

    struct Case {
        const char *what;
        Domain dom;
    };
    for (const Case &c : {Case{"0 E", latlon(0)}, Case{"180 E", latlon(180)}, Case{"polar", dispfix::north_polar_map()}}) {
        SCOPED_TRACE(c.what);
        // The map alone: its graticule labels.
        FLAG_setplot(DRAW_DATA, 0);
        plot(GRD_get_grid(0), c.dom, "ln:in=60:lab=1.2");
        FLAG_setplot(DRAW_DATA, 1);
        std::vector<Label> graticule;
        for (const Label &l : labels())
            if ((l.tran == 2 || l.tran == 3) && graticule_text(l.text)) graticule.push_back(l);
        ASSERT_GT(graticule.size(), 5u);

        plot(GRD_get_grid(0), c.dom, "ln:in=60:lab=1.2");
        check_labels(c.what);
        const std::vector<Mark> marks = drawn_marks();
        ASSERT_GT(marks.size(), 3u);
        Glim view{};
        PLT_get_view(&view);

        // The page box a mark at (x, y) would have: the shape of a drawn
        // one (every value has four digits).
        const Mark &model = marks.front();
        const auto box_at = [&](float x, float y) {
            return Glim{model.box.x_min - model.x + x, model.box.x_max - model.x + x, model.box.y_min - model.y + y,
                        model.box.y_max - model.y + y};
        };
        const Extreme *deepest = nullptr, *highest = nullptr;
        int expected = 0;
        for (const Extreme &e : ext) {
            float x, y;
            if (!on_page(e.lat, e.lon, &x, &y) || !inside(box_at(x, y), view, -1e-4f)) continue;
            ++expected;
            const auto here = [&](const Mark &m) {
                return m.high == e.high && std::fabs(m.value - e.v) <= 0.51f && std::hypot(m.x - x, m.y - y) < 2e-3f;
            };
            const bool marked = std::any_of(marks.begin(), marks.end(), here);
            const bool under = std::any_of(marks.begin(), marks.end(),
                                           [&](const Mark &m) { return !here(m) && overlap(m.box, box_at(x, y)); });
            EXPECT_TRUE(marked || under) << (e.high ? "H " : "L ") << e.v << " at " << e.lat << " N " << e.lon
                                         << " E has no mark and no mark stands there";
            if (!e.high && (!deepest || e.v < deepest->v)) deepest = &e;
            if (e.high && (!highest || e.v > highest->v)) highest = &e;
        }
        ASSERT_GT(expected, 3);
        for (const Extreme *e : {deepest, highest}) {
            ASSERT_NE(e, nullptr);
            float x, y;
            ASSERT_TRUE(on_page(e->lat, e->lon, &x, &y));
            EXPECT_TRUE(std::any_of(marks.begin(), marks.end(),
                                    [&](const Mark &m) {
                                        return m.high == e->high && std::fabs(m.value - e->v) <= 0.51f &&
                                               std::hypot(m.x - x, m.y - y) < 2e-3f;
                                    }))
                << "the " << (e->high ? "highest high " : "deepest low ") << e->v << " at " << e->lat << " N "
                << e->lon << " E is not marked";
        }
        if (std::string(c.what) == "polar") {
            ASSERT_NE(deepest, nullptr);
            EXPECT_NEAR(deepest->v, 4893.2f, 0.1f);
        }

        // The map's own coordinates: each label the map draws alone is
        // drawn where it was, unless a mark stands there.
        for (const Label &g : graticule) {
            const bool kept = std::any_of(labels().begin(), labels().end(), [&](const Label &l) {
                return l.text == g.text && std::fabs(l.box.x_min - g.box.x_min) < 1e-5f &&
                       std::fabs(l.box.y_min - g.box.y_min) < 1e-5f;
            });
            const bool marked = std::any_of(marks.begin(), marks.end(), [&](const Mark &m) { return overlap(m.box, g.box); });
            EXPECT_TRUE(kept || marked) << "graticule label \"" << g.text << "\" left out";
        }
    }
}

namespace {

using contourpy_ref::RefLine;

}  // namespace

// The global GFS grid on a Lambert domain over the US (at two window
// sizes; the metafile's page is the same for both): the labelled rows and
// columns are spaced over the part of the grid the map shows, so every
// height line of contourpy's that runs more than a quarter of the frame's
// width inside it carries a label of its level on it (within half a grid
// cell of contourpy's line), wherever it crosses a cell straight through.
// Before, the rows and columns spaced over the whole grid missed the
// domain and no line had a label.
TEST_F(ContLabels, GlobalGridOnARegionalMapIsLabelled)
{
    const std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";
    if (access((folder + "/" + kGfs).c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    if (!peer::tool("grib_get_data") || !peer::python_module("numpy") || !peer::python_module("contourpy"))
        GTEST_SKIP() << "python3 with contourpy or grib_get_data not available";
    const std::vector<RefLine> ref = contourpy_ref::lines(dir, folder + "/" + kGfs, 4800, 6000, 60, false);
    ASSERT_FALSE(ref.empty()) << "the contourpy script gave no lines";
    const std::vector<Height> heights = ecc_heights(folder + "/" + kGfs);
    ASSERT_EQ(heights.size(), 144u * 73u);

    RES_put("grid_path", folder.c_str());
    GRD_report z;
    GRD_init(&z);
    GRD_info info;
    int type = 0;
    ASSERT_EQ(GRD_read_file((std::string(kGfs) + "#99").c_str(), &z, &info, &type), 1);
    GRD_set_grid(0, &z);
    Domain dom;
    DOM_init(&dom);
    ASSERT_EQ(DOM_decode("lamb:25:-95:25:25,38,-96,61,41,0.5,0.5", &dom), 1);

    for (const char *geometry : {"400x300", "1200x900"}) {
        SCOPED_TRACE(geometry);
        RES_put("geometry", geometry);
        if (gchk_graphics()) GPH_end(1);
        plot(GRD_get_grid(0), dom, "ln:in=60:lab=1.2");
        check_labels(geometry);
        Glim view{};
        PLT_get_view(&view);
        // Half a grid cell on the page, at the domain's centre.
        float x0, y0, x1, y1;
        ASSERT_TRUE(on_page(38, -96, &x0, &y0));
        ASSERT_TRUE(on_page(38, -93.5f, &x1, &y1));
        const float tol = 0.5f * std::hypot(x1 - x0, y1 - y0);
        // Whether ecCodes' values cross a cell of the grid whose corners
        // lie inside the frame straight through at the line's level, near
        // the line: as the cell walk finds a crossing, the level between
        // the corners of a side.
        const auto straight_through = [&](const RefLine &l, const std::vector<Gpt> &in, float near) {
            for (int j = 0; j + 1 < 73; ++j)
                for (int i = 0; i + 1 < 144; ++i) {
                    const Height *c[4] = {&heights[static_cast<size_t>(j + 1) * 144 + i],
                                          &heights[static_cast<size_t>(j + 1) * 144 + i + 1],
                                          &heights[static_cast<size_t>(j) * 144 + i],
                                          &heights[static_cast<size_t>(j) * 144 + i + 1]};
                    Gpt p[4];
                    bool all_in = true;
                    for (int k = 0; k < 4; ++k)
                        all_in = all_in && on_page(c[k]->lat, c[k]->lon, &p[k].x, &p[k].y) && p[k].x > view.x_min &&
                                 p[k].x < view.x_max && p[k].y > view.y_min && p[k].y < view.y_max;
                    if (!all_in) continue;
                    // Sides: bottom c0-c1, left c0-c2, top c2-c3, right c1-c3.
                    const auto cut = [&](int a, int b) { return (c[a]->v < l.level) != (c[b]->v < l.level); };
                    const bool bottom = cut(0, 1), left = cut(0, 2), top = cut(2, 3), right = cut(1, 3);
                    if (!((bottom && top && !left && !right) || (left && right && !bottom && !top))) continue;
                    const float cx = (p[0].x + p[1].x + p[2].x + p[3].x) / 4, cy = (p[0].y + p[1].y + p[2].y + p[3].y) / 4;
                    for (const Gpt &q : in)
                        if (std::hypot(q.x - cx, q.y - cy) < 2 * near) return true;
                }
            return false;
        };
        int long_lines = 0, labelled_lines = 0;
        for (const RefLine &l : ref) {
            std::vector<Gpt> in;
            float length = 0;
            Gpt last{};
            bool last_in = false;
            for (const auto &[la, lo] : l.pts) {
                Gpt p{};
                const bool ok = on_page(la, lo, &p.x, &p.y) && p.x > view.x_min && p.x < view.x_max &&
                                p.y > view.y_min && p.y < view.y_max;
                if (ok) {
                    if (last_in) length += std::hypot(p.x - last.x, p.y - last.y);
                    in.push_back(p);
                }
                last = p;
                last_in = ok;
            }
            if (length <= 0.25f * (view.x_max - view.x_min)) continue;
            ++long_lines;
            char text[16];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(l.level)));
            const bool labelled = std::any_of(labels().begin(), labels().end(), [&](const Label &t) {
                if (t.text != text) return false;
                const float cx = (t.box.x_min + t.box.x_max) / 2, cy = (t.box.y_min + t.box.y_max) / 2;
                for (size_t k = 0; k + 1 < in.size(); ++k) {
                    // Distance from the label's middle to the segment.
                    const float dx = in[k + 1].x - in[k].x, dy = in[k + 1].y - in[k].y;
                    const float len2 = dx * dx + dy * dy;
                    const float u = len2 > 0 ? std::clamp(((cx - in[k].x) * dx + (cy - in[k].y) * dy) / len2, 0.0f, 1.0f) : 0;
                    if (std::hypot(cx - in[k].x - u * dx, cy - in[k].y - u * dy) < tol) return true;
                }
                return false;
            });
            // Labels stand only where a line crosses a cell straight
            // through, bottom to top or side to side: a line that crosses
            // every cell of the frame from a side to the next (a hook along
            // the frame's edge over Baja California, 5760) has no place for
            // one.
            const bool place = straight_through(l, in, tol);
            EXPECT_TRUE(labelled || !place) << "the " << text << " line, " << length
                                            << " of the page long in the frame, has no label";
            if (labelled) ++labelled_lines;
        }
        EXPECT_GE(long_lines, 7);
        EXPECT_GE(labelled_lines, long_lines - 1);
    }
    RES_put("geometry", "");
}

// A grid drawn on its own map (in its own index space) is labelled in the
// rows and columns it was before: as with the spacing of the whole grid,
// nx/5 and ny/5, given explicitly.
TEST_F(ContLabels, GridThatFitsItsMapKeepsItsLabelSpacing)
{
    const std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";
    if (access((folder + "/" + kGfs).c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    RES_put("grid_path", folder.c_str());
    GRD_report z;
    GRD_init(&z);
    GRD_info info;
    int type = 0;
    ASSERT_EQ(GRD_read_file((std::string(kGfs) + "#99").c_str(), &z, &info, &type), 1);
    GRD_set_grid(0, &z);
    const Domain own = GRD_get_grid(0)->domain;
    plot(GRD_get_grid(0), own, "ln:in=60:lab=1.2");
    const std::vector<Label> spaced = labels();
    plot(GRD_get_grid(0), own, "ln:in=60:lab=1.2.28.14");  // 144 / 5, 73 / 5
    ASSERT_EQ(labels().size(), spaced.size());
    for (size_t k = 0; k < spaced.size(); ++k) {
        EXPECT_EQ(labels()[k].text, spaced[k].text);
        EXPECT_NEAR(labels()[k].box.x_min, spaced[k].box.x_min, 1e-6f);
        EXPECT_NEAR(labels()[k].box.y_min, spaced[k].box.y_min, 1e-6f);
    }
    EXPECT_GT(check_labels("own map"), 20u);
}

// On the map centred on 180 E the grid's first column (0 E) stands on
// the frame's edges: its labels, which the frame would cut, move along
// their lines into the frame and are drawn whole, so that the lines near
// 0 E are labelled as elsewhere (before, none stood within 12 degrees).
TEST_F(ContLabels, SeamColumnIsLabelledWhole)
{
    const std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";
    if (access((folder + "/" + kGfs).c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    RES_put("grid_path", folder.c_str());
    GRD_report z;
    GRD_init(&z);
    GRD_info info;
    int type = 0;
    ASSERT_EQ(GRD_read_file((std::string(kGfs) + "#99").c_str(), &z, &info, &type), 1);
    GRD_set_grid(0, &z);
    plot(GRD_get_grid(0), latlon(180), "ln:in=60:lab=1.2");
    check_labels("180 E");
    float east = 0, west = 0, y = 0;
    ASSERT_TRUE(on_page(0, 12, &east, &y));
    ASSERT_TRUE(on_page(0, -12, &west, &y));
    ASSERT_LT(east, west);
    int near_seam = 0;
    const std::vector<Label> &l = labels();
    for (size_t k = 0; k < l.size(); ++k) {
        const std::string &s = l[k].text;
        const bool mark_value = k > 0 && (l[k - 1].text == "H" || l[k - 1].text == "L");
        if (mark_value || s.empty() || !std::isdigit(static_cast<unsigned char>(s.back())) || l[k].tran != 2) continue;
        const float cx = (l[k].box.x_min + l[k].box.x_max) / 2;
        if (cx < east || cx > west) ++near_seam;
    }
    // Every height line crossing 0 E between 30 and 80 N (about ten) and
    // those of the south.
    EXPECT_GE(near_seam, 8);
}
