// Arithmetic and mathematical grid functions on 3 by 3 grids: values
// worked out by hand, missing points, the floating-point cases, smoothing
// and the vector difference.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "grd_fixture.h"

namespace gridcalc_test {
namespace {

constexpr float M = MISSING_F;
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// An argument: a 3 by 3 grid, or a constant.
struct In {
    bool grid;
    std::vector<float> v;
    float c;
};
In G(std::vector<float> v) { return {true, std::move(v), 0}; }
In C(float c) { return {false, {}, c}; }

// A grid whose point 4 (the centre) holds `centre` and the others 1.
In centre(float centre) { return G({1, 1, 1, 1, centre, 1, 1, 1, 1}); }

class GridArith : public GridFuncTest {
protected:
    // Runs `text` over the arguments into a fresh output; its values.
    std::vector<float> run(const char *text, const std::vector<In> &ins)
    {
        std::vector<std::unique_ptr<Grid>> grids;
        Grid out;
        ArgList args;
        args.grid(&out.r);
        for (const In &in : ins) {
            if (!in.grid) {
                args.value(in.c);
                continue;
            }
            grids.push_back(std::make_unique<Grid>());
            fill(grids.back()->r, in.v);
            args.grid(&grids.back()->r);
        }
        if (GRD_math(text, args.grids, args.values) != 1) return {};
        return std::vector<float>(out.r.grid, out.r.grid + 9);
    }
};

TEST_F(GridArith, PointValues)
{
    struct Case {
        const char *text;
        std::vector<In> args;
        int point;
        float expected;
    } cases[] = {
        {"copy", {centre(5)}, 4, 5},
        {"copy", {centre(M)}, 4, M},
        {"max", {centre(-5), C(0)}, 4, 0},
        {"max", {centre(3), C(0)}, 4, 3},
        {"max", {centre(M), C(0)}, 4, 0},
        {"max", {centre(M), centre(M)}, 4, M},
        {"min", {centre(M), centre(-2), centre(4)}, 4, -2},
        {"min", {centre(M), centre(M)}, 4, M},
        {"add", {centre(1.5f), C(273.15f)}, 4, 274.65f},
        {"add", {centre(M), C(273.15f)}, 4, M},
        {"sum", {centre(1), centre(M), centre(2.5f)}, 4, 3.5f},
        {"sum", {centre(M), centre(M), centre(M)}, 4, 0},
        {"sum", {centre(1), C(10)}, 0, 11},
        {"avg", {centre(1), centre(M), centre(2.5f)}, 4, M},
        {"avg", {centre(1), centre(2), centre(6)}, 4, 3},
        {"interp", {centre(10), C(0.25f), C(20)}, 4, 12.5f},
        {"interp", {centre(10), C(0.25f), centre(M)}, 4, M},
        {"sub", {centre(5), C(3)}, 4, 2},
        {"thick", {centre(5520), centre(1400)}, 4, 4120},
        {"sub", {centre(5), centre(M)}, 4, M},
        {"mul", {centre(-3), C(4)}, 4, -12},
        {"div", {centre(7), C(2)}, 4, 3.5f},
        {"div", {centre(7), C(0)}, 4, Inf},
        {"mod", {centre(7), C(3)}, 4, 1},
        {"mod", {centre(-7), C(3)}, 4, -1},
        {"pow", {centre(2), C(10)}, 4, 1024},
        {"pow", {centre(-8), C(1.0f / 3)}, 4, NaN},
        {"sqrt", {centre(16)}, 4, 4},
        {"sqrt", {centre(-4)}, 4, NaN},
        {"exp", {centre(0)}, 4, 1},
        {"log", {centre(std::exp(2.0f))}, 4, 2},
        {"log", {centre(0)}, 4, M},
        {"log", {centre(-1)}, 4, M},
        {"log", {centre(M)}, 4, M},
        {"log10", {centre(1000)}, 4, 3},
        {"log10", {centre(0)}, 4, M},
        {"abs", {centre(-3)}, 4, 3},
        {"sin", {centre(90)}, 4, 1},
        {"sin", {centre(M)}, 4, M},
        {"cos", {centre(60)}, 4, 0.5f},
        {"tan", {centre(45)}, 4, 1},
        {"asin", {centre(1)}, 4, 90},
        {"asin", {centre(2)}, 4, NaN},
        {"acos", {centre(0.5f)}, 4, 60},
        {"atan", {centre(1)}, 4, 45},
        {"atan2", {centre(1), C(0)}, 4, 90},
        {"atan2", {centre(0), C(-1)}, 4, 180},
        {"atan2", {centre(-1), C(-1)}, 4, -135},
        {"atan2", {centre(1), centre(M)}, 4, M},
    };
    for (const auto &c : cases) {
        std::string name = c.text + std::string(" at ") + std::to_string(c.point) + " expecting " +
                           std::to_string(c.expected);
        const std::vector<float> out = run(c.text, c.args);
        ASSERT_EQ(out.size(), 9u) << name << ": " << all_messages();
        const float got = out[static_cast<size_t>(c.point)];
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << name << ": " << got;
        else if (std::isinf(c.expected) || c.expected == M)
            EXPECT_EQ(got, c.expected) << name;
        else
            EXPECT_NEAR(got, c.expected, 1e-5f * std::max(1.0f, std::fabs(c.expected))) << name;
    }
}

TEST_F(GridArith, UnitsOfTheFirstArgument)
{
    Grid out, a, b;
    fill(a.r, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "m");
    fill(b.r, {1, 1, 1, 1, 1, 1, 1, 1, 1}, "ft");
    for (const char *text : {"sum", "sub", "avg"}) {
        Grid o;
        ArgList args;
        args.grid(&o.r).grid(&a.r).grid(&b.r);
        ASSERT_EQ(GRD_math(text, args.grids, args.values), 1);
        EXPECT_STREQ(o.r.units, "m") << text;
    }
    ArgList args;
    std::strcpy(out.r.units, "");
    args.grid(&out.r).grid(&b.r).grid(&a.r);
    ASSERT_EQ(GRD_math("mul", args.grids, args.values), 1);
    EXPECT_STREQ(out.r.units, "ft");  // copied with b's header, then kept
}

// Smoothing: a 7 by 7 grid of 1 in its top-left 5 by 5 block and 100
// elsewhere.  At the top-left point the window holds exactly that block, so
// the weighted mean is 1 whatever the weights.
TEST_F(GridArith, SmoothUsesThePartOfTheWindowInsideTheGrid)
{
    std::vector<float> v(49);
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i) v[static_cast<size_t>(j * 7 + i)] = (i < 5 && j < 5) ? 1.0f : 100.0f;
    Grid a, out;
    fill(a.r, v, "K", VAR_T, 7);
    ArgList args;
    args.grid(&out.r).grid(&a.r).value(-2);
    ASSERT_EQ(GRD_math("smooth", args.grids, args.values), 1);
    EXPECT_FLOAT_EQ(out.at(0), 1.0f);
    EXPECT_STREQ(out.r.units, "K");

    // At (1, 1) one more column and row (k, l = 4) come in: 11 points of
    // 100 at distances 4 (offsets (4, -1..3) and (-1..3, 4), one shared).
    // Weight of offset (k, l) is exp(-(k*k + l*l) / 2).
    double sum = 0, wsum = 0;
    for (int l = -1; l <= 4; ++l)
        for (int k = -1; k <= 4; ++k) {
            const double w = std::exp(-(k * k + l * l) / 2.0);
            sum += w * ((k == 4 || l == 4) ? 100 : 1);
            wsum += w;
        }
    EXPECT_NEAR(out.at(8), sum / wsum, 1e-4);
}

TEST_F(GridArith, SmoothWeightsAndMissingPoints)
{
    // A 9 by 9 grid: 0 at the centre, 1 on its ring of neighbours, 2
    // further out.  s < 0 weighs the near points, s > 0 the far ones.
    std::vector<float> v(81, 2.0f);
    for (int j = 3; j <= 5; ++j)
        for (int i = 3; i <= 5; ++i) v[static_cast<size_t>(j * 9 + i)] = 1.0f;
    v[40] = 0.0f;
    Grid a;
    fill(a.r, v, "", VAR_T, 9);
    auto centre_value = [&](float s) {
        Grid out;
        ArgList args;
        args.grid(&out.r).grid(&a.r).value(s);
        EXPECT_EQ(GRD_math("smooth", args.grids, args.values), 1);
        return out.at(40);
    };
    const float near = centre_value(-0.5f), flat = centre_value(-1e9f), far = centre_value(2.0f);
    EXPECT_LT(near, flat);
    EXPECT_LT(flat, far);
    EXPECT_NEAR(flat, (0 + 8 * 1 + 72 * 2) / 81.0f, 1e-4);
    EXPECT_GT(far, 1.99f);

    // A missing centre stays missing; a missing neighbour is left out of
    // the mean instead of pulling it towards -9999: at (3, 4) the window
    // holds 72 points, 2 of them missing, 7 of the rest 1 and 63 of them 2.
    v[40] = M;
    v[41] = M;
    fill(a.r, v, "", VAR_T, 9);
    Grid out;
    ArgList args;
    args.grid(&out.r).grid(&a.r).value(-1e9f);
    ASSERT_EQ(GRD_math("smooth", args.grids, args.values), 1);
    EXPECT_EQ(out.at(40), M);
    EXPECT_NEAR(out.at(39), (7 * 1 + 63 * 2) / 70.0f, 1e-4);

    // In place: the output array is the input's.
    std::vector<float> expected(out.r.grid, out.r.grid + 81);
    ArgList self;
    self.grid(&a.r).grid(&a.r).value(-1e9f);
    ASSERT_EQ(GRD_math("smooth", self.grids, self.values), 1);
    EXPECT_EQ(std::vector<float>(a.r.grid, a.r.grid + 81), expected);
}

TEST_F(GridArith, VectorDifference)
{
    Grid u1, v1, u2, v2, o0, o1;
    fill(u1.r, {5, 5, 5, 5, 5, 5, 5, 5, 5}, "m/s", VAR_U);
    fill(v1.r, {3, 3, 3, 3, 3, 3, 3, 3, 3}, "m/s", VAR_V);
    fill(u2.r, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "m/s", VAR_U);
    fill(v2.r, {1, 1, 1, 1, M, 1, 1, 1, 1}, "m/s", VAR_V);
    ArgList args;
    args.grid(&o0.r).grid(&o1.r).grid(&u1.r).grid(&v1.r).grid(&u2.r).grid(&v2.r);
    ASSERT_EQ(GRD_math("vdiff", args.grids, args.values), 1);
    EXPECT_EQ(o0.at(0), 4.0f);
    EXPECT_EQ(o1.at(0), 2.0f);
    EXPECT_EQ(o0.at(8), -4.0f);
    EXPECT_EQ(o0.at(4), M);
    EXPECT_EQ(o1.at(4), M);
}

}  // namespace
}  // namespace gridcalc_test
