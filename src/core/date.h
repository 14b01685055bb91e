// core/date: dates, seconds since 1970-01-01 00:00 UTC, day numbers, the
// current time, the label time zone, and the date labels built from them.
#pragma once

#include <cstdint>
#include <cstddef>
#include <ctime>
#include "zev.h"

// ---- month names ----

// Upper-case three-letter name ("JAN") of months 1 to 12, else "".
const char *DATE_month(int month);
// Lower-case three-letter name ("jan") of months 1 to 12, else "".
const char *DATE_month_lower(int month);
// Full name ("January") of months 1 to 12, else "".
const char *DATE_month_long(int month);

// ---- the Date record ----

// Sets all eight fields to -9999; returns 0.
int DATE_init(Date *date);
// Prints "Y/M/D hh:mm:ss\n" at `level`; returns 0.
int DATE_print(M_type level, const Date *date);
// 1 for a Gregorian leap year, else 0.
int DATE_is_leap(int year);

// ---- seconds since 1970 ----

// Seconds since 1970-01-01 00:00 UTC.  Repairs the date in place first: a
// negative year becomes 1980, two- and three-digit years are moved into
// 1950..2049 / 1900+, out-of-range month, day, hour, minute and second are
// reset.  Every fourth year counts as a leap year (exact 1901 to 2099).
// `jday` and `wday` are neither read nor changed.
int64_t DATE_num_sec(Date *date);
// DATE_num_sec of the C library time record (tm_year is years since 1900).
int64_t DATE_num_sec_tm(const struct tm *datim);
// Fills all eight fields with the UTC date of *secs (the current time when
// `secs` is NULL); returns 0.
int DATE_get_gmdate(const long *secs, Date *date);
// The same in the local time zone of the C library; returns 0.
int DATE_get_localdate(const long *secs, Date *date);

// ---- the current time ----

// Stores the current time in *secs (when not NULL) and returns it.
long DATE_get_time(long *secs);
// C library UTC / local time record of *secs (the current time when NULL);
// the record is overwritten by the next call.
struct tm *DATE_get_gmtime(const long *secs);
struct tm *DATE_get_localtime(const long *secs);
// The current UTC date; returns 0.
int DATE_get_current_gmdate(Date *date);
// Writes the current UTC time as "24 MAR 15  12:34:56Z" (needs 21 chars);
// returns 0.
int DATE_get_current_str(char *str);
// Prints the DATE_get_current_str text (no newline) at `level`; returns 0.
int DATE_print_current(M_type level);
// Writes the current UTC time as "15-12:34Z" (needs 10 chars); returns 0.
int DATE_get_simple_current_str(char *str);

// ---- day numbers ----

// Day number of a date, 1970-01-01 being day 1.
int DATE_date_days(int year, int month, int day);
// Date of day number `days`; a count below 1 is taken as day 1.  Returns 0.
int DATE_days_date(int days, int *year, int *month, int *day);
// Splits a count of seconds into hours (not wrapped), minutes and seconds;
// a negative count gives 0, 0 and the count.  Returns 1.
int DATE_time_date(int rsecs, int *hour, int *min, int *sec);
// Month and day of day-of-year `julian` (clamped to the year); returns 0.
int DATE_julian_monday(int year, int julian, int *month, int *day);
// Day of year of a date (month clamped to 1..12); returns 0.
int DATE_monday_julian(int year, int month, int day, int *julian);
// Fills one module-owned Date with the values and sec 0 (jday and wday are
// left as they were) and returns it; the next call overwrites it.
Date *DATE_to_struct(int year, int month, int day, int hour, int min);

// ---- label time zone ----

// Sets the label time zone from "[+|-]NAME[:HOURS]": NAME (up to four
// characters) is shown after the hour, HOURS is added to UTC, '+' selects
// 12-hour labels and '-' 12-hour labels followed by the UTC time.  Returns 0.
int DATE_set_TZ(const char *str);
// Offset of the label time zone in seconds.
int DATE_get_tz_off();
// Zone text shown after the hour ("Z" at start).
const char *DATE_get_tz_str();

// ---- date labels ----
// Label buffers: DATE_make_label and DATE_make_label_valid_time need 40
// characters, DATE_make_seq 20, DATE_fhour_label 20; the forecast labels
// need 80 plus the length of the model name.

// Standard label ("12Z 15 MAR 24", shorter when fields are missing) into
// `str`; with a non-zero zone offset the caller's date is repaired in place.
// 0, or -1 when `str` is NULL.
int DATE_make_label(Date *date, char *str);
// "YYYYMMDDhhmm" into `str` after repairing the date in place; 0, or -1
// when `str` is NULL.
int DATE_make_seq(Date *date, char *str);
// Reads "YYYYMMDDhhmm" (fields not read keep their values); 0, or -1 when
// `str` is NULL.
int DATE_decode_seq(const char *str, Date *date);
// Reads a date label into `date` (missing fields -9999, month 0 when no
// month name was read); returns 0.
int DATE_decode_label(const char *str, Date *date);
// Month number of a month name, 0 when none.
int DATE_decode_month(const char *str);
// Forecast length text ("36 hour", "1.5 day", "5 day", "3 month", or "")
// into `str`; `flag` asks for half days for 12 to 60 hours.  Returns `str`.
char *DATE_fhour_label(char *str, int fhour, int flag);
// Label from `format` ('%' codes F f x y m M d h n) into `str`, which holds
// `size` bytes; the text is cut to fit.  0, or -1 when `str` or `format` is
// NULL or `size` is 0.
int DATE_format_label(char *str, size_t size, const char *format, int fhour,
                      const char *model, const Date *date);
// Forecast label from a base time in seconds and model number `model`;
// 0, or -1 when `seconds` is 0 (or `str` is NULL).
int DATE_make_label_for(int fhour, int model, time_t seconds, char *str);
// Forecast label from a base date and model number `model`; returns 0.
int DATE_make_label_for_time(int fhour, int model, const Date *date, char *str);
// Forecast label from a base date and a model text (NULL for none);
// returns 0.
int DATE_make_label_for_time_mod(int fhour, const char *model, const Date *date,
                                 char *str);
// Valid-time label (hour, weekday, day, month, year); returns 0.
int DATE_make_label_valid_time(int fhour, const Date *date, char *str);

// ---- decode window ----

// Sets the window of report times around `date`, from the user's time and
// the "decode_hour" resource; returns 0.
int DATE_set_datim(const Date *date);
// Copies the window's base date; returns 0.
int DATE_get_datim(Date *date);
// Sets the window to `pre` .. `post` minutes around the base; returns 0.
int DATE_set_range(int pre, int post);
// 1 when report time `date` (HHMM) lies in the window, else 0.
int DATE_chk_range(int date);

// ---- test seams ----

// When set, the current time is read from this function instead of the
// system clock.  Pass nullptr to restore the clock.
using DATE_clock = long (*)();
void DATE_set_clock(DATE_clock clock);
// Restores the module's start state: time zone "Z", offset 0, 24-hour
// labels, decode window unset with -15..+10 minutes, system clock.
void DATE_reset();
// DATE_set_datim with `decode_hour` as the text of the "decode_hour"
// resource (NULL when unset).
int DATE_set_datim_text(const Date *date, const char *decode_hour);
