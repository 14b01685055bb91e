// Global flags and draw switches.
#include <gtest/gtest.h>

#include "zev.h"

namespace {

// Flags and draw switches are global, so each test starts with every flag MISSING and every switch
// on. The load-time test below uses no fixture, since this reset would hide the values it checks.
class Flags : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLAG_reset(MISSING);
        FLAG_resetplot(1);
    }
};

}  // namespace

// Runs first in its own process: the values before any reset.
TEST(FlagStart, LoadValues)
{
    EXPECT_EQ(FLAG_get(FLAG_PLOT_TYPE), 0);
    EXPECT_EQ(FLAG_batch(), 0);
    for (int i = 0; i < DRAW_NUM; ++i) EXPECT_EQ(FLAG_getplot(i), 1) << i;
}

TEST_F(Flags, ResetMarksEveryFlagMissing)
{
    for (int i = 0; i < FLAG_NUM; ++i) {
        EXPECT_EQ(FLAG_get(i), MISSING) << i;
        EXPECT_EQ(FLAG_getl(i), MISSING) << i;
    }
    // The stored values are MISSING at this point, yet both calls report 0: an unset flag counts
    // as off.
    EXPECT_EQ(FLAG_batch(), 0);
    EXPECT_EQ(FLAG_help(), 0);
    FLAG_resetl(7L);
    EXPECT_EQ(FLAG_get(FLAG_PLOT_TYPE), 7);
}

TEST_F(Flags, SetAndGet)
{
    EXPECT_EQ(FLAG_set(FLAG_PLOT_TYPE, 11), 0);
    EXPECT_EQ(FLAG_get(FLAG_PLOT_TYPE), 11);
    // 3000000000 is above the 32-bit limit of 2147483647, so only the long getter can return it.
    EXPECT_EQ(FLAG_setl(FLAG_LEVEL_TYPE, 3000000000L), 0);
    EXPECT_EQ(FLAG_getl(FLAG_LEVEL_TYPE), 3000000000L);
    EXPECT_EQ(FLAG_set(29, 5), 0);
    EXPECT_EQ(FLAG_get(29), 5);

    EXPECT_EQ(FLAG_set_batch(1), 0);
    EXPECT_EQ(FLAG_batch(), 1);
    EXPECT_EQ(FLAG_get(FLAG_BATCH), 1);
    FLAG_set_batch(0);
    EXPECT_EQ(FLAG_batch(), 0);
    FLAG_set(FLAG_HELP, 1);
    EXPECT_EQ(FLAG_help(), 1);
}

TEST_F(Flags, IndexOutOfRangeIsRefused)
{
    // A bad index reads as 0, not MISSING, so a caller cannot tell it from a flag that holds 0.
    for (int bad : {30, -1, 1000}) {
        EXPECT_EQ(FLAG_set(bad, 1), -1) << bad;
        EXPECT_EQ(FLAG_setl(bad, 1L), -1) << bad;
        EXPECT_EQ(FLAG_get(bad), 0) << bad;
        EXPECT_EQ(FLAG_getl(bad), 0) << bad;
    }
    for (int i = 0; i < FLAG_NUM; ++i) EXPECT_EQ(FLAG_get(i), MISSING) << i;
}

// DRAW_TEXT and DRAW_ANY are both switches and sums. Setting one writes the whole group below it,
// and setting a member recomputes the sums.
TEST_F(Flags, DrawSwitchSums)
{
    EXPECT_EQ(FLAG_setplot(DRAW_TEXT, 0), 0);
    for (int i = DRAW_TEXT; i <= DRAW_LR; ++i) EXPECT_EQ(FLAG_getplot(i), 0) << i;
    EXPECT_EQ(FLAG_getplot(DRAW_DATA), 1);
    EXPECT_EQ(FLAG_getplot(DRAW_ANY), 5);  // switches 7 to 11
    FLAG_setplot(DRAW_UR, 1);
    EXPECT_EQ(FLAG_getplot(DRAW_TEXT), 1);
    // The 5 grows by two, once for DRAW_UR and once for the text sum, which is now 1 itself.
    EXPECT_EQ(FLAG_getplot(DRAW_ANY), 7);

    FLAG_setplot(DRAW_ANY, 0);
    for (int i = 0; i < DRAW_NUM; ++i) EXPECT_EQ(FLAG_getplot(i), 0) << i;
    FLAG_setplot(DRAW_MAP, 1);
    EXPECT_EQ(FLAG_getplot(DRAW_ANY), 1);
    EXPECT_EQ(FLAG_getplot(DRAW_TEXT), 0);

    FLAG_resetplot(0);
    EXPECT_EQ(FLAG_getplot(DRAW_ANY), 0);
    FLAG_resetplot(1);
    EXPECT_EQ(FLAG_getplot(DRAW_ANY), 1);  // no sums recomputed
}

TEST_F(Flags, DrawSwitchOutOfRangeIsRefused)
{
    // Here the getter does report a bad index, with -1, while FLAG_get gives 0.
    for (int bad : {13, -1, 99}) {
        EXPECT_EQ(FLAG_setplot(bad, 0), -1) << bad;
        EXPECT_EQ(FLAG_getplot(bad), -1) << bad;
    }
    for (int i = 0; i < DRAW_NUM; ++i) EXPECT_EQ(FLAG_getplot(i), 1) << i;
}
