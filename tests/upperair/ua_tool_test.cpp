// The sounding record initialisers.
#include <gtest/gtest.h>

#include <cstring>

#include "zevupa.h"

namespace {

TEST(UpaRecords, InitializeSetsEverythingMissingButType)
{
    UPA_report report;
    std::memset(&report, 0x5a, sizeof report);
    report.type = 17;
    EXPECT_EQ(UPA_initialize(&report), 0);
    EXPECT_STREQ(report.id, "");
    EXPECT_STREQ(report.area, "");
    EXPECT_EQ(report.wmo, MISSING);
    EXPECT_EQ(report.time, MISSING);
    EXPECT_EQ(report.lat, MISSING_F);
    EXPECT_EQ(report.lon, MISSING_F);
    EXPECT_EQ(report.elev, MISSING_F);
    EXPECT_EQ(report.type, 17);
    EXPECT_EQ(report.numman, 0);
    EXPECT_EQ(report.numsig, 0);
    EXPECT_EQ(report.numwnd, 0);
    for (const UPA_level &l : report.man)
        for (float v : {l.p, l.h, l.t, l.td, l.dir, l.spd}) ASSERT_EQ(v, MISSING_F);
    for (const UPA_sig_level &l : report.sig)
        for (float v : {l.p, l.t, l.td}) ASSERT_EQ(v, MISSING_F);
    for (const UPA_wind_level &l : report.wnd)
        for (float v : {l.h, l.dir, l.spd}) ASSERT_EQ(v, MISSING_F);

    UPA_level lev{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(UPA_level_init(&lev), 0);
    for (float v : {lev.p, lev.h, lev.t, lev.td, lev.dir, lev.spd}) EXPECT_EQ(v, MISSING_F);
    EXPECT_EQ(UPA_initialize(nullptr), -1);
    EXPECT_EQ(UPA_level_init(nullptr), -1);
}

}  // namespace
