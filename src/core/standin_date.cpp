// Stand-in for the date functions until the date module lands (standard
// label with the "Z" zone only).
#include "core/date.h"

#include <cstdio>

namespace {
const char *const kMonth[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
}

int DATE_julian_monday(int year, int julian, int *month, int *day)
{
    static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = leap(year) ? 366 : 365;
    julian = julian < 1 ? 1 : (julian > max ? max : julian);
    int m = 0;
    for (; m < 11; ++m) {
        int l = len[m] + (m == 1 && leap(year));
        if (julian <= l) break;
        julian -= l;
    }
    *month = m + 1;
    *day = julian;
    return 0;
}

int DATE_make_label(Date *date, char *str)
{
    if (!str) return -1;
    int mon = date->month >= 1 && date->month <= 12 ? date->month : 1;
    std::snprintf(str, 50, "%2.2d%2.2dZ %2d %3s %2.2d", date->hour, date->min, date->day, kMonth[mon - 1],
                  ((date->year % 100) + 100) % 100);
    return 0;
}

int DATE_make_seq(Date *date, char *str)
{
    if (!str) return -1;
    std::snprintf(str, 40, "%4.4d%2.2d%2.2d%2.2d%2.2d", date->year, date->month, date->day, date->hour, date->min);
    return 0;
}
