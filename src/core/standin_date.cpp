// Stand-in for the date module: the current UTC time as a date text.
#include "core/date.h"

#include <cstdio>
#include <ctime>

int DATE_get_current_str(char *str)
{
    static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::snprintf(str, 24, "%2.2d %s %2.2d  %2.2d:%2.2d:%2.2dZ", tm.tm_year % 100,
                  months[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return 0;
}
