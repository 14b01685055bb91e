// Latitude and longitude lines: the map graticule with its labels, seams,
// crosses and extra labels; the diagram grid; circles; and the spacings
// that must not loop.
#include "map_x11_fixture.h"

#include <cmath>
#include <map>
#include <set>

namespace {

using maptest::MapTest;

// Whole-world latitude/longitude map whose window (x -179.5 to 180.5) puts
// every latitude circle across the left edge and the date line inside.
Domain world_lalo() { return maptest::domain(2, 0, 0.5f, 361, 181, 1, 1, 0, 0); }

class MapLalo : public MapTest {
protected:
    void install(Domain d) { ASSERT_EQ(MAP_setup(&d), 0); }
    static std::multiset<std::string> text_set()
    {
        std::multiset<std::string> s;
        for (const std::string &t : texts()) s.insert(t);
        return s;
    }
    // The first text drawn with these letters (kept until the next one).
    const maptest::Traced *find_text(const std::string &text)
    {
        found_ = drawn("gtext");
        for (const auto &t : found_)
            if (t.text == text) return &t;
        return nullptr;
    }
    std::vector<maptest::Traced> found_;
    static bool has_segment(float x1, float y1, float x2, float y2, float tol = 1e-3f)
    {
        for (const auto &l : lines())
            if (l.pts.size() == 2 && std::fabs(l.pts[0].x - x1) < tol && std::fabs(l.pts[0].y - y1) < tol &&
                std::fabs(l.pts[1].x - x2) < tol && std::fabs(l.pts[1].y - y2) < tol)
                return true;
        return false;
    }
};

TEST_F(MapLalo, LatLonMapLinesAndLabels)
{
    install(world_lalo());
    EXPECT_EQ(MAP_lines(10, 10), 0);
    EXPECT_EQ(posted(), std::vector<std::string>{"Map-lalo: 10.0,10.0"});

    std::multiset<std::string> want = {"EQ", "PM", "DL"};
    for (int v = 10; v <= 80; v += 10) {
        want.insert(std::to_string(v) + "N");
        want.insert(std::to_string(v) + "S");
    }
    for (int v = 10; v <= 170; v += 10) {
        want.insert(std::to_string(v) + "E");
        want.insert(std::to_string(v) + "W");
    }
    EXPECT_EQ(text_set(), want);

    // 17 circles of 143 segments and 36 meridians of 18 segments.
    EXPECT_EQ(lines().size(), 17u * 143u + 36u * 18u);
    for (const auto &l : lines()) EXPECT_EQ(l.tran, 2);

    // Circle labels just inside the left edge, meridian labels just above
    // the bottom edge, with their alignments.
    const float off = 0.01f * 360;
    const maptest::Traced *eq = find_text("EQ");
    ASSERT_NE(eq, nullptr);
    EXPECT_NEAR(eq->pts[0].x, -179.5f + off, 1e-3);
    EXPECT_NEAR(eq->pts[0].y, 0, 1e-3);
    EXPECT_EQ(eq->hor, 1);
    EXPECT_EQ(eq->vert, 3);
    const maptest::Traced *s40 = find_text("40S");
    ASSERT_NE(s40, nullptr);
    EXPECT_NEAR(s40->pts[0].y, -40, 1e-3);
    const maptest::Traced *w170 = find_text("170W");
    ASSERT_NE(w170, nullptr);
    EXPECT_NEAR(w170->pts[0].x, -170, 1e-3);
    EXPECT_NEAR(w170->pts[0].y, -90 + off, 1e-3);
    EXPECT_EQ(w170->hor, 2);
    EXPECT_EQ(w170->vert, 4);
    const maptest::Traced *dl = find_text("DL");
    ASSERT_NE(dl, nullptr);
    EXPECT_NEAR(dl->pts[0].x, 180, 1e-3);
}

TEST_F(MapLalo, SpacingsThatGiveNoLines)
{
    install(world_lalo());
    // A missing spacing, and spacings of 0 or below that would never reach
    // the poles, return at once.
    const float bad[][2] = {{MISSING_F, 10}, {10, MISSING_F}, {0, 0}, {0, 10}, {10, 0},
                            {10, -10},       {-10, 10},       {NAN, 10}, {0.001f, 10}};
    for (const auto &b : bad) {
        clear_records();
        EXPECT_EQ(MAP_lines(b[0], b[1]), -1) << b[0] << "," << b[1];
        EXPECT_TRUE(lines().empty());
        EXPECT_TRUE(posted().empty());
    }
    // A diagram takes a negative spacing (rounded start) but not 0.
    install(maptest::domain(20, 0, 0, 100, 50, 100, 50));
    clear_records();
    EXPECT_EQ(MAP_lines(0, 10), -1);
    EXPECT_TRUE(lines().empty());
    clear_records();
    EXPECT_EQ(MAP_lines(1e-6f, 10), -1);
    EXPECT_TRUE(lines().empty());
}

// The own domain of a grid read without a projection (45 x 39 points and
// nothing else) has no latitudes to draw: no lines, no labels.
TEST_F(MapLalo, NoLinesOnADomainWithoutAProjection)
{
    Domain none;
    DOM_init(&none);
    none.nx = 45;
    none.ny = 39;
    MAP_setup(&none);
    clear_records();
    EXPECT_EQ(MAP_lines(10, 10), -1);
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(texts().empty());
}

TEST_F(MapLalo, PolarStereographicMeridiansStopBelowThePole)
{
    // A window 100 plane units across around 60N: the pole lies inside.
    install(maptest::domain(1, 60, -100, 51, 51, 2, 2, 90, -100));
    float px, py, x80, y80;
    MAP_tran(90, 0, &px, &py);
    MAP_tran(80, 0, &x80, &y80);
    EXPECT_EQ(MAP_lines(10, 10), 0);
    bool at_80 = false;
    for (const auto &l : lines())
        for (const Gpt &p : l.pts) {
            EXPECT_FALSE(std::fabs(p.x - px) < 1e-3 && std::fabs(p.y - py) < 1e-3) << "a line reaches the pole";
            at_80 = at_80 || (std::fabs(p.x - x80) < 1e-3 && std::fabs(p.y - y80) < 1e-3);
        }
    EXPECT_TRUE(at_80);
}

TEST_F(MapLalo, LatitudeCircleAcrossTheSeamIsDrawnOnBothSides)
{
    install(maptest::domain(2, 0, 100, 361, 181, 1, 1, 0, 100));
    EXPECT_EQ(MAP_lines(30, 30), 0);
    // Between longitudes -82.5 and -80 the circle jumps from x 177.5 to -180.
    EXPECT_TRUE(has_segment(177.5f, 30, 180, 30));
    EXPECT_TRUE(has_segment(-182.5f, 30, -180, 30));
    EXPECT_TRUE(has_segment(177.5f, -60, 180, -60));
    EXPECT_TRUE(has_segment(-182.5f, -60, -180, -60));
}

TEST_F(MapLalo, IntersectionCrosses)
{
    install(world_lalo());
    MAP_lines(10, 10);
    const size_t graticule = lines().size();
    clear_records();
    MAP_latlon(0, 0, 10, 0);
    MAP_lines(10, 10);
    // Crosses at -70..70 by -170..180: 15 x 36, two bars each, less the
    // bars across the date line whose ends lie on both sides of the map.
    EXPECT_EQ(lines().size() - graticule, 15u * 36u * 2u - 15u);
    EXPECT_TRUE(has_segment(-170.1f, -70, -169.9f, -70));
    EXPECT_TRUE(has_segment(-170, -70.1f, -170, -69.9f));
    EXPECT_TRUE(has_segment(180, 70.1f - 0.2f, 180, 70.1f));
    EXPECT_FALSE(has_segment(-170, 80.1f - 0.2f, -170, 80.1f));
}

TEST_F(MapLalo, ExtraLabelsAlongTheLines)
{
    install(world_lalo());
    MAP_latlon(0, 0, 0, 30);
    MAP_lines(10, 10);
    std::vector<float> xs;
    std::vector<float> ys;
    for (const auto &t : drawn("gtext")) {
        // The edge labels keep the alignment of the extra labels before
        // them: tell them apart by their place at the edge.
        const float edge = 0.01f * 360;
        if (t.text == "20N" && std::fabs(t.pts[0].x - (-179.5f + edge)) > 1e-3) xs.push_back(t.pts[0].x);
        if (t.text == "20W" && std::fabs(t.pts[0].y - (-90 + edge)) > 1e-3) ys.push_back(t.pts[0].y);
    }
    std::vector<float> want_x, want_y;
    for (float lon = -165; lon <= 165; lon += 30) want_x.push_back(lon);
    for (float lat = -75; lat <= 75; lat += 30) want_y.push_back(lat);
    EXPECT_EQ(xs, want_x);
    EXPECT_EQ(ys, want_y);
}

TEST_F(MapLalo, DiagramGrid)
{
    // Id 20 with clat 0, dx 100 and dlat -20: lines at 0, 20, ..., 100.
    install(maptest::domain(20, 0, 0, 100, 50, 100, 50));
    EXPECT_EQ(MAP_lines(-20, 10), -1);
    std::vector<float> vertical, horizontal;
    for (const auto &l : lines()) {
        ASSERT_EQ(l.pts.size(), 2u);
        if (l.pts[0].x == l.pts[1].x) vertical.push_back(l.pts[0].x);
        else horizontal.push_back(l.pts[0].y);
    }
    EXPECT_EQ(vertical, (std::vector<float>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(horizontal, (std::vector<float>{0, 10, 20, 30, 40}));

    // Labels in page units outside the panel (viewport 0.1..0.9 x 0.1..0.7),
    // transformation 1 left selected.
    std::map<std::string, Gpt> labels;
    for (const auto &t : drawn("gtext")) {
        EXPECT_EQ(t.tran, 1);
        labels[t.text + (t.hor == 2 ? "/x" : "/y")] = t.pts[0];
    }
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_NEAR(labels["100/x"].x, 0.9f, 1e-5);
    EXPECT_NEAR(labels["100/x"].y, 0.09f, 1e-5);
    EXPECT_NEAR(labels["40/x"].x, 0.42f, 1e-5);
    EXPECT_NEAR(labels["50/y"].x, 0.09f, 1e-5);
    EXPECT_NEAR(labels["50/y"].y, 0.7f, 1e-5);
    EXPECT_NEAR(labels["10/y"].y, 0.22f, 1e-5);
    Gint err = 0, tran = 0;
    ginq_cur_norm_tran_num(&err, &tran);
    EXPECT_EQ(tran, 1);

    // A start rounded towards zero to a multiple of the spacing (-15 to
    // -10, inside the window); a diagram whose second value runs downward
    // (id 22, pressure drawn at -ln p).
    install(maptest::domain(22, -15, 1000, 11, 11, 30, -400));
    clear_records();
    MAP_lines(-10, 100);
    vertical.clear();
    horizontal.clear();
    for (const auto &l : lines())
        (l.pts[0].x == l.pts[1].x ? vertical : horizontal).push_back(l.pts[0].x == l.pts[1].x ? l.pts[0].x
                                                                                               : l.pts[0].y);
    EXPECT_EQ(vertical, (std::vector<float>{-10, 0, 10}));
    const std::vector<float> pressures = {1000, 900, 800, 700};
    ASSERT_EQ(horizontal.size(), pressures.size());
    for (size_t i = 0; i < pressures.size(); ++i) EXPECT_NEAR(horizontal[i], -std::log(pressures[i]), 1e-5) << i;
}

TEST_F(MapLalo, CircleAroundAPoint)
{
    install(maptest::domain(1, 60, -100, 51, 51, 1, 1, 90, -100));
    float x, y;
    MAP_tran(60, -100, &x, &y);
    EXPECT_EQ(MAP_draw_circle(x, y, 500), 0);
    ASSERT_EQ(lines().size(), 1u);
    const std::vector<Gpt> pts = lines()[0].pts;
    ASSERT_EQ(pts.size(), 49u);
    EXPECT_NEAR(pts.front().x, pts.back().x, 1e-3);
    EXPECT_NEAR(pts.front().y, pts.back().y, 1e-3);
    // The points are those of the map offsets every 7.5 degrees, so they
    // go round once, clockwise from north.
    for (int i = 0; i < 49; ++i) {
        float ex, ey;
        MAP_offset(x, y, i * 7.5f, 500, &ex, &ey);
        EXPECT_FLOAT_EQ(pts[i].x, ex) << i;
        EXPECT_FLOAT_EQ(pts[i].y, ey) << i;
    }
    EXPECT_GT(pts[0].y, y);
    EXPECT_GT(pts[12].x, x);
    EXPECT_LT(pts[24].y, y);
}

}  // namespace

namespace {

TEST_F(MapLalo, LabelsAreWholeAndTrue)
{
    // Lines every 2.5 degrees on a map whose left edge lies just west of
    // 115E (x 114.95 to 134.95, y 28 to 36): the 115E label is centred on a
    // meridian at the edge, and half the lines lie between whole degrees.
    install(maptest::domain(2, 32, 124.95f, 201, 81, 0.1f, 0.1f, 0, 0));
    gset_char_ht(0.018f * MAP_get_vert());
    EXPECT_EQ(MAP_lines(2.5f, 2.5f), 0);
    MAP_limits lim{};
    MAP_get_limits(&lim);

    std::set<std::string> got;
    for (const auto &t : drawn("gtext")) {
        got.insert(t.text);
        gset_char_ht(t.height);
        const float w = gget_text_width(t.text.c_str());
        ASSERT_GT(w, 0) << t.text;
        // Whole inside the frame.
        const float left = t.hor == 2 ? t.pts[0].x - w / 2 : t.pts[0].x;
        const float bottom = t.vert == 3 ? t.pts[0].y - t.height / 2 : t.pts[0].y;
        EXPECT_GE(left, lim.x_min) << t.text;
        EXPECT_LE(left + w, lim.x_max) << t.text;
        EXPECT_GE(bottom, lim.y_min) << t.text;
        EXPECT_LE(bottom + t.height, lim.y_max) << t.text;
        // The value of the line it stands by: the nearest meridian to a
        // label at the bottom, the nearest circle to one at the left.
        const char hemi = t.text.back();
        const float value = std::strtof(t.text.c_str(), nullptr);
        const float pos = hemi == 'E' ? t.pts[0].x : t.pts[0].y;
        EXPECT_NEAR(std::round(pos / 2.5f) * 2.5f, value, 1e-4) << t.text;
    }
    const std::set<std::string> want = {"30N",  "32.5N", "35N",  "115E",   "117.5E", "120E",
                                        "122.5E", "125E", "127.5E", "130E", "132.5E"};
    EXPECT_EQ(got, want);
}

}  // namespace

namespace {

// The graticule of the bundled sample's Lambert map: every label stands
// clear of the frame line (the circle labels near the top edge too), and
// the labels of one picture keep the next drawing on the same plot from
// putting its labels over them, until a new picture starts.
TEST_F(MapLalo, LabelsStandClearOfTheFrameLine)
{
    Domain d;
    DOM_init(&d);
    ASSERT_EQ(DOM_decode("lamb:25:-95:25:25,38,-96,101,71,0.5,0.5", &d), 1);
    install(d);
    gset_char_ht(0.018f * MAP_get_vert());
    EXPECT_EQ(MAP_lines(10, 10), 0);
    MAP_limits lim{};
    MAP_get_limits(&lim);
    std::multiset<std::string> got;
    for (const auto &t : drawn("gtext")) {
        got.insert(t.text);
        gset_char_ht(t.height);
        const float w = gget_text_width(t.text.c_str());
        const float left = t.hor == 2 ? t.pts[0].x - w / 2 : t.pts[0].x;
        // Half-height texts stand 50 of their 105 units below the point.
        const float bottom = t.vert == 3 ? t.pts[0].y - t.height * 50 / 105 : t.pts[0].y;
        const float gap = 0.2f * t.height;
        EXPECT_GE(left, lim.x_min + gap) << t.text;
        EXPECT_LE(left + w, lim.x_max - gap) << t.text;
        EXPECT_GE(bottom, lim.y_min + gap) << t.text;
        EXPECT_LE(bottom + t.height, lim.y_max - gap) << t.text;
    }
    const std::multiset<std::string> want = {"30N", "40N", "50N", "80W", "90W", "100W", "110W"};
    EXPECT_EQ(got, want);

    // The same lines again on the same picture: no label over the first.
    clear_records();
    EXPECT_EQ(MAP_lines(10, 10), 0);
    EXPECT_TRUE(texts().empty());
    // A new picture places them again.
    clear_records();
    PLT_clear_placed();
    EXPECT_EQ(MAP_lines(10, 10), 0);
    std::multiset<std::string> again;
    for (const std::string &t : texts()) again.insert(t);
    EXPECT_EQ(again, want);
}

}  // namespace
