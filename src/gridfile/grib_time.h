// gridfile/grib_time: forecast times of GRIB editions 1 and 2 in the
// package's time codes.  Both editions' product readers count their times
// in the same units (WMO code tables 4 and 4.4) and carry what a time code
// cannot hold in the reference date.
#pragma once

#include "core/date.h"

// A span of time in a GRIB time unit: a fixed number of seconds, or a
// number of calendar months.
struct GRIB_span {
    bool valid = false;     // the unit is known and the count fits
    bool months = false;    // counted in months (months, years, decades, ...)
    long long count = 0;    // seconds, or months
};
// `value` counted in time unit `unit` of code table 4 (edition 1) or 4.4
// (edition 2): minute 0, hour 1, day 2, month 3, year 4, decade 5, normal
// (30 years) 6, century 7, 3, 6 and 12 hours 10 to 12, second 254
// (edition 1) or 13 (edition 2).
GRIB_span GRIB_time_span(int edition, int unit, long long value);
// One part of a time code (VAR_time_code) for a span: whole hours when
// below 800, else whole days as 800 + days (to 99 days), months as 900 +
// months (to 99); -9999 for a span that none of them holds.  *rest gets the
// seconds that the part leaves out (a part of an hour, or of a day), 0 for
// months.
int GRIB_span_code(const GRIB_span &span, long long *rest);
// Moves `date` on by `seconds` (minutes and seconds of forecast times the
// time code cannot hold are carried in the date they are counted from).
void GRIB_shift_date(Date *date, long long seconds);
