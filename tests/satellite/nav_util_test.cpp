// Date, time and angle conversions of the satellite navigation.
#include <gtest/gtest.h>

#include <cmath>

#include "zevsat.h"

namespace {

// BCD time code: 16 decimal digits, one per nibble, most significant first.
void bcd_code(int year, int day, int hour, int min, int sec, int msec, unsigned int out[2])
{
    // Sixteen digits (4 + 3 + 2 + 2 + 2 + 3) and the terminator. An argument wider than its field
    // would shift each digit after it.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%04d%03d%02d%02d%02d%03d", year, day, hour, min, sec,
                  msec);
    out[0] = out[1] = 0;
    // The first eight digits fill word 0 from the top nibble down, the rest word 1. Day 260 of
    // 1998 at 07:45:12.500 gives 0x19982600 and 0x74512500.
    for (int i = 0; i < 16; ++i)
        out[i / 8] |= static_cast<unsigned int>(digits[i] - '0') << (28 - 4 * (i % 8));
}

}  // namespace

TEST(NavDates, YearLengthsAndDayDifferences)
{
    // Years count modulo 100, so -1 is read as 99 and 100 as 0.
    EXPECT_EQ(numyr(0), 366);    // 2000
    EXPECT_EQ(numyr(99), 365);   // 1999
    EXPECT_EQ(numyr(-1), 365);   // 1999
    EXPECT_EQ(numyr(100), 366);  // 2000
    EXPECT_EQ(numyr(96), 366);
    EXPECT_EQ(numyr(49), 365);   // 2049
    EXPECT_EQ(numyr(50), 365);   // 1950

    // Dates are year x 1000 + day of year. The year 2000 may come as 100 or as 0, so 100001 and 1
    // are the same day. Day 0 is the last day of the year before: 89365 to 0 is ten years with two
    // leap days, 3652.
    struct Case { int d1, d2, days; };
    const Case cases[] = {
        {99365, 100001, 1},   {100001, 99365, -1}, {100, 1100, 366},
        {99365, 1, 1},        {90001, 90002, 1},   {96001, 97001, 366},
        {97001, 96001, -366}, {95060, 95060, 0},   {89365, 0, 3652},
    };
    for (const Case &c : cases)
        EXPECT_EQ(numdy(c.d1, c.d2), c.days) << c.d1 << " to " << c.d2;

    // One day and 1.5 hours: 1440 + 90 minutes, signed by the order of the dates.
    EXPECT_DOUBLE_EQ(timdif(90001, 0.0, 90002, 1.5), 1530.0);
    EXPECT_DOUBLE_EQ(timdif(90002, 1.5, 90001, 0.0), -1530.0);
}

TEST(NavDates, MinutesSince1950)
{
    unsigned int code[2];
    bcd_code(1950, 1, 0, 0, 0, 0, code);
    EXPECT_DOUBLE_EQ(time50(code), 0.0);
    bcd_code(1950, 2, 0, 0, 0, 0, code);
    EXPECT_DOUBLE_EQ(time50(code), 1440.0);
    // 1998-09-17 (day 260) 07:45:12.500; 17791 days after 1950-01-01.
    bcd_code(1998, 260, 7, 45, 12, 500, code);
    // 48 years of 365 days, 12 leap days and the 259 days before day 260 make 17791.
    EXPECT_NEAR(time50(code), 17791 * 1440.0 + 7 * 60 + 45 + 12.5 / 60, 1e-6);
    // The hours straddle the two words.
    bcd_code(2000, 1, 23, 59, 59, 999, code);
    EXPECT_NEAR(time50(code), 18262 * 1440.0 + 23 * 60 + 59 + 59.999 / 60, 1e-6);

    EXPECT_DOUBLE_EQ(timex(1950, 1, 0, 0, 0.0f), 0.0);
    EXPECT_NEAR(timex(1998, 260, 7, 45, 12.5f), 17791 * 1440.0 + 7 * 60 + 45 + 12.5 / 60, 1e-5);
}

TEST(NavDates, MonthDayConversion)
{
    // Direction 1 turns yymmdd into yyddd: 31 + 29 + 1 = 61. Direction 2 goes back.
    EXPECT_EQ(mdcon(1, 960301), 96061);  // leap year
    EXPECT_EQ(mdcon(1, 970301), 97060);
    EXPECT_EQ(mdcon(1, 1231), 366);      // 2000-12-31: leap year
    EXPECT_EQ(mdcon(1, 990001), 99001);  // month 0 counts as January
    EXPECT_EQ(mdcon(2, 97060), 970301);
    EXPECT_EQ(mdcon(2, 96060), 960229);
    EXPECT_EQ(mdcon(2, 97001), 970101);
    EXPECT_EQ(mdcon(2, 97365), 971231);
    EXPECT_EQ(mdcon(2, 97400), 971231);  // day forced into the year
    EXPECT_EQ(mdcon(2, 97000), 970101);
    for (int date : {900101, 960229, 991231, 1231, 490615})
        EXPECT_EQ(mdcon(2, mdcon(1, date)), date) << date;
}

TEST(NavAngles, PackedAngles)
{
    EXPECT_NEAR(int2deg(-1003030), -(100 + 30 / 60.0 + 30 / 3600.0), 1e-12);
    EXPECT_NEAR(int2deg(171537), 17 + 15 / 60.0 + 37 / 3600.0, 1e-12);
    EXPECT_DOUBLE_EQ(int2deg(0), 0.0);
    // The most negative int has no positive counterpart, so its sign cannot be removed by negating
    // it as an int.
    EXPECT_NEAR(int2deg(-2147483647 - 1), -(214748 + 36 / 60.0 + 48 / 3600.0), 1e-9);

    EXPECT_EQ(deg2int(100.5083333), 1003030);
    EXPECT_EQ(deg2int(-100.5083333), -1003030);
    // 64799.964 seconds round to 64800 before the split into fields; rounding the seconds field
    // alone would leave 60 in it.
    EXPECT_EQ(deg2int(17.99999), 180000);  // rounds to the nearest second
    EXPECT_EQ(deg2int(0.0), 0);
    for (int packed : {1003030, -900000, 235959, 1, -59, 3595959})
        EXPECT_EQ(deg2int(int2deg(packed)), packed) << packed;
    // Values no packed int can hold do not overflow.
    EXPECT_GT(deg2int(1e12), 0);
    EXPECT_EQ(deg2int(NAN), 0);
}

TEST(NavAngles, LatitudesSpheresAndRounding)
{
    // Squared axis ratio of the ellipsoid, which scales the tangent of the geodetic latitude.
    const double k = std::pow(1 - 0.0033669949209737095, 2);
    for (double lat : {-89.0, -45.0, 0.0, 30.0, 60.0}) {
        double geoc = geolat(1, lat);
        EXPECT_NEAR(geoc, std::atan(k * std::tan(lat * M_PI / 180)) * 180 / M_PI, 1e-12);
        EXPECT_NEAR(geolat(2, geoc), lat, 1e-9);
    }
    EXPECT_LT(geolat(1, 45.0), 45.0);  // geocentric is nearer the equator

    // The equatorial distance is 5, equal to z, hence latitude 45; hgt is the distance from the
    // origin.
    pt p{3.0, 4.0, 5.0};
    sp_pt s{};
    EXPECT_EQ(sphere_cvt(1, &p, &s), 0);
    EXPECT_NEAR(s.hgt, std::sqrt(50.0), 1e-12);
    EXPECT_NEAR(s.lat, 45.0, 1e-12);
    EXPECT_NEAR(s.lon, std::atan2(4.0, 3.0) * 180 / M_PI, 1e-12);
    sp_pt untouched{1, 2, 3};
    sphere_cvt(2, &p, &untouched);
    EXPECT_EQ(untouched.hgt, 3);

    // Halves round away from zero, too large values stop at the int limit, and NaN gives 0.
    struct Case { double x; int n; };
    const Case cases[] = {{-2.5, -3}, {2.5, 3}, {0.4, 0}, {-0.4, 0}, {0.0, 0},
                          {1.49, 1},  {-1.5, -2}, {1e20, 2147483647}, {NAN, 0}};
    for (const Case &c : cases) EXPECT_EQ(rnd(c.x), c.n) << c.x;
}
