// Wind direction and speed to components and back, and vector products.
#include <gtest/gtest.h>

#include <cmath>

#include "zev.h"

namespace {
// Absolute tolerance for values worked out in float: the cosine of 270 degrees comes out as a tiny
// residue, not as exactly 0.
constexpr float tol = 1e-4f;
}

TEST(Vecttool, WindAndPolarToComponents)
{
    // A wind direction says where the wind comes from, a polar one where the vector points, so the
    // signs are opposite. Both are degrees clockwise from north: wind 225 at sqrt(2) gives u =
    // -sqrt(2) * sin(225) = 1.
    struct Case {
        bool polar;
        float dir, spd, u, v;
    } cases[] = {
        {false, 270, 10, 10, 0},    // from the west: toward the east
        {false, 0, 10, 0, -10},     // from the north: toward the south
        {false, 90, 5, -5, 0},
        {false, 225, std::sqrt(2.0f), 1, 1},
        {true, 90, 2, 2, 0},        // pointing east
        {true, 0, 3, 0, 3},
        {true, -90, 1, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.polar << " " << c.dir << " " << c.spd);
        float u = 0, v = 0;
        EXPECT_EQ((c.polar ? polar2vect : wind2vect)(c.dir, c.spd, &u, &v), 0);
        EXPECT_NEAR(u, c.u, tol);
        EXPECT_NEAR(v, c.v, tol);
    }
}

TEST(Vecttool, ComponentsToWindAndPolar)
{
    struct Case {
        bool polar;
        float u, v, dir, spd;
    } cases[] = {
        {false, 10, 0, 270, 10},
        {false, 0, -10, 0, 10},          // from the north
        {false, -3, -4, 36.869896f, 5},
        {false, 1, 1, 225, std::sqrt(2.0f)},
        {false, 0.005f, 0.005f, 0, 0.0070710678f},  // calm: no direction
        {true, -1, 0, -90, 1},           // not wrapped to 270
        {true, 0, -2, 180, 2},
        {true, 1, 1, 45, std::sqrt(2.0f)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.polar << " " << c.u << " " << c.v);
        float dir = 0, spd = 0;
        EXPECT_EQ((c.polar ? vect2polar : vect2wind)(c.u, c.v, &dir, &spd), 0);
        EXPECT_NEAR(dir, c.dir, tol);
        EXPECT_NEAR(spd, c.spd, 1e-6f);
    }
}

TEST(Vecttool, WindDirectionStaysBelow360)
{
    // A wind from a hair west of north: atan2 gives a tiny negative angle,
    // and 360 minus it rounds to 360 as a float.
    float dir, spd;
    ASSERT_EQ(vect2wind(1e-7f, -10, &dir, &spd), 0);
    EXPECT_GE(dir, 0.0f);
    EXPECT_LT(dir, 360.0f);
    // Folds the angle into a signed distance from north, so 359.9999 counts as -0.0001 and passes
    // just as 0 does.
    EXPECT_NEAR(std::fmod(dir + 180.0f, 360.0f) - 180.0f, 0.0f, 1e-4f);
    // Round trip over the compass.
    for (float d = 5; d < 360; d += 10) {
        float u, v;
        wind2vect(d, 7, &u, &v);
        vect2wind(u, v, &dir, &spd);
        EXPECT_NEAR(dir, d, 1e-3f);
        EXPECT_NEAR(spd, 7, 1e-5f);
    }
}

TEST(Vecttool, MissingInputGivesMissingOutput)
{
    using Fn = int (*)(float, float, float *, float *);
    for (Fn fn : {wind2vect, vect2wind, polar2vect, vect2polar}) {
        for (auto [a, b] : {std::pair{MISSING_F, 3.0f}, std::pair{3.0f, MISSING_F}}) {
            // Starting from 1 shows that a failing call writes both outputs itself.
            float x = 1, y = 1;
            EXPECT_EQ(fn(a, b, &x, &y), -1);
            EXPECT_EQ(x, MISSING_F);
            EXPECT_EQ(y, MISSING_F);
        }
    }
}

TEST(Vecttool, DotAndCrossProducts)
{
    EXPECT_FLOAT_EQ(dot_product({1, 2, 3}, {4, 5, 6}), 32);
    // There is no status here, so the missing value itself is the answer; one missing component in
    // either operand is enough.
    EXPECT_EQ(dot_product({MISSING_F, 2, 3}, {4, 5, 6}), MISSING_F);
    EXPECT_EQ(dot_product({1, 2, 3}, {MISSING_F, 5, 6}), MISSING_F);

    VECT w{};
    EXPECT_EQ(cross_product({1, 0, 0}, {0, 1, 0}, &w), 0);
    EXPECT_FLOAT_EQ(w.x, 0);
    EXPECT_FLOAT_EQ(w.y, 0);
    EXPECT_FLOAT_EQ(w.z, 1);
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
    EXPECT_EQ(cross_product({1, 2, 3}, {4, 5, 6}, &w), 0);
    EXPECT_FLOAT_EQ(w.x, -3);
    EXPECT_FLOAT_EQ(w.y, 6);
    EXPECT_FLOAT_EQ(w.z, -3);
    // Only the second x is missing. The x component of the product does not use it, yet all three
    // outputs are set to missing.
    EXPECT_EQ(cross_product({1, 2, 3}, {MISSING_F, 0, 0}, &w), -1);
    EXPECT_EQ(w.x, MISSING_F);
    EXPECT_EQ(w.y, MISSING_F);
    EXPECT_EQ(w.z, MISSING_F);
}
