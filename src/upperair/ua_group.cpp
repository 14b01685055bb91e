// upperair/ua_group: the five-character groups of the text sounding forms,
// written in the manner of the WMO TEMP code (WMO Manual on Codes, FM 35):
// a pressure-height group PPhhh, a temperature-dew point group TTTdd and a
// wind group dddff.  Only the last three significant digits of a height are
// written; the level's pressure tells how to restore the rest.
#include "zevupa.h"
#include "core/mess.h"
#include "upperair/ua_read_intern.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace ua_read_intern {

namespace {

// Longest group; anything longer would shift every later token of a station.
constexpr int GROUP_MAX = 5;
// Largest dd: depressions from 5 C on are whole degrees plus 50, and 99
// means a missing dew point.
constexpr int DD_MAX = 98;
// Largest TTT: 999 means a missing temperature.
constexpr int TTT_MAX = 998;
// Largest speed (knots) the reader takes from a wind group.
constexpr int SPEED_MAX = 250;
constexpr M_type WARN = 0xC0;

// Restoring a three-digit height hhh at a pressure: height = scale*hhh plus
// `above` when hhh > 500, else plus `at_most`.
struct HeightRow {
    int pres;     // mb
    int scale;    // 1: metres, 10: decametres
    int above;    // added when hhh > 500
    int at_most;  // added when hhh <= 500
};
constexpr HeightRow HEIGHT_ROWS[] = {
    {925, 1, 0, 0},
    {850, 1, 1000, 1000},
    {700, 1, 2000, 3000},
    {500, 10, 0, 0},
    {400, 10, 0, 0},
    {300, 10, 0, 10000},
    {250, 10, 0, 10000},
    {200, 10, 10000, 10000},
    {150, 10, 10000, 10000},
    {100, 10, 10000, 10000},
    {70, 10, 10000, 10000},
    {50, 10, 10000, 20000},
    {30, 10, 20000, 20000},
    {20, 10, 20000, 20000},
    {10, 10, 20000, 30000},
    {7, 10, 30000, 30000},
    {5, 10, 30000, 30000},
    {3, 10, 30000, 40000},
    {2, 10, 30000, 40000},
    {1, 10, 40000, 50000},
};

float restore_height(int pres, int hhh)
{
    // 1000 mb: hhh from 500 on is 500 plus the depth below sea level.
    if (pres == 1000) return static_cast<float>(hhh >= 500 ? 500 - hhh : hhh);
    for (const HeightRow &row : HEIGHT_ROWS)
        if (row.pres == pres)
            return static_cast<float>(row.scale * hhh + (hhh > 500 ? row.above : row.at_most));
    return static_cast<float>(hhh);
}

// Reads an integer field of at most `width` characters at `p` (a leading
// sign counts as one) and moves `p` past it.  False when no digit came.
bool read_field(const char *&p, int width, int &val)
{
    const char *q = p;
    int n = 0;
    bool neg = false;
    if (*q == '-' || *q == '+') {
        neg = *q == '-';
        q++;
        n++;
    }
    int v = 0, digits = 0;
    for (; n < width && std::isdigit(static_cast<unsigned char>(*q)); q++, n++, digits++)
        v = v * 10 + (*q - '0');
    if (digits == 0) return false;
    p = q;
    val = neg ? -v : v;
    return true;
}

bool missing_token(const char *str) { return !str || str[0] == 'X'; }

int set_missing(float *a, float *b, int result)
{
    *a = *b = MISSING_F;
    return result;
}

// Leaves the missing marker of the current form as the group.
int put_missing()
{
    const int type = state().type;
    std::snprintf(state().group, GROUP_LEN, "%s", type >= 3 && type <= 5 ? "X" : "99999");
    return -1;
}

// Leaves `buf` as the group; one too long for five characters (values
// outside what a group can hold) leaves the missing marker instead.
int store(const char *buf)
{
    const size_t n = std::strlen(buf);
    if (n > GROUP_MAX) return put_missing();
    std::memcpy(state().group, buf, n + 1);
    return 0;
}

// A value the group cannot hold is written missing, never as another value
// that would read back in its place; the writer says so.
int cannot_encode(const char *what, double value)
{
    MESS_print(WARN, "UPA_write: %s %g cannot be written in its group: written missing\n", what, value);
    return put_missing();
}

// A group of a three-digit and a two-digit field.
int put_group(int a, int b)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3.3d%2.2d", a, b);
    return store(buf);
}

}  // namespace

int trunc_int(double x)
{
    if (!(x <= 2.0e9)) return x > 0 ? 2000000000 : -2000000000;  // NaN too
    if (x < -2.0e9) return -2000000000;
    return static_cast<int>(x);
}

int decd_ph(const char *str, float *pres, float *hght)
{
    int pp = 0, hhh = 0;
    const char *p = str;
    if (missing_token(str) || !read_field(p, 2, pp) || pp == 99) return set_missing(pres, hght, -1);
    int pressure = pp > 0 ? pp * 10 : -pp;
    if (pressure == 0) pressure = 1000;
    if (pressure == 920) pressure = 925;
    *pres = static_cast<float>(pressure);
    if (!read_field(p, 3, hhh)) {
        *hght = MISSING_F;
        return -1;
    }
    *hght = restore_height(pressure, hhh);
    return 0;
}

int decd_td(const char *str, float *temp, float *dewpt)
{
    int ttt = 0, dd = 0;
    const char *p = str;
    if (missing_token(str) || !read_field(p, 3, ttt) || ttt == 999) return set_missing(temp, dewpt, -1);
    // An odd tenths digit marks a temperature below zero.
    const double t = ttt % 2 != 0 ? -ttt / 10.0 : ttt / 10.0;
    *temp = static_cast<float>(t);
    if (!read_field(p, 2, dd) || dd == 99 || dd < 0)
        *dewpt = MISSING_F;
    else
        *dewpt = static_cast<float>(dd <= 50 ? t - dd / 10.0 : t - (dd - 50));
    return 0;
}

int decd_wd(const char *str, float *dir, float *spd)
{
    int ddd = 0, ff = 0;
    const char *p = str;
    if (missing_token(str) || !read_field(p, 3, ddd)) return set_missing(dir, spd, -1);
    if (ddd == 999 || ddd < 0 || !read_field(p, 2, ff) || ff < 0) return set_missing(dir, spd, 0);
    // The units digit of the direction above a multiple of five carries the
    // hundreds of the speed.
    const int speed = (ddd % 5) * 100 + ff;
    const int direction = ddd - ddd % 5;
    if (speed > 250 || direction > 360) return set_missing(dir, spd, 0);
    *dir = static_cast<float>(direction);
    *spd = static_cast<float>(speed);
    return 0;
}

int encd_ph(float pres, float hght)
{
    // A height without its pressure cannot be restored: no group.
    if (pres == MISSING_F) return put_missing();
    const int p = trunc_int(pres);
    // Below 1 mb the pressure would be written "-0", which reads as 1000 mb;
    // from 1100 mb (infinity included) PP would read as a pressure below.
    if (p < 1 || !(pres < 1100)) return cannot_encode("Pressure (mb)", pres);
    char pp[16];
    if (pres < 10)
        std::snprintf(pp, sizeof pp, "-%d", p);
    else
        std::snprintf(pp, sizeof pp, "%2.2d", (p % 1000) / 10);
    char buf[40];
    if (hght == MISSING_F) {
        std::snprintf(buf, sizeof buf, "%s/", pp);
        return store(buf);
    }
    // Heights below sea level (at 1000 mb) are written as 500 plus the depth.
    const double h = hght < 0 ? 500.0 - hght : hght;
    const int hhh = pres <= 500 ? (trunc_int(h) % 10000) / 10 : trunc_int(h) % 1000;
    std::snprintf(buf, sizeof buf, "%s%3.3d", pp, hhh);
    return store(buf);
}

int encd_td(float temp, float dewpt)
{
    // A dew point without its temperature cannot be written: no group.
    if (temp == MISSING_F) return put_missing();
    // Even tenths above zero, odd tenths below; 999 is the missing marker,
    // so from -99.8 C down (and from 100 C up) there is no group.
    const int t = trunc_int(10.0 * (static_cast<double>(temp) + 0.01));
    const int ttt = t >= 0 ? t - t % 2 : -t - (-t) % 2 + 1;
    if (ttt > TTT_MAX) return cannot_encode("Temperature (C)", temp);
    int dd = 99;
    if (dewpt != MISSING_F) {
        // Depression in tenths up to 4.9 C, whole degrees plus 50 from 6 C,
        // 5.x C written as 50.  A dew point above the temperature is written
        // as no depression; one of 49 C and more has no dd (99 is the missing
        // marker, 100 a third digit) and is written missing.
        dd = trunc_int(10.0 * (static_cast<double>(temp) - dewpt + 0.01));
        if (dd >= 60)
            dd = dd / 10 + 50;
        else if (dd >= 50)
            dd = 50;
        if (dd < 0) dd = 0;
        if (dd > DD_MAX) {
            MESS_print(WARN, "UPA_write: Dew point depression (C) %g cannot be written in its group: dew point "
                             "written missing\n",
                       static_cast<double>(temp) - dewpt);
            dd = 99;
        }
    }
    return put_group(ttt, dd);
}

int encd_wd(float dir, float spd)
{
    if (dir < 0 || spd < 0) return put_missing();
    const int s = trunc_int(spd + 0.01);
    const int d = trunc_int(dir + 2.5) / 5 * 5;
    // The reader takes no speed above 250 knots nor a direction above 360
    // degrees (and from 500 knots the hundreds would change the direction).
    if (s > SPEED_MAX) return cannot_encode("Wind speed (knots)", spd);
    if (d < 0 || d > 360) return cannot_encode("Wind direction (degrees)", dir);
    return put_group(d + s / 100, s % 100);
}

}  // namespace ua_read_intern
