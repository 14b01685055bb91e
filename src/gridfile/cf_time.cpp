// Dates of CF time coordinates: "<unit> since <reference>" units and the
// date a time value stands for.

#include "gridfile/cf_time.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/date.h"

namespace grd_cdf {

// Seconds from 1970-01-01 00:00 of a date with a full year, in the
// proleptic Gregorian calendar (CF's "standard" and "proleptic_gregorian"
// for every date the files hold), exact also before 1901.
int64_t seconds_of(const Date &d)
{
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.min;
    tm.tm_sec = d.sec;
    return static_cast<int64_t>(timegm(&tm));
}

// The date (full year) of seconds from 1970-01-01 00:00.
Date date_of_seconds(int64_t secs)
{
    const long s = static_cast<long>(secs);
    Date d{};
    DATE_get_gmdate(&s, &d);
    return d;
}

namespace {

// ---- calendars ----
//
// Every calendar counts days by a day number; a date is reached from the
// reference by adding whole days to its day number and seconds to its time
// of day.  The standard calendar is the Julian one before 15 October 1582
// and the Gregorian one from then on (the day after 4 October 1582 Julian
// is 15 October 1582 Gregorian), as the Julian Day Numbers of the two give.

constexpr int64_t kGregorianStart = 2299161;  // JDN of 15 October 1582

bool gregorian_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
bool julian_leap(int64_t y) { return y % 4 == 0; }

// Julian Day Number of a Gregorian or Julian calendar date (any year, the
// year before 1 being 0).
int64_t jdn_gregorian(int64_t y, int m, int d)
{
    const int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + (yy >= 0 ? yy / 4 - yy / 100 + yy / 400
                                                         : -((-yy + 3) / 4) + (-yy + 99) / 100 - (-yy + 399) / 400) -
           32045;
}
int64_t jdn_julian(int64_t y, int m, int d)
{
    const int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + (yy >= 0 ? yy / 4 : -((-yy + 3) / 4)) - 32083;
}

void from_jdn_gregorian(int64_t j, int64_t *y, int *m, int *d)
{
    const int64_t a = j + 32044;
    const int64_t b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
    const int64_t dd = (4 * c + 3) / 1461, e = c - 1461 * dd / 4, mm = (5 * e + 2) / 153;
    *d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    *m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    *y = 100 * b + dd - 4800 + mm / 10;
}
void from_jdn_julian(int64_t j, int64_t *y, int *m, int *d)
{
    const int64_t c = j + 32082;
    const int64_t dd = (4 * c + 3) / 1461, e = c - 1461 * dd / 4, mm = (5 * e + 2) / 153;
    *d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    *m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    *y = dd - 4800 + mm / 10;
}

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days in month m of year y.
int month_days(CfCalendar cal, int64_t y, int m)
{
    switch (cal) {
    case CfCalendar::day360: return 30;
    case CfCalendar::noleap: return kMonthDays[m - 1];
    case CfCalendar::all_leap: return m == 2 ? 29 : kMonthDays[m - 1];
    case CfCalendar::julian: return m == 2 && julian_leap(y) ? 29 : kMonthDays[m - 1];
    case CfCalendar::proleptic_gregorian: return m == 2 && gregorian_leap(y) ? 29 : kMonthDays[m - 1];
    case CfCalendar::standard: break;
    }
    return m == 2 && (y < 1583 ? julian_leap(y) : gregorian_leap(y)) ? 29 : kMonthDays[m - 1];
}

// Day number of year y, month m, day d in the calendar (days past the end
// of the month run on into the next).
int64_t day_number(CfCalendar cal, int64_t y, int m, int d)
{
    switch (cal) {
    case CfCalendar::day360: return y * 360 + (m - 1) * 30 + d - 1;
    case CfCalendar::noleap:
    case CfCalendar::all_leap: {
        int64_t n = y * (cal == CfCalendar::noleap ? 365 : 366) + d - 1;
        for (int k = 1; k < m; ++k) n += month_days(cal, y, k);
        return n;
    }
    case CfCalendar::julian: return jdn_julian(y, m, 1) + d - 1;
    case CfCalendar::proleptic_gregorian: return jdn_gregorian(y, m, 1) + d - 1;
    case CfCalendar::standard: break;
    }
    const int64_t j = jdn_gregorian(y, m, 1) + d - 1;
    return j >= kGregorianStart ? j : jdn_julian(y, m, 1) + d - 1;
}

void from_day_number(CfCalendar cal, int64_t n, int64_t *y, int *m, int *d)
{
    auto floor_div = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    switch (cal) {
    case CfCalendar::day360: {
        *y = floor_div(n, 360);
        const int64_t r = n - *y * 360;
        *m = static_cast<int>(r / 30) + 1;
        *d = static_cast<int>(r % 30) + 1;
        return;
    }
    case CfCalendar::noleap:
    case CfCalendar::all_leap: {
        const int len = cal == CfCalendar::noleap ? 365 : 366;
        *y = floor_div(n, len);
        int64_t r = n - *y * len;
        int k = 1;
        while (r >= month_days(cal, *y, k)) r -= month_days(cal, *y, k++);
        *m = k;
        *d = static_cast<int>(r) + 1;
        return;
    }
    case CfCalendar::julian: from_jdn_julian(n, y, m, d); return;
    case CfCalendar::proleptic_gregorian: from_jdn_gregorian(n, y, m, d); return;
    case CfCalendar::standard: break;
    }
    if (n >= kGregorianStart) from_jdn_gregorian(n, y, m, d);
    else from_jdn_julian(n, y, m, d);
}

// Dates the axis can give: four-digit labels and full years from 1 on.
constexpr int64_t kFirstYear = 1, kLastYear = 9999;

// The date `days` days and `secs` seconds after the reference; false when
// it falls outside the years a date can hold.
bool shifted(CfCalendar cal, const Date &ref, int64_t days, int64_t secs, Date *out)
{
    int64_t sod = secs + ref.hour * 3600 + ref.min * 60 + ref.sec;
    const int64_t carry = sod / 86400 - (sod % 86400 < 0 ? 1 : 0);
    sod -= carry * 86400;
    int64_t y = 0;
    int m = 1, d = 1;
    from_day_number(cal, day_number(cal, ref.year, ref.month, ref.day) + days + carry, &y, &m, &d);
    if (y < kFirstYear || y > kLastYear) return false;
    Date r{};
    r.year = static_cast<int>(y);
    r.month = m;
    r.day = d;
    r.hour = static_cast<int>(sod / 3600);
    r.min = static_cast<int>(sod % 3600 / 60);
    r.sec = static_cast<int>(sod % 60);
    r.jday = static_cast<int>(day_number(cal, y, m, d) - day_number(cal, y, 1, 1)) + 1;
    // The day of the week of the Gregorian or Julian day; the other
    // calendars have none that a label could show, so it is that of the
    // Gregorian date of the same numbers.
    const int64_t j = cal == CfCalendar::julian ? jdn_julian(y, m, d)
                      : cal == CfCalendar::standard ? day_number(cal, y, m, d)
                                                      : jdn_gregorian(y, m, std::min(d, 28)) + std::max(d - 28, 0);
    r.wday = static_cast<int>(((j + 1) % 7 + 7) % 7);
    *out = r;
    return true;
}

// Reads "<unit> since YYYY-MM-DD hh:mm:ss" (the time of day may be left
// out or shortened to hh or hh:mm, a 'T' may stand for the blank, and a 'Z'
// or a zone name may follow): the unit, and the reference date, any year
// from 1 on.
bool parse_units(const std::string &units, CfAxis *axis)
{
    char unit[32] = {};
    int year = 0, month = 0, day = 0, hour = 0, min = 0;
    double sec = 0;
    int used = 0;
    // The word "since" in whatever case it is written.
    const size_t at = cf_since(units);
    if (at == std::string::npos) return false;
    const std::string plain = units.substr(0, at) + "since" + units.substr(at + 5);
    if (std::sscanf(plain.c_str(), " %31s since %d-%d-%d%n", unit, &year, &month, &day, &used) != 4) return false;
    const char *rest = plain.c_str() + used;
    if (*rest == 'T' || *rest == ' ') std::sscanf(rest + 1, "%d:%d:%lf", &hour, &min, &sec);
    std::string u = unit;
    for (char &c : u) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (u.size() > 1 && u.back() == 's') u.pop_back();
    if (u == "second" || u == "sec") axis->unit_seconds = 1;
    else if (u == "minute" || u == "min") axis->unit_seconds = 60;
    else if (u == "hour" || u == "hr" || u == "h") axis->unit_seconds = 3600;
    else if (u == "day") axis->unit_seconds = 86400;
    else if (u == "month") axis->unit_months = 1;
    else if (u == "year") axis->unit_months = 12;
    else return false;
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
        day > month_days(axis->calendar, year, month) || hour < 0 || hour > 23 || min < 0 || min > 59 ||
        !(sec >= 0 && sec < 60))
        return false;
    // The reference as the calendar numbers it (weekday and day of year
    // filled in).
    Date r{};
    r.year = year;
    r.month = month;
    r.day = day;
    r.hour = hour;
    r.min = min;
    r.sec = static_cast<int>(sec);
    return shifted(axis->calendar, r, 0, 0, &axis->ref);
}

}  // namespace

size_t cf_since(const std::string &units)
{
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    for (size_t i = 1; i + 5 < units.size(); ++i)
        if (blank(units[i - 1]) && blank(units[i + 5]) && strncasecmp(units.c_str() + i, "since", 5) == 0) return i;
    return std::string::npos;
}

bool cf_time_axis(const std::string &units, const std::string &calendar, CfAxis *axis, std::string *why)
{
    *axis = CfAxis{};
    std::string cal = calendar;
    for (char &c : cal) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (cal.empty() || cal == "standard" || cal == "gregorian") axis->calendar = CfCalendar::standard;
    else if (cal == "proleptic_gregorian") axis->calendar = CfCalendar::proleptic_gregorian;
    else if (cal == "julian") axis->calendar = CfCalendar::julian;
    else if (cal == "noleap" || cal == "365_day") axis->calendar = CfCalendar::noleap;
    else if (cal == "all_leap" || cal == "366_day") axis->calendar = CfCalendar::all_leap;
    else if (cal == "360_day") axis->calendar = CfCalendar::day360;
    else {
        *why = "calendar \"" + calendar + "\"";
        return false;
    }
    if (!parse_units(units, axis)) {
        *why = "units \"" + units + "\"";
        return false;
    }
    return true;
}

bool cf_date(const CfAxis &axis, double value, CfDate *out)
{
    if (!std::isfinite(value)) return false;
    CfDate c;
    if (axis.unit_months != 0) {
        // Months and years as the calendar counts them: the whole months
        // move the month and keep the day and the time of day (a day past
        // the month's end runs on into the next), and the fraction is that
        // share of the days of the month reached.
        const double months = value * axis.unit_months;
        if (std::fabs(months) > 12.0 * (kLastYear + 1)) return false;
        const double whole = std::floor(months);
        const int64_t target = static_cast<int64_t>(axis.ref.year) * 12 + (axis.ref.month - 1) +
                               static_cast<int64_t>(whole);
        const int64_t y = target >= 0 ? target / 12 : -((-target + 11) / 12);
        const int m = static_cast<int>(target - y * 12) + 1;
        if (y < kFirstYear || y > kLastYear) return false;
        const double frac_secs = (months - whole) * month_days(axis.calendar, y, m) * 86400.0;
        Date start = axis.ref;
        start.year = static_cast<int>(y);
        start.month = m;
        start.day = 1;
        if (!shifted(axis.calendar, start, axis.ref.day - 1, std::llround(frac_secs), &c.base)) return false;
        *out = c;
        return true;
    }
    const double offset = value * axis.unit_seconds;
    // Beyond about 27,000 years every offset is outside the dates a label
    // can hold; refusing it here keeps the arithmetic in range.
    if (std::fabs(offset) > 1e12) return false;
    const int64_t secs = std::llround(offset);
    const double hours = offset / 3600;
    const double whole = std::round(hours);
    // An offset of whole hours from 0 to 799 from a reference on the hour
    // is a forecast of the reference run, where the labels' own hour
    // arithmetic gives the same valid time: in the Gregorian calendar.
    const bool gregorian = axis.calendar == CfCalendar::proleptic_gregorian ||
                           (axis.calendar == CfCalendar::standard && axis.ref.year > 1582);
    if (gregorian && axis.ref.min == 0 && axis.ref.sec == 0 && std::fabs(hours - whole) * 3600 < 0.5 && whole >= 0 &&
        whole < 800) {
        Date end;
        if (!shifted(axis.calendar, axis.ref, 0, secs, &end)) return false;
        c.base = axis.ref;
        c.time = static_cast<int>(whole);
        *out = c;
        return true;
    }
    const int64_t days = secs / 86400;
    if (!shifted(axis.calendar, axis.ref, days, secs - days * 86400, &c.base)) return false;
    *out = c;
    return true;
}

}  // namespace grd_cdf
