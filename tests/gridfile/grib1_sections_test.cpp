// GRIB edition 0 and 1 sections on small products made here: the product
// definition's codes, the grid description's domains, the layouts of the
// data section and what damaged or unsupported products give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "core/resrc.h"
#include "core/var_intern.h"
#include "core/var_tool.h"
#include "maps/maptran.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"
#include "grib1_fixture.h"
#include "grib_fixture.h"

using namespace gridfix;
using namespace grib1fix;

namespace {

constexpr float M = -9999.0f;

class Grib1Sections : public GribTest {
protected:
    // Reads record 0 of a file holding `bytes`; the result of GRD_read.
    int read(const std::string &bytes, Grid &g, int rep_type = 0)
    {
        int t = GRD_GRIB;
        const int fd = GRD_open(write("p.grb", bytes).c_str(), 0, &t);
        EXPECT_GE(fd, 0);
        GRD_info info{};
        EXPECT_EQ(GRD_getinfo(fd, &info), 0);
        int num = 0;
        const int r = GRD_read(fd, &g.r, rep_type, &num);
        GRD_close(fd);
        return r;
    }
    // Decodes a product definition of `length` octets with the octets set.
    static void decode(GRD_report *grd, std::vector<std::pair<int, int>> octets, int length = 28)
    {
        unsigned char o[600] = {};
        o[2] = static_cast<unsigned char>(length >> 8);
        o[3] = static_cast<unsigned char>(length & 0xFF);
        o[4] = 2;
        o[18] = 1;
        for (auto [k, v] : octets) o[k] = static_cast<unsigned char>(v);
        EXPECT_EQ(GRIB_decode_PDB(o, grd), 1);
    }
    static std::vector<uint32_t> counting(int n)
    {
        std::vector<uint32_t> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
        return v;
    }
};

// Forecast time codes by time range, unit and P1, P2: every unit in hours
// (days beyond 799 hours as 800 + days, months as 900 + months), the part
// of an hour the code cannot hold moving the reference date (12:00 here);
// a range this decoder does not read gives no time rather than the last
// product's.
TEST_F(Grib1Sections, TimeCodes)
{
    struct Case { int range, unit, p1, p2, n; int want; int hour, min, sec; } cases[] = {
        {0, 1, 6, 0, 0, 6, 12, 0, 0},
        {0, 12, 2, 0, 0, 24, 12, 0, 0},
        {0, 2, 3, 0, 0, 72, 12, 0, 0},
        {0, 2, 40, 0, 0, 840, 12, 0, 0},        // 960 hours: days
        {0, 10, 2, 0, 0, 6, 12, 0, 0},          // 3 hours
        {0, 11, 3, 0, 0, 18, 12, 0, 0},         // 6 hours
        {0, 0, 90, 0, 0, 1, 12, 30, 0},         // minutes
        {0, 254, 200, 0, 0, 0, 12, 3, 20},      // seconds
        {0, 3, 2, 0, 0, 902, 12, 0, 0},         // months
        {0, 4, 1, 0, 0, 912, 12, 0, 0},         // a year
        {0, 9, 1, 0, 0, -9999, 12, 0, 0},       // no such unit
        {1, 1, 6, 0, 0, 0, 12, 0, 0},
        {4, 1, 0, 12, 0, 4000012, 12, 0, 0},
        {4, 2, 0, 1, 0, 4000024, 12, 0, 0},
        {4, 0, 30, 150, 0, 4000002, 12, 30, 0}, // minutes 30 to 150: from 12:30, 0 to 2 hours
        {3, 3, 1, 2, 0, 3901902, 12, 0, 0},
        {10, 1, 1, 44, 0, 300, 12, 0, 0},
        {10, 0, 5, 160, 0, 24, 12, 0, 0},       // 1440 minutes
        {113, 3, 0, 1, 10, 13900910, 12, 0, 0},
        {118, 1, 6, 12, 4, 18006048, 12, 0, 0},
        {123, 1, 0, 6, 4, 23000024, 12, 0, 0},
        {51, 1, 6, 12, 0, -9999, 12, 0, 0},
    };
    for (const Case &c : cases) {
        Grid g;
        g.r.time = 77;
        g.r.date.sec = 0;
        decode(&g.r, {{21, c.range}, {18, c.unit}, {19, c.p1}, {20, c.p2}, {22, c.n >> 8}, {23, c.n & 0xFF},
                      {13, 24}, {14, 3}, {15, 15}, {16, 12}});
        const std::string what = std::to_string(c.range) + " " + std::to_string(c.unit) + " " +
                                 std::to_string(c.p1) + " " + std::to_string(c.p2);
        EXPECT_EQ(g.r.time, c.want) << what;
        EXPECT_EQ(g.r.date.day, 15) << what;
        EXPECT_EQ(g.r.date.hour, c.hour) << what;
        EXPECT_EQ(g.r.date.min, c.min) << what;
        EXPECT_EQ(g.r.date.sec, c.sec) << what;
    }
}

// Level codes, variables, years and the decimal scale.
TEST_F(Grib1Sections, LevelsVariablesDatesScale)
{
    struct Level { int ltype, a, b, want; } levels[] = {
        {100, 2, 244, 756}, {101, 50, 100, 50100}, {1, 9, 9, 0}, {105, 0, 2, 2}, {160, 1, 2, -9999},
    };
    for (const Level &l : levels) {
        Grid g;
        g.r.level = 77;
        decode(&g.r, {{10, l.ltype}, {11, l.a}, {12, l.b}});
        EXPECT_EQ(g.r.ltype, l.ltype);
        EXPECT_EQ(g.r.level, l.want) << l.ltype;
    }
    // Parameter numbers are named in their own tables only: the WMO part
    // of table 2 for every centre, its local part and table 129 for the NWS
    // centres (7 to 9); any other parameter gets the number of its centre,
    // table and number.
    constexpr int U = VAR_GRIB1_UNKNOWN;
    struct Var { int centre, table, param, want; } vars[] = {
        {7, 2, 177, 571}, {9, 3, 177, 571}, {7, 129, 212, 491}, {0, 2, 11, 11}, {98, 3, 33, 33},
        {8, 2, 223, 223},
        {7, 129, 5, U + 7129005}, {98, 2, 177, U + 98002177}, {98, 129, 212, U + 98129212},
        {54, 2, 200, U + 54002200}, {7, 130, 11, U + 7130011}, {7, 0, 11, U + 7000011},
        {98, 128, 128, U + 98128128}, {98, 128, 11, U + 98128011}, {98, 128, 133, U + 98128133},
        {255, 255, 255, U + 255255255},
    };
    for (const Var &v : vars) {
        Grid g;
        g.r.var = 77;
        g.r.version = 1;
        decode(&g.r, {{4, v.table}, {5, v.centre}, {9, v.param}});
        EXPECT_EQ(g.r.var, v.want) << v.centre << " " << v.table << " " << v.param;
    }
    struct Year { int octet, want; } years[] = {{99, 1999}, {5, 2005}, {49, 2049}, {50, 1950}};
    for (const Year &y : years) {
        Grid g;
        decode(&g.r, {{13, y.octet}, {14, 3}, {15, 15}, {16, 12}, {17, 30}});
        EXPECT_EQ(g.r.date.year, y.want);
        EXPECT_EQ(g.r.date.month, 3);
        EXPECT_EQ(g.r.date.day, 15);
        EXPECT_EQ(g.r.date.hour, 12);
        EXPECT_EQ(g.r.date.min, 30);
    }
    struct Scale { int version, d1, d2, length; float want; } scales[] = {
        {1, 0x80, 0x02, 28, 100.0f}, {1, 0x00, 0x02, 28, 0.01f}, {0, 0x00, 0x02, 28, 1.0f},
        {1, 0x00, 0x02, 26, 1.0f},   // a section without D
    };
    for (const Scale &s : scales) {
        Grid g;
        g.r.version = s.version;
        decode(&g.r, {{27, s.d1}, {28, s.d2}}, s.length);
        EXPECT_FLOAT_EQ(GRIB_scale().dscale, s.want) << s.version << " " << s.d1 << " " << s.d2;
    }
}

// NCEP ensemble octets are read as far as the section holds them; other
// centres and sub-centres clear the ensemble state.
TEST_F(Grib1Sections, EnsembleExtension)
{
    const std::vector<std::pair<int, int>> ens = {
        {5, 7}, {26, 2}, {9, 191}, {42, 3}, {43, 4}, {44, 1}, {45, 1}, {46, 61}, {47, 2},
        {48, 0x41}, {49, 0x10}, {52, 0x42}, {53, 0x64}};
    Grid g;
    g.r.version = 1;
    decode(&g.r, ens, 56);
    GRIB_decoder &d = GRIB_dec();
    EXPECT_EQ(d.ens, 1);
    EXPECT_EQ(d.ens_type, 3);
    EXPECT_EQ(d.ens_id, 4);
    EXPECT_EQ(d.ens_prod, 1);
    EXPECT_EQ(GRIB_ed1().ens_smooth, 1);
    EXPECT_EQ(d.ens_prob_var, 61);
    EXPECT_EQ(d.ens_prob_type, 2);
    EXPECT_EQ(d.ens_prob_low, 1.0f);
    EXPECT_EQ(d.ens_prob_up, 100.0f);
    EXPECT_EQ(g.r.var, 191);

    // A section of 44 octets: the smoothing and probability octets are not
    // the section's, and nothing of the product before is kept.
    decode(&g.r, ens, 44);
    EXPECT_EQ(d.ens, 1);
    EXPECT_EQ(d.ens_prod, 1);
    EXPECT_EQ(GRIB_ed1().ens_smooth, -9999);
    EXPECT_EQ(d.ens_prob_var, -9999);
    EXPECT_EQ(d.ens_prob_type, -9999);
    EXPECT_EQ(d.ens_prob_low, -9999.0f);

    auto other = ens;
    other[1] = {26, 0};
    decode(&g.r, other, 56);
    EXPECT_EQ(d.ens, 0);
}

// The product definition installs the predefined domain of its grid
// number, and the pole rows of the global grids.
TEST_F(Grib1Sections, PredefinedDomains)
{
    struct Case { int grid; int proj, nx, ny; float dx, clat, clon, plon; int pole; float lat; } cases[] = {
        {211, 4, 93, 65, 0.8127f, 40.607f, -100.553f, -95.0f, 0, 0},
        // Latitude/longitude grids: the pole on the equator under the centre.
        {21, 2, 37, 37, 5.0f, 45, 90, 90, 1, 0},
        {24, 2, 37, 37, 5.0f, -45, -90, -90, 1, -90},
        {50, 2, 36, 33, 2.5f, 40, -96.25f, -96.25f, 0, 0},
        {64, 2, 91, 46, 2.0f, -45, -90, -90, 1, -90},
        {99, -9999, -9999, -9999, M, M, M, M, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grid);
        Grid g;
        decode(&g.r, {{7, c.grid}});
        const Domain &d = g.r.domain;
        EXPECT_EQ(g.r.type, c.grid);
        EXPECT_EQ(d.proj, c.proj);
        EXPECT_EQ(d.nx, c.nx);
        EXPECT_EQ(d.ny, c.ny);
        EXPECT_FLOAT_EQ(d.dx, c.dx);
        EXPECT_FLOAT_EQ(d.clat, c.clat);
        EXPECT_FLOAT_EQ(d.clon, c.clon);
        EXPECT_FLOAT_EQ(d.plon, c.plon);
        if (c.proj == 2) {
            EXPECT_EQ(d.plat, 0.0f);
        }
        EXPECT_EQ(GRIB_ed1().pole, c.pole);
        if (c.pole) {
            EXPECT_EQ(GRIB_ed1().lat, c.lat);
        }
        EXPECT_EQ(GRIB_ed1().ydir, 1);
    }
}

// The header of a whole product: centre, model, variable and its units,
// level, date, label; a section longer than 450 octets is passed over to
// its end, whatever its length, so that the values are read alike.
TEST_F(Grib1Sections, ProductDefinitionLengths)
{
    for (int length : {28, 460, 1000}) {
        SCOPED_TRACE(length);
        Section p = pds(0, 0x80);
        p.append(std::string(static_cast<size_t>(length - 28), '\x55'));
        Grid g;
        ASSERT_EQ(read(product({p, latlon_gds(2, 2, 10000, 0, 0, 10000, 10000, 10000, 0), bds({1, 2, 3, 4}, 8)}), g), 0);
        EXPECT_EQ(g.r.version, 1);
        EXPECT_EQ(g.r.source, 7);
        EXPECT_EQ(g.r.model, 81);
        EXPECT_EQ(g.r.var, 11);
        EXPECT_STREQ(g.r.units, "K");
        EXPECT_EQ(g.r.ltype, 100);
        EXPECT_EQ(g.r.level, 500);
        EXPECT_EQ(g.r.time, 0);
        EXPECT_EQ(g.r.date.year, 2024);
        EXPECT_NE(g.r.datim[0], '\0');
        EXPECT_NE(g.r.info[0], '\0');
        ASSERT_NE(g.r.grid, nullptr);
        EXPECT_EQ(std::vector<float>(g.r.grid, g.r.grid + 4), (std::vector<float>{1, 2, 3, 4}));
    }
}

// Latitude/longitude descriptions: scanning, spacing from the increments
// or from the corner latitudes, the centre.
TEST_F(Grib1Sections, LatLonDescriptions)
{
    struct Case {
        const char *name;
        Section gds;
        int ydir;
        float clat, clon, dx, dy;
    } cases[] = {
        {"global 2.5", latlon_gds(144, 73, 90000, 0, -90000, 357500, 2500, 2500, 0x00), -1, 0, 178.75f, 2.5f, 2.5f},
        {"no increments", latlon_gds(144, 73, -90000, 0, 90000, 357500, 0, 0, 0x40), 1, 0, 178.75f, 2.5f, 2.5f},
        {"west", latlon_gds(11, 6, 50000, -20000, 40000, 0, 2000, 2000, 0x00), -1, 45, -10, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        ASSERT_EQ(read(product({pds(255, 0x80), c.gds}), g, 1), 0);
        const Domain &d = g.r.domain;
        EXPECT_EQ(d.proj, 2);
        EXPECT_EQ(GRIB_ed1().ydir, c.ydir);
        EXPECT_FLOAT_EQ(d.clat, c.clat);
        EXPECT_FLOAT_EQ(d.clon, c.clon);
        EXPECT_FLOAT_EQ(d.dx, c.dx);
        EXPECT_FLOAT_EQ(d.dy, c.dy);
    }
}

// A Lambert grid of 614 x 428 has its centre at the half extent from its
// first point, and the caller's projection is installed again afterwards;
// a grid of more than 2000 rows is refused.
TEST_F(Grib1Sections, ProjectedDescriptionsAndLimits)
{
    Domain caller{};
    DOM_init(&caller);
    caller.proj = 2;
    caller.clat = 10;
    caller.clon = 20;
    caller.dx = caller.dy = 1;
    caller.nx = caller.ny = 11;
    MAP_domain(&caller);

    Section lam(42);
    lam(5) = 255;
    lam(6) = 3;
    lam.u16(7, 614);
    lam.u16(9, 428);
    lam.s24(11, 12190);
    lam.s24(14, -133459);
    lam.s24(18, -95000);
    lam.u24(21, 12191);
    lam.u24(24, 12191);
    lam(28) = 0x40;
    lam.s24(29, 25000);
    lam.s24(32, 25000);
    Grid g;
    ASSERT_EQ(read(product({pds(218, 0x80), lam}), g, 1), 0);
    const Domain d = g.r.domain;
    EXPECT_EQ(d.proj, 4);
    EXPECT_FLOAT_EQ(d.plon, -95);
    EXPECT_FLOAT_EQ(d.plat, 90);
    EXPECT_FLOAT_EQ(d.param[0], 25);
    EXPECT_FLOAT_EQ(d.param[1], 25);
    EXPECT_FLOAT_EQ(d.dx, 0.12191f);
    EXPECT_EQ(d.nx, 614);
    EXPECT_EQ(d.ny, 428);
    Domain now{};
    MAP_get_domain(&now);
    EXPECT_EQ(DOM_comp(&now, &caller), 1);
    Domain grid = d;
    MAP_domain(&grid);
    float x0, y0, xc, yc;
    MAP_tran(12.19f, -133.459f, &x0, &y0);
    MAP_tran(d.clat, d.clon, &xc, &yc);
    EXPECT_NEAR((xc - x0) / d.dx, 306.5, 0.01);
    EXPECT_NEAR((yc - y0) / d.dy, 213.5, 0.01);
    MAP_domain(&caller);

    Grid big;
    EXPECT_EQ(read(product({pds(255, 0x80), latlon_gds(10, 2001, 0, 0, 0, 0, 100, 100, 0)}), big, 1), -1);
    EXPECT_EQ(read(product({pds(255, 0x80), latlon_gds(2001, 10, 0, 0, 0, 0, 100, 100, 0)}), big, 1), -1);

    // True latitudes on both sides of the equator give no cone, so the
    // first point has no plane position: refused, where the centre used to
    // be made of missing numbers.
    Section no_cone = lam;
    no_cone.s24(32, -25000);
    messages().clear();
    Grid bad;
    EXPECT_EQ(read(product({pds(218, 0x80), no_cone}), bad, 1), -1);
    EXPECT_EQ(all_messages(), "GRIB_GDB: Grid corner off its projection\n");
    MAP_get_domain(&now);
    EXPECT_EQ(DOM_comp(&now, &caller), 1);
}

// A thinned grid: Ni all ones, the row lengths after the vertical
// coordinate values; the widest row sets nx.  Vertical coordinates alone
// (a model-level grid) do not make a grid thinned, and a longer section is
// read to its end.
TEST_F(Grib1Sections, ThinnedAndLongerDescriptions)
{
    Section thin = latlon_gds(0, 73, 0, 0, 90000, 0, 0, 1250, 0x40);
    thin.u16(7, 65535);
    thin(4) = 1;    // one vertical coordinate value before the lengths
    thin(5) = 33;
    std::string rows = std::string(4, '\x7F');
    int total = 0;
    for (int n = 73; n >= 1; --n) {
        rows += static_cast<char>(0);
        rows += static_cast<char>(n);
        total += n;
    }
    thin.append(rows);
    Grid g;
    ASSERT_EQ(read(product({pds(255, 0x80), thin, bds(counting(total), 16)}), g), 0);
    EXPECT_EQ(g.r.domain.nx, 73);
    EXPECT_EQ(g.r.domain.ny, 73);
    // The first (southern) row is stored whole in array row 72; the last
    // row, one value, covers array row 0.
    for (int i = 0; i < 73; ++i) EXPECT_EQ(g.at(72 * 73 + i), i);
    for (int i = 0; i < 73; ++i) EXPECT_EQ(g.at(i), total - 1);

    Section model = latlon_gds(2, 2, 10000, 0, 0, 10000, 10000, 10000, 0);
    model(4) = 3;
    model(5) = 33;
    model.append(std::string(12, '\x41'));
    Grid m;
    ASSERT_EQ(read(product({pds(255, 0x80), model, bds({5, 6, 7, 8}, 8)}), m), 0);
    EXPECT_EQ(m.r.domain.nx, 2);
    EXPECT_EQ(std::vector<float>(m.r.grid, m.r.grid + 4), (std::vector<float>{5, 6, 7, 8}));
}

// A thinned row of 37 values over 73 points: every second point a stored
// value, the others the means of their neighbours; missing neighbours make
// missing points.
TEST_F(Grib1Sections, ThinnedRowSpread)
{
    Section thin = latlon_gds(0, 2, 0, 0, 1250, 0, 0, 1250, 0x40);
    thin.u16(7, 65535);
    thin(5) = 33;
    thin.append(std::string("\0\x49\0\x25", 4));   // 73 and 37
    std::vector<uint32_t> v = counting(73 + 37);
    for (size_t i = 73; i < v.size(); ++i) v[i] = static_cast<uint32_t>(10 * (i - 73));
    v[73 + 36] = 0xFFFF;
    Grid g;
    std::vector<bool> present(v.size(), true);
    present[73 + 36] = false;   // the last value of the short row is absent
    v.erase(v.begin() + 73 + 36);
    ASSERT_EQ(read(product({pds(255, 0xC0), thin, bms(present), bds(v, 16)}), g), 0);
    for (int i = 0; i < 70; ++i) EXPECT_FLOAT_EQ(g.at(i), 5.0f * i) << i;
    // From the point whose right neighbour is absent on.
    for (int i = 70; i < 73; ++i) EXPECT_EQ(g.at(i), M) << i;
    // The long row below is read whole.
    for (int i = 0; i < 73; ++i) EXPECT_EQ(g.at(73 + i), i);
}

// The pole rows of the predefined global grids, the repeated column of
// grids 25 and 26 and the corners of grid 50.
TEST_F(Grib1Sections, PredefinedLayouts)
{
    // Grid 21: 36 rows from the equator north, then the pole's one value.
    Grid g21;
    ASSERT_EQ(read(product({pds(21, 0), bds(counting(1333), 16)}), g21), 0);
    for (int row = 1; row <= 36; ++row)
        for (int i : {0, 36}) EXPECT_EQ(g21.at(row * 37 + i), (36 - row) * 37 + i) << row;
    for (int i = 0; i < 37; ++i) EXPECT_EQ(g21.at(i), 1332);

    // Grid 23: the south pole first, into the southern array row.
    Grid g23;
    ASSERT_EQ(read(product({pds(23, 0), bds(counting(1333), 16)}), g23), 0);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(g23.at(36 * 37 + i), 0);
    EXPECT_EQ(g23.at(35 * 37), 1);
    EXPECT_EQ(g23.at(0 * 37 + 36), 1332);

    // Grid 25: 18 rows of 72 values and the last column copied, then the
    // pole.
    Grid g25;
    ASSERT_EQ(read(product({pds(25, 0), bds(counting(18 * 72 + 1), 16)}), g25), 0);
    EXPECT_EQ(g25.at(18 * 73), 0);
    EXPECT_EQ(g25.at(18 * 73 + 71), 71);
    EXPECT_EQ(g25.at(18 * 73 + 72), 0);
    EXPECT_EQ(g25.at(1 * 73 + 72), 17 * 72);
    for (int i = 0; i < 73; ++i) EXPECT_EQ(g25.at(i), 18 * 72);

    // Grid 50: 964 values, rows 32 down to 0, corners missing.
    Grid g50;
    ASSERT_EQ(read(product({pds(50, 0), bds(counting(964), 16)}), g50), 0);
    int n = 0, missing = 0;
    for (int i = 0; i < 36 * 33; ++i) {
        if (g50.at(i) == M) ++missing;
        else ++n;
    }
    EXPECT_EQ(n, 964);
    EXPECT_EQ(missing, 36 * 33 - 964);
    EXPECT_EQ(g50.at(32 * 36 + 6), M);
    EXPECT_EQ(g50.at(32 * 36 + 7), 0);
    EXPECT_EQ(g50.at(0), 964 - 36);
    EXPECT_EQ(g50.at(35), 963);
}

// Row order follows the scanning; a bitmap's absent points are missing
// and take no value; 0 bits give the scaled reference value everywhere.
TEST_F(Grib1Sections, RowOrderBitmapAndConstantFields)
{
    const Section north = latlon_gds(3, 2, 10000, 0, 9000, 2000, 1000, 1000, 0x00);
    const Section south = latlon_gds(3, 2, 9000, 0, 10000, 2000, 1000, 1000, 0x40);
    Grid a, b, c, d;
    ASSERT_EQ(read(product({pds(255, 0x80), north, bds({1, 2, 3, 4, 5, 6}, 8)}), a), 0);
    EXPECT_EQ(std::vector<float>(a.r.grid, a.r.grid + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(read(product({pds(255, 0x80), south, bds({1, 2, 3, 4, 5, 6}, 8)}), b), 0);
    EXPECT_EQ(std::vector<float>(b.r.grid, b.r.grid + 6), (std::vector<float>{4, 5, 6, 1, 2, 3}));
    ASSERT_EQ(read(product({pds(255, 0xC0), north, bms({true, false, true, true, false, true}), bds({1, 2, 3, 4}, 8)}), c), 0);
    EXPECT_EQ(std::vector<float>(c.r.grid, c.r.grid + 6), (std::vector<float>{1, M, 2, 3, M, 4}));
    Section p = pds(255, 0x80);
    p.u16(27, 0x8001);   // D = -1: values times 10
    ASSERT_EQ(read(product({p, north, bds({}, 0, std::string("\xC2\x64\0\0", 4))}), d), 0);
    EXPECT_EQ(std::vector<float>(d.r.grid, d.r.grid + 6), std::vector<float>(6, -1000.0f));
}

// Packings other than simple grid-point packing and widths beyond 32 bits
// are refused with a message; a data section cut short leaves the points
// not read missing, says so and fails; a product without a grid size
// fails with a message.
TEST_F(Grib1Sections, RefusedAndDamagedData)
{
    const Section gds = latlon_gds(2, 2, 10000, 0, 0, 10000, 10000, 10000, 0);
    struct Case { const char *name; int flags, bits; const char *message; } cases[] = {
        {"second order", 0x44, 8, "GRIB_BDB: Unsupported data packing: 0x44\n"},
        {"spherical harmonics", 0x80, 8, "GRIB_BDB: Unsupported data packing: 0x80\n"},
        {"more flags", 0x18, 8, "GRIB_BDB: Unsupported data packing: 0x18\n"},
        {"too wide", 0x00, 33, "GRIB_BDB: Unsupported bits per value: 33\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        Section data = bds({1, 2, 3, 4}, 8);
        data(4) = static_cast<unsigned char>(c.flags);
        data(11) = static_cast<unsigned char>(c.bits);
        Grid g;
        EXPECT_EQ(read(product({pds(255, 0x80), gds, data}), g), -1);
        EXPECT_EQ(all_messages(), c.message);
    }
    // Unused bits and integer values in the flags are read as usual.
    Section flagged = bds({1, 2, 3, 4}, 8);
    flagged(4) = 0x28;
    Grid ok;
    EXPECT_EQ(read(product({pds(255, 0x80), gds, flagged}), ok), 0);

    // Cut inside the values: the stream ends after 2.5 of 4 values.
    messages().clear();
    const std::string whole = product({pds(255, 0x80), gds, bds({1, 2, 3, 4}, 16)});
    int t = GRD_GRIB;
    const int fd = GRD_open(write("cut.grb", whole.substr(0, whole.size() - 4 - 3)).c_str(), 0, &t);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(GRIB_header(fd), 1);
    Grid g;
    ASSERT_EQ(GRIB_PDB(fd, &g.r, 0), 1);
    ASSERT_EQ(GRIB_GDB(fd, &g.r), 1);
    ASSERT_EQ(GRIB_BMB(fd, &g.r), 1);
    EXPECT_EQ(GRIB_BDB(fd, &g.r), -1);
    EXPECT_EQ(all_messages(), "GRIB_BDB: Data section truncated\n");
    EXPECT_EQ(std::vector<float>(g.r.grid, g.r.grid + 4), (std::vector<float>{1, 2, M, M}));
    GRD_close(fd);

    // A data section whose length ends inside the values (2 of 4): the
    // octets after it are not taken for values.
    messages().clear();
    Section short_data = bds({1, 2, 3, 4}, 16);
    short_data.bytes.resize(11 + 4);
    short_data.length(11 + 4);
    Grid s;
    EXPECT_EQ(read(product({pds(255, 0x80), gds, short_data}), s), -1);
    EXPECT_EQ(all_messages(), "GRIB_BDB: Data section truncated\n");
    // The refused record leaves no values.
    EXPECT_EQ(s.r.grid, nullptr);
    EXPECT_EQ(s.r.source, 0);

    // A data section whose length runs 5000 octets past its product.
    messages().clear();
    Section long_data = bds({1, 2, 3, 4}, 8);
    const std::string bytes = product({pds(255, 0x80), gds, long_data}) + std::string(6000, '\0');
    std::string claimed = bytes;
    const size_t at = 8 + 28 + 32;
    const unsigned len = 11 + 4 + 5000;
    claimed[at] = static_cast<char>(len >> 16);
    claimed[at + 1] = static_cast<char>(len >> 8 & 0xFF);
    claimed[at + 2] = static_cast<char>(len & 0xFF);
    Grid past;
    EXPECT_EQ(read(claimed, past), -1);
    EXPECT_EQ(all_messages(), "GRIB_BDB: Data section of 5015 octets does not fit its product of 87\n");
    EXPECT_EQ(past.r.grid, nullptr);

    // A grid wider or taller than the decoder takes says so.
    for (auto [ni, nj, text] : {std::tuple{2001, 2, "GRIB_GDB: Grid of 2001 columns larger than 2000\n"},
                                std::tuple{2, 2001, "GRIB_GDB: Grid of 2001 rows larger than 2000\n"}}) {
        messages().clear();
        Grid wide;
        EXPECT_EQ(read(product({pds(255, 0x80), latlon_gds(ni, nj, 10000, 0, 0, 10000, 10, 10, 0), bds({1}, 8)}),
                       wide),
                  -1);
        EXPECT_EQ(all_messages(), text);
        EXPECT_EQ(wide.r.grid, nullptr);
    }

    // No grid description and a grid number without a size.
    messages().clear();
    Grid none;
    EXPECT_EQ(read(product({pds(99, 0), bds({1}, 8)}), none), -1);
    EXPECT_EQ(all_messages(), "GRIB_BDB: Invalid grid size: -9999 x -9999\n");
}

// Products over 8 MB in both forms of the edition 1 length: the plain
// 24-bit length with its top bit set, and the form that counts the total in
// units of 120 octets (the top bit set, the data section's length field
// holding the 120-octet rest, written by ecCodes with
// ECCODES_GRIBEX_MODE_ON=1 grib_set -r -s bitsPerValue=28, which makes
// 0x8155CD and 40 of a product of 10500084 octets).  Between small
// products; each record reads with its values.  The same products written
// by a script and read by ecCodes 2.28 (grib_ls -p count,Ni,Nj,totalLength,
// min,max,average; grib_get_data -w count=4):
//   2000 x 1500, totalLength 9000084, min 0, max 2.00949e+06,
//   average 1.00475e+06 in both forms; point (60N, 99.99W) 1000,
//   (59.99N, 100W) 7, (45.01N, 80.01W) 2009493.
TEST_F(Grib1Sections, ProductsOver8MBInBothLengthForms)
{
    const int nx = 2000, ny = 1500;
    std::vector<uint32_t> v(static_cast<size_t>(nx) * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) v[static_cast<size_t>(j) * nx + i] = static_cast<uint32_t>(i * 1000 + j * 7);
    // Rows north to south from 60N 100W, 0.01 degrees.
    const Section gds = latlon_gds(nx, ny, 60000, -100000, 60000 - (ny - 1) * 10, -100000 + (nx - 1) * 10, 10, 10, 0);
    const std::string big = product({pds(255, 0x80), gds, bds(v, 24)});
    ASSERT_GT(big.size(), 8u << 20);
    // The 120-octet form of the same product.
    std::string counted = big;
    const size_t coded = (big.size() - 4 + 119) / 120;
    const size_t rest = coded * 120 - (big.size() - 4);
    counted[4] = static_cast<char>(0x80 | (coded >> 16));
    counted[5] = static_cast<char>(coded >> 8 & 0xFF);
    counted[6] = static_cast<char>(coded & 0xFF);
    const size_t bds_at = 8 + 28 + 32;
    counted[bds_at] = counted[bds_at + 1] = 0;
    counted[bds_at + 2] = static_cast<char>(rest);
    const std::string small = product({pds(255, 0x80), latlon_gds(2, 2, 10000, 0, 0, 10000, 10000, 10000, 0),
                                       bds({1, 2, 3, 4}, 8)});

    int t = GRD_GRIB;
    const int fd = GRD_open(write("big.grb", small + big + small + counted + small).c_str(), 0, &t);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        Grid g;
        int num = n;
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0) << all_messages();
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << all_messages();
        ASSERT_NE(g.r.grid, nullptr);
        if (n % 2 == 0) {
            EXPECT_EQ(std::vector<float>(g.r.grid, g.r.grid + 4), (std::vector<float>{1, 2, 3, 4}));
            continue;
        }
        ASSERT_EQ(g.r.domain.nx, nx);
        ASSERT_EQ(g.r.domain.ny, ny);
        double sum = 0, hi = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            sum += g.r.grid[i];
            hi = std::max(hi, double(g.r.grid[i]));
        }
        EXPECT_NEAR(hi, 2.00949e+06, 5);
        EXPECT_NEAR(sum / double(v.size()), 1.00475e+06, 5);
        EXPECT_EQ(g.r.grid[1], 1000.0f);
        EXPECT_EQ(g.r.grid[nx], 7.0f);
        EXPECT_EQ(g.r.grid[v.size() - 1], 2009493.0f);
    }
    int num = 5;
    Grid end;
    EXPECT_EQ(GRD_read(fd, &end.r, 1, &num), -1);
    GRD_close(fd);
}

}  // namespace
