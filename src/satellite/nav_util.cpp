// Date, time and angle conversions of the satellite navigation: two-digit
// year dates (YYDDD, YYMMDD), packed +-DDDMMSS angles and HHMMSS times, BCD
// time codes, minutes since 1950, geodetic and geocentric latitude.
// The day count since 1950 is the Fliegel and Van Flandern Julian day
// formula (Communications of the ACM 11, 1968) shifted to 1950-01-01 = 0.
#include "satellite/sat_tran.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr double kDeg = 180.0 / M_PI;
// Flattening of the spin-scan earth (6378.388 km equatorial, 6356.912 polar).
constexpr double kFlattening = 0.0033669949209737095;

// Days before each month, common and leap years.
constexpr int kDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

bool leap_year(long year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Four-digit year of a two-digit year with the pivot at 50.
long full_year(int year)
{
    return year < 50 ? year + 2000L : year + 1900L;
}

// Days since 1950-01-01 of a four-digit year and day of year.
long long days_since_1950(long long year, long long day)
{
    return ((year + 4799) * 1461) / 4 + day - (((year + 4899) / 100) * 3) / 4 - 2465022;
}

}  // namespace

int numyr(int year)
{
    return leap_year(full_year(year)) ? 366 : 365;
}

int numdy(int date1, int date2)
{
    long y1 = date1 / 1000, d1 = date1 % 1000;
    long y2 = date2 / 1000, d2 = date2 % 1000;
    if (y1 < 50) y1 += 2000;
    if (y1 < 200) y1 += 1900;
    if (y2 < 50) y2 += 2000;
    if (y2 < 200) y2 += 1900;
    long sign = 1;
    if (y2 < y1 || (y2 == y1 && d2 < d1)) {
        std::swap(y1, y2);
        std::swap(d1, d2);
        sign = -1;
    }
    long count = 0;
    while (y1 < y2) {
        count += (leap_year(y1) ? 366 : 365) - d1 + 1;
        d1 = 1;
        ++y1;
    }
    return static_cast<int>(sign * (d2 + count - d1));
}

double timdif(int date1, double time1, int date2, double time2)
{
    return 60.0 * (time2 - time1) + 1440.0 * numdy(date1, date2);
}

double time50(const unsigned int epoch[2])
{
    auto digit = [epoch](int i) {
        return static_cast<int>((epoch[i / 8] >> (28 - 4 * (i % 8))) & 0xFu);
    };
    int year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
    int day = digit(4) * 100 + digit(5) * 10 + digit(6);
    int hour = digit(7) * 10 + digit(8);
    int min = digit(9) * 10 + digit(10);
    double sec = digit(11) * 10 + digit(12) + digit(13) * 0.1 + digit(14) * 0.01 +
                 digit(15) * 0.001;
    double j = static_cast<double>(days_since_1950(year, day));
    return 1440.0 * j + 60.0 * hour + min + sec / 60.0;
}

double timex(int year, int day, int hour, int min, float sec)
{
    double j = static_cast<double>(days_since_1950(year, day));
    return 1440.0 * j + 60.0 * hour + min + sec / 60.0f;
}

int mdcon(int type, int date)
{
    if (type == 1) {
        int yy = date / 10000;
        int month = (date % 10000) / 100;
        if (month < 1) month = 1;
        if (month > 12) month = 12;
        int leap = numyr(yy) == 366;
        int doy = kDaysBefore[leap][month - 1] + date % 100;
        return yy * 1000 + doy;
    }
    int yy = date / 1000;
    int day = date % 1000;
    int leap = numyr(yy) == 366;
    int len = kDaysBefore[leap][12];
    if (day < 1) day = 1;
    if (day > len) day = len;
    int m = 1;
    while (m < 12 && kDaysBefore[leap][m] < day) ++m;
    return yy * 10000 + m * 100 + (day - kDaysBefore[leap][m - 1]);
}

double int2deg(int ang)
{
    long long a = std::llabs(static_cast<long long>(ang));
    double deg = static_cast<double>(a / 10000) +
                 static_cast<double>(a / 100 - (a / 10000) * 100) / 60.0 +
                 static_cast<double>(a % 100) / 3600.0;
    return ang < 0 ? -deg : deg;
}

int deg2int(double ang)
{
    if (!std::isfinite(ang)) return 0;
    // The largest magnitude whose packed form fits an int.
    constexpr double kMax = 214748.0;
    double a = std::fabs(ang) + 0.000138888;
    if (a > kMax) a = kMax;
    long long whole = static_cast<long long>(a);
    long long secs = static_cast<long long>(3600.0 * a) - whole * 3600;
    long long packed = whole * 10000 + (secs / 60) * 100 + secs % 60;
    return static_cast<int>(ang < 0 ? -packed : packed);
}

double geolat(int type, double lat)
{
    double k = (1.0 - kFlattening) * (1.0 - kFlattening);
    double t = std::tan(lat / kDeg);
    return type == 1 ? kDeg * std::atan(k * t) : kDeg * std::atan(t / k);
}

int sphere_cvt(int type, pt *pnt, sp_pt *sph_pnt)
{
    if (type != 1 || !pnt || !sph_pnt) return 0;
    double xy = std::sqrt(pnt->x * pnt->x + pnt->y * pnt->y);
    sph_pnt->lat = kDeg * std::atan2(pnt->z, xy);
    sph_pnt->lon = kDeg * std::atan2(pnt->y, pnt->x);
    sph_pnt->hgt = std::sqrt(xy * xy + pnt->z * pnt->z);
    return 0;
}

int rnd(double x)
{
    // Out-of-range and undefined values saturate instead of overflowing.
    if (std::isnan(x)) return 0;
    if (x >= INT_MAX - 0.5) return INT_MAX;
    if (x <= INT_MIN + 0.5) return INT_MIN;
    if (x < 0) return static_cast<int>(x - 0.5);
    if (x > 0) return static_cast<int>(x + 0.5);
    return 0;
}
