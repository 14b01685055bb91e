// The program and its libraries build and link.
#include <gtest/gtest.h>
#include "zev.h"

TEST(Build, MissingValue)
{
    EXPECT_EQ(MISSING, -9999);
    EXPECT_EQ(MISSING_F, -9999.0f);
}
