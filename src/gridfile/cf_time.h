// Dates of CF time coordinates.  A foreign file without date variables
// may be dated by a time coordinate in CF units ("<unit> since <date>"):
// the open slot keeps that variable (its cf_time_id) and the date of its
// first record (its date), and each field is dated by cf_date.
#pragma once

#include <cstdint>
#include <string>

#include "zev.h"

namespace grd_cdf {

// Seconds from 1970-01-01 00:00 of a date with a full year, in the
// proleptic Gregorian calendar.
int64_t seconds_of(const Date &d);

// The date (full year) of seconds from 1970-01-01 00:00.
Date date_of_seconds(int64_t secs);

// Where the word "since" of CF time units ("hours since 2020-06-01",
// "Hours Since ...", "HOURS SINCE ...") begins: units are read without
// regard to case, as udunits reads them; npos when the units have no
// "since" between blanks.
size_t cf_since(const std::string &units);

// The calendars CF names.
enum class CfCalendar { standard, proleptic_gregorian, julian, noleap, all_leap, day360 };

// A CF time coordinate: its unit (seconds, or months for "months" and
// "years"), reference date and calendar.
struct CfAxis {
    double unit_seconds = 0;            // seconds in one unit; 0 for a unit of months
    int unit_months = 0;                // months in one unit ("months" 1, "years" 12)
    Date ref{};                         // reference date, full year
    CfCalendar calendar = CfCalendar::standard;
};

// Reads a time coordinate's "units" ("<unit> since <reference date>") and
// "calendar" attributes ("" when absent).  False when the coordinate cannot
// be dated, with the reason in `why` (naming the units or the calendar).
bool cf_time_axis(const std::string &units, const std::string &calendar, CfAxis *axis, std::string *why);

// How a CF time value dates a field.  The time code holds forecast hours
// below 800 exactly; its day and month forms (800 + n, 900 + n) are turned
// into valid times by the labels as if they were hours, so they are not
// used.  An offset of whole hours from 0 to 799 from a reference on the
// hour keeps the reference as the run and the offset as the forecast time;
// any other offset dates the field at the reference plus the offset, as an
// analysis.
struct CfDate {
    Date base{};                        // run (base) date, full year
    int time = 0;                       // forecast hours
};

// The run and forecast time of time value `value` on `axis`; false when the
// value cannot be dated (not finite, or too far from the reference).
bool cf_date(const CfAxis &axis, double value, CfDate *out);

}  // namespace grd_cdf
