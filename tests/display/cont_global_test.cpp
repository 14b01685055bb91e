// Contours of grids that go round the earth: the cell from the last column
// back to the first is filled, contoured and labelled, highs and lows see
// across it, and a fill on a latitude/longitude map does not depend on what
// was drawn before it.  The 500 mb height of the GFS 2.5-degree file of the
// shared data (144 columns, 0 to 357.5 E) on a polar stereographic map and
// on a global latitude/longitude map, and small made-up global grids.  The
// kernel draws into a text metafile; every primitive is recorded in world
// units of the map plane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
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
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {
constexpr double kPi = 3.14159265358979;

struct Prim {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
};

std::vector<Prim> &prims()
{
    static std::vector<Prim> p;
    return p;
}

void record(const char *prim, int num, const Gpt *pts, const char *text, int)
{
    if (std::string(prim) == "gmessage") return;
    prims().push_back({prim, std::vector<Gpt>(pts, pts + num), text ? text : ""});
}

void quiet(M_type, const std::string &) {}

std::vector<Prim> of(const std::string &kind)
{
    std::vector<Prim> out;
    for (const Prim &p : prims())
        if (p.prim == kind) out.push_back(p);
    return out;
}

// Whether (x, y) lies inside the closed polygon (even-odd rule).
bool inside(const std::vector<Gpt> &p, float x, float y)
{
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    }
    return in;
}

// Fill polygons with their bounding boxes, for the coverage test.
struct Fills {
    struct Poly {
        std::vector<Gpt> pts;
        float x0, x1, y0, y1;
    };
    std::vector<Poly> polys;
    explicit Fills(const std::vector<Prim> &fills)
    {
        for (const Prim &f : fills) {
            Poly p{f.pts, f.pts[0].x, f.pts[0].x, f.pts[0].y, f.pts[0].y};
            for (const Gpt &q : f.pts) {
                p.x0 = std::min(p.x0, q.x);
                p.x1 = std::max(p.x1, q.x);
                p.y0 = std::min(p.y0, q.y);
                p.y1 = std::max(p.y1, q.y);
            }
            polys.push_back(std::move(p));
        }
    }
    bool covers(float x, float y) const
    {
        for (const Poly &p : polys)
            if (x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1 && inside(p.pts, x, y)) return true;
        return false;
    }
};

Domain latlon(float clat, float clon, float d, int nx, int ny, float plon)
{
    Domain dom;
    DOM_init(&dom);
    dom.proj = 2;
    dom.plat = 0;
    dom.plon = plon;
    dom.clat = clat;
    dom.clon = clon;
    dom.dx = dom.dy = d;
    dom.nx = nx;
    dom.ny = ny;
    return dom;
}

// The whole earth on a latitude/longitude map centred at 0 E.
Domain world_map() { return latlon(0, 0, 1, 361, 181, 0); }

struct OwnedGrid {
    GRD_report r{};
    OwnedGrid() { GRD_init(&r); }
    ~OwnedGrid() { GRD_free(&r); }
    OwnedGrid(const OwnedGrid &) = delete;
    OwnedGrid &operator=(const OwnedGrid &) = delete;
};

class ContGlobal : public ::testing::Test {
protected:
    dispfix::Kernel kernel;
    std::vector<float> values;
    GRD_report grid{};

    void SetUp() override
    {
        dispfix::reset_modules();
        MESS_set_writer(quiet);
        const Glim vp{0, 1, 0, 1};
        ASSERT_NO_FATAL_FAILURE(kernel.open("cont_global",
                                            "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\n"
                                            "yellow 1 1 0\ncyan 0 1 1\nmagenta 1 0 1\n",
                                            vp, record));
        for (const char *name : {"grib2_var.lup", "variable.lup", "units.lup", "source.lup", "mod_name.lup"})
            fs::copy_file(fs::path(ZEV_ETC_DIR) / name, kernel.dir / name);
        prims().clear();
        kernel.record();
    }
    void TearDown() override { kernel.close(); }

    // Reads the 500 mb height of the GFS file (record 99) into `g`; false
    // when the shared data are absent.
    bool gfs_height(OwnedGrid &g)
    {
        const std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";
        if (access((folder + "/gfs.t12z.pgrbf120.2p5deg.grib2").c_str(), R_OK) != 0) return false;
        RES_put("grid_path", folder.c_str());
        GRD_info info;
        int type = 0;
        EXPECT_EQ(GRD_read_file("gfs.t12z.pgrbf120.2p5deg.grib2#99", &g.r, &info, &type), 1);
        EXPECT_NE(g.r.grid, nullptr);
        EXPECT_EQ(g.r.domain.nx, 144);
        EXPECT_EQ(g.r.domain.ny, 73);
        EXPECT_EQ(GRD_wraps(&g.r.domain), 1);
        return g.r.grid != nullptr;
    }

    // A made-up global grid of 36 columns 10 degrees apart (0 to 350 E) and
    // 19 rows (90 N to 90 S), f(longitude, latitude); its centre longitude
    // is its pole longitude, as the GRIB readers set them.
    void global(const std::function<float(float, float)> &f)
    {
        grid.domain = latlon(0, 175, 10, 36, 19, 175);
        values.assign(36 * 19, 0);
        for (int j = 0; j < 19; ++j)
            for (int i = 0; i < 36; ++i) values[j * 36 + i] = f(10.0f * i, 90.0f - 10.0f * j);
        grid.grid = values.data();
    }

    static void setup_map(Domain dom) { ASSERT_EQ(MAP_setup(&dom), 0); }
};

// Primitives of one drawing, compared with those of another.
bool same(const std::vector<Prim> &a, const std::vector<Prim> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].prim != b[k].prim || a[k].text != b[k].text || a[k].pts.size() != b[k].pts.size()) return false;
        for (size_t m = 0; m < a[k].pts.size(); ++m)
            if (a[k].pts[m].x != b[k].pts[m].x || a[k].pts[m].y != b[k].pts[m].y) return false;
    }
    return true;
}
}  // namespace

TEST_F(ContGlobal, PolarMapIsFilledAndLinedAcrossZeroEast)
{
    OwnedGrid z;
    if (!gfs_height(z)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    setup_map(dispfix::north_polar_map());
    RES_put("color_fill", "red,green,blue,yellow,cyan,magenta");
    CONT_set_type(15);
    CONT_set_intrvl(60);
    // Levels 0.05 m off the decoded heights (whole tenths): no grid value
    // lies on a level, so every line crosses cell sides cleanly.
    CONT_set_base(0.05f);
    ASSERT_EQ(CONT_draw_contour(&z.r), 0);

    // Every point of the map, all north of the grid's southern row, lies
    // in a fill polygon: a lattice over the whole map, and points along
    // 358.75 E, the middle of the cell from the last column to the first.
    const Fills fills(of("gfill_area"));
    MAP_limits lim;
    MAP_get_limits(&lim);
    std::vector<std::pair<float, float>> holes;
    for (int a = 0; a <= 40; ++a)
        for (int b = 0; b <= 40; ++b) {
            const float x = lim.x_min + (lim.x_max - lim.x_min) * (a + 0.37f) / 41;
            const float y = lim.y_min + (lim.y_max - lim.y_min) * (b + 0.61f) / 41;
            if (!fills.covers(x, y)) holes.emplace_back(x, y);
        }
    for (float lat = 40; lat < 90; lat += 0.5f) {
        float x, y;
        MAP_tran(lat, 358.75f, &x, &y);
        if (!fills.covers(x, y)) holes.emplace_back(lat, 358.75f);
    }
    EXPECT_TRUE(holes.empty()) << holes.size() << " points without fill, first " << holes[0].first << ", "
                               << holes[0].second;

    // Line contours: every line piece near 0 E ends where another begins.
    CONT_reset();
    prims().clear();
    CONT_set_type(12);
    CONT_set_intrvl(60);
    CONT_set_base(0.05f);
    ASSERT_EQ(CONT_draw_contour(&z.r), 0);
    std::map<std::pair<long, long>, int> ends;
    auto key = [](const Gpt &p) { return std::make_pair(std::lround(p.x * 1e4), std::lround(p.y * 1e4)); };
    int in_wedge = 0;
    for (const Prim &l : of("gpolyline")) {
        ASSERT_EQ(l.pts.size(), 2u);
        for (const Gpt &p : l.pts) ++ends[key(p)];
        float lat, lon;
        MAP_untran((l.pts[0].x + l.pts[1].x) / 2, (l.pts[0].y + l.pts[1].y) / 2, &lat, &lon);
        if (lat > 40 && lon > -2.5f && lon < 0) ++in_wedge;
    }
    EXPECT_GT(in_wedge, 5);
    int loose = 0;
    for (const auto &[k, n] : ends) {
        if (n != 1) continue;
        float lat, lon;
        MAP_untran(k.first / 1e4f, k.second / 1e4f, &lat, &lon);
        if (lat > 40 && lat < 89 && std::fabs(lon) < 5) ++loose;
    }
    EXPECT_EQ(loose, 0);
}

TEST_F(ContGlobal, FillOnALatLonMapDoesNotDependOnAnEarlierDrawing)
{
    OwnedGrid z;
    if (!gfs_height(z)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    RES_put("color_fill", "red,green,blue,yellow,cyan,magenta");
    CONT_set_type(15);
    CONT_set_intrvl(60);
    setup_map(world_map());
    ASSERT_EQ(CONT_draw_contour(&z.r), 0);
    const std::vector<Prim> first = prims();
    ASSERT_GT(first.size(), 1000u);
    for (const Prim &p : first) {
        if (p.prim != "gfill_area") continue;
        float lo = p.pts[0].x, hi = lo;
        for (const Gpt &q : p.pts) {
            lo = std::min(lo, q.x);
            hi = std::max(hi, q.x);
        }
        ASSERT_LE(hi - lo, 180) << "a fill across the map";
    }

    // The grid in its own index space (its own map), then the same fill.
    setup_map(z.r.domain);
    ASSERT_EQ(CONT_draw_contour(&z.r), 0);
    prims().clear();
    setup_map(world_map());
    ASSERT_EQ(CONT_draw_contour(&z.r), 0);
    EXPECT_EQ(prims().size(), first.size());
    EXPECT_TRUE(same(prims(), first));
}

TEST_F(ContGlobal, LabelsAndExtremaSeeAcrossTheLastColumn)
{
    // Values rise eastward through 0 at 355 E, inside the cell from 350 E to
    // 0 E: the 0 line runs from pole to pole there and carries labels.
    global([](float lon, float) { return static_cast<float>(10 * std::sin((lon + 5) * kPi / 180)); });
    setup_map(world_map());
    CONT_set_type(12);
    CONT_set_intrvl(20);
    CONT_set_base(0);
    CONT_set_label_type(1, 0);
    ASSERT_EQ(CONT_draw(&grid), 0);
    int on_zero = 0;
    for (const Prim &t : of("gtext"))
        if (std::fabs(t.pts[0].x - -5) < 0.5f) ++on_zero;
    EXPECT_GT(on_zero, 0);
    bool line = false;
    for (const Prim &l : of("gpolyline"))
        line = line || (std::fabs(l.pts[0].x - -5) < 0.5f && std::fabs(l.pts[1].x - -5) < 0.5f);
    EXPECT_TRUE(line);

    // A ridge along 350 E: the one high of each row is there.  Column 0
    // (0 E) lies below its western neighbour at 350 E and is no high.
    CONT_reset();
    PLT_clear_placed();  // a new picture
    prims().clear();
    global([](float lon, float lat) {
        return static_cast<float>(100 * std::cos((lon + 10) * kPi / 180) + std::cos(lat * kPi / 180));
    });
    CONT_set_type(12);
    CONT_set_intrvl(20);
    CONT_set_label_type(0, 1);
    ASSERT_EQ(CONT_draw(&grid), 0);
    std::vector<float> highs;
    for (const Prim &t : of("gtext"))
        if (t.text == "H") highs.push_back(t.pts[0].x);
    ASSERT_FALSE(highs.empty());
    for (float x : highs) EXPECT_NEAR(x, -10, 1e-3);
}

// The 500 mb height labelled on latitude/longitude maps centred on 0 E and
// on 180 E: the grid's own seam (from 357.5 E back to 0 E) lies in the
// middle of the first map and on the edges of the second, the map's seam
// the other way round.  Lines are labelled once where they cross either
// seam, and no high or low mark stands over another (they crowd in the
// tropics, where the field is flat).
TEST_F(ContGlobal, OneLabelAcrossTheSeamsAndNoMarkOverAnother)
{
    OwnedGrid z;
    if (!gfs_height(z)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    for (const float clon : {0.0f, 180.0f}) {
        SCOPED_TRACE(clon);
        CONT_reset();
        PLT_clear_placed();  // a new picture
        prims().clear();
        setup_map(latlon(0, clon, 1, 361, 181, clon));
        CONT_set_type(12);
        CONT_set_intrvl(60);
        CONT_set_label_type(1, 2);
        ASSERT_EQ(CONT_draw(&z.r), 0);
        // Text heights as drawn: line labels 0.015 of the map height, the
        // letters of the marks 0.02 and their values 0.015.  A text is
        // taken as a character square a letter (wider than drawn).
        const float t = CONT_st().scale * CONT_st().vert_size * 0.015f;
        ASSERT_GT(t, 1);
        struct Label {
            std::string text;
            float x, y, lon;
        };
        struct Box {
            float x0, x1, y0, y1;
        };
        std::vector<Label> labels;
        std::vector<Box> marks;
        const std::vector<Prim> texts = of("gtext");
        for (size_t k = 0; k < texts.size(); ++k) {
            const Prim &p = texts[k];
            if ((p.text == "H" || p.text == "L") && k + 1 < texts.size()) {
                const Prim &v = texts[++k];
                const float half = std::max(4 * t / 3, t * v.text.size()) / 2;
                marks.push_back({p.pts[0].x - half, p.pts[0].x + half, v.pts[0].y - t / 2, p.pts[0].y + 2 * t / 3});
                continue;
            }
            float lat, lon;
            MAP_untran(p.pts[0].x, p.pts[0].y, &lat, &lon);
            labels.push_back({p.text, p.pts[0].x, p.pts[0].y, lon});
        }
        // (Labels cut by the frame or standing on another are left out.)
        ASSERT_GT(labels.size(), 80u);
        ASSERT_GT(marks.size(), 20u);

        // Pairs of one level on either side of 0 E or of 180 E, each within
        // 20 degrees of it: never within a label's width of each other.
        auto side = [](float lon, float meridian) {
            const float d = std::remainder(lon - meridian, 360.0f);
            return std::fabs(d) < 20 ? (d < 0 ? -1 : 1) : 0;
        };
        // The column of cells from 0 E carries labels on both maps (on the
        // map centred on 180 E it stands on the edge, and its labels move
        // along their lines into the frame).
        EXPECT_GT(std::count_if(labels.begin(), labels.end(), [&](const Label &p) { return side(p.lon, 0) != 0; }), 5);
        for (size_t a = 0; a < labels.size(); ++a)
            for (size_t b = a + 1; b < labels.size(); ++b) {
                const Label &p = labels[a], &q = labels[b];
                if (p.text != q.text) continue;
                for (const float meridian : {0.0f, 180.0f}) {
                    const int sp = side(p.lon, meridian), sq = side(q.lon, meridian);
                    if (sp == 0 || sq == 0 || sp == sq) continue;
                    EXPECT_GE(std::hypot(p.x - q.x, p.y - q.y), t * p.text.size())
                        << p.text << " at " << p.x << ", " << p.y << " and at " << q.x << ", " << q.y;
                }
            }

        for (size_t a = 0; a < marks.size(); ++a)
            for (size_t b = a + 1; b < marks.size(); ++b) {
                const Box &p = marks[a], &q = marks[b];
                EXPECT_FALSE(p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1)
                    << "marks at " << (p.x0 + p.x1) / 2 << ", " << p.y1 << " and " << (q.x0 + q.x1) / 2 << ", "
                    << q.y1;
            }
    }
}

// Three highs on the equator of a 2.5-degree global grid, at 100 E, 105 E
// and 140 E, on the whole-earth map: the marks of the first two would
// overlap (their values are wider than the 5 degrees between them), so
// only the higher is drawn; the third stands alone and is drawn.  Marks
// are placed from the highest high down.
TEST_F(ContGlobal, OverlappingHighsAreThinned)
{
    grid.domain = latlon(0, 178.75f, 2.5f, 144, 73, 178.75f);
    values.assign(144 * 73, 0);
    for (int j = 0; j < 73; ++j)
        for (int i = 0; i < 144; ++i) {
            const float lon = 2.5f * i, lat = 90 - 2.5f * j;
            float v = -std::fabs(lat) / 10;  // a ridge along the equator
            for (const float peak : {100.0f, 105.0f, 140.0f})
                if (lat == 0 && lon == peak) v = peak;
            values[j * 144 + i] = v;
        }
    grid.grid = values.data();
    setup_map(world_map());
    CONT_set_type(12);
    CONT_set_intrvl(20);
    CONT_set_label_type(0, 1);
    ASSERT_EQ(CONT_draw(&grid), 0);
    std::vector<std::string> highs;
    const std::vector<Prim> texts = of("gtext");
    for (size_t k = 0; k + 1 < texts.size(); ++k)
        if (texts[k].text == "H") highs.push_back(texts[k + 1].text);
    for (std::string &h : highs) h.erase(0, h.find_first_not_of(' '));
    EXPECT_EQ(highs, (std::vector<std::string>{"140", "105"}));
    // Apart they are both marked.
    CONT_reset();
    PLT_clear_placed();  // a new picture
    prims().clear();
    values[36 * 144 + 42] = 0;  // no high at 105 E
    values[36 * 144 + 48] = 120;  // one at 120 E instead
    CONT_set_type(12);
    CONT_set_intrvl(20);
    CONT_set_label_type(0, 1);
    ASSERT_EQ(CONT_draw(&grid), 0);
    highs.clear();
    const std::vector<Prim> apart = of("gtext");
    for (size_t k = 0; k + 1 < apart.size(); ++k)
        if (apart[k].text == "H") highs.push_back(apart[k + 1].text.substr(apart[k + 1].text.find_first_not_of(' ')));
    EXPECT_EQ(highs, (std::vector<std::string>{"140", "120", "100"}));
}

// Lines along the parallels of a 36-column global grid are labelled in
// every 7th column of cells (36 / 5), from 0 E: at 5, 75, 145, 215 and
// 285 E.  The next, at 355 E, would stand one cell west of the labels at
// 5 E across the seam, and is left out.
TEST_F(ContGlobal, LabelledColumnsDoNotCrowdTheSeam)
{
    global([](float, float lat) { return lat + 0.5f; });
    setup_map(world_map());
    CONT_set_type(12);
    CONT_set_intrvl(20);
    CONT_set_label_type(1, 0);
    ASSERT_EQ(CONT_draw(&grid), 0);
    std::set<long> columns;
    for (const Prim &t : of("gtext")) {
        float lat, lon;
        MAP_untran(t.pts[0].x, t.pts[0].y, &lat, &lon);
        columns.insert(std::lround(lon < 0 ? lon + 360 : lon));
    }
    EXPECT_EQ(columns, (std::set<long>{5, 75, 145, 215, 285}));
}
