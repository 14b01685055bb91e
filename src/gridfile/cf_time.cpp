// Dates of CF time coordinates: "<unit> since <reference>" units and the
// date a time value stands for.

#include "gridfile/cf_time.h"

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

// Reads "<unit> since YYYY-MM-DD hh:mm:ss" (the time of day may be left
// out or shortened to hh or hh:mm, a 'T' may stand for the blank, and a 'Z'
// may follow): the seconds in one unit (seconds, minutes, hours or days,
// singular or plural, any case) and the reference date.
bool parse_units(const std::string &units, double *unit_seconds, Date *ref)
{
    char unit[32] = {};
    int year = 0, month = 0, day = 0, hour = 0, min = 0;
    double sec = 0;
    int used = 0;
    if (std::sscanf(units.c_str(), "%31s since %d-%d-%d%n", unit, &year, &month, &day, &used) != 4) return false;
    const char *rest = units.c_str() + used;
    if (*rest == 'T' || *rest == ' ') std::sscanf(rest + 1, "%d:%d:%lf", &hour, &min, &sec);
    std::string u = unit;
    for (char &c : u) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!u.empty() && u.back() == 's') u.pop_back();
    if (u == "second" || u == "sec") *unit_seconds = 1;
    else if (u == "minute" || u == "min") *unit_seconds = 60;
    else if (u == "hour" || u == "hr" || u == "h") *unit_seconds = 3600;
    else if (u == "day") *unit_seconds = 86400;
    else return false;
    if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        min < 0 || min > 59 || !(sec >= 0 && sec < 61))
        return false;
    Date d{};
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.min = min;
    d.sec = static_cast<int>(sec);
    *ref = date_of_seconds(seconds_of(d));
    return true;
}

}  // namespace

bool cf_time_axis(const std::string &units, const std::string &calendar, CfAxis *axis, std::string *why)
{
    *axis = CfAxis{};
    std::string cal = calendar;
    for (char &c : cal) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (cal.empty() || cal == "standard" || cal == "gregorian") axis->calendar = CfCalendar::standard;
    else if (cal == "proleptic_gregorian") axis->calendar = CfCalendar::proleptic_gregorian;
    else {
        *why = "calendar \"" + calendar + "\"";
        return false;
    }
    if (!parse_units(units, &axis->unit_seconds, &axis->ref)) {
        *why = "units \"" + units + "\"";
        return false;
    }
    return true;
}

bool cf_date(const CfAxis &axis, double value, CfDate *out)
{
    const int64_t ref = seconds_of(axis.ref);
    const double offset = value * axis.unit_seconds;
    if (!std::isfinite(offset) || std::fabs(offset) > 1e13) return false;
    const double hours = offset / 3600;
    const double whole = std::round(hours);
    out->time = 0;
    if (ref % 3600 == 0 && std::fabs(hours - whole) * 3600 < 0.5 && whole >= 0 && whole < 800) {
        out->base = axis.ref;
        out->time = static_cast<int>(whole);
        return true;
    }
    out->base = date_of_seconds(ref + static_cast<int64_t>(std::llround(offset)));
    return true;
}

}  // namespace grd_cdf
