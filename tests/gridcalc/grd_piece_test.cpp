// Grid pieces, remapping and cut-off: whole grids built from tiles, tiles
// that do not fit, bilinear remapping checked against the point-by-point
// definition (each grid point taken to the earth and into the source grid),
// and the replacement of values beyond a threshold.
#include <cmath>
#include <cstring>
#include <string>

#include "grd_fixture.h"
#include "core/region.h"
#include "gridcalc/grd_tool.h"

using namespace gridcalc_test;

namespace {

class GridPiece : public GridCalcTest {};

// A 5x5 piece whose values name the piece: 100*p + point index.
void piece(Grid &g, int p)
{
    make_grid(g, 5, 5, [p](int i) { return static_cast<float>(100 * p + i); });
}

Domain latlon(float clat, float clon, float d, int nx, int ny)
{
    Domain dom;
    DOM_init(&dom);
    dom.proj = 2;
    dom.clat = clat;
    dom.clon = clon;
    dom.dx = dom.dy = d;
    dom.nx = nx;
    dom.ny = ny;
    return dom;
}

Domain lambert(int nx, int ny, float d)
{
    Domain dom;
    DOM_init(&dom);
    dom.proj = 4;
    dom.plat = 25;
    dom.plon = -95;
    dom.param[0] = dom.param[1] = 25;
    dom.clat = 38;
    dom.clon = -97;
    dom.dx = dom.dy = d;
    dom.nx = nx;
    dom.ny = ny;
    return dom;
}

// The remapped value of target point (i, j) by the definition: the point's
// plane position in `target`, carried into igrid's plane with
// MAP_domain_tran, then its grid coordinates there and the bilinear value.
float reference(const GRD_report &in, const Domain &target, int i, int j)
{
    Domain t = target, s = in.domain;
    MAP_domain(&t);
    float x = 0, y = 0, x2 = 0, y2 = 0, gx = 0, gy = 0;
    MAP_grid_tran(static_cast<float>(i), static_cast<float>(j), &x, &y);
    MAP_domain_tran(&t, &s, x, y, &x2, &y2);
    MAP_domain(&s);
    MAP_grid_untran(x2, y2, &gx, &gy);
    return GRD_get_value(&in, gx, gy);
}

// A smooth field with a missing point, on a 1-degree grid around 40N 100W.
void source(Grid &g)
{
    make_grid(g, 41, 31, [](int i) {
        const int c = i % 41, r = i / 41;
        return static_cast<float>(std::sin(c * 0.2) * 10 + r * 0.5);
    });
    g.r.domain.dx = g.r.domain.dy = 1.0f;
    g.r.grid[15 * 41 + 20] = -9999.0f;
}

}  // namespace

TEST_F(GridPiece, FourPiecesMakeOneGrid)
{
    Grid p[4], whole;
    for (int k = 0; k < 4; ++k) piece(p[k], k);
    ASSERT_EQ(GRD_piece_setup(&whole.r, 2, 2, &p[0].r), 0);
    ASSERT_NE(whole.r.grid, p[0].r.grid);  // the whole grid has its own values
    EXPECT_EQ(whole.r.domain.nx, 9);
    EXPECT_EQ(whole.r.domain.ny, 9);
    EXPECT_EQ(whole.r.var, p[0].r.var);
    for (int i = 0; i < 81; ++i) ASSERT_EQ(whole.at(i), -9999.0f) << i;
    EXPECT_EQ(GRD_piece_grid(&whole.r, 0, 0, &p[0].r), 0);
    EXPECT_EQ(GRD_piece_grid(&whole.r, 1, 0, &p[1].r), 0);
    EXPECT_EQ(GRD_piece_grid(&whole.r, 0, 1, &p[2].r), 0);
    EXPECT_EQ(GRD_piece_grid(&whole.r, 1, 1, &p[3].r), 0);
    // Piece (1, 1) fills columns and rows 4 to 8, the shared corner too.
    for (int r = 4; r <= 8; ++r)
        for (int c = 4; c <= 8; ++c) EXPECT_EQ(whole.at(r * 9 + c), 300 + (r - 4) * 5 + (c - 4)) << r << "," << c;
    EXPECT_EQ(whole.at(0), 0);
    EXPECT_EQ(whole.at(3 * 9 + 8), 100 + 3 * 5 + 4);
    EXPECT_EQ(whole.at(8 * 9 + 0), 200 + 4 * 5);
}

TEST_F(GridPiece, PieceThatDoesNotFitIsRefused)
{
    Grid p, whole, small;
    piece(p, 1);
    ASSERT_EQ(GRD_piece_setup(&whole.r, 2, 2, &p.r), 0);
    EXPECT_EQ(GRD_piece_grid(&whole.r, 2, 0, &p.r), -1);
    EXPECT_EQ(GRD_piece_grid(&whole.r, 0, 2, &p.r), -1);
    EXPECT_EQ(GRD_piece_grid(&whole.r, -1, 0, &p.r), -1);
    for (int i = 0; i < 81; ++i) ASSERT_EQ(whole.at(i), -9999.0f) << i;
    // A whole grid narrower than the piece.
    make_grid(small, 3, 3, [](int) { return 1.0f; });
    EXPECT_EQ(GRD_piece_grid(&small.r, 0, 0, &p.r), -1);
    // Pieces of another size than the whole grid is made of would land at
    // the wrong place even where they fit inside it: 4x4, 4x5 and 9x4 pieces
    // into the 9x9 grid of 5x5 pieces.
    const int sizes[][2] = {{4, 4}, {4, 5}, {9, 4}};
    for (const auto &size : sizes) {
        Grid other;
        make_grid(other, size[0], size[1], [](int) { return 7.0f; });
        messages().clear();
        EXPECT_EQ(GRD_piece_grid(&whole.r, 0, 0, &other.r), -1) << size[0] << "x" << size[1];
        EXPECT_NE(all_messages().find("GRD_piece_grid: A piece of"), std::string::npos) << all_messages();
    }
    for (int i = 0; i < 81; ++i) ASSERT_EQ(whole.at(i), -9999.0f) << i;
}

TEST_F(GridPiece, WholeDomainFromPiece)
{
    Grid p, whole;
    make_grid(p, 11, 11, [](int i) { return static_cast<float>(i); });
    p.r.domain.clat = 50;
    p.r.domain.clon = -100;
    p.r.domain.dx = p.r.domain.dy = 1;
    ASSERT_EQ(GRD_piece_setup(&whole.r, 2, 2, &p.r), 0);
    EXPECT_EQ(whole.r.domain.nx, 21);
    EXPECT_EQ(whole.r.domain.ny, 21);
    EXPECT_FLOAT_EQ(whole.r.domain.clat, 45);
    EXPECT_FLOAT_EQ(whole.r.domain.clon, -95);
    // Without a piece only the domain of the record itself changes.
    GRD_report dom_only{};
    dom_only.domain = p.r.domain;
    EXPECT_EQ(GRD_piece_setup(&dom_only, 2, 2, nullptr), 0);
    EXPECT_EQ(dom_only.grid, nullptr);
    EXPECT_EQ(dom_only.domain.nx, 21);
    EXPECT_FLOAT_EQ(dom_only.domain.clat, 45);
    EXPECT_FLOAT_EQ(dom_only.domain.clon, -95);
}

TEST_F(GridPiece, WholeGridTooLargeFailsCleanly)
{
    Grid p, whole;
    make_grid(p, 50000, 2, [](int) { return 1.0f; });
    EXPECT_EQ(GRD_piece_setup(&whole.r, 50000, 1, &p.r), -1);
    EXPECT_EQ(whole.r.grid, nullptr);
    EXPECT_NE(all_messages().find("GRD_piece_setup:"), std::string::npos) << all_messages();
}

TEST_F(GridPiece, RemapOntoOwnDomainReproducesValues)
{
    Grid in, out;
    source(in);
    ASSERT_EQ(GRD_remap(&out.r, &in.r.domain, &in.r), 0);
    ASSERT_NE(out.r.grid, in.r.grid);
    // Neighbours of the missing point keep their values too.
    for (int i = 0; i < 41 * 31; ++i) ASSERT_EQ(out.at(i), in.at(i)) << i;
    EXPECT_EQ(out.r.var, in.r.var);
}

TEST_F(GridPiece, RemapMatchesPointDefinition)
{
    Grid in;
    source(in);
    struct Case {
        const char *what;
        Domain target;
    } cases[] = {
        {"finer latitude/longitude", latlon(41.3f, -98.7f, 0.25f, 61, 45)},
        {"wider than the source", latlon(40.0f, -100.0f, 2.0f, 31, 25)},
        {"Lambert conformal", lambert(40, 30, 0.5f)},
    };
    for (const Case &c : cases) {
        Grid out;
        Domain target = c.target;
        ASSERT_EQ(GRD_remap(&out.r, &target, &in.r), 0) << c.what;
        EXPECT_TRUE(DOM_comp(&out.r.domain, &c.target)) << c.what;
        int present = 0, missing = 0;
        for (int j = 0; j < c.target.ny; ++j)
            for (int i = 0; i < c.target.nx; ++i) {
                const float want = reference(in.r, c.target, i, j);
                const float got = out.at(j * c.target.nx + i);
                if (want == -9999.0f) {
                    ++missing;
                    EXPECT_EQ(got, -9999.0f) << c.what << " " << i << "," << j;
                } else {
                    ++present;
                    EXPECT_NEAR(got, want, 1e-4) << c.what << " " << i << "," << j;
                }
            }
        EXPECT_GT(present, 0) << c.what;
        EXPECT_GT(missing, 0) << c.what;  // outside the source or beside its gap
    }
    // The source's projection is left installed.
    Domain cur;
    MAP_get_domain(&cur);
    EXPECT_EQ(cur.proj, 2);
    EXPECT_FLOAT_EQ(cur.dx, 1.0f);
}

TEST_F(GridPiece, GridsThatGoRoundTheEarth)
{
    Domain lam = lambert(40, 30, 0.5f);
    struct Case {
        Domain d;
        int wraps;
    } cases[] = {
        {latlon(0, 178.75f, 2.5f, 144, 73), 1},       // 0 to 357.5 E
        {latlon(0, 179.875f, 0.25f, 1440, 721), 1},
        {latlon(0, 179.958f, 0.083333f, 4320, 2161), 1},  // a rounded spacing
        {latlon(0, 180, 2.5f, 145, 73), 0},           // 0 to 360 E: closed already
        {latlon(0, 177.5f, 2.5f, 143, 73), 0},        // one column short
        {latlon(40, -100, 1, 41, 31), 0},
        {lam, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(GRD_wraps(&c.d), c.wraps) << c.d.nx << " x " << c.d.dx;
    EXPECT_EQ(GRD_wraps(nullptr), 0);
}

TEST_F(GridPiece, RemapOfAGlobalGridClosesTheCircle)
{
    // 144 x 73 points 2.5 degrees apart (0 to 357.5 E, 90 N to 90 S) onto
    // the 0.25-degree grid and onto a polar stereographic map of the north.
    Grid in;
    make_grid(in, 144, 73, [](int k) {
        const double lon = 2.5 * (k % 144), lat = 90 - 2.5 * (k / 144);
        return static_cast<float>(250 + 30 * std::cos(lat * 3.14159265358979 / 180) + 5 * std::sin(2 * lon * 3.14159265358979 / 180));
    });
    in.r.domain = latlon(0, 178.75f, 2.5f, 144, 73);
    Domain fine = latlon(0, 179.875f, 0.25f, 1440, 721);
    Grid out;
    ASSERT_EQ(GRD_remap(&out.r, &fine, &in.r), 0);
    int missing = 0;
    for (int k = 0; k < 1440 * 721; ++k)
        if (out.at(k) == -9999.0f) ++missing;
    EXPECT_EQ(missing, 0);
    // Between 357.5 E and 0 E the values lie on the line from the last
    // column to the first (rows 60 N and 30 S fall on source rows).
    for (const int row : {120, 480}) {
        const int src = row / 10;
        const float last = in.at(src * 144 + 143), first = in.at(src * 144);
        for (int i = 1430; i < 1440; ++i) {
            const float f = (0.25f * i - 357.5f) / 2.5f;
            EXPECT_NEAR(out.at(row * 1440 + i), (1 - f) * last + f * first, 1e-3) << i << "," << row;
        }
    }

    Domain polar;
    DOM_init(&polar);
    polar.proj = 1;
    polar.plat = 90;
    polar.plon = 0;
    polar.clat = 90;
    polar.clon = 0;
    polar.nx = polar.ny = 101;
    polar.dx = polar.dy = 1;
    Grid ps;
    ASSERT_EQ(GRD_remap(&ps.r, &polar, &in.r), 0);
    missing = 0;
    for (int k = 0; k < 101 * 101; ++k)
        if (ps.at(k) == -9999.0f) ++missing;
    EXPECT_EQ(missing, 0);
}

TEST_F(GridPiece, RemapInPlaceAndFailures)
{
    Grid g;
    source(g);
    Domain finer = latlon(40.0f, -100.0f, 0.5f, 81, 61);
    ASSERT_EQ(GRD_remap(&g.r, &finer, &g.r), 0);
    EXPECT_EQ(g.r.domain.nx, 81);
    EXPECT_NEAR(g.at(30 * 81 + 10), std::sin(5 * 0.2) * 10 + 15 * 0.5, 1e-3);

    // No values to remap; a target too large to allocate.
    Grid empty, out;
    empty.r.domain = finer;
    EXPECT_EQ(GRD_remap(&out.r, &finer, &empty.r), -1);
    EXPECT_EQ(out.r.grid, nullptr);
    Domain huge = latlon(0, 0, 0.001f, 100000, 100000);
    messages().clear();
    EXPECT_EQ(GRD_remap(&out.r, &huge, &g.r), -1);
    EXPECT_EQ(out.r.grid, nullptr);
    EXPECT_NE(all_messages().find("GRD_alloc:"), std::string::npos) << all_messages();
}

TEST_F(GridPiece, CutOff)
{
    Grid in;
    const float values[] = {-3, 0, 5, -9999, 7};
    make_grid(in, 5, 1, [&](int i) { return values[i]; });
    struct Case {
        const char *cmd;
        float cutoff, nval;
        float want[5];
    } cases[] = {
        {"lower", 0, 0, {0, 0, 5, -9999, 7}},
        {"LOWER", 5, -1, {-1, -1, 5, -9999, 7}},
        {"higher", 5, 99, {-3, 0, 5, -9999, 99}},
        {"Higher", -5, 1, {1, 1, 1, -9999, 1}},
        {"between", 0, 0, {-3, 0, 5, -9999, 7}},
    };
    for (const Case &c : cases) {
        Grid out;
        ASSERT_EQ(GRD_cutoff(&out.r, c.cmd, c.cutoff, c.nval, &in.r), 0) << c.cmd;
        ASSERT_NE(out.r.grid, in.r.grid);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(out.at(i), c.want[i]) << c.cmd << " " << i;
    }
    Grid empty, out;
    EXPECT_EQ(GRD_cutoff(&out.r, "lower", 0, 0, &empty.r), -1);
    EXPECT_EQ(out.r.grid, nullptr);
}

// A projection without formulas (gnomonic) writes no plane point, and a far
// side of the earth has none: such points come out missing, never a value
// read at a plane point nobody computed.
TEST_F(GridPiece, RemapOfPointsNoProjectionPlaces)
{
    Domain gnomonic = latlon(40.0f, -100.0f, 1.0f, 41, 31);
    gnomonic.proj = 6;
    gnomonic.plat = 40.0f;
    gnomonic.plon = -100.0f;
    Domain far_side = latlon(0.0f, 180.0f, 1.0f, 9, 7);
    far_side.proj = 5;  // orthographic, centred opposite the source
    far_side.plat = 0.0f;
    far_side.plon = 180.0f;
    struct Case {
        const char *what;
        bool gnomonic_source;
        Domain target;
    } cases[] = {
        {"gnomonic source", true, latlon(40.0f, -100.0f, 0.5f, 21, 15)},
        {"gnomonic target", false, gnomonic},
        {"far side of the source", false, far_side},
    };
    for (const Case &c : cases) {
        // The source covers (0, 0), where unwritten positions would land.
        Grid src;
        source(src);
        src.r.domain.clat = src.r.domain.clon = 0.0f;
        if (c.gnomonic_source) src.r.domain = gnomonic;
        Grid out;
        Domain target = c.target;
        ASSERT_EQ(GRD_remap(&out.r, &target, &src.r), 0) << c.what;
        for (int k = 0; k < target.nx * target.ny; ++k) ASSERT_EQ(out.at(k), -9999.0f) << c.what << " " << k;
    }
}
