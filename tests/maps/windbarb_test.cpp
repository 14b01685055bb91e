// Wind barbs, vectors and track arrows: the vertices the kernel is given.
#include "trace_fixture.h"

#include "zevmap.h"
#include "graphics/gks_fill.h"

namespace {

using tracetest::Drawn;
using tracetest::expect_drawn;
using tracetest::line;

class Wind : public tracetest::TraceDevice {
protected:
    void SetUp() override
    {
        MAP_reset_state();
        tracetest::TraceDevice::SetUp();
    }
    void TearDown() override
    {
        tracetest::TraceDevice::TearDown();
        MAP_reset_state();
    }
};

// A pennant between `top` and `top` - 0.12 on a north staff at the origin:
// filled, then outlined.
std::vector<Drawn> pennant(float top)
{
    const std::vector<Gpt> pts = {{0, top}, {0.5f, top}, {0, top - 0.12f}, {0, top}};
    return {{"gfill_area", pts}, {"gpolyline", pts}};
}

TEST_F(Wind, BarbCountsBySpeed)
{
    const Drawn staff = line(0, 0, 0, 1);
    const std::vector<Drawn> p1 = pennant(1.0f);
    struct Case {
        float spd;
        std::vector<Drawn> want;  // a north wind, size 1, offset 0
    } cases[] = {
        {2, {staff}},
        {2.9f, {staff}},
        {3, {staff, line(0, 0.88f, 0.25f, 0.94f)}},
        {5, {staff, line(0, 0.88f, 0.25f, 0.94f)}},
        {7.9f, {staff, line(0, 0.88f, 0.25f, 0.94f)}},
        {8, {staff, line(0, 1.0f, 0.5f, 1.12f)}},
        {10, {staff, line(0, 1.0f, 0.5f, 1.12f)}},
        {15, {staff, line(0, 1.0f, 0.5f, 1.12f), line(0, 0.88f, 0.25f, 0.94f)}},
        {25, {staff, line(0, 1.0f, 0.5f, 1.12f), line(0, 0.88f, 0.5f, 1.0f), line(0, 0.76f, 0.25f, 0.82f)}},
        {48, {staff, p1[0], p1[1]}},
        {50, {staff, p1[0], p1[1]}},
        {65, {staff, p1[0], p1[1], line(0, 0.76f, 0.5f, 0.88f), line(0, 0.64f, 0.25f, 0.70f)}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WIND_barb(0, 0, 0, c.spd, 1, 0), 0) << c.spd;
        expect_drawn(take(), c.want, "barb of " + std::to_string(c.spd) + " knots");
    }
}

TEST_F(Wind, BarbAboveThreeHundredKnotsHasSixPennants)
{
    for (float spd : {300.0f, 400.0f}) {
        EXPECT_EQ(WIND_barb(0, 0, 0, spd, 1, 0), 0);
        std::vector<Drawn> want = {line(0, 0, 0, 1)};
        for (int k = 0; k < 6; ++k)
            for (const Drawn &d : pennant(1.0f - 0.12f * k)) want.push_back(d);
        expect_drawn(take(), want, "barb of " + std::to_string(spd) + " knots");
    }
}

TEST_F(Wind, BarbStaffOffsetSizeAndFeatherSide)
{
    // An east wind at (10, 20), size 2, from 0.5 out: the staff runs east and
    // the feathers point south, the clockwise side seen from the station.
    EXPECT_EQ(WIND_barb(10, 20, 90, 10, 2, 0.5f), 0);
    expect_drawn(take(), {line(10.5f, 20, 12, 20), line(12, 20, 12.24f, 19)}, "east wind");
    // A south-west wind: the barb leans to the north-west of the staff.
    EXPECT_EQ(WIND_barb(0, 0, 225, 10, 1, 0), 0);
    const float h = std::sqrt(0.5f);
    expect_drawn(take(), {line(0, 0, -h, -h), line(-h, -h, -1.12f * h - 0.5f * h, -1.12f * h + 0.5f * h)},
                 "south-west wind");
}

TEST_F(Wind, BarbSetsSolidFill)
{
    gset_fill_int_style(GHOLLOW);
    EXPECT_EQ(WIND_barb(0, 0, 0, 50, 1, 0), 0);
    EXPECT_EQ(gks_ws().fill.fill_inter_style, GSOLID);
}

TEST_F(Wind, NothingDrawnForCalmMissingOrNegative)
{
    struct Case {
        float dir, spd;
    } cases[] = {{0, 0}, {MISSING_F, 10}, {0, MISSING_F}, {90, -5}, {90, -0.5f}, {90, -60}};
    for (const Case &c : cases) {
        EXPECT_EQ(WIND_barb(0, 0, c.dir, c.spd, 1, 0), -1) << c.dir << " " << c.spd;
        EXPECT_EQ(WIND_barb_map(0, 0, c.dir, c.spd, 1, 0), -1) << c.dir << " " << c.spd;
        if (c.spd >= 0 || c.spd == MISSING_F) {
            EXPECT_EQ(WIND_vect(0, 0, c.dir, c.spd, 1, 1), -1) << c.dir << " " << c.spd;
            EXPECT_EQ(WIND_vect_map(0, 0, c.dir, c.spd, 1, 1), -1) << c.dir << " " << c.spd;
            EXPECT_EQ(WIND_track(0, 0, c.dir, c.spd, 1, 4, 0), -1) << c.dir << " " << c.spd;
        }
    }
    EXPECT_TRUE(take().empty());
}

TEST_F(Wind, VectorShaftAndHead)
{
    EXPECT_EQ(WIND_vect(1, 2, 270, 3, 2, 1), 0);
    expect_drawn(take(), {line(1, 2, 7, 2), line(7, 2, 5.8f, 0.8f), line(7, 2, 5.8f, 3.2f)}, "vector with head");
    // No head without an arrow scale; a north wind blows towards -y.
    EXPECT_EQ(WIND_vect(0, 0, 0, 0.25f, 1, 0), 0);
    expect_drawn(take(), {line(0, 0, 0, -0.25f)}, "streamline segment");
}

TEST_F(Wind, TrackTicksAndHead)
{
    // Moving north (from 180) over 8 units: ticks at 0, 2, 4 and 6.
    EXPECT_EQ(WIND_track(0, 0, 180, 8, 1, 4, 9), 0);
    expect_drawn(take(),
                 {line(0, 0, 0, 8), line(-0.2f, 0, 0.2f, 0), line(-0.2f, 2, 0.2f, 2), line(-0.2f, 4, 0.2f, 4),
                  line(-0.2f, 6, 0.2f, 6), line(0, 8, 0.2f, 7.8f), line(0, 8, -0.2f, 7.8f)},
                 "track");
    // No ticks asked for, no head.
    EXPECT_EQ(WIND_track(5, 5, 270, 3, 0, 0, 0), 0);
    expect_drawn(take(), {line(5, 5, 8, 5)}, "bare track");
}

TEST_F(Wind, MapVariantsTurnIntoThePlane)
{
    Domain d;
    DOM_init(&d);
    d.proj = 1;
    d.plat = 90;
    d.plon = -105;
    d.clat = 60;
    d.clon = -105;
    d.nx = d.ny = 11;
    d.dx = d.dy = 1;
    MAP_domain(&d);
    // A north wind at (10, 0) of a northern map comes from the pole: the
    // staff points to -x and the feathers lie on its clockwise side, +y.
    EXPECT_EQ(WIND_barb_map(10, 0, 0, 10, 1, 0), 0);
    expect_drawn(take(), {line(10, 0, 9, 0), line(9, 0, 8.88f, 0.5f)}, "northern map barb");
    EXPECT_EQ(WIND_vect_map(10, 0, 0, 2, 1, 0), 0);
    expect_drawn(take(), {line(10, 0, 12, 0)}, "northern map vector");

    // On a southern map north points away from the pole at the origin; the
    // feathers stay on the clockwise side.
    d.plat = -90;
    d.clat = -60;
    MAP_domain(&d);
    EXPECT_EQ(WIND_barb_map(10, 0, 0, 10, 1, 0), 0);
    expect_drawn(take(), {line(10, 0, 11, 0), line(11, 0, 11.12f, -0.5f)}, "southern map barb");

    // A satellite view point without an earth position draws nothing.
    d.proj = 9;
    d.plat = 0;
    d.plon = -75;
    d.clat = 0;
    d.clon = -75;
    d.param[0] = MISSING_F;
    MAP_domain(&d);
    EXPECT_EQ(WIND_barb_map(90, 0, 0, 10, 1, 0), -1);
    EXPECT_EQ(WIND_vect_map(90, 0, 0, 10, 1, 0), -1);
    EXPECT_TRUE(take().empty());
}

}  // namespace
