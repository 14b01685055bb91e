// Wind plots: thinning, reference speed and cut-offs, arrow length and
// direction, barbs, the turn of grid-relative components (once, however
// often the plot is redrawn), streamline seeding, heads, stops and
// density, the type prompt and the reference arrow.  The kernel draws into
// a text metafile and every polyline is recorded in world units of the
// selected transformation: on the grid's own map that is the grid-index
// window, column i and row ny-1-j (from the bottom).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../gridfile/grid_fixture.h"
#include "display_fixture.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/system.h"
#include "core/unittool.h"
#include "core/vecttool.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "display/vect_intern.h"
#include "display/vect_plt.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "zevgrd.h"

namespace fs = std::filesystem;

namespace {
constexpr int NX = 21, NY = 11;
constexpr double R2D = 57.29577951308232;

struct Line {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
    int tran;
    int color;
    float dx() const { return pts.back().x - pts.front().x; }
    float dy() const { return pts.back().y - pts.front().y; }
    float length() const { return std::hypot(dx(), dy()); }
};

std::vector<Line> &prims()
{
    static std::vector<Line> p;
    return p;
}

void record(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    if (std::string(prim) == "gmessage") return;
    prims().push_back({prim, std::vector<Gpt>(pts, pts + num), text ? text : "", gks_ws().tran.cur_trans, color});
}

std::vector<std::string> &messages()
{
    static std::vector<std::string> m;
    return m;
}
void capture(M_type, const std::string &text) { messages().push_back(text); }

// The arrows drawn: each shaft, and whether a head followed it (two
// strokes from its tip pointing back).  Strokes wholly outside the window
// are not drawn, so heads of arrows that leave it are not seen.
struct Arrows {
    std::vector<Line> shafts;
    std::vector<bool> heads;
};
Arrows arrows()
{
    Arrows a;
    int strokes = 2;
    for (const Line &l : prims()) {
        if (l.prim != "gpolyline" || l.pts.size() != 2) continue;
        if (strokes < 2 && !a.shafts.empty()) {
            const Line &s = a.shafts.back();
            if (std::fabs(l.pts[0].x - s.pts[1].x) < 1e-4f && std::fabs(l.pts[0].y - s.pts[1].y) < 1e-4f &&
                l.dx() * s.dx() + l.dy() * s.dy() < 0) {
                ++strokes;
                a.heads.back() = true;
                continue;
            }
        }
        a.shafts.push_back(l);
        a.heads.push_back(false);
        strokes = 0;
    }
    return a;
}
std::vector<Line> arrow_shafts() { return arrows().shafts; }

class VectPlot : public ::testing::Test {
protected:
    dispfix::Kernel kernel;
    const fs::path &dir = kernel.dir;
    gridfix::Grid u, v;
    Domain dom{};

    void SetUp() override
    {
        dispfix::reset_modules();
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_set_batch(1);
        messages().clear();
        MESS_set_writer(capture);
        const Glim vp{0.1f, 0.9f, 0.1f, 0.9f};
        ASSERT_NO_FATAL_FAILURE(kernel.open("vect_plt",
                                            "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\n", vp,
                                            record));
        // Barbs turn the grids' speeds into knots through the unit table.
        fs::copy_file(fs::path(ZEV_ETC_DIR) / "units.lup", dir / "units.lup");
        UNIT_reset();
        field([](float, float) { return 0.0f; }, [](float, float) { return 0.0f; });
        dom = u.r.domain;
        ASSERT_EQ(MAP_setup(&dom), 0);
        prims().clear();
        messages().clear();
        kernel.record();
    }
    void TearDown() override
    {
        kernel.close();
        FLAG_set_batch(0);
    }
    // u and v as functions of the plot position (column, row from the
    // bottom) on a latitude/longitude grid of NX x NY, spacing 1 degree.
    void field(const std::function<float(float, float)> &fu, const std::function<float(float, float)> &fv,
               int proj = 2)
    {
        for (gridfix::Grid *g : {&u, &v}) {
            const auto &f = g == &u ? fu : fv;
            gridfix::make_grid(*g, NX, NY, [&](int k) { return f(float(k % NX), float(NY - 1 - k / NX)); }, proj);
            g->r.domain.dx = g->r.domain.dy = 1;
            g->r.domain.plat = g->r.domain.plon = 0;
        }
    }
    // Set-up and drawing of the field with the format items `format`.
    int draw(const char *format, int type = 21)
    {
        VECT_set_format(type, format);
        VECT_plot_setup(0, 0, &u.r, &v.r, &dom, nullptr);
        prims().clear();
        return VECT_draw(&u.r, &v.r);
    }
};

TEST_F(VectPlot, ThinningStepsFromFormatAndPlotParameters)
{
    // A sink: every arrow points into the window.
    field([](float x, float) { return 10 - x; }, [](float, float y) { return 5 - y; });
    RES_put("plot_param", "wv_skip=3:2");
    ASSERT_EQ(draw("vect:sk=5"), 0);  // "wv_skip" is read after "sk="
    std::vector<std::pair<int, int>> got;
    for (const Line &s : arrow_shafts()) got.push_back({int(std::lround(s.pts[0].x)), NY - 1 - int(std::lround(s.pts[0].y))});
    std::vector<std::pair<int, int>> want;
    for (int j = 0; j < NY; j += 2)
        for (int i = 0; i < NX; i += 3) want.push_back({i, j});
    EXPECT_EQ(got, want);

    const struct {
        const char *param;
        int x, y;
    } cases[] = {{"wv_skip=3", 3, 3}, {"wv_skip=0", 1, 1}, {"wv_skip=4:0", 4, 1}, {"wv_skip=-2:6", 1, 6}};
    for (const auto &c : cases) {
        RES_put("plot_param", c.param);
        VECT_param_decode();
        EXPECT_EQ(VECT_st().xskip, c.x) << c.param;
        EXPECT_EQ(VECT_st().yskip, c.y) << c.param;
    }
    // A format step below 1 takes every point instead of dividing by zero.
    RES_put("plot_param", "");
    ASSERT_EQ(draw("vect:sk=0"), 0);
    EXPECT_EQ(arrow_shafts().size(), size_t(NX * NY - 1));  // the centre is calm
}

TEST_F(VectPlot, ReferenceSpeedCutOffsAndArrowLength)
{
    // Speed 11 m/s at column 10, 0.5 m/s less for every column away,
    // easterly: arrows point west.
    auto speed = [](float x, float) { return 11 - 0.5f * std::fabs(x - 10); };
    field([&](float x, float y) { return -speed(x, y); }, [](float, float) { return 0.0f; });
    ASSERT_EQ(draw("vect:sc=2"), 0);
    // Without a reference speed the longest arrow is `scale` grid lengths,
    // the others in proportion; a purely zonal flow still has a maximum.
    float longest = 0;
    for (const Line &s : arrow_shafts()) {
        if (s.pts[0].x < 2) continue;  // leaves the window
        const float spd = speed(s.pts[0].x, 0);
        EXPECT_NEAR(s.length(), 2 * spd / 11, 1e-4) << s.pts[0].x;
        EXPECT_LT(s.dx(), 0);
        longest = std::max(longest, s.length());
    }
    EXPECT_NEAR(longest, 2.0f, 1e-5);

    // "con_base" 10, >2, <40 on speeds 1 .. 60: a reference of 10 m/s is
    // `scale` grid lengths; 2 or less and 40 or more are hidden.
    field([](float x, float) { return -3 * x; }, [](float, float) { return 0.0f; });
    RES_put("con_base", "10,>2,<40");
    ASSERT_EQ(draw("vect:sc=2"), 0);
    std::vector<int> cols;
    for (const Line &s : arrow_shafts()) {
        if (s.pts[0].y != 0) continue;
        const float spd = 3 * s.pts[0].x;
        cols.push_back(int(s.pts[0].x));
        EXPECT_NEAR(s.length(), 2 * spd / 10, 1e-4);
    }
    EXPECT_EQ(cols, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

    // A reference speed of 0 counts as none; a calm field draws no arrows.
    RES_put("con_base", "");
    ASSERT_EQ(draw("vect:cb=0"), 0);
    EXPECT_EQ(arrow_shafts().size(), size_t(NX * NY - NY));  // column 0 is calm
    EXPECT_NEAR(VECT_get_vector_size(), 2.0f, 1e-6);  // the scale is kept
    for (const Line &s : arrow_shafts()) EXPECT_NEAR(s.length(), 2 * s.pts[0].x / 20, 1e-4);
    field([](float, float) { return 0.0f; }, [](float, float) { return 0.0f; });
    ASSERT_EQ(draw("vect"), 0);
    EXPECT_TRUE(prims().empty());
}

TEST_F(VectPlot, VortexArrowsAreTangentialAndBarbsTakeTheSpeed)
{
    constexpr float xc = 10, yc = 5;
    field([](float, float y) { return -(y - yc); }, [](float x, float) { return x - xc; });
    ASSERT_EQ(draw("vect:sc=0.5"), 0);
    const auto shafts = arrow_shafts();
    ASSERT_GT(shafts.size(), size_t(NX * NY / 2));
    for (const Line &s : shafts) {
        const float rx = s.pts[0].x - xc, ry = s.pts[0].y - yc;
        const double angle = std::acos((rx * s.dx() + ry * s.dy()) / (std::hypot(rx, ry) * s.length())) * R2D;
        EXPECT_NEAR(angle, 90, 1) << s.pts[0].x << "," << s.pts[0].y;
        // Counter-clockwise.
        EXPECT_GT(rx * s.dy() - ry * s.dx(), 0);
    }

    // Barbs at 20 kt (two full barbs) on a uniform southerly: a staff
    // pointing south and two feathers.
    field([](float, float) { return 0.0f; }, [](float, float) { return 20.0f; });
    std::strcpy(u.r.units, "kt");
    std::strcpy(v.r.units, "kt");
    ASSERT_EQ(draw("barb:sk=100"), 0);
    ASSERT_EQ(prims().size(), 3u);
    EXPECT_NEAR(prims()[0].dy(), -0.5, 1e-5);  // the scale of the last plot
    EXPECT_NEAR(prims()[0].dx(), 0, 1e-5);
}

TEST_F(VectPlot, BarbsCountKnotsArrowsKeepTheGridUnits)
{
    fs::copy_file(fs::path(ZEV_ETC_DIR) / "variable.lup", dir / "variable.lup");
    // A southerly of 32 in the grid's units at the one point drawn (the
    // top-left corner: its staff points into the window).  A barb rounds
    // to 5 knots: a pennant is 50, a feather 10 or 5.  Barbs of winds of no
    // unit, or of one that is no speed, are refused and nothing is drawn
    // (before, they counted the values as knots under a label of m/s).
    struct Case {
        const char *units;
        const char *format;
        int pennants, feathers;
        const char *label;
        const char *refusal;
    } cases[] = {
        {"m/s", "barb", 1, 1, "500 mb Wind vectors (kt)", nullptr},    // 62 kt: 60
        {"m s-1", "barb", 1, 1, "500 mb Wind vectors (kt)", nullptr},  // the same unit
        {"km/h", "barb", 0, 2, "500 mb Wind vectors (kt)", nullptr},   // 17 kt: 15
        {"km h-1", "barb", 0, 2, "500 mb Wind vectors (kt)", nullptr}, // the same, by udunits2
        {"cm/s", "barb", 0, 0, "500 mb Wind vectors (kt)", nullptr},   // 0.6 kt: a staff
        {"kt", "barb", 0, 3, "500 mb Wind vectors (kt)", nullptr},     // 30
        {"", "barb", 0, 0, nullptr,
         "VECT_draw: Winds without units cannot be drawn as barbs, which count knots: nothing is drawn\n"},
        {"m", "barb", 0, 0, nullptr,
         "VECT_draw: Winds in m cannot be drawn as barbs, which count knots: nothing is drawn\n"},
        {"m/s", "vect", 0, 0, "500 mb Wind vectors (m/s)", nullptr},   // arrows keep the units
        {"", "vect", 0, 0, "500 mb Wind vectors", nullptr},            // and name none of none
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + c.format);
        field([](float, float) { return 0.0f; }, [](float, float) { return 32.0f; });
        std::strcpy(u.r.units, c.units);
        std::strcpy(v.r.units, c.units);
        messages().clear();
        if (c.refusal) {
            EXPECT_EQ(draw((std::string(c.format) + ":sk=100").c_str()), -1);
            EXPECT_TRUE(prims().empty());
            ASSERT_FALSE(messages().empty());
            EXPECT_EQ(messages().back(), c.refusal);
            continue;
        }
        ASSERT_EQ(draw((std::string(c.format) + ":sk=100").c_str()), 0);
        EXPECT_STREQ(PLT_get_label(PLT_UP_LEFT, 0), c.label);
        int fills = 0, strokes = 0;
        for (const Line &l : prims()) {
            if (l.prim == "gfill_area") ++fills;
            if (l.prim == "gpolyline" && l.pts.size() == 2) ++strokes;
        }
        if (std::string(c.format) == "barb") {
            EXPECT_EQ(fills, c.pennants);
            EXPECT_EQ(strokes, 1 + c.feathers);  // the staff and the feathers
        } else {
            EXPECT_EQ(fills, 0);
            EXPECT_NEAR(prims()[0].length(), 1, 1e-5);  // the longest arrow
        }
    }
}

TEST_F(VectPlot, StreamlinesRunOnFromTheLastColumnToTheFirst)
{
    // A westerly on a global grid of 360 columns (0 to 359 E) and 19 rows
    // 10 degrees apart, its pole longitude at its centre as the GRIB
    // readers set it, drawn on a map centred at 0 E with lines of 36
    // degrees: on every row a line passes 359 E (x -1) and runs on across
    // the cell back to 0 E.
    Domain g;
    DOM_init(&g);
    g.proj = 2;
    g.plat = 0;
    g.plon = g.clon = 179.5f;
    g.clat = 0;
    g.dx = 1;
    g.dy = 10;
    g.nx = 360;
    g.ny = 19;
    gridfix::Grid gu, gv;
    gridfix::make_grid(gu, 360, 19, [](int) { return 10.0f; });
    gridfix::make_grid(gv, 360, 19, [](int) { return 0.0f; });
    gu.r.domain = gv.r.domain = g;
    Domain world;
    DOM_init(&world);
    world.proj = 2;
    world.plat = world.plon = world.clat = world.clon = 0;
    world.nx = 361;
    world.ny = 181;
    world.dx = world.dy = 1;
    ASSERT_EQ(MAP_setup(&world), 0);
    VECT_set_format(23, "strm:sc=0.1");
    VECT_plot_setup(0, 0, &gu.r, &gv.r, &world, nullptr);
    prims().clear();
    ASSERT_EQ(VECT_draw(&gu.r, &gv.r), 0);
    std::set<float> rows;
    for (const Line &l : arrow_shafts())
        if (l.pts[0].x > -0.8f && l.pts[0].x < -0.2f && l.dx() > 0) rows.insert(l.pts[0].y);
    EXPECT_EQ(rows.size(), 19u);
}

TEST_F(VectPlot, ComponentsTurnedOnceToTheEarthFrame)
{
    Domain ps{};
    DOM_init(&ps);
    ps.proj = 1;
    ps.plat = 90;
    ps.plon = -105;
    ps.clat = 50;
    ps.clon = -80;
    ps.nx = NX;
    ps.ny = NY;
    ps.dx = ps.dy = 1;
    for (const char *param : {"", "uvew"}) {
        SCOPED_TRACE(param);
        RES_put("plot_param", param);
        field([](float, float) { return 5.0f; }, [](float, float) { return 0.0f; }, 1);
        u.r.domain = v.r.domain = ps;
        std::strcpy(u.r.units, "m/s");
        std::strcpy(v.r.units, "m/s");
        // The expected earth-frame components at one point.
        MAP_domain(&ps);
        float x = 0, y = 0, dir = 0, spd = 0, eu = 5, ev = 0;
        MAP_grid_tran(3, 7, &x, &y);
        if (param[0] == '\0') {
            vect2wind(5, 0, &dir, &spd);
            wind2vect(MAP_undir_adj(dir, x, y), spd, &eu, &ev);
            ASSERT_GT(std::fabs(ev), 0.5f);
        }
        Domain plot = ps;
        FLAG_set(FLAG_PLOT_TYPE, 22);
        ASSERT_EQ(VECT_plot_grid(&u.r, &v.r, &plot, nullptr), 0);
        EXPECT_NEAR(u.r.grid[7 * NX + 3], eu, 1e-4);
        EXPECT_NEAR(v.r.grid[7 * NX + 3], ev, 1e-4);
        // The zoom and resize function draws the same pair again.
        ASSERT_EQ(VECT_plot(&plot), 0);
        FLAG_set(FLAG_PLOT_TYPE, 23);
        ASSERT_EQ(VECT_plot(&plot), 0);
        EXPECT_NEAR(u.r.grid[7 * NX + 3], eu, 1e-4);
        EXPECT_NEAR(v.r.grid[7 * NX + 3], ev, 1e-4);
    }
}

TEST_F(VectPlot, StreamlineSeedsHeadsAndEnd)
{
    // A uniform south-westerly: one seed (sk=100 leaves the corner only),
    // a line north-eastward at a quarter unit per step until it leaves the
    // grid past row 10 (step 57), heads at steps 9, 19, ... and the last
    // drawn step drawn again with a head.
    field([](float, float) { return 5.0f; }, [](float, float) { return 5.0f; });
    ASSERT_EQ(draw("strm:sk=100", 23), 0);
    Arrows a = arrows();
    ASSERT_EQ(a.shafts.size(), 58u);
    for (size_t k = 0; k < a.shafts.size(); ++k) {
        const bool head = k % 10 == 9 || k == 57;
        EXPECT_EQ(a.heads[k], head) << k;
    }
    EXPECT_NEAR(a.shafts[0].pts[0].x, 0, 1e-6);
    EXPECT_NEAR(a.shafts[0].length(), 0.25f, 1e-5);
    EXPECT_NEAR(a.shafts[57].pts[0].x, a.shafts[56].pts[0].x, 1e-6);

    // Every seed of the field with the default steps lies in sweep 1: all
    // lines run north-eastward.
    ASSERT_EQ(draw("strm:sk=1", 23), 0);
    Arrows all = arrows();
    EXPECT_GT(all.shafts.size(), 58u);
    for (const Line &l : all.shafts) {
        EXPECT_GT(l.dx(), 0);
        EXPECT_NEAR(l.dx(), l.dy(), 1e-5);
    }

    // Arrow scales below 0.1 keep a head spacing of one step.
    ASSERT_EQ(draw("strm:sk=100:ss=0.05", 23), 0);
    a = arrows();
    ASSERT_EQ(a.shafts.size(), 58u);
    for (size_t k = 0; k < 56; ++k) EXPECT_TRUE(a.heads[k]) << k;

    // A uniform westerly (v exactly 0) seeds and draws streamlines too.
    field([](float, float) { return 5.0f; }, [](float, float) { return 0.0f; });
    ASSERT_EQ(draw("strm:sk=100", 23), 0);
    EXPECT_EQ(arrows().shafts.size(), size_t(4 * (NX - 1) + 1 + 1));
}

TEST_F(VectPlot, StreamlinesStopAtReversalAndHideSlowSteps)
{
    // v flows north below row 5.5 and south above it: every line ends at
    // its first turn of more than 120 degrees, before crossing.
    field([](float, float) { return 0.0f; }, [](float, float y) { return y <= 5 ? 5.0f : -10.0f; });
    ASSERT_EQ(draw("strm:sk=1", 23), 0);
    int north = 0, south = 0;
    for (const Line &l : prims()) {
        if (l.prim != "gpolyline" || std::fabs(l.length() - 0.25f) > 1e-4f || std::fabs(l.dx()) > 1e-4f) continue;
        if (l.dy() > 0) {
            ++north;
            EXPECT_LE(l.pts[0].y, 5.25f + 1e-4f);
        } else {
            ++south;
            EXPECT_GE(l.pts[0].y, 5.5f - 1e-4f);
        }
    }
    EXPECT_GT(north, 0);
    EXPECT_GT(south, 0);

    // "mn=5": steps below 5 m/s are not drawn, but the line goes on into
    // the faster part (3 m/s up to column 9, 8 m/s from column 10).
    field([](float x, float) { return x <= 9 ? 3.0f : 8.0f; }, [](float, float) { return 0.0f; });
    ASSERT_EQ(draw("strm:sk=100:mn=5", 23), 0);
    const Arrows a = arrows();
    ASSERT_FALSE(a.shafts.empty());
    for (const Line &s : a.shafts) EXPECT_GE(s.pts[0].x, 9.4f);
    EXPECT_NEAR(a.shafts.back().pts[0].x, 20.0f, 1e-4);
}

TEST_F(VectPlot, DensityCellsLetBaseLinesThrough)
{
    // An easterly flow; the counts of two lines from column 5 are in place
    // when a third starts at column 4: it enters their cells at step 4
    // (steps 1 to 5 are exempt) and stops at step 6.
    field([](float, float) { return 5.0f; }, [](float, float) { return 0.0f; });
    const Glim win{0, NX - 1, 0, NY - 1}, vp{0.1f, 0.9f, 0.1f, 0.9f};
    GPH_win(3, const_cast<Glim *>(&win));
    GPH_view(3, const_cast<Glim *>(&vp));
    GPH_trans(3);
    VECT_state &st = VECT_st();
    st.num.assign(4 * NX * NY + 1, 0);
    st.base = 2;
    st.line_color = 1;
    for (int n = 0; n < 2; ++n) VECT_stream(&u.r, &v.r, 5, 3, 100);
    prims().clear();
    VECT_stream(&u.r, &v.r, 4, 3, 100);
    Arrows a = arrows();
    ASSERT_EQ(a.shafts.size(), 7u);  // steps 0 to 5 and the end head
    EXPECT_TRUE(a.heads.back());
    st.num.clear();
}

TEST_F(VectPlot, TypePromptAnswers)
{
    FLAG_set_batch(0);
    const struct {
        const char *answer;
        int type;
    } cases[] = {{"yes", 23}, {"Y", 23}, {"barb", 22}, {"b", 22}, {"none", 99}, {"x", 21},
                 {"strm", 23}, {"S", 23}, {"vect", 21}, {"", 21}};
    for (const auto &c : cases) {
        gridfix::PipedStdin in(std::string(c.answer) + "\n");
        VECT_init();
        EXPECT_EQ(VECT_prompt_type(), c.type) << c.answer;
        EXPECT_EQ(VECT_get_type(), c.type);
        EXPECT_EQ(VECT_st().type_set, 0);
    }
    // Batch runs without a plot type take arrows; a set type survives one
    // VECT_init.
    FLAG_set_batch(1);
    VECT_init();
    EXPECT_EQ(VECT_prompt_type(), 21);
    VECT_set_type(22);
    VECT_init();
    EXPECT_EQ(VECT_prompt_type(), 22);
    VECT_init();
    FLAG_set(FLAG_PLOT_TYPE, 23);
    EXPECT_EQ(VECT_prompt_type(), 23);
}

TEST_F(VectPlot, ReferenceArrowUnderThePlot)
{
    field([](float, float) { return 6.0f; }, [](float, float) { return 8.0f; });
    RES_put("plot_param", "vbar,bar");
    FLAG_set(FLAG_PLOT_TYPE, 21);
    Domain plot = u.r.domain;
    ASSERT_EQ(VECT_plot_grid(&u.r, &v.r, &plot, nullptr), 0);
    EXPECT_EQ(VECT_get_vect(), 1);
    const Line *text = nullptr;
    for (const Line &l : prims())
        if (l.prim == "gtext" && l.text.find("MAX VECTOR:") == 0) text = &l;
    ASSERT_NE(text, nullptr);
    // Grids without units: the speed names none (before, "m/s").
    EXPECT_EQ(text->text, "MAX VECTOR:  10.0");
    Glim view;
    GPH_get_view(2, &view);
    EXPECT_LT(text->pts[0].y, view.y_min);
    EXPECT_EQ(text->tran, 1);
    // The lower-right label stays empty (one speed everywhere: no bands, no bar).
    EXPECT_STREQ(PLT_get_label(PLT_LOW_RIGHT, 0), "");
}

// The reference barb stands in the legend under the frame: no stroke of it
// reaches the frame line (over the graticule's labels inside it) or leaves
// the page.  The lower-right label reads "MAX: " with one blank.
TEST_F(VectPlot, ReferenceBarbStaysInItsLegend)
{
    // 40 m/s everywhere: 77.8 kt, a pennant and barbs.
    field([](float, float) { return 24.0f; }, [](float, float) { return 32.0f; });
    std::strcpy(u.r.units, "m/s");
    std::strcpy(v.r.units, "m/s");
    for (const char *size : {"vbar", "vbar:sc=3"}) {
        SCOPED_TRACE(size);
        VECT_reset();
        CONT_reset();
        PLT_labels_reset();
        RES_put("plot_param", "vbar");
        FLAG_set(FLAG_PLOT_TYPE, 22);
        VECT_set_format(22, std::string(size).find("sc=") != std::string::npos ? "barb:sc=3" : "barb");
        Domain plot = u.r.domain;
        prims().clear();
        ASSERT_EQ(VECT_plot_grid(&u.r, &v.r, &plot, nullptr), 0);
        Glim view;
        GPH_get_view(2, &view);
        Gint err = 0;
        Gtran page{};
        ASSERT_EQ(ginq_norm_tran(1, &err, &page), 0);
        int strokes = 0;
        for (const Line &l : prims()) {
            if (l.tran != 1 || (l.prim != "gpolyline" && l.prim != "gfill_area")) continue;
            ++strokes;
            for (const Gpt &p : l.pts) {
                EXPECT_LT(p.y, view.y_min) << l.prim << " reaches the frame";
                EXPECT_GE(p.y, page.win.y_min - 1e-5f) << l.prim << " leaves the page";
            }
        }
        EXPECT_GE(strokes, 4) << "a staff, a pennant and barbs";
    }

    VECT_reset();
    CONT_reset();
    PLT_labels_reset();
    RES_put("plot_param", "");
    FLAG_set(FLAG_PLOT_TYPE, 21);
    VECT_set_format(21, "vect");
    Domain plot = u.r.domain;
    ASSERT_EQ(VECT_plot_grid(&u.r, &v.r, &plot, nullptr), 0);
    EXPECT_STREQ(PLT_get_label(PLT_LOW_RIGHT, 0), "MAX: 40.0 m/s");
}

TEST_F(VectPlot, FailuresAndTypeNone)
{
    EXPECT_EQ(VECT_draw(nullptr, &v.r), -1);
    gridfix::Grid empty;
    EXPECT_EQ(VECT_draw(&empty.r, &v.r), -1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"VECT_draw: Invalid grids\n", "VECT_draw: Invalid grid arrays\n"}));
    FLAG_set(FLAG_PLOT_TYPE, 99);
    EXPECT_EQ(VECT_plot_grid(&u.r, &v.r, &dom, nullptr), 0);
    EXPECT_TRUE(prims().empty());
    FLAG_setplot(DRAW_DATA, 0);
    EXPECT_EQ(VECT_draw(nullptr, nullptr), 0);
}
}  // namespace

namespace {
// The 500 mb u and v of the GFS 2.5-degree file of the shared data, with
// the lookup files, and a colour table of fourteen distinct band colours
// (a band is known by its colour).  False when the shared data is absent;
// a file there that does not read fails the test.
bool gfs_wind(const fs::path &dir, gridfix::Grid &gu, gridfix::Grid &gv)
{
    const std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";
    if (access((folder + "/gfs.t12z.pgrbf120.2p5deg.grib2").c_str(), R_OK) != 0) return false;
    for (const char *name : {"units.lup", "variable.lup", "grib2_var.lup", "source.lup", "mod_name.lup"})
        fs::copy_file(fs::path(ZEV_ETC_DIR) / name, dir / name, fs::copy_options::overwrite_existing);
    UNIT_reset();
    RES_put("grid_path", folder.c_str());
    std::ofstream(dir / "zev.clr") << "black 0 0 0\nwhite 1 1 1\nc2 .1 0 0\nc3 .2 0 0\nc4 .3 0 0\nc5 .4 0 0\n"
                                      "c6 .5 0 0\nc7 .6 0 0\nc8 .7 0 0\nc9 .8 0 0\nc10 .9 0 0\nc11 0 .1 0\n"
                                      "c12 0 .2 0\nc13 0 .3 0\nc14 0 .4 0\nc15 0 .5 0\n";
    CLR_reset();
    CLR_read_table(nullptr);
    RES_put("color_fill", "c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12,c13,c14,c15");
    GRD_info info;
    int type = 0;
    EXPECT_EQ(GRD_read_file("gfs.t12z.pgrbf120.2p5deg.grib2#103", &gu.r, &info, &type), 1);
    EXPECT_EQ(GRD_read_file("gfs.t12z.pgrbf120.2p5deg.grib2#104", &gv.r, &info, &type), 1);
    return true;
}

// The colour bar drawn on the page: the colour of each box in order, and
// the texts under it.
struct Bar {
    std::vector<int> colours;
    std::vector<std::string> texts;
    bool has(const std::string &want) const
    {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string &t) {
            const size_t p = t.find_first_not_of(' ');
            return p != std::string::npos && t.substr(p) == want;
        });
    }
};
Bar drawn_bar()
{
    Bar b;
    for (const Line &l : prims()) {
        if (l.tran != 1) continue;
        if (l.prim == "gfill_area") b.colours.push_back(l.color);
        if (l.prim == "gtext") b.texts.push_back(l.text);
    }
    return b;
}
}  // namespace

// The 500 mb wind of the GFS 2.5-degree file of the shared data as barbs in
// knots, with speed bands every 10 kt, a colour bar and the reference
// arrow.  Largest speed, from the file's own values:
//   grib_get_data -w count=104 gfs.t12z.pgrbf120.2p5deg.grib2 > u.txt
//   grib_get_data -w count=105 gfs.t12z.pgrbf120.2p5deg.grib2 > v.txt
//   paste u.txt v.txt | awk 'NR>1{s=sqrt($3*$3+$6*$6); if(s>m)m=s} END{print m}'
// gives 63.3336 m/s (35 N, 142.5 E), that is 63.3336 x 1.943844 = 123.11 kt.
TEST_F(VectPlot, GfsBarbChartInKnotsThroughout)
{
    const double peer_max_kt = 63.3336 * 1.943844;

    for (const bool vbar : {false, true}) {
        SCOPED_TRACE(vbar ? "with the reference arrow" : "with the maximum label");
        gridfix::Grid gu, gv;
        if (!gfs_wind(dir, gu, gv)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
        ASSERT_EQ(gu.r.domain.nx, 144);
        ASSERT_EQ(gu.r.domain.ny, 73);
        VECT_reset();
        CONT_reset();
        PLT_labels_reset();
        RES_put("plot_param", vbar ? "vbar,bar" : "bar");
        VECT_set_format(22, "barb:in=10:sk=3");
        FLAG_set(FLAG_PLOT_TYPE, 22);
        Domain plot = gu.r.domain;
        prims().clear();
        ASSERT_EQ(VECT_plot_grid(&gu.r, &gv.r, &plot, nullptr), 0);

        // The largest speed, in knots with its unit, where the chart shows it.
        auto knots_figure = [&](const std::string &text, const std::string &head) {
            ASSERT_EQ(text.rfind(head, 0), 0u) << text;
            ASSERT_GE(text.size(), head.size() + 3);
            EXPECT_EQ(text.substr(text.size() - 3), " kt") << text;
            EXPECT_NEAR(std::atof(text.c_str() + head.size()), peer_max_kt, 0.05) << text;
        };
        if (vbar) {
            const Line *ref = nullptr;
            for (const Line &l : prims())
                if (l.prim == "gtext" && l.text.rfind("MAX VECTOR:", 0) == 0) ref = &l;
            ASSERT_NE(ref, nullptr);
            knots_figure(ref->text, "MAX VECTOR:");
        } else {
            knots_figure(PLT_get_label(PLT_LOW_RIGHT, 0), "MAX:");
        }

        // The colour bar on the page: boxes of 10 kt from 0 up past the
        // largest speed, numbered in knots, the unit after the last number.
        std::vector<std::pair<float, int>> boxes;  // left edge, colour
        std::vector<std::string> texts;
        // A box starts at the top of the bar; the reference barb's pennants lie above it.
        const float top = CONT_st().bar_lim.y_max;
        auto box = [&](const Line &l) { return l.prim == "gfill_area" && std::fabs(l.pts[0].y - top) < 1e-5f; };
        for (const Line &l : prims()) {
            if (l.tran != 1) continue;
            if (box(l)) boxes.push_back({l.pts[0].x, 0});
            if (l.prim == "gtext") texts.push_back(l.text);
        }
        ASSERT_EQ(boxes.size(), 13u);  // 0-10 .. 120-130
        for (const char *want : {"0", "20", "120", "130", "kt"})
            EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                                   [&](const std::string &t) { return t.find_first_not_of(' ') != std::string::npos &&
                                                                      t.substr(t.find_first_not_of(' ')) == want; }),
                      texts.end())
                << want;
        // The box colours, in the order drawn (box k = k*10 .. k*10+10 kt).
        std::vector<int> box_colour;
        {
            int k = 0;
            for (const Line &p : prims())
                if (p.tran == 1 && box(p) && k++ < 13)
                    box_colour.push_back(p.color);
        }
        ASSERT_EQ(box_colour.size(), 13u);

        // Every barb's staff (a line from a grid point) has the colour of
        // the box of its speed in knots; at least one carries a pennant and
        // lies in a band of 50 kt or more.
        const int nx = gu.r.domain.nx, ny = gu.r.domain.ny;
        int staffs = 0, fast = 0;
        for (const Line &p : prims()) {
            if (p.tran != 3 || p.prim != "gpolyline" || p.pts.size() != 2) continue;
            const float fx = p.pts[0].x, fy = p.pts[0].y;
            if (std::fabs(fx - std::round(fx)) > 1e-4f || std::fabs(fy - std::round(fy)) > 1e-4f) continue;
            const int i = int(std::lround(fx)), j = ny - 1 - int(std::lround(fy));
            if (i % 3 || j % 3) continue;
            const float a = gu.r.grid[j * nx + i], b = gv.r.grid[j * nx + i];
            const double kt = std::hypot(a, b) * 1.943844;
            const int band = int(kt / 10);
            ASSERT_LT(band, 13);
            // The bands take a speed within a hundredth of the interval
            // below a level as on it: those near an edge go either way.
            if (std::fabs(kt - 10 * std::round(kt / 10)) < 0.15) continue;
            EXPECT_EQ(p.color, box_colour[band]) << "barb at column " << i << " row " << j << ", " << kt << " kt";
            ++staffs;
            if (kt >= 50) ++fast;
        }
        EXPECT_GT(staffs, 800);
        EXPECT_GT(fast, 10);
    }
}


// Speed bands with a lower cut-off: the bar starts at the cut-off and every
// barb or arrow drawn has the colour of the box of its speed.  Speeds from
// the file's own values, at every point (sk=1):
//   grib_get_data -w count=104 gfs.t12z.pgrbf120.2p5deg.grib2 > u.txt
//   grib_get_data -w count=105 gfs.t12z.pgrbf120.2p5deg.grib2 > v.txt
//   paste u.txt v.txt | awk 'NR>1{s=sqrt($3*$3+$6*$6); if(s>25)n++; if(s*1.943844>50)k++} END{print n,k}'
// gives 1868 points above 25 m/s and 1762 above 50 kt; at 40 N 92.5 W
// (row 20, column 107) u 23.89, v -15.08: 28.25 m/s, 54.92 kt.
TEST_F(VectPlot, GfsCutOffBandsCountFromTheBarsFirstBox)
{
    const struct Case {
        const char *format;
        int type;
        const char *con_base;
        double factor, cut, step;
        int boxes, peer_count;
        const char *first, *last, *unit;
    } cases[] = {
        {"barb:sk=1:in=10", 22, ">50", 1.943844, 50, 10, 8, 1762, "50", "130", "kt"},
        {"vect:sk=1:in=5", 21, ">25", 1, 25, 5, 8, 1868, "25", "65", "m/s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        gridfix::Grid gu, gv;
        if (!gfs_wind(dir, gu, gv)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
        // A contour plot before this one leaves its band origin behind.
        CONT_st().cbase = 7;
        VECT_reset();
        PLT_labels_reset();
        RES_put("plot_param", "bar");
        RES_put("con_base", c.con_base);
        VECT_set_format(c.type, c.format);
        FLAG_set(FLAG_PLOT_TYPE, c.type);
        Domain plot = gu.r.domain;
        prims().clear();
        ASSERT_EQ(VECT_plot_grid(&gu.r, &gv.r, &plot, nullptr), 0);

        const Bar bar = drawn_bar();
        ASSERT_EQ(bar.colours.size(), size_t(c.boxes));
        for (const char *want : {c.first, c.last, c.unit}) {
            std::string all;
            for (const std::string &t : bar.texts) all += "[" + t + "]";
            EXPECT_TRUE(bar.has(want)) << want << " in " << all;
        }

        // Shafts and staffs start at grid points (column i, row ny-1-j).
        const int nx = gu.r.domain.nx, ny = gu.r.domain.ny;
        int drawn = 0, checked = 0;
        bool seen_example = false;
        for (const Line &p : arrows().shafts) {
            if (p.tran != 3) continue;
            const float fx = p.pts[0].x, fy = p.pts[0].y;
            if (std::fabs(fx - std::round(fx)) > 1e-4f || std::fabs(fy - std::round(fy)) > 1e-4f) continue;
            const int i = int(std::lround(fx)), j = ny - 1 - int(std::lround(fy));
            const double spd = std::hypot(gu.r.grid[j * nx + i], gv.r.grid[j * nx + i]) * c.factor;
            ++drawn;
            EXPECT_GT(spd, c.cut - 1e-3) << "column " << i << " row " << j;
            const double k = (spd - c.cut) / c.step;
            if (std::fabs(k - std::round(k)) < 0.015) continue;  // on a level: either box
            const int box = int(k);
            ASSERT_LT(box, c.boxes);
            EXPECT_EQ(p.color, bar.colours[box]) << "column " << i << " row " << j << ", " << spd;
            ++checked;
            if (i == 107 && j == 20) {
                seen_example = true;
                EXPECT_EQ(box, 0);
            }
        }
        EXPECT_NEAR(drawn, c.peer_count, 2);
        EXPECT_GT(checked, c.peer_count * 9 / 10);
        EXPECT_TRUE(seen_example);
    }
}

// Arrows of a grid in knots: every speed the chart names is in knots, the
// reference line as well.  On a barb chart the reference is the barb of
// the largest speed, drawn at the chart's barb size.
TEST_F(VectPlot, GfsSpeedLabelsCarryTheUnitOfTheSpeedsDrawn)
{
    gridfix::Grid gu, gv;
    if (!gfs_wind(dir, gu, gv)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    // 63.3336 m/s is 123.11 kt (see the barb chart above).
    const size_t n = size_t(gu.r.domain.nx) * gu.r.domain.ny;
    for (gridfix::Grid *g : {&gu, &gv}) {
        for (size_t k = 0; k < n; ++k)
            if (g->r.grid[k] != MISSING_F) g->r.grid[k] *= 1.943844f;
        std::strcpy(g->r.units, "kt");
    }
    for (const int type : {21, 22}) {
        SCOPED_TRACE(type);
        VECT_reset();
        CONT_reset();
        PLT_labels_reset();
        RES_put("plot_param", "vbar");
        VECT_set_format(type, type == 21 ? "vect:in=20:sk=4" : "barb:in=20:sk=4");
        FLAG_set(FLAG_PLOT_TYPE, type);
        Domain plot = gu.r.domain;
        prims().clear();
        ASSERT_EQ(VECT_plot_grid(&gu.r, &gv.r, &plot, nullptr), 0);
        EXPECT_STREQ(PLT_get_label(PLT_UP_LEFT, 0), "500 mb Wind vectors (kt)");
        EXPECT_STREQ(PLT_get_label(PLT_LOW_LEFT, 0), "INTERVAL:  20.0 kt");
        // The reference: the lines and fills on the page drawn just before
        // its text.
        std::vector<Line> page;
        const Line *ref = nullptr;
        for (size_t k = 0; k < prims().size() && !ref; ++k) {
            const Line &l = prims()[k];
            if (l.tran != 1 || l.prim != "gtext" || l.text.rfind("MAX VECTOR:", 0) != 0) continue;
            ref = &l;
            for (size_t b = k; b-- > 0;) {
                const Line &p = prims()[b];
                if (p.tran != 1 || (p.prim != "gpolyline" && p.prim != "gfill_area")) break;
                page.insert(page.begin(), p);
            }
        }
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->text, "MAX VECTOR: 123.1 kt");

        // The reference in page units: its staff or shaft is the chart's
        // vector size over the window height, scaled to the viewport.
        Glim view;
        PLT_get_view(&view);
        const float len = VECT_get_vector_size() * (view.y_max - view.y_min) / float(gu.r.domain.ny - 1);
        ASSERT_FALSE(page.empty());
        EXPECT_NEAR(page[0].length(), len, 1e-4);
        EXPECT_NEAR(page[0].pts[0].x, view.x_max - 0.01f * (view.x_max - view.x_min) - (type == 21 ? len : 0), 1e-4);
        int fills = 0;
        for (const Line &l : page) fills += l.prim == "gfill_area";
        // 123.1 kt, drawn as 125: a staff, two pennants (a fill and its
        // outline each), two barbs and a half barb; an arrow is a shaft and
        // a head of two strokes.
        EXPECT_EQ(fills, type == 22 ? 2 : 0);
        EXPECT_EQ(page.size(), type == 22 ? size_t(1 + 2 * 2 + 2 + 1) : size_t(3));
    }
}

// The GFS 500 mb barb chart of winds in km/h (the m/s values times 3.6,
// as a file writes them in "km h-1") draws the barbs and names the speeds
// of the chart of the m/s winds (before, the km/h values were counted as
// knots: a 228 km/h jet drew 230 kt).  The same winds without units are
// refused with a message and nothing is drawn: the page is as it was.
TEST_F(VectPlot, GfsBarbChartInKilometresPerHourAndRefusedWithoutUnits)
{
    const auto chart = [&](gridfix::Grid &gu, gridfix::Grid &gv, std::vector<Line> &drawn,
                           std::vector<std::string> &labels) {
        VECT_reset();
        CONT_reset();
        PLT_labels_reset();
        RES_put("plot_param", "bar");
        VECT_set_format(22, "barb:in=20:sk=4");
        FLAG_set(FLAG_PLOT_TYPE, 22);
        Domain plot = gu.r.domain;
        prims().clear();
        messages().clear();
        const bool bare = !gu.r.units[0];
        EXPECT_EQ(VECT_plot_grid(&gu.r, &gv.r, &plot, nullptr), bare ? -1 : 0);
        // A refused chart fails the run; a drawn one leaves it as it was.
        EXPECT_EQ(ZEV_get_run_status(), bare ? 1 : 0);
        drawn = prims();
        labels.clear();
        for (int slot : {PLT_UP_LEFT, PLT_LOW_LEFT, PLT_LOW_RIGHT}) labels.push_back(PLT_get_label(slot, 0));
    };
    gridfix::Grid mu, mv, ku, kv, bu, bv;
    if (!gfs_wind(dir, mu, mv)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    ASSERT_TRUE(gfs_wind(dir, ku, kv));
    ASSERT_TRUE(gfs_wind(dir, bu, bv));
    const size_t n = size_t(mu.r.domain.nx) * mu.r.domain.ny;
    for (gridfix::Grid *g : {&ku, &kv}) {
        for (size_t k = 0; k < n; ++k)
            if (g->r.grid[k] != MISSING_F) g->r.grid[k] *= 3.6f;
        std::strcpy(g->r.units, "km h-1");
    }
    for (gridfix::Grid *g : {&bu, &bv}) g->r.units[0] = '\0';

    std::vector<Line> ms, kmh, bare;
    std::vector<std::string> ms_labels, kmh_labels, bare_labels;
    chart(mu, mv, ms, ms_labels);
    chart(ku, kv, kmh, kmh_labels);
    EXPECT_EQ(kmh_labels, ms_labels);
    EXPECT_EQ(ms_labels[0], "500 mb Wind vectors (kt)");
    EXPECT_EQ(ms_labels[2], "MAX: 123.1 kt");
    ASSERT_EQ(kmh.size(), ms.size());
    for (size_t k = 0; k < ms.size(); ++k) {
        ASSERT_EQ(kmh[k].prim, ms[k].prim) << k;
        ASSERT_EQ(kmh[k].pts.size(), ms[k].pts.size()) << k;
        EXPECT_EQ(kmh[k].text, ms[k].text) << k;
        EXPECT_EQ(kmh[k].color, ms[k].color) << k;
        for (size_t p = 0; p < ms[k].pts.size(); ++p) {
            EXPECT_NEAR(kmh[k].pts[p].x, ms[k].pts[p].x, 1e-4) << k;
            EXPECT_NEAR(kmh[k].pts[p].y, ms[k].pts[p].y, 1e-4) << k;
        }
    }

    chart(bu, bv, bare, bare_labels);
    EXPECT_TRUE(bare.empty()) << bare.size() << " primitives drawn";
    EXPECT_EQ(messages(), std::vector<std::string>{"VECT_plot: Winds without units cannot be drawn as barbs, which "
                                                   "count knots: nothing is drawn\n"});
    // Arrows of the same winds are drawn, in no unit.
    VECT_reset();
    CONT_reset();
    PLT_labels_reset();
    VECT_set_format(21, "vect:sk=4");
    FLAG_set(FLAG_PLOT_TYPE, 21);
    Domain plot = bu.r.domain;
    prims().clear();
    ASSERT_EQ(VECT_plot_grid(&bu.r, &bv.r, &plot, nullptr), 0);
    EXPECT_FALSE(prims().empty());
    EXPECT_STREQ(PLT_get_label(PLT_UP_LEFT, 0), "500 mb Wind vectors");
    EXPECT_STREQ(PLT_get_label(PLT_LOW_RIGHT, 0), "MAX: 63.3");
}

// u in knots beside v in m/s, as two files may give them: v is taken into
// knots, and the chart of arrows, barbs or streamlines is the chart of
// both in knots, line for line and label for label; the other order draws
// the chart of both in m/s (before, the m/s values were drawn as knots
// under "MAX: 119.5 knots", the arrows too flat).  A pair whose units do
// not convert (m/s beside m) is refused naming both, nothing is drawn, v
// keeps its values and the run fails.
TEST_F(VectPlot, GfsWindsOfTwoUnitsAreDrawnInTheFirstsUnit)
{
    const float knots_per_ms = 3600.0f / 1852.0f;
    struct Chart {
        std::vector<Line> drawn;
        std::vector<std::string> labels;
    };
    const auto chart = [&](gridfix::Grid &gu, gridfix::Grid &gv, int type, const char *format) {
        VECT_reset();
        CONT_reset();
        PLT_labels_reset();
        RES_put("plot_param", "vbar");
        VECT_set_format(type, format);
        FLAG_set(FLAG_PLOT_TYPE, type);
        Domain plot = gu.r.domain;
        prims().clear();
        messages().clear();
        EXPECT_EQ(VECT_plot_grid(&gu.r, &gv.r, &plot, nullptr), 0);
        EXPECT_EQ(ZEV_get_run_status(), 0);
        Chart c{prims(), {}};
        for (int slot : {PLT_UP_LEFT, PLT_LOW_LEFT, PLT_LOW_RIGHT}) c.labels.push_back(PLT_get_label(slot, 0));
        return c;
    };
    // The GFS winds with u and v each in m/s or knots.
    const auto winds = [&](gridfix::Grid &gu, gridfix::Grid &gv, const char *uu, const char *vu) {
        if (!gfs_wind(dir, gu, gv)) return false;
        const size_t n = size_t(gu.r.domain.nx) * gu.r.domain.ny;
        for (auto [g, unit] : {std::pair{&gu, uu}, std::pair{&gv, vu}}) {
            if (std::strcmp(unit, "knots") == 0)
                for (size_t k = 0; k < n; ++k)
                    if (g->r.grid[k] != MISSING_F) g->r.grid[k] *= knots_per_ms;
            std::strcpy(g->r.units, unit);
        }
        return true;
    };
    struct Case {
        int type;
        const char *format;
        const char *first, *second;  // units of u and v
        const char *title, *max;
    } cases[] = {
        {21, "vect:sk=4", "knots", "m/s", "500 mb Wind vectors (knots)", "MAX VECTOR: 123.1 knots"},
        {21, "vect:sk=4", "m/s", "knots", "500 mb Wind vectors (m/s)", "MAX VECTOR:  63.3 m/s"},
        {23, "strm:sk=4", "knots", "m/s", "500 mb Streamlines (knots)", nullptr},
        {22, "barb:sk=4", "knots", "m/s", "500 mb Wind vectors (kt)", "MAX VECTOR: 123.1 kt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.first + " " + c.second);
        gridfix::Grid mu, mv, su, sv;
        if (!winds(mu, mv, c.first, c.second)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
        ASSERT_TRUE(winds(su, sv, c.first, c.first));
        const Chart mixed = chart(mu, mv, c.type, c.format), same = chart(su, sv, c.type, c.format);
        EXPECT_STREQ(mv.r.units, c.first);
        EXPECT_EQ(mixed.labels, same.labels);
        EXPECT_EQ(mixed.labels[0], c.title);
        if (c.max) {
            bool found = false;
            for (const Line &l : mixed.drawn) found = found || l.text == c.max;
            EXPECT_TRUE(found) << c.max;
        }
        ASSERT_GT(same.drawn.size(), 100u);
        ASSERT_EQ(mixed.drawn.size(), same.drawn.size());
        for (size_t k = 0; k < same.drawn.size(); ++k) {
            ASSERT_EQ(mixed.drawn[k].prim, same.drawn[k].prim) << k;
            ASSERT_EQ(mixed.drawn[k].pts.size(), same.drawn[k].pts.size()) << k;
            EXPECT_EQ(mixed.drawn[k].text, same.drawn[k].text) << k;
            EXPECT_EQ(mixed.drawn[k].color, same.drawn[k].color) << k;
            for (size_t p = 0; p < same.drawn[k].pts.size(); ++p) {
                ASSERT_NEAR(mixed.drawn[k].pts[p].x, same.drawn[k].pts[p].x, 1e-3) << k;
                ASSERT_NEAR(mixed.drawn[k].pts[p].y, same.drawn[k].pts[p].y, 1e-3) << k;
            }
        }
    }

    // The plotting state a new chart of `format` finds; its plot type.
    const auto new_chart = [](const char *format) {
        ZEV_reset();
        VECT_reset();
        CONT_reset();
        const int type = format[0] == 'v' ? 21 : format[0] == 's' ? 23 : 22;
        VECT_set_format(type, format);
        FLAG_set(FLAG_PLOT_TYPE, type);
        return type;
    };

    // Units of two kinds: refused before the page is touched, in every
    // chart type, and the v grid is left as it was.
    for (const char *format : {"vect", "strm", "barb"}) {
        SCOPED_TRACE(format);
        gridfix::Grid gu, gv;
        ASSERT_TRUE(winds(gu, gv, "m/s", "m/s"));
        std::strcpy(gv.r.units, "m");
        const std::vector<float> before(gv.r.grid, gv.r.grid + size_t(gv.r.domain.nx) * gv.r.domain.ny);
        const int type = new_chart(format);
        Domain plot = gu.r.domain;
        prims().clear();
        messages().clear();
        EXPECT_EQ(VECT_plot_grid(&gu.r, &gv.r, &plot, nullptr), -1);
        EXPECT_EQ(ZEV_get_run_status(), 1);
        EXPECT_TRUE(prims().empty());
        EXPECT_EQ(messages(), std::vector<std::string>{"VECT_plot: Winds u in m/s and v in m do not convert into one "
                                                       "unit: nothing is drawn\n"});
        EXPECT_STREQ(gv.r.units, "m");
        EXPECT_TRUE(std::equal(before.begin(), before.end(), gv.r.grid));
        // The set-up and drawing called on their own refuse the pair too.
        prims().clear();
        messages().clear();
        VECT_set_format(type, format);
        VECT_plot_setup(0, 0, &gu.r, &gv.r, &plot, nullptr);
        EXPECT_EQ(VECT_draw(&gu.r, &gv.r), -1);
        EXPECT_EQ(messages().back(), "VECT_draw: Winds u in m/s and v in m do not convert into one unit: nothing is "
                                     "drawn\n");
    }

    // One component of no unit beside one in m/s, either way round: not
    // taken in the other's unit, refused alike.
    for (const char *format : {"vect", "strm"})
        for (bool u_bare : {false, true}) {
            SCOPED_TRACE(std::string(format) + (u_bare ? ", u without units" : ", v without units"));
            gridfix::Grid gu, gv;
            ASSERT_TRUE(winds(gu, gv, "m/s", "m/s"));
            (u_bare ? gu : gv).r.units[0] = '\0';
            new_chart(format);
            Domain plot = gu.r.domain;
            prims().clear();
            messages().clear();
            EXPECT_EQ(VECT_plot_grid(&gu.r, &gv.r, &plot, nullptr), -1);
            EXPECT_TRUE(prims().empty());
            EXPECT_EQ(messages(), std::vector<std::string>{u_bare ? "VECT_plot: Winds u without units and v in m/s are "
                                                                    "not taken as one unit: nothing is drawn\n"
                                                                  : "VECT_plot: Winds u in m/s and v without units are "
                                                                    "not taken as one unit: nothing is drawn\n"});
        }
}
