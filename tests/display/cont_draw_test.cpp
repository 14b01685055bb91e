// Contour drawing: crossings and segments of one cell, band polygons and
// line pieces, seam handling on global maps, whole grids in index space and
// on a map, grid values, the cell trace, labels and highs and lows.  The
// kernel draws into a text metafile; every primitive is recorded with its
// colour.  Colours: black, white, red, green, blue, yellow at 0 to 5.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "zevgks.h"
#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {
enum { BLACK = 0, WHITE = 1, RED = 2, GREEN = 3, BLUE = 4, YELLOW = 5 };
constexpr const char *kColours = "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\nyellow 1 1 0\n";
constexpr double kPi = 3.14159265358979;

struct Prim {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
    int color;
};

std::vector<Prim> &prims()
{
    static std::vector<Prim> p;
    return p;
}

void record(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    if (std::string(prim) == "gmessage") return;
    prims().push_back({prim, std::vector<Gpt>(pts, pts + num), text ? text : "", color});
}

std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
void capture(M_type level, const std::string &text) { messages().push_back({level, text}); }

std::vector<Prim> of(const std::string &kind)
{
    std::vector<Prim> out;
    for (const Prim &p : prims())
        if (p.prim == kind) out.push_back(p);
    return out;
}

double area(const Prim &p)
{
    double a = 0;
    for (size_t k = 0; k + 1 < p.pts.size(); ++k) a += p.pts[k].x * p.pts[k + 1].y - p.pts[k + 1].x * p.pts[k].y;
    return std::fabs(a) / 2;
}

class ContDraw : public ::testing::Test {
protected:
    dispfix::Kernel kernel;
    GRD_report grid{};
    std::vector<float> values;

    void SetUp() override
    {
        dispfix::reset_modules();
        unsetenv("gridloc");
        messages().clear();
        MESS_set_writer(capture);
        const Glim vp{0, 1, 0, 1};
        ASSERT_NO_FATAL_FAILURE(kernel.open("cont_draw", kColours, vp, record));
        prims().clear();
        messages().clear();
        kernel.record();
    }
    void TearDown() override
    {
        kernel.close();
        unsetenv("gridloc");
    }

    // A latitude/longitude map of nx x ny one-degree points centred at
    // (clat, clon); the grid gets the same domain (drawn in index space).
    void map(int nx, int ny, float clat = 0, float clon = 0)
    {
        Domain d;
        DOM_init(&d);
        d.proj = 2;
        d.plat = d.plon = 0;
        d.clat = clat;
        d.clon = clon;
        d.nx = nx;
        d.ny = ny;
        d.dx = d.dy = 1;
        ASSERT_EQ(MAP_setup(&d), 0);
        MAP_get_domain(&grid.domain);
    }
    // Fills the grid by f(i, j), j counted upward from the bottom row.
    void fill(const std::function<float(int, int)> &f)
    {
        const int nx = grid.domain.nx, ny = grid.domain.ny;
        values.assign(static_cast<size_t>(nx) * ny, 0);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) values[static_cast<size_t>(ny - 1 - j) * nx + i] = f(i, j);
        grid.grid = values.data();
    }
    // One cell: corners c0, c1, c2, c3.
    void cell(float z0, float z1, float z2, float z3)
    {
        map(2, 2);
        const float z[4] = {z0, z1, z2, z3};
        fill([&](int i, int j) { return z[2 * j + i]; });
    }
    static void levels(const char *bands) { RES_put("color_fill", bands); }
    // The grid's index space as the contour drawing selects it before its
    // labels (transformation 3), with a margin of `m` grid lengths around
    // the grid so that marks and labels on its edge rows stand whole inside
    // the frame.
    void index_space(float m)
    {
        const Glim win{-m, static_cast<float>(grid.domain.nx - 1) + m, -m, static_cast<float>(grid.domain.ny - 1) + m};
        const Glim vp{0, 1, 0, 1};
        gset_win(3, &win);
        gset_vp(3, &vp);
        gsel_norm_tran(3);
    }
};

TEST_F(ContDraw, CrossingsAndSegmentsOfACell)
{
    struct Case {
        float z[4];
        int numsides;
        int cross[4];
        float total;
        std::vector<Gpt> seg;  // segment points pt[0], pt[1] (and pt[2], pt[3])
    };
    const Case cases[] = {
        // a line from the middle of the bottom to the middle of the top
        {{0, 10, 0, 10}, 2, {0, 2, -1, -1}, MISSING_F, {{0.5f, 0}, {0.5f, 1}}},
        // saddle, total 2: segments 3-0 and 2-1, c1 and c2 cut off
        {{10, 0, 0, 10}, 4, {0, 1, 2, 3}, 2.0f, {{1, 0.5f}, {0.5f, 0}, {0.5f, 1}, {0, 0.5f}}},
        // saddle, total below 2: segments 2-3 and 0-1, c3 and c0 cut off
        {{10, 0, 0, 6}, 4, {0, 1, 2, 3}, 4.f / 3, {{5.f / 6, 1}, {1, 5.f / 6}, {0.5f, 0}, {0, 0.5f}}},
        // c0 on the level counts on side 0 only
        {{5, 10, 0, 10}, 2, {0, 2, -1, -1}, MISSING_F, {{0, 0}, {0.5f, 1}}},
        // a single corner touching the level: no line
        {{5, 10, 10, 10}, 0, {-1, -1, -1, -1}, MISSING_F, {}},
    };
    CONT_state &st = CONT_st();
    map(2, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<float>(c.z, c.z + 4)));
        st.z = {c.z[0], c.z[1], c.z[2], c.z[3]};
        st.x = {0, 1, 0, 1};
        st.y = {0, 0, 1, 1};
        st.cross.fill(-2);
        compute_dz(5);
        EXPECT_EQ(st.numsides, c.numsides);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(st.cross[k], c.cross[k]) << k;
        if (c.total != MISSING_F) {
            EXPECT_FLOAT_EQ(st.total, c.total);
        }
        prims().clear();
        compute_lines(5);  // priming: builds the segments, draws nothing
        EXPECT_TRUE(prims().empty());
        for (size_t k = 0; k < c.seg.size(); ++k) {
            EXPECT_NEAR(st.pt[k].x, c.seg[k].x, 1e-5) << k;
            EXPECT_NEAR(st.pt[k].y, c.seg[k].y, 1e-5) << k;
        }
    }
}

TEST_F(ContDraw, CellsOfLinesFillsAndCutOffs)
{
    // Explicit levels 0, 10, 20: a cell of 12..18 lies in band 1 (green),
    // filled whole and without a line.
    cell(12, 14, 16, 18);
    levels("0:red,10:green,20:blue");
    CONT_set_type(16);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);
    ASSERT_EQ(of("gfill_area").size(), 1u);
    EXPECT_EQ(of("gfill_area")[0].color, GREEN);
    EXPECT_EQ(of("gfill_area")[0].pts.size(), 5u);
    EXPECT_TRUE(of("gpolyline").empty());

    // Line contours of a cell whose corners all equal a level: nothing.
    CONT_reset();
    prims().clear();
    cell(10, 10, 10, 10);
    levels("red,green,blue");
    CONT_set_type(12);
    CONT_set_intrvl(5);
    CONT_set_range(20, 0);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);
    EXPECT_TRUE(prims().empty());

    // A lower cut-off of 5 with interval 10 on a cell of 0..10: only the
    // part above the 5 line (x from 0.5 to 1) is filled.
    CONT_reset();
    prims().clear();
    cell(0, 10, 0, 10);
    levels("red,green,blue");
    CONT_set_type(15);
    CONT_set_intrvl(10);
    CONT_set_cutoff(MISSING_F, 5);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);
    double total = 0;
    for (const Prim &p : of("gfill_area")) {
        total += area(p);
        for (const Gpt &q : p.pts) EXPECT_GE(q.x, 0.5f - 1e-5);
    }
    EXPECT_NEAR(total, 0.5, 1e-5);
}

TEST_F(ContDraw, WholeCellsOfABandAlongARowFillOneRectangle)
{
    // Rows of cells: 0 wholly red (values 1), 1 crossed by the 5 level, 2
    // and 3 wholly green (values 7) but for the cells beside a missing value
    // at (4, 3), which split their runs.  Explicit and cyclic levels give
    // the same runs.
    for (const bool cyclic : {false, true}) {
        SCOPED_TRACE(cyclic ? "cyclic" : "explicit");
        CONT_reset();
        prims().clear();
        map(11, 5);
        fill([](int i, int j) { return i == 4 && j == 3 ? MISSING_F : j <= 1 ? 1.0f : 7.0f; });
        if (cyclic) {
            levels("red,green");
            CONT_set_intrvl(5);
            CONT_set_base(0);
        } else {
            levels("0:red,5:green,10:blue");
        }
        CONT_set_type(15);
        ASSERT_EQ(CONT_draw_contour(&grid), 0);

        struct Box {
            float x0, x1, y0;
            int colour;
        };
        std::vector<Box> boxes;
        double red = 0, green = 0;
        for (const Prim &p : of("gfill_area")) {
            ASSERT_GE(p.pts.size(), 4u);
            EXPECT_FLOAT_EQ(p.pts.front().x, p.pts.back().x);
            EXPECT_FLOAT_EQ(p.pts.front().y, p.pts.back().y);
            (p.color == RED ? red : green) += area(p);
            const auto [xl, xh] = std::minmax_element(p.pts.begin(), p.pts.end(),
                                                      [](const Gpt &a, const Gpt &b) { return a.x < b.x; });
            const auto [yl, yh] = std::minmax_element(p.pts.begin(), p.pts.end(),
                                                      [](const Gpt &a, const Gpt &b) { return a.y < b.y; });
            if (std::fabs(area(p) - (xh->x - xl->x) * (yh->y - yl->y)) < 1e-5 && yh->y - yl->y == 1)
                boxes.push_back({xl->x, xh->x, yl->y, p.color});
        }
        EXPECT_NEAR(red, 10 + 10 * 4.0 / 6, 1e-4);
        EXPECT_NEAR(green, 10 * 2.0 / 6 + 2 * (3 + 5), 1e-4);
        // The whole rows: one red rectangle, then two green ones a row.
        std::vector<Box> whole;
        for (const Box &b : boxes)
            if (b.x1 - b.x0 > 1) whole.push_back(b);
        ASSERT_EQ(whole.size(), 5u);
        const Box want[5] = {{0, 3, 3, GREEN}, {5, 10, 3, GREEN}, {0, 3, 2, GREEN}, {5, 10, 2, GREEN}, {0, 10, 0, RED}};
        for (int k = 0; k < 5; ++k) {
            EXPECT_FLOAT_EQ(whole[k].x0, want[k].x0) << k;
            EXPECT_FLOAT_EQ(whole[k].x1, want[k].x1) << k;
            EXPECT_FLOAT_EQ(whole[k].y0, want[k].y0) << k;
            EXPECT_EQ(whole[k].colour, want[k].colour) << k;
        }
    }
}

TEST_F(ContDraw, SaddleBandsFillTheCellOnce)
{
    // Bands of a saddle cell cover the cell exactly once, whatever the
    // pairing; every band polygon closes on its first point.
    for (float z3 : {10.f, 6.f, 3.f}) {
        CONT_reset();
        prims().clear();
        cell(10, 0, 0, z3);
        levels("red,green,blue,yellow");
        CONT_set_type(15);
        CONT_set_intrvl(2.5);
        ASSERT_EQ(CONT_draw_contour(&grid), 0);
        double total = 0;
        for (const Prim &p : of("gfill_area")) {
            total += area(p);
            EXPECT_FLOAT_EQ(p.pts.front().x, p.pts.back().x);
            EXPECT_FLOAT_EQ(p.pts.front().y, p.pts.back().y);
            EXPECT_LE(p.pts.size(), 9u);
        }
        EXPECT_NEAR(total, 1.0, 1e-4) << z3;
    }
}

TEST_F(ContDraw, CirclesHaveTheirLengthAndArea)
{
    map(101, 101);
    fill([](int i, int j) { return static_cast<float>((i - 50.3) * (i - 50.3) + (j - 49.6) * (j - 49.6)); });
    levels("0:red,100:green,400:blue,1600:yellow");
    CONT_set_type(16);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);

    const double radii[3] = {10, 20, 40};
    double length[3] = {0, 0, 0};
    for (const Prim &p : of("gpolyline")) {
        ASSERT_EQ(p.pts.size(), 2u);
        const double r0 = std::hypot(p.pts[0].x - 50.3, p.pts[0].y - 49.6);
        const int k = r0 < 15 ? 0 : r0 < 30 ? 1 : 2;
        for (const Gpt &q : p.pts)
            EXPECT_NEAR(std::hypot(q.x - 50.3, q.y - 49.6), radii[k], 1 / (8 * radii[k]) + 0.001);
        length[k] += std::hypot(p.pts[1].x - p.pts[0].x, p.pts[1].y - p.pts[0].y);
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(length[k], 2 * kPi * radii[k], 0.002 * 2 * kPi * radii[k]) << radii[k];

    // Bands red, green, blue lie below 10², 20², 40².
    double below[3] = {0, 0, 0};
    for (const Prim &p : of("gfill_area")) {
        const int c = p.color;
        for (int k = 0; k < 3; ++k)
            if (c >= RED && c <= RED + k) below[k] += area(p);
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(below[k], kPi * radii[k] * radii[k], 0.005 * kPi * radii[k] * radii[k]);

    // z = column index: every segment is vertical at x = its level.
    CONT_reset();
    prims().clear();
    map(11, 5);
    fill([](int i, int) { return static_cast<float>(i); });
    levels("red,green,blue");
    CONT_set_type(12);
    CONT_set_intrvl(1);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);
    ASSERT_FALSE(of("gpolyline").empty());
    for (const Prim &p : of("gpolyline")) {
        EXPECT_FLOAT_EQ(p.pts[0].x, p.pts[1].x);
        EXPECT_FLOAT_EQ(p.pts[0].x, std::round(p.pts[0].x));
    }
}

TEST_F(ContDraw, SeamOutput)
{
    map(361, 181);  // global latitude/longitude map centred at 0
    CONT_state &st = CONT_st();
    st.fill_attrib[0].color = RED;
    st.con_off = 0;

    Gpt seg[2] = {{179, 0}, {-179, 0}};
    EXPECT_EQ(CONT_draw_lines(12, 2, seg), 0);
    ASSERT_EQ(of("gpolyline").size(), 2u);
    EXPECT_FLOAT_EQ(of("gpolyline")[0].pts[0].x, 179);
    EXPECT_FLOAT_EQ(of("gpolyline")[0].pts[1].x, 181);
    EXPECT_FLOAT_EQ(of("gpolyline")[1].pts[0].x, -181);
    EXPECT_FLOAT_EQ(of("gpolyline")[1].pts[1].x, -179);
    prims().clear();
    Gpt plain[2] = {{10, 0}, {20, 0}};
    CONT_draw_lines(12, 2, plain);
    EXPECT_EQ(of("gpolyline").size(), 1u);

    // A polygon across the seam is filled on both sides; the caller's
    // points stay as they were.
    prims().clear();
    Gpt poly[5] = {{179, 0}, {-179, 0}, {-179, 1}, {179, 1}, {179, 0}};
    const std::vector<Gpt> before(poly, poly + 5);
    EXPECT_EQ(CONT_draw_lines(16, 5, poly), 0);
    ASSERT_EQ(of("gfill_area").size(), 2u);
    EXPECT_FLOAT_EQ(of("gfill_area")[0].pts[1].x, 181);
    EXPECT_FLOAT_EQ(of("gfill_area")[1].pts[0].x, -181);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(poly[k].x, before[k].x) << k;

    // A crossing on a side across the seam lies beyond the edge.
    Gpt p;
    int_xy(&p, 179.5f, 0, -179.5f, 0, 0.5f);
    EXPECT_FLOAT_EQ(p.x, -180);
    int_xy(&p, -179.5f, 0, 179.5f, 0, 0.25f);
    EXPECT_FLOAT_EQ(p.x, 180.25f);

    // A band of colour -1 draws nothing.
    prims().clear();
    st.fill_attrib[0].color = -1;
    EXPECT_EQ(CONT_draw_lines(16, 5, poly), -1);
    EXPECT_TRUE(prims().empty());
}

TEST_F(ContDraw, MollweideAndLambertSeams)
{
    Domain d;
    DOM_init(&d);
    d.proj = 7;
    d.plat = 90;
    d.plon = 0;
    d.clat = 0;
    d.clon = 0;
    d.nx = 101;
    d.ny = 51;
    d.dx = d.dy = 2.6f;
    ASSERT_EQ(MAP_setup(&d), 0);
    ASSERT_EQ(MAP_get_proj(), 7);
    Gpt p;
    int_xy(&p, -120, 0, 120, 0, 0);
    EXPECT_NEAR(p.x, -120 + 254.852, 1e-3);  // the full width at y 0
    int_xy(&p, -10, 63.713f, 10, 63.713f, 0);
    EXPECT_NEAR(p.x, -10, 1e-3);  // no width at the pole

    d.proj = 4;
    d.plat = 25;
    d.plon = -95;
    d.param[0] = 25;
    d.clat = 40;
    d.clon = -95;
    d.dx = d.dy = 1;
    ASSERT_EQ(MAP_setup(&d), 0);
    CONT_st().fill_attrib[0].color = RED;
    prims().clear();
    Gpt poly[4] = {{-30, 0}, {30, 0}, {30, 1}, {-30, 0}};
    CONT_draw_lines(16, 4, poly);
    EXPECT_TRUE(prims().empty());
}

TEST_F(ContDraw, GlobalFieldOnAMapCentredAtZero)
{
    // Map centred at 0, grid of longitudes 0..359 (centred at 179.5).
    map(361, 181);
    Domain g = grid.domain;
    g.clon = 179.5f;
    g.nx = 360;
    fill([](int, int) { return 0.0f; });
    grid.domain = g;
    values.assign(360 * 181, 0);
    for (int j = 0; j < 181; ++j)
        for (int i = 0; i < 360; ++i)
            values[static_cast<size_t>(180 - j) * 360 + i] =
                static_cast<float>(30 * std::cos((j - 90) * kPi / 180) + 5 * std::sin(i * kPi / 30));
    grid.grid = values.data();
    levels("red,green,blue,yellow");
    CONT_set_type(15);
    CONT_set_intrvl(5);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);
    const auto fills = of("gfill_area");
    ASSERT_FALSE(fills.empty());
    bool east = false, west = false;
    for (const Prim &p : fills) {
        float lo = p.pts[0].x, hi = lo;
        for (const Gpt &q : p.pts) {
            lo = std::min(lo, q.x);
            hi = std::max(hi, q.x);
        }
        EXPECT_LE(hi - lo, 50);
        east = east || hi >= 180;
        west = west || lo <= -180;
    }
    EXPECT_TRUE(east);
    EXPECT_TRUE(west);
}

TEST_F(ContDraw, DrawingMessagesTraceAndLineLimit)
{
    EXPECT_EQ(CONT_draw(nullptr), -1);
    GRD_report empty{};
    EXPECT_EQ(CONT_draw(&empty), -1);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], std::make_pair(M_type{192}, std::string("CONT_draw: Invalid grids\n")));
    EXPECT_EQ(messages()[1], std::make_pair(M_type{192}, std::string("CONT_draw: Invalid grid arrays\n")));

    // "gridloc" traces the one cell at column 3, row 4.
    map(6, 6);
    fill([](int i, int j) { return static_cast<float>(i + 10 * j); });
    levels("red,green,blue");
    CONT_set_type(12);
    CONT_set_intrvl(5);
    setenv("gridloc", "3,4", 1);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(CONT_draw_contour(&grid), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("GRIDPOINT: "), out.rfind("GRIDPOINT: "));
    EXPECT_EQ(out.rfind("GRIDPOINT: 43.000000 44.000000 53.000000 54.000000\n", 0), 0u) << out;
    EXPECT_NE(out.find("Loop 0\n"), std::string::npos);
    EXPECT_NE(out.find("CC-val: 45.000000 side: -2.00 0.10 -2.00 0.20 nside: 2 cross: 1 3 -1 -1 tside: 2.10\n"),
              std::string::npos)
        << out;
    unsetenv("gridloc");

    // Line limit 2 x 3 bands = 6 intervals: a cell over 10 draws nothing,
    // with explicit levels it is drawn.
    CONT_reset();
    prims().clear();
    cell(0, 100, 0, 100);
    levels("red,green,blue");
    CONT_set_type(12);
    CONT_set_intrvl(10);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);
    EXPECT_TRUE(prims().empty());
    CONT_reset();
    levels("0:red,10:green,20:blue");
    CONT_set_type(12);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);
    EXPECT_EQ(of("gpolyline").size(), 3u);
}

TEST_F(ContDraw, GridValues)
{
    map(5, 5);
    fill([](int i, int j) { return static_cast<float>(i + 10 * j); });
    CONT_set_type(17);
    CONT_set_skip(2, 2);
    CONT_set_plot_offset(-0.5f, 0);
    RES_put("color_cont", "red");
    EXPECT_EQ(CONT_draw(&grid), 0);
    const auto texts = of("gtext");
    ASSERT_EQ(texts.size(), 9u);
    for (const Prim &t : texts) {
        const float v = std::strtof(t.text.c_str(), nullptr);
        const int i = static_cast<int>(v) % 10, j = static_cast<int>(v) / 10;
        EXPECT_EQ(i % 2, 0);
        EXPECT_EQ(j % 2, 0);
        // Half the height of the 4-unit index window to the left.
        EXPECT_FLOAT_EQ(t.pts[0].x, static_cast<float>(i) - 2);
        EXPECT_FLOAT_EQ(t.pts[0].y, static_cast<float>(j));
        EXPECT_EQ(t.color, RED);
    }
}

TEST_F(ContDraw, FirstLabelledLevel)
{
    // Values rise by 1 per column; labels every second of interval 5.
    struct Case {
        float base, conlo, first;
    };
    for (const Case c : {Case{2, -3, 2}, Case{2, 20, 22}, Case{MISSING_F, 0, 0}}) {
        CONT_reset();
        PLT_clear_placed();  // a new picture
        prims().clear();
        map(61, 3);
        index_space(1);
        fill([](int i, int) { return static_cast<float>(i) - 5.5f; });
        CONT_state &st = CONT_st();
        RES_put("color_cont", "white");
        CONT_set_base(c.base);
        st.intrvl = 5;
        st.conlo = c.conlo;
        st.num_cont = 12;
        st.color_num = 3;
        st.cont_type = 12;
        st.vert_size = 20;
        CONT_set_label_space(1, 1);
        CONT_set_label_type(2, 0);
        ASSERT_EQ(CONT_draw_labels(&grid), 0);
        std::vector<float> got;
        for (const Prim &t : of("gtext")) got.push_back(std::strtof(t.text.c_str(), nullptr));
        ASSERT_FALSE(got.empty());
        EXPECT_FLOAT_EQ(*std::min_element(got.begin(), got.end()), c.first);
        for (float v : got) EXPECT_EQ(std::fmod(v - c.first, 10.0f), 0.0f) << v;
    }
}

TEST_F(ContDraw, OneWildValueLeavesTheOtherCellsContoured)
{
    // A wild 1e30 in the last column: at interval 1 the level count passes
    // what an int holds.  The cells of plain values still get their lines;
    // the cells at the wild value are left out by the line limit.
    map(3, 2);
    fill([](int i, int j) { return i == 2 ? 1.0e30f : static_cast<float>(i) + 0.5f * static_cast<float>(j); });
    levels("red,green,blue");
    CONT_set_type(12);
    CONT_set_intrvl(1);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);
    EXPECT_GT(CONT_get_num_cont(), 0);
    const auto lines = of("gpolyline");
    ASSERT_FALSE(lines.empty());
    for (const Prim &l : lines)
        for (const Gpt &p : l.pts) EXPECT_LE(p.x, 1.0f);
}

TEST_F(ContDraw, LabelsOfFarLevelsAndANegativeSkip)
{
    // Values near 1e9, rising by 256 per column, interval 1 and base 0: the
    // base lies 5e8 label steps below conlo, and float steps of 2 no longer
    // move a value that large.  Every label still lies in the data range.
    map(6, 3);
    fill([](int i, int) { return 1.0e9f + 256.0f * static_cast<float>(i); });
    CONT_state &st = CONT_st();
    RES_put("color_cont", "white");
    CONT_set_base(0);
    st.intrvl = 1;
    st.conlo = 1.0e9f;
    st.num_cont = 400;
    st.color_num = 3;
    st.cont_type = 12;
    st.vert_size = 1e-3f;
    CONT_set_label_space(1, 1);
    CONT_set_label_type(2, 0);
    ASSERT_EQ(CONT_draw_labels(&grid), 0);
    const auto labels = of("gtext");
    EXPECT_FALSE(labels.empty());
    for (const Prim &t : labels) {
        const float v = std::strtof(t.text.c_str(), nullptr);
        EXPECT_GE(v, 1.0e9f) << t.text;
        EXPECT_LE(v, 1.0e9f + 1280) << t.text;
    }

    // A negative label skip (from "lab=-20") walked the level indices
    // downward: no labels, for rising and for explicit levels.
    for (bool explicit_levels : {false, true}) {
        prims().clear();
        if (explicit_levels) {
            levels("1000000000:red,1000000512:green,1000001024:blue");
            CONT_set_fill_colors(nullptr, 0);
            ASSERT_TRUE(st.has_levels());
        }
        CONT_set_label_type(-2, 0);
        EXPECT_EQ(CONT_draw_labels(&grid), 0);
        EXPECT_TRUE(of("gtext").empty()) << explicit_levels;
    }
}

TEST_F(ContDraw, HighsAndLows)
{
    // 7 x 5 field with a peak, a plateau, an edge maximum, a low beside
    // one missing value and a peak beside two missing values.
    map(7, 5);
    const float M = MISSING_F;
    const float rows[5][7] = {
        {9, 1, 1, 1, 1, 1, 1},  // top row: edge maximum at column 0
        {1, 1, 1, 1, 1, 1, 1},
        {1, 5, 1, 1, 6, 6, 1},  // peak at column 1, plateau at 4-5
        {1, 1, 1, 1, 1, M, 1},
        {1, 1, -4, M, 1, M, 8},  // low at 2 beside one missing; 8 beside two
    };
    values.assign(35, 0);
    for (int r = 0; r < 5; ++r)
        for (int i = 0; i < 7; ++i) values[static_cast<size_t>(r) * 7 + i] = rows[r][i];
    grid.grid = values.data();
    index_space(1);
    CONT_state &st = CONT_st();
    st.cont_type = 12;
    st.vert_size = 4;
    CONT_set_label_type(2, 1);
    ASSERT_EQ(CONT_draw_maxmin(&grid), 0);
    std::vector<std::string> marks;
    for (const Prim &t : of("gtext"))
        if (t.text == "H" || t.text == "L")
            marks.push_back(t.text + std::to_string(static_cast<int>(t.pts[0].x)) +
                            std::to_string(static_cast<int>(t.pts[0].y)));
    // Placed (and drawn) from the deepest low and the highest high down.
    EXPECT_EQ(marks, (std::vector<std::string>{"L20", "H04", "H12"}));

    // Radius 2: a 7 two columns from the peak of 5 takes its mark.
    prims().clear();
    PLT_clear_placed();
    values[2 * 7 + 3] = 7;
    CONT_set_label_type(2, 2);
    ASSERT_EQ(CONT_draw_maxmin(&grid), 0);
    bool peak = false;
    for (const Prim &t : of("gtext"))
        if (t.text == "H" && t.pts[0].x == 1 && t.pts[0].y == 2) peak = true;
    EXPECT_FALSE(peak);

    // A radius past the grid's size (as "lab=2.2000000000" or its negative
    // gives) compares with the whole grid: the largest and the smallest
    // value, without walking two billion rows for every point.
    for (int radius : {2000000000, -2147483647 - 1}) {
        prims().clear();
        PLT_clear_placed();
        fill([](int i, int j) { return static_cast<float>((i * 5 + j * 3) % 7); });
        values[8] = 20;
        values[26] = -20;
        CONT_set_label_type(2, radius);
        ASSERT_EQ(CONT_draw_maxmin(&grid), 0);
        marks.clear();
        for (const Prim &t : of("gtext"))
            if (t.text == "H" || t.text == "L") marks.push_back(t.text);
        EXPECT_EQ(marks, (std::vector<std::string>{"L", "H"})) << radius;
    }
}
}  // namespace
