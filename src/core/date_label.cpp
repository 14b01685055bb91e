// Date labels: a Date as a short text and back, the sequence form
// YYYYMMDDhhmm, forecast and valid-time labels built from a packed time
// code, and the window that decides whether a report time lies close enough
// to a base date.
#include "core/date.h"
#include "core/date_intern.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/var_tool.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The parts of a packed forecast time code.
struct TimeCode {
    int op;     // operation
    int start;  // start hours
    int end;    // end hours, -9999 when the code is missing
    int shown;  // length shown in labels: end below op 6, else start
};

// Takes the code apart by decimal digits: three for the end, three for the start, the rest for the
// operation. 3012024 gives operation 3, start 12, end 24 and shows 24; 6012024 shows the start,
// 12. A plain 24 is operation 0 with start 0 and end 24. A missing code keeps operation and start
// 0, with end and shown missing.
TimeCode split_time(int fhour)
{
    TimeCode t{0, 0, MISSING, MISSING};
    if (fhour != MISSING) {
        t.op = fhour / 1000000;
        t.start = (fhour % 1000000) / 1000;
        t.end = fhour % 1000;
        // A bare day or month unit without a count means no length.
        if (t.start == 800 || t.start == 900) t.start = 0;
        if (t.end == 800 || t.end == 900) t.end = 0;
    }
    t.shown = t.op < 6 ? t.end : t.start;
    return t;
}

bool length_shown(int shown) { return shown != 0 && shown != MISSING; }

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a stack buffer first; vsnprintf reports the full length, so a longer text gets a
// second pass into a string of that size. The argument list is used up by the first pass and has
// to be started again. The extra byte for the terminator is cut off at the end.
std::string format(const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Copies the text with its terminator and no bound; `str` must have room for the whole label.
void put(char *str, const std::string &text) { std::memcpy(str, text.c_str(), text.size() + 1); }

int two_digit_year(int year) { return year % 100; }

// Hour text of a label: `h` and `m` in the label zone, `uh` and `um` in UTC
// for the bracket of the -1 zone mode.  `nolead` drops the leading zero of
// the 24-hour form.
std::string hour_text(int h, int m, bool with_min, bool nolead, int uh, int um)
{
    // With zone text " EST", hour 15 gives "15 EST" in mode 0, "3 PM EST" in mode 1 and, for UTC
    // hour 20, "3 PM EST [20Z]" in mode -1. Hour 0 falls to the last branch and reads 12 AM.
    // `nolead` has no effect when minutes are shown or in the AM/PM modes.
    const char *tz = DATE_get_tz_str();
    const int pm = date_intern::tz_pm();
    std::string s;
    if (pm == 0) {
        if (with_min)
            s = format("%2.2d%2.2d%s", h, m, tz);
        else
            s = format(nolead ? "%d%s" : "%2.2d%s", h, tz);
    } else if (with_min) {
        if (h >= 13 && h <= 23)
            s = format("%d:%2.2d PM%s", h - 12, m, tz);
        else if (h == 12)
            s = format("12:%2.2d PM%s", m, tz);
        else if (h >= 1 && h <= 11)
            s = format("%d:%2.2d AM%s", h, m, tz);
        else
            s = format("12:%2.2d AM%s", m, tz);
    } else {
        if (h >= 13 && h <= 23)
            s = format("%d PM%s", h - 12, tz);
        else if (h == 12)
            s = format("12 PM%s", tz);
        else if (h >= 1 && h <= 11)
            s = format("%d AM%s", h, tz);
        else
            s = format("12 AM%s", tz);
    }
    if (pm == -1) s += with_min ? format(" [%2.2d%2.2dZ]", uh, um) : format(" [%2.2dZ]", uh);
    return s;
}

// The UTC date of a valid time and the same time in the label zone.
void valid_dates(int64_t valid, Date *utc, Date *shown)
{
    // The label zone is made by adding the fixed offset and converting as UTC, so the time zone of
    // the process plays no part. Day and weekday in `shown` therefore follow the label zone and
    // may differ from those in `utc`.
    long v = static_cast<long>(valid);
    long s = static_cast<long>(valid + DATE_get_tz_off());
    DATE_get_gmdate(&v, utc);
    DATE_get_gmdate(&s, shown);
}

// Repair of a base date before a forecast label is built.
Date repaired_base(const Date *date)
{
    // Works on a copy, leaving the caller's date alone. A missing hour is kept, because
    // DATE_make_label writes a shorter label for it; a missing day or month becomes 1 and a
    // missing year 1980.
    Date d = *date;
    if (d.hour != MISSING && (d.hour < 0 || d.hour > 23)) d.hour = 0;
    if (d.day < 1 || d.day > 31) d.day = 1;
    if (d.month < 1 || d.month > 12) d.month = 1;
    if (d.year < 0) d.year = 1980;
    return d;
}

// A missing code adds nothing, so the valid time is then the base time.
int64_t end_seconds(const TimeCode &t) { return t.end == MISSING ? 0 : 3600LL * t.end; }

// ---- decode window ----

struct Window {
    // The base date that DATE_get_datim returns; the "cu-K" texts can move it to another day.
    Date file_date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    // Seconds since 1970 UTC for the base and both window ends. DATE_set_datim_text computes them
    // from the fields around them, and DATE_chk_range reads them.
    int64_t base = 0;
    int64_t begin = 0;
    int64_t end = 0;
    int min_pre = -15;   // minutes before the base
    int min_post = 10;   // minutes after the base
};
Window win;

// A negative hour or minute -(100 * O + S) stands for the base value
// rounded down to a multiple of S, plus O.
int round_negative(int value, int base)
{
    // For -306 the step is 6 and the offset 3, so base hour 14 rounds down to 12 and gives 15.
    // Values of 0 or more and missing ones pass unchanged. A step of 0 gives missing, which makes
    // the caller keep the field of the base date. A missing base counts as 0.
    if (value == MISSING || value >= 0) return value;
    int code = -value;
    int step = code % 100;
    int offset = code / 100;
    if (step == 0) return MISSING;
    if (base == MISSING || base < 0) base = 0;
    return base / step * step + offset;
}

// Reads a "decode_hour" text; sets the decode time and the window minutes.
void read_decode_hour(const char *text, int *dh, int *dm)
{
    // Starts from the present window and the caller's time, so parts the text leaves out keep
    // their values. A text of no known form returns early without changing anything.
    int pre = win.min_pre, post = win.min_post;
    int hour = *dh, min = *dm;
    bool time_set = true, range_said = true, known = true;
    int a = 0, b = 0, c = 0, n = 0;

    if (!strnicmp(text, "cu", 2)) {
        const char *rest = text + 2;
        // "cu:cu" keeps both hour and minute of the base date, as in "cu:cu-30+15" for a window
        // from 30 minutes before to 15 after. It must be tested before the plain colon form, which
        // expects a number after the colon.
        if (!strnicmp(text, "cu:cu", 5)) {
            hour = win.file_date.hour;
            min = win.file_date.min;
            if (std::sscanf(text + 5, "-%d+%d", &a, &b) == 2) {
                pre = -a;
                post = b;
            } else {
                range_said = false;
            }
        } else if (rest[0] == ':') {
            // "cu:30-20+5" takes the base hour with minute 30 and a window of -20 to +5. The
            // minute may be negative: "cu:-15" is later rounded by round_negative, so base minute
            // 52 becomes 45.
            n = std::sscanf(rest + 1, "%d-%d+%d", &c, &a, &b);
            if (n < 1) {
                known = false;
            } else {
                hour = win.file_date.hour;
                min = c;
                if (n >= 2) pre = -a;
                if (n >= 3) post = b;
            }
        } else if (rest[0] == '\0') {
            hour = win.file_date.hour;
            min = 0;
            // The order of these three tests tells the forms apart. "cu-3-20+5" yields three
            // numbers here. "cu-30+10" stops after one, since a plus follows, and is read next as
            // a window around the full hour. "cu-3" fails both and means three hours back.
            range_said = false;
        } else if ((n = std::sscanf(rest, "-%d-%d+%d", &c, &a, &b)) >= 2) {
            // cu-K-P+Q (and cu-K-P): moved back K hours, with a window.
            Date d = win.file_date;
            // DATE_num_sec repairs its argument, hence the copy. Going through seconds lets the
            // move cross midnight: 02Z less 3 hours becomes 23Z of the day before, and the whole
            // base date is replaced.
            long back = static_cast<long>(DATE_num_sec(&d) - 3600LL * c);
            DATE_get_gmdate(&back, &win.file_date);
            hour = win.file_date.hour;
            min = win.file_date.min;
            pre = -a;
            if (n == 3) post = b;
        } else if (std::sscanf(rest, "-%d+%d", &a, &b) == 2) {
            hour = win.file_date.hour;
            min = 0;
            pre = -a;
            post = b;
        } else if (std::sscanf(rest, "-%d", &c) == 1) {
            Date d = win.file_date;
            long back = static_cast<long>(DATE_num_sec(&d) - 3600LL * c);
            DATE_get_gmdate(&back, &win.file_date);
            hour = win.file_date.hour;
            min = win.file_date.min;
            range_said = false;
        } else {
            known = false;
        }
    } else if (text[0] == ':') {
        // A leading colon sets just the window, as in ":-30+10"; the decode time stays as the
        // caller passed it.
        n = std::sscanf(text, ":-%d+%d", &a, &b);
        if (n < 1) {
            known = false;
        } else {
            time_set = false;
            pre = -a;
            if (n == 2) post = b;
        }
    } else if ((n = std::sscanf(text, "%d:%d-%d+%d", &hour, &min, &a, &b)) >= 2) {
        if (n >= 3) pre = -a;
        if (n >= 4) post = b;
        range_said = n >= 3;
    } else if ((n = std::sscanf(text, "%d-%d+%d", &hour, &a, &b)) >= 1) {
        min = 0;
        if (n >= 2) pre = -a;
        if (n >= 3) post = b;
        range_said = n >= 2;
    } else {
        known = false;
    }
    if (!known) return;

    if (time_set) {
        *dh = hour;
        *dm = min;
        MESS_print(0xF00, "Decoding for: %2.2d:%2.2dZ\n", hour, min);
    }
    if (range_said) MESS_print(0xF00, "Decoding range: %d +%d mins\n", pre, post);
    // Stores the minutes even when the text named no range; they are then the values already in
    // the window. This has to happen before DATE_set_datim_text works out the window ends.
    DATE_set_range(pre, post);
}

}  // namespace

namespace date_intern {
void reset_window() { win = Window(); }
}  // namespace date_intern

// Writes a shorter label the more fields are missing: the year alone, month and year, day with
// month and year, or the full form such as "12Z  5 JAN 25". A null `str` gives -1, a null `date`
// an empty text.
int DATE_make_label(Date *date, char *str)
{
    if (!str) return -1;
    if (!date) {
        str[0] = '\0';
        return 0;
    }
    Date d = *date;
    int uh = d.hour, um = d.min;
    if (DATE_get_tz_off() != 0) {
        // With a zone offset the date goes through seconds. DATE_num_sec repairs the caller's
        // `date` and fills its missing fields, so the shorter forms below belong to offset 0. The
        // unshifted hour and minute are kept for the UTC bracket.
        long secs = static_cast<long>(DATE_num_sec(date));
        Date utc;
        DATE_get_gmdate(&secs, &utc);
        uh = utc.hour;
        um = utc.min;
        long shifted = secs + DATE_get_tz_off();
        DATE_get_gmdate(&shifted, &d);
    }

    if (d.year < 0) d.year = 1980;
    if (d.month == MISSING) {
        put(str, format("%2.2d", two_digit_year(d.year)));
        return 0;
    }
    if (d.month < 1 || d.month > 12) d.month = 1;
    if (d.day == MISSING) {
        put(str, format("%3s %2.2d", DATE_month(d.month), two_digit_year(d.year)));
        return 0;
    }
    if (d.day < 0 || d.day > 31) d.day = 1;
    if (d.hour == MISSING) {
        put(str, format("%2d %3s %2.2d", d.day, DATE_month(d.month), two_digit_year(d.year)));
        return 0;
    }
    if (d.hour < 0 || d.hour > 23) d.hour = 0;
    // Without an offset the UTC bracket must show the repaired hour, not the one copied before the
    // repair; the minute is treated the same way below.
    if (DATE_get_tz_off() == 0) uh = d.hour;
    if (d.min == MISSING) {
        put(str, format("%s %2d %3s %2.2d", hour_text(d.hour, 0, false, false, uh, 0).c_str(), d.day,
                        DATE_month(d.month), two_digit_year(d.year)));
        return 0;
    }
    if (d.min < 0 || d.min > 59) d.min = 0;
    if (DATE_get_tz_off() == 0) um = d.min;
    put(str, format("%s %2d %3s %2.2d", hour_text(d.hour, d.min, true, false, uh, um).c_str(), d.day,
                    DATE_month(d.month), two_digit_year(d.year)));
    return 0;
}

// Repairs the caller's `date` in place, then writes twelve digits for a four-digit year, such as
// 202501051200. The year is not expanded, so a two-digit year is padded with zeros.
int DATE_make_seq(Date *date, char *str)
{
    if (!str) return -1;
    if (!date) {
        str[0] = '\0';
        return 0;
    }
    if (date->year < 0) date->year = 1980;
    if (date->month < 1 || date->month > 12) date->month = 1;
    if (date->day < 0 || date->day > 31) date->day = 1;
    if (date->hour < 0 || date->hour > 23) date->hour = 0;
    if (date->min < 0 || date->min > 59) date->min = 0;
    put(str, format("%4.4d%2.2d%2.2d%2.2d%2.2d", date->year, date->month, date->day, date->hour,
                    date->min));
    return 0;
}

int DATE_decode_seq(const char *str, Date *date)
{
    if (!str) return -1;
    if (!date) return 0;
    // Fields the text does not reach keep their previous values, and seconds, day of the year and
    // weekday are not touched. The result is 0 however many numbers were read.
    std::sscanf(str, "%4d%2d%2d%2d%2d", &date->year, &date->month, &date->day, &date->hour,
                &date->min);
    return 0;
}

// Tries the label forms in turn, mostly on a tail of fixed length so that text in front of the
// date does not matter: 15 characters for "1230Z  5 JAN 25", 19 for "12:30:00Z  5 JAN 25" and 13
// for "12Z  5 JAN 25". The last form is four numbers: year, month, day, hour.
int DATE_decode_label(const char *str, Date *date)
{
    if (!date) return 0;
    DATE_init(date);
    if (!str) {
        date->month = 0;
        return 0;
    }
    char name[4] = "";
    const size_t len = std::strlen(str);
    Date &d = *date;
    bool numeric = false;

    if (std::sscanf(str, "%2dZ %2d %3s %2d", &d.hour, &d.day, name, &d.year) == 4) {
    } else if (len >= 15 &&
               std::sscanf(str + len - 15, "%2d%2dZ %2d %3s %2d", &d.hour, &d.min, &d.day, name,
                           &d.year) == 5) {
        // A three-digit time such as " 930Z" splits after the first digit.
        if (str[len - 15] == ' ') std::sscanf(str + len - 15, "%1d%2d", &d.hour, &d.min);
    } else if (len >= 19 && std::sscanf(str + len - 19, "%2d:%2d:%2dZ %2d %3s %2d", &d.hour, &d.min,
                                        &d.sec, &d.day, name, &d.year) == 6) {
    } else if (len >= 13 && std::sscanf(str + len - 13, "%2dZ %2d %3s %2d", &d.hour, &d.day, name,
                                        &d.year) == 4) {
    } else if (std::sscanf(str, "%2d %2d %2d %2d", &d.year, &d.month, &d.day, &d.hour) == 4) {
        numeric = true;
    }

    // Two-digit years split at 50: 49 becomes 2049 and 50 becomes 1950, while 125 becomes 2025. A
    // missing year is negative and stays missing.
    if (d.year >= 0 && d.year <= 49)
        d.year += 2000;
    else if (d.year >= 50 && d.year <= 199)
        d.year += 1900;
    // The numeric form has its month already. Otherwise the name decides, and an empty name gives
    // month 0.
    if (!numeric) d.month = DATE_decode_month(name);
    return 0;
}

// F, S, O, N and D settle the month by the first letter alone. January needs the second letter and
// the rest the third: N or L for J, R or Y for M, R or G for A. Letters in between are not
// checked. 0 means no month was recognised.
int DATE_decode_month(const char *str)
{
    if (!str || !str[0]) return 0;
    switch (str[0]) {
    case 'F': case 'f': return 2;
    case 'S': case 's': return 9;
    case 'O': case 'o': return 10;
    case 'N': case 'n': return 11;
    case 'D': case 'd': return 12;
    default: break;
    }
    // The remaining names are told apart by two letters of the same case.
    auto pair = [](char c1, char c2, char u1, char u2) {
        return (c1 == u1 && c2 == u2) ||
               (c1 == std::tolower(static_cast<unsigned char>(u1)) &&
                c2 == std::tolower(static_cast<unsigned char>(u2)));
    };
    const char c0 = str[0], c1 = str[1];
    if (pair(c0, c1, 'J', 'A')) return 1;
    // A one-letter text ends here, before the third character is read past its terminator.
    if (!c1) return 0;
    const char c2 = str[2];
    if (pair(c0, c2, 'J', 'N')) return 6;
    if (pair(c0, c2, 'J', 'L')) return 7;
    if (pair(c0, c2, 'M', 'R')) return 3;
    if (pair(c0, c2, 'M', 'Y')) return 5;
    if (pair(c0, c2, 'A', 'R')) return 4;
    if (pair(c0, c2, 'A', 'G')) return 8;
    return 0;
}

char *DATE_fhour_label(char *str, int fhour, int flag)
{
    if (!str) return str;
    static constexpr const char *halves[5] = {"0.5 day", "1 day", "1.5 day", "2 day", "2.5 day"};
    std::string s;
    if (fhour > 900)
        s = format("%d month", fhour - 900);
    else if (fhour > 800)
        s = format("%d day", fhour - 800);
    else if (flag && fhour >= 12 && fhour <= 60 && fhour % 12 == 0)
        s = halves[fhour / 12 - 1];
    else if (fhour > 60 && fhour % 24 == 0)
        s = format("%d day", fhour / 24);
    else if (fhour > 60 && fhour % 24 == 12)
        s = format("%d.5 day", fhour / 24);
    else if (fhour != 0 && fhour != MISSING)
        s = format("%d hour", fhour);
    put(str, s);
    return str;
}

// Expands the % codes into a string and copies at most `size` - 1 bytes with a terminator; a
// longer text is cut without notice in the return value. A null `str` or format or a zero size
// gives -1.
int DATE_format_label(char *str, size_t size, const char *format_text, int fhour,
                      const char *model, const Date *date)
{
    if (!str || !format_text || size == 0) return -1;
    Date d;
    if (date)
        d = *date;
    else
        DATE_init(&d);
    const TimeCode t = split_time(fhour);

    // Every code writes its whole text and the output moves on by exactly
    // that much, so a missing field can neither leave a gap of unset bytes
    // nor spill over the next field.
    std::string out;
    for (const char *p = format_text; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char code = *++p;
        if (!code) break;
        char buf[24];
        switch (code) {
        // A date without an hour selects the half-day wording.
        case 'F': out += DATE_fhour_label(buf, t.shown, d.hour == MISSING); break;
        case 'f': out += format("%d", fhour); break;
        case 'x': if (model) out += model; break;
        case 'y': out += format("%2.2d", d.year % 100); break;
        case 'm': out += format("%2.2d", d.month); break;
        case 'M': out += format("%3.3s", DATE_month(d.month)); break;
        case 'd': out += format("%2.2d", d.day); break;
        case 'h': if (d.hour != MISSING) out += format("%2.2d", d.hour); break;
        case 'n': if (d.min != MISSING) out += format("%2.2d", d.min); break;
        // An unknown code stands for itself, which is how %% yields a percent sign. A lone % at
        // the end is dropped above.
        default: out += code; break;
        }
    }
    const size_t n = std::min(out.size(), size - 1);
    std::memcpy(str, out.data(), n);
    str[n] = '\0';
    return 0;
}

// Builds length, model name and valid time, such as "24 hour", the name and " valid 12Z SUN  5 JAN
// 25". The valid time is `seconds` plus the end hours of the code.
int DATE_make_label_for(int fhour, int model, time_t seconds, char *str)
{
    if (!str) return -1;
    const TimeCode t = split_time(fhour);
    char buf[128];
    std::string s = DATE_fhour_label(buf, t.shown, 0);
    if (length_shown(t.shown)) s += ' ';
    char name[128] = "";
    if (VAR_model(name, model)) s += name;

    // Zero seconds means no base time. The label without a date is still written, although the
    // result is -1.
    if (seconds == 0) {
        if (t.shown == 0) s += " analysis";
        put(str, s);
        return -1;
    }
    bool weekday = false;
    // A code with a start but no end, such as 12000, is worded as an analysis and gets no weekday.
    // Its end adds nothing, so the time shown is the base time.
    if (t.start > 5 && t.end == 0) {
        s += " analysis valid";
    } else if (t.shown != 0) {
        s += " valid";
        weekday = true;
    } else {
        s += " analysis for";
    }
    Date utc, shown;
    valid_dates(static_cast<int64_t>(seconds) + end_seconds(t), &utc, &shown);
    const std::string h = hour_text(shown.hour, 0, false, false, utc.hour, 0);
    if (weekday)
        s += format(" %s %3s %2d %3s %2.2d", h.c_str(), date_intern::weekday(shown.wday), shown.day,
                    DATE_month(shown.month), two_digit_year(shown.year));
    else
        s += format(" %s %2d %3s %2.2d", h.c_str(), shown.day, DATE_month(shown.month),
                    two_digit_year(shown.year));
    put(str, s);
    return 0;
}

int DATE_make_label_for_time(int fhour, int model, const Date *date, char *str)
{
    char name[128] = "";
    const char *text = VAR_model(name, model);
    // When VAR_model returns null, a null name is passed on and the label leaves the model out.
    return DATE_make_label_for_time_mod(fhour, text ? name : nullptr, date, str);
}

// Like DATE_make_label_for, but from a Date, with the model as text. A null `model` or `date` is
// accepted, and the caller's date is not changed.
int DATE_make_label_for_time_mod(int fhour, const char *model, const Date *date, char *str)
{
    if (!str) return 0;
    Date base;
    if (date)
        base = *date;
    else
        DATE_init(&base);
    // Noted before the hour is filled in below. It selects the half-day wording and later leaves
    // the hour out of the label.
    const bool no_hour = base.hour == MISSING;
    const TimeCode t = split_time(fhour);
    char buf[128];
    std::string s = DATE_fhour_label(buf, t.shown, no_hour);
    if (length_shown(t.shown)) s += ' ';
    if (model) s += model;
    const bool has_model = model && model[0];

    Date d = repaired_base(&base);
    if (t.op != 0 || length_shown(t.shown)) {
        bool weekday = false;
        if (t.start > 0 && t.end == 0) {
            s += has_model ? " analysis valid" : "Analysis valid";
        } else {
            s += " valid";
            weekday = true;
        }
        // Filled in this branch alone, for the arithmetic. The analysis branch hands `d` to
        // DATE_make_label, which needs a missing hour to stay missing so that it writes just the
        // date.
        if (d.min == MISSING) d.min = 0;
        if (d.hour == MISSING) d.hour = 0;
        Date utc, shown;
        valid_dates(DATE_num_sec(&d) + end_seconds(t), &utc, &shown);
        const std::string h = hour_text(shown.hour, 0, false, true, utc.hour, 0);
        const char *wd = date_intern::weekday(shown.wday);
        const char *mon = DATE_month(shown.month);
        const int yy = two_digit_year(shown.year);
        if (weekday && no_hour)
            s += format(" %3s %2d %3s %2d", wd, shown.day, mon, yy);
        else if (weekday)
            s += format(" %s %3s %2d %3s %2.2d", h.c_str(), wd, shown.day, mon, yy);
        else if (no_hour)
            s += format(" %2d %3s %2d", shown.day, mon, yy);
        else
            s += format(" %s %2d %3s %2.2d", h.c_str(), shown.day, mon, yy);
    } else {
        s += has_model ? " analysis for " : "Analysis for ";
        char label[64];
        DATE_make_label(&d, label);
        s += label;
    }
    put(str, s);
    return 0;
}

// Writes just the valid time, with weekday and no length or model. As in
// DATE_make_label_for_time_mod, a missing hour counts as 0 in the sum and is then left out of the
// text.
int DATE_make_label_valid_time(int fhour, const Date *date, char *str)
{
    if (!str) return 0;
    Date base;
    if (date)
        base = *date;
    else
        DATE_init(&base);
    const bool no_hour = base.hour == MISSING;
    const TimeCode t = split_time(fhour);
    Date d = repaired_base(&base);
    if (d.min == MISSING) d.min = 0;
    if (d.hour == MISSING) d.hour = 0;
    Date utc, shown;
    valid_dates(DATE_num_sec(&d) + end_seconds(t), &utc, &shown);
    const char *wd = date_intern::weekday(shown.wday);
    const char *mon = DATE_month(shown.month);
    const int yy = two_digit_year(shown.year);
    if (no_hour)
        put(str, format("%3s %2d %3s %2.2d", wd, shown.day, mon, yy));
    else
        put(str, format("%s %3s %2d %3s %2.2d",
                        hour_text(shown.hour, 0, false, true, utc.hour, 0).c_str(), wd, shown.day,
                        mon, yy));
    return 0;
}

int DATE_set_datim(const Date *date) { return DATE_set_datim_text(date, RES_get("decode_hour")); }

// Sets the base date and the window around it. The time comes from the file date, is overridden by
// FILE_get_time, and that in turn by `decode_hour`. Call it before DATE_chk_range, which relies on
// the results.
int DATE_set_datim_text(const Date *date, const char *decode_hour)
{
    if (date)
        win.file_date = *date;
    else
        DATE_init(&win.file_date);
    Date user;
    DATE_init(&user);
    FILE_get_time(&user);
    int dh = user.hour, dm = user.min;
    if (decode_hour) read_decode_hour(decode_hour, &dh, &dm);

    // Rounding comes after the text is read, since a "cu-K" text may have moved the base date that
    // negative values refer to. A result still missing keeps the field of the base date.
    dh = round_negative(dh, win.file_date.hour);
    dm = round_negative(dm, win.file_date.min);
    if (dh != MISSING) win.file_date.hour = dh;
    if (dm != MISSING) win.file_date.min = dm;
    if (win.file_date.min == MISSING) win.file_date.min = 0;

    // Repairs win.file_date in place, so DATE_get_datim returns the date that was counted. With
    // the start window a base of 12:00 accepts 11:45 to 12:10.
    win.base = DATE_num_sec(&win.file_date);
    win.begin = win.base + 60LL * win.min_pre;
    win.end = win.base + 60LL * win.min_post;
    return 0;
}

int DATE_get_datim(Date *date)
{
    if (date) *date = win.file_date;
    return 0;
}

// Stores minutes relative to the base, `pre` normally negative. The window ends are not recomputed
// here; new values take effect with the next DATE_set_datim_text.
int DATE_set_range(int pre, int post)
{
    win.min_pre = pre;
    win.min_post = post;
    return 0;
}

// `date` is a time of day as hhmm without a day. The hour difference is brought within half a day
// of the base, so the report falls on the nearest day. With base 00:00, 2350 has a difference of
// 23, which becomes -1, and lies 600 seconds before the base: inside the start window of -900 to
// +600. Both ends count as inside; a missing time gives 0.
int DATE_chk_range(int date)
{
    if (date == MISSING) return 0;
    const int a = date / 100;
    const int minute = date % 100;
    long long d = static_cast<long long>(a) - win.file_date.hour;
    if (d >= 12)
        d -= 24;
    else if (d <= -12)
        d += 24;
    const int64_t report = win.base + 3600LL * d + 60LL * (minute - win.file_date.min);
    const int result = (win.begin <= report && report <= win.end) ? 1 : 0;
    MESS_print(0x40000000, "%d %d %d-%d = %d\n", date, static_cast<int>(report - win.base),
               static_cast<int>(win.begin - win.base), static_cast<int>(win.end - win.base), result);
    return result;
}
