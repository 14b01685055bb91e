// Grid-function name lookups.
#include <gtest/gtest.h>

#include "zevgrd.h"

// Pins two exact, case-sensitive name lookups: one gives a function's type code, 0 when unknown;
// the other gives 1 for vector functions, else 0.
TEST(GridFuncs, MathFunctions)
{
    struct Case {
        const char *name;
        int type;
    } cases[] = {{"dewp", 10}, {"wind", 20}, {"vect", 21}, {"strm", 23}, {"stream", 23}, {"Dewp", 0},
                 {"adv-x", 10}, {"log10", 10}, {"foo", 0},  {"", 0},     {"-dewp", 0}, {"thetae", 10}};
    // The streamed name tells which row failed.
    for (const auto &c : cases) EXPECT_EQ(GRD_is_math_func(c.name), c.type) << c.name;
    EXPECT_EQ(GRD_is_math_func(nullptr), 0);
}

TEST(GridFuncs, VectorFunctions)
{
    EXPECT_EQ(GRD_is_vect_func("grad-x"), 1);
    EXPECT_EQ(GRD_is_vect_func("grad"), 1);
    EXPECT_EQ(GRD_is_vect_func("vdiff"), 1);
    // Without its hyphen, grad-x is no longer recognised.
    EXPECT_EQ(GRD_is_vect_func("gradx"), 0);
    EXPECT_EQ(GRD_is_vect_func("Grad"), 0);
}
