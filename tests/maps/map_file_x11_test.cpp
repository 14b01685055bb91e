// Map outline database files: text and binary records, the end of the
// data, points that cannot be shown, and lines across the seam of the
// cylindrical, conic and pseudo-cylindrical maps.
#include "map_x11_fixture.h"

#include <cmath>

namespace {

using maptest::binary_end;
using maptest::binary_record;
using maptest::MapTest;
using maptest::TempDir;
using Pts = std::vector<std::pair<float, float>>;  // x, y

class MapFile : public MapTest {
protected:
    // Installs `dom`, draws the file made of `bytes`, returns MAP_map's result.
    int draw(const std::string &bytes, Domain dom, long *pos = nullptr)
    {
        MAP_setup(&dom);
        const std::string path = dir.write("m.map", bytes);
        FILE *f = std::fopen(path.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (!f) return -99;
        const int r = MAP_map(f);
        if (pos) *pos = std::ftell(f);
        std::fclose(f);
        return r;
    }
    static std::vector<Pts> line_points()
    {
        std::vector<Pts> out;
        for (const auto &l : lines()) {
            Pts p;
            for (const Gpt &g : l.pts) p.emplace_back(g.x, g.y);
            out.push_back(p);
        }
        return out;
    }
    static void expect_lines(const std::vector<Pts> &want, float tol = 1e-3f)
    {
        const std::vector<Pts> got = line_points();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i].size(), want[i].size()) << "line " << i;
            for (size_t j = 0; j < want[i].size(); ++j) {
                EXPECT_NEAR(got[i][j].first, want[i][j].first, tol) << "line " << i << " point " << j;
                EXPECT_NEAR(got[i][j].second, want[i][j].second, tol) << "line " << i << " point " << j;
            }
        }
    }
    TempDir dir;
};

TEST_F(MapFile, TextRecordsUpToTheEndRecord)
{
    const std::string text = "3 12 10 22 20 0\n10 20\n11 21\n12 22\n0 0 0 0 0 0\n2 0 0 0 0 0\n0 0\n1 1\n";
    EXPECT_EQ(draw(text, maptest::world()), 0);
    expect_lines({{{20, 10}, {21, 11}, {22, 12}}});
    // Without the end record everything is drawn and the result is -1.
    clear_records();
    EXPECT_EQ(draw("2 0 0 0 0 0\n1 2\n3 4\n2 0 0 0 0 0\n5 6\n7 8\n", maptest::world()), -1);
    expect_lines({{{2, 1}, {4, 3}}, {{6, 5}, {8, 7}}});
    // A negative count is refused.
    clear_records();
    EXPECT_EQ(draw("2 0 0 0 0 0\n1 2\n3 4\n-4 0 0 0 0 0\n", maptest::world()), -1);
    EXPECT_EQ(printed(192), std::vector<std::string>{"MAP_map: Invalid point count: -4\n"});
    EXPECT_EQ(line_points().size(), 1u);
    EXPECT_EQ(draw("", maptest::world()), -1);
}

TEST_F(MapFile, BinaryRecordsAreBigEndian)
{
    EXPECT_EQ(draw(binary_record({{10, 20}, {-11.5f, 21}, {12, 8.25f}}) + binary_end(), maptest::world()), 0);
    expect_lines({{{20, 10}, {21, -11.5f}, {8.25f, 12}}});
    clear_records();
    EXPECT_EQ(draw(binary_record({{1, 2}, {3, 4}}) + binary_record({{5, 6}, {7, 8}}), maptest::world()), -1);
    expect_lines({{{2, 1}, {4, 3}}, {{6, 5}, {8, 7}}});
    // A header cut short ends the data.
    clear_records();
    EXPECT_EQ(draw(binary_record({{1, 2}, {3, 4}}) + std::string("\0\2\0", 3), maptest::world()), -1);
    EXPECT_EQ(line_points().size(), 1u);
}

TEST_F(MapFile, RecordCutShortRepeatsTheLastPoint)
{
    std::string bytes = binary_record({{1, 2}, {3, 4}, {5, 6}});
    bytes.resize(bytes.size() - 8);
    EXPECT_EQ(draw(bytes, maptest::world()), -1);
    expect_lines({{{2, 1}, {4, 3}, {4, 3}}});
    clear_records();
    EXPECT_EQ(draw("3 0 0 0 0 0\n1 2\n3 4\n", maptest::world()), -1);
    expect_lines({{{2, 1}, {4, 3}, {4, 3}}});
    // Bytes of no map file at all are read as binary without harm.
    clear_records();
    EXPECT_EQ(draw("hello, this is not a map file", maptest::world()), -1);
}

TEST_F(MapFile, LargeRecordFromAnAllocatedBuffer)
{
    Pts want(1500);
    std::vector<std::pair<float, float>> pts(1500);
    for (int i = 0; i < 1500; ++i) {
        pts[i] = {std::fmod(i * 0.01f, 80.0f), -100 + i * 0.05f};
        want[i] = {pts[i].second, pts[i].first};
    }
    EXPECT_EQ(draw(binary_record(pts) + binary_record({{0, 0}, {1, 1}}) + binary_end(), maptest::world()), 0);
    expect_lines({want, {{0, 0}, {1, 1}}});
}

TEST_F(MapFile, NotAMapProjection)
{
    long pos = -1;
    EXPECT_EQ(draw("2 0 0 0 0 0\n1 2\n3 4\n0 0 0 0 0 0\n", maptest::domain(41, 20, 1000, 11, 11, 40, -900), &pos), 1);
    EXPECT_EQ(pos, 0);
    EXPECT_TRUE(line_points().empty());
}

TEST_F(MapFile, LatLonSeam)
{
    // The point at -170 jumps by -340: the line goes on to x = 190 and a
    // new one starts at -170.
    EXPECT_EQ(draw(binary_record({{10, 170}, {10, -170}, {12, -160}}) + binary_end(), maptest::world()), 0);
    expect_lines({{{170, 10}, {190, 10}}, {{-170, 10}, {-160, 12}}});
    // The other way the line goes on to x = -190.
    clear_records();
    draw(binary_record({{5, -175}, {10, -170}, {10, 170}, {11, 160}}) + binary_end(), maptest::world());
    expect_lines({{{-175, 5}, {-170, 10}, {-190, 10}}, {{170, 10}, {160, 11}}});
    // A jump up to 20 units is an ordinary step.
    clear_records();
    draw(binary_record({{0, 0}, {0, 20}}) + binary_end(), maptest::world());
    expect_lines({{{0, 0}, {20, 0}}});
}

TEST_F(MapFile, SeamPeriodsOfTheOtherProjections)
{
    struct Case {
        const char *name;
        Domain dom;
        float period;  // 0: Mollweide, computed from y
    };
    const Case cases[] = {
        {"Mercator", maptest::domain(3, 0, 0, 101, 101, 4.5f, 4.5f, 0, 0), 400.31555892808814f},
        {"Lambert", maptest::domain(4, 40, 0, 101, 101, 10, 10, 40, 0), 1000.0f},
        {"Mollweide", maptest::domain(7, 0, 0, 101, 101, 4, 4, 0, 0), 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_records();
        Domain dom = c.dom;
        MAP_setup(&dom);
        float x1, y1, x2, y2;
        MAP_tran(30, 179, &x1, &y1);
        MAP_tran(30, -179, &x2, &y2);
        const float period = c.period ? c.period : 254.852f * std::sqrt(1 - (y2 / 63.713f) * (y2 / 63.713f));
        draw(binary_record({{30, 179}, {30, -179}, {31, -178}}) + binary_end(), c.dom);
        float x3, y3;
        MAP_tran(31, -178, &x3, &y3);
        expect_lines({{{x1, y1}, {x2 + period, y2}}, {{x2, y2}, {x3, y3}}}, 2e-3f);
    }
}

TEST_F(MapFile, WithoutPeriodTheJumpIsDrawnAndTheLineRestarts)
{
    const Domain ps = maptest::domain(1, 90, 0, 101, 101, 1, 1, 90, 0);
    Domain d = ps;
    MAP_setup(&d);
    float a[2], b[2], c[2];
    MAP_tran(60, 0, &a[0], &a[1]);
    MAP_tran(60, 90, &b[0], &b[1]);
    MAP_tran(61, 91, &c[0], &c[1]);
    ASSERT_GT(std::fabs(b[0] - a[0]), 20);
    draw(binary_record({{60, 0}, {60, 90}, {61, 91}}) + binary_end(), ps);
    expect_lines({{{a[0], a[1]}, {b[0], b[1]}}, {{b[0], b[1]}, {c[0], c[1]}}});
}

TEST_F(MapFile, PointsThatCannotBeShownBreakLines)
{
    // Orthographic map centred at 0, 0: longitudes beyond 90 are on the far
    // side.  Leading hidden points are dropped; a visible piece of one point
    // is not drawn.
    const Domain ortho = maptest::domain(5, 0, 0, 101, 101, 2, 2, 0, 0);
    Domain d = ortho;
    MAP_setup(&d);
    auto t = [](float lat, float lon) {
        float x, y;
        MAP_tran(lat, lon, &x, &y);
        return std::make_pair(x, y);
    };
    const Pts want_first = {t(0, 10), t(0, 20)};
    const Pts want_second = {t(5, 80), t(5, 85), t(5, 89)};
    draw(binary_record({{0, 170}, {0, 10}, {0, 20}, {0, 120}, {0, 30}, {0, 130}, {5, 80}, {5, 85}, {5, 89},
                        {5, 95}}) +
             binary_end(),
         ortho);
    expect_lines({want_first, want_second});
}

}  // namespace
