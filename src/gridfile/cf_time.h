// Dates of CF time coordinates.  A foreign file without date variables
// may be dated by a time coordinate in CF units ("<unit> since <date>"):
// the open slot keeps that variable (its cf_time_id) and the reference date
// (its date), and each field is dated by cf_date.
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

// Reads CF time units "<unit> since <reference date>": the seconds in one
// unit and the reference date; false for any other text.
bool cf_time_units(const std::string &units, double *unit_seconds, Date *ref);

// How a CF time value dates a field.  The time code holds forecast hours
// below 800 exactly; its day and month forms (800 + n, 900 + n) are turned
// into valid times by the labels as if they were hours, so they are not
// used.  An offset of whole hours from 0 to 799 keeps the reference as the
// run and the offset as the forecast time; any other offset (sub-hour,
// negative, 800 hours or more) dates the field at the reference plus the
// offset, as an analysis; so does every offset from a reference at minutes
// past the hour, whose valid time a forecast label could not show.
struct CfDate {
    int64_t base = 0;                   // run (base) time, seconds from 1970
    int time = 0;                       // forecast hours
};

// The run and forecast time of time value `value` of a coordinate in units
// of `unit_seconds` from reference `ref` (seconds from 1970).
CfDate cf_date(int64_t ref, double value, double unit_seconds);

}  // namespace grd_cdf
