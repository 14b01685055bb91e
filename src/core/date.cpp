// Dates and time arithmetic: the Date record, month names, seconds since
// 1970-01-01 00:00 UTC both ways, day numbers, days of the year, the current
// time and the time zone that the date labels show.
#include "core/date.h"
#include "core/date_intern.h"
#include "core/mess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *months[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char *months_lc[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const char *months_long[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};
constexpr const char *day_of_week[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Entry k: days before month k+1.
constexpr int num_day[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
// With 29 February counted, the entries from index 2 on are one larger than in num_day.
// DATE_num_sec and DATE_date_days do not use this table; they take num_day and add the leap day
// through leap_days.
constexpr int num_day_leap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Module state shared by the functions below and, through DATE_get_tz_str, DATE_get_tz_off and
// date_intern::tz_pm, by the date labels. DATE_reset puts it back to these start values.
struct State {
    char tz_str[7] = "Z";   // zone text after the hour
    int tz_off = 0;         // seconds added to UTC for labels
    int tz_pm = 0;          // 0 24-hour, 1 AM/PM, -1 AM/PM and UTC in brackets
    // Null means the system time.
    DATE_clock clock = nullptr;
    // Storage behind the pointer that DATE_to_struct returns.
    Date to_struct = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
};
State st;

bool valid_month(int month) { return month >= 1 && month <= 12; }

// Leap days since 1970 before the given month, counting every fourth year
// as a leap year.
long long leap_days(int year, int month)
{
    // The constant 17 makes 1970 come out as 0. For 1972 the quotient is 18, giving 1 from March
    // on; in January and February the next line takes that day off again because 29 February is
    // still ahead.
    long long l = (year - 1900) / 4 - 17;
    if ((month == 1 || month == 2) && year % 4 == 0) --l;
    return l;
}

// Current time for the functions that accept a null `secs`, so a clock set with DATE_set_clock
// governs them too.
long now()
{
    if (st.clock) return st.clock();
    return static_cast<long>(std::time(nullptr));
}

// struct tm counts years from 1900 and months and days of the year from 0, while Date holds the
// full year and counts both from 1. The weekday keeps 0 for Sunday.
void fill_date(const struct tm &t, Date *date)
{
    date->year = t.tm_year + 1900;
    date->month = t.tm_mon + 1;
    date->day = t.tm_mday;
    date->jday = t.tm_yday + 1;
    date->wday = t.tm_wday;
    date->hour = t.tm_hour;
    date->min = t.tm_min;
    date->sec = t.tm_sec;
}

}  // namespace

namespace date_intern {
int tz_pm() { return st.tz_pm; }
const char *weekday(int wday) { return wday >= 0 && wday < 7 ? day_of_week[wday] : ""; }
}  // namespace date_intern

// A month outside 1 to 12 gives an empty text rather than null, so callers may pass the result
// straight to a %s.
const char *DATE_month(int month) { return valid_month(month) ? months[month - 1] : ""; }
const char *DATE_month_lower(int month) { return valid_month(month) ? months_lc[month - 1] : ""; }
const char *DATE_month_long(int month) { return valid_month(month) ? months_long[month - 1] : ""; }

int DATE_init(Date *date)
{
    if (date) *date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    return 0;
}

int DATE_print(M_type level, const Date *date)
{
    if (!date) return 0;
    MESS_print(level, "%d/%d/%d %2.2d:%2.2d:%2.2d\n", date->year, date->month, date->day,
               date->hour, date->min, date->sec);
    return 0;
}

int DATE_is_leap(int year) { return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 1 : 0; }

// Repairs the caller's record in place before counting, so after the call `date` holds the values
// that were used. Missing fields are negative and fall to the defaults: year 1980, month and day
// 1, time 0. Day 0 is let through and means the last day of the month before.
int64_t DATE_num_sec(Date *date)
{
    if (!date) return 0;
    if (date->year < 0) date->year = 1980;
    // The order of the year tests matters: 25 becomes 2025 and then fails the next test, 99
    // becomes 1999, and a count from 1900 such as 125 becomes 2025.
    if (date->year < 50) date->year += 2000;
    if (date->year < 200) date->year += 1900;
    if (!valid_month(date->month)) date->month = 1;
    if (date->day < 0 || date->day > 31) date->day = 1;
    if (date->hour < 0 || date->hour > 23) date->hour = 0;
    if (date->min < 0 || date->min > 59) date->min = 0;
    if (date->sec < 0 || date->sec > 59) date->sec = 0;

    int64_t s = date->sec + 60LL * date->min + 3600LL * date->hour;
    // For 1 March 1972 this adds 59 days before the month, 1 leap day and 2 years of 365 days, 790
    // days in all.
    s += 86400LL * (date->day - 1) + 86400LL * num_day[date->month - 1];
    s += 86400LL * leap_days(date->year, date->month);
    s += 31536000LL * (date->year - 1970);
    return s;
}

int64_t DATE_num_sec_tm(const struct tm *datim)
{
    // The repairs of DATE_num_sec fall on a local Date, so `datim` stays unchanged. tm_year is
    // passed as it is and relies on the short-year rules there.
    if (!datim) return 0;
    Date d = {datim->tm_year, datim->tm_mon + 1, datim->tm_mday, MISSING, MISSING,
              datim->tm_hour, datim->tm_min, datim->tm_sec};
    return DATE_num_sec(&d);
}

// A null `secs` means the current time. The return value is 0 even when the conversion fails;
// failure shows as missing fields in `date`.
int DATE_get_gmdate(const long *secs, Date *date)
{
    if (!date) return 0;
    time_t t = secs ? static_cast<time_t>(*secs) : static_cast<time_t>(now());
    struct tm tm_buf {};
    if (!gmtime_r(&t, &tm_buf)) {
        DATE_init(date);
        return 0;
    }
    fill_date(tm_buf, date);
    return 0;
}

// Uses the time zone of the process, not the label offset set by DATE_set_TZ.
int DATE_get_localdate(const long *secs, Date *date)
{
    if (!date) return 0;
    time_t t = secs ? static_cast<time_t>(*secs) : static_cast<time_t>(now());
    struct tm tm_buf {};
    if (!localtime_r(&t, &tm_buf)) {
        DATE_init(date);
        return 0;
    }
    fill_date(tm_buf, date);
    return 0;
}

long DATE_get_time(long *secs)
{
    long t = now();
    if (secs) *secs = t;
    return t;
}

// The result points to a static buffer that the next call overwrites. It is null when the
// conversion fails.
struct tm *DATE_get_gmtime(const long *secs)
{
    static struct tm result;
    time_t t = secs ? static_cast<time_t>(*secs) : static_cast<time_t>(now());
    return gmtime_r(&t, &result);
}

struct tm *DATE_get_localtime(const long *secs)
{
    static struct tm result;
    time_t t = secs ? static_cast<time_t>(*secs) : static_cast<time_t>(now());
    return localtime_r(&t, &result);
}

int DATE_get_current_gmdate(Date *date) { return DATE_get_gmdate(nullptr, date); }

// `str` needs room for 21 bytes: 20 characters such as "25 JAN 05  12:00:00Z", two-digit year
// first, and the terminator.
int DATE_get_current_str(char *str)
{
    if (!str) return 0;
    Date d;
    DATE_get_gmdate(nullptr, &d);
    std::snprintf(str, 21, "%2.2d %s %2.2d  %2.2d:%2.2d:%2.2dZ", d.year % 100, DATE_month(d.month),
                  d.day, d.hour, d.min, d.sec);
    return 0;
}

int DATE_print_current(M_type level)
{
    char str[32];
    DATE_get_current_str(str);
    MESS_print(level, "%s", str);
    return 0;
}

// `str` needs room for 10 bytes, as in "05-12:30Z".
int DATE_get_simple_current_str(char *str)
{
    if (!str) return 0;
    Date d;
    DATE_get_gmdate(nullptr, &d);
    std::snprintf(str, 10, "%2.2d-%2.2d:%2.2dZ", d.day, d.hour, d.min);
    return 0;
}

// The count starts at 1 for 1 January 1970, so 1 March 1972 gives 791. An invalid month adds no
// days for months.
int DATE_date_days(int year, int month, int day)
{
    int before = valid_month(month) ? num_day[month - 1] : 0;
    return static_cast<int>(day + before + leap_days(year, month) + 365LL * (year - 1970));
}

// Inverse of DATE_date_days: takes off whole years, then finds the month. Day 791 leaves 61 in
// 1972; 61 is above 60 but not above 91, which makes it 1 March. Null outputs are skipped.
int DATE_days_date(int days, int *year, int *month, int *day)
{
    // The day count starts at 1; anything below would find no month.
    if (days < 1) days = 1;
    int y = 1970;
    for (;;) {
        int len = DATE_is_leap(y) ? 366 : 365;
        if (days <= len) break;
        days -= len;
        ++y;
    }
    const int *table = (y % 4 == 0) ? num_day_leap : num_day;
    int k = 1;
    while (k < 12 && days > table[k]) ++k;
    if (year) *year = y;
    if (month) *month = k;
    if (day) *day = days - table[k - 1];
    return 0;
}

// Hours are not limited to 23: 90061 gives 25 h, 1 min, 1 s. A negative count is handed back
// unchanged in `sec` with hour and minute 0.
int DATE_time_date(int rsecs, int *hour, int *min, int *sec)
{
    int h = 0, m = 0, s = rsecs;
    if (rsecs >= 0) {
        h = rsecs / 3600;
        m = (rsecs % 3600) / 60;
        s = rsecs % 60;
    }
    if (hour) *hour = h;
    if (min) *min = m;
    if (sec) *sec = s;
    return 1;
}

// `julian` is clipped to the length of the year. Day 60 of a leap year stops at February, because
// 60 is not below 60, and gives the 29th.
int DATE_julian_monday(int year, int julian, int *month, int *day)
{
    const bool leap = DATE_is_leap(year);
    const int *table = leap ? num_day_leap : num_day;
    const int last = leap ? 366 : 365;
    if (julian < 1) julian = 1;
    if (julian > last) julian = last;
    int k = 1;
    while (k < 12 && table[k] < julian) ++k;
    if (month) *month = k;
    if (day) *day = julian - table[k - 1];
    return 0;
}

// The month is clipped to 1 to 12, but the day is added as given.
int DATE_monday_julian(int year, int month, int day, int *julian)
{
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    const int *table = DATE_is_leap(year) ? num_day_leap : num_day;
    if (julian) *julian = table[month - 1] + day;
    return 0;
}

// Returns the shared record in the module state, so a later call changes what an earlier pointer
// shows. Day of the year and weekday are not computed here.
Date *DATE_to_struct(int year, int month, int day, int hour, int min)
{
    Date &d = st.to_struct;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.min = min;
    d.sec = 0;
    return &d;
}

// Reads an optional sign, a zone name of up to four characters and an optional colon with the
// offset in hours. "-EST:-5" gives the AM/PM form with UTC in brackets, the text " EST" and an
// offset of -18000 seconds. Without a sign the AM/PM mode stays as it was.
int DATE_set_TZ(const char *str)
{
    if (!str) return 0;
    const char *p = str;
    if (*p == '-') {
        st.tz_pm = -1;
        ++p;
    } else if (*p == '+') {
        st.tz_pm = 1;
        ++p;
    }
    st.tz_str[0] = ' ';
    int n = 0;
    while (n < 4 && p[n] && p[n] != ':') {
        st.tz_str[1 + n] = p[n];
        ++n;
    }
    st.tz_str[1 + n] = '\0';

    // Cleared first, so a text without a colon gives offset 0 instead of keeping the previous one.
    st.tz_off = 0;
    if (const char *colon = std::strchr(p, ':')) {
        float hours = std::strtof(colon + 1, nullptr);
        // Keep the conversion to int defined for absurd or non-numeric hours.
        if (!std::isfinite(hours)) hours = 0.0f;
        // 500000 hours are 1.8e9 seconds, which still fits a 32-bit int.
        hours = std::clamp(hours, -500000.0f, 500000.0f);
        st.tz_off = static_cast<int>(3600.0f * hours);
    }
    return 0;
}

int DATE_get_tz_off() { return st.tz_off; }

const char *DATE_get_tz_str() { return st.tz_str; }

void DATE_set_clock(DATE_clock clock) { st.clock = clock; }

// Drops an installed clock as well, and puts the decode window in date_label.cpp back to its start
// state.
void DATE_reset()
{
    st = State();
    date_intern::reset_window();
}
