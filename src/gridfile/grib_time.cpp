// GRIB forecast times: spans in the time units of WMO code tables 4
// (edition 1) and 4.4 (edition 2), their parts of a time code
// (VAR_time_code) and the shift of a reference date by the rest.
#include "gridfile/grib_time.h"

namespace {

constexpr int kMissing = -9999;

}  // namespace

GRIB_span GRIB_time_span(int edition, int unit, long long value)
{
    GRIB_span s;
    long long seconds = 0, months = 0;
    switch (unit) {
    case 0: seconds = 60; break;
    case 1: seconds = 3600; break;
    case 2: seconds = 86400; break;
    case 3: months = 1; break;
    case 4: months = 12; break;
    case 5: months = 120; break;
    case 6: months = 360; break;
    case 7: months = 1200; break;
    case 10: seconds = 3 * 3600; break;
    case 11: seconds = 6 * 3600; break;
    case 12: seconds = 12 * 3600; break;
    case 13: seconds = edition == 2 ? 1 : 0; break;
    case 254: seconds = edition == 1 ? 1 : 0; break;
    default: break;
    }
    const long long per = seconds ? seconds : months;
    // Forecast times are at most 32 bits; a product of more is no time.
    if (per == 0 || value > (1LL << 40) || value < -(1LL << 40)) return s;
    s.valid = true;
    s.months = months != 0;
    s.count = value * per;
    return s;
}

int GRIB_span_code(const GRIB_span &span, long long *rest)
{
    *rest = 0;
    if (!span.valid) return kMissing;
    if (span.months) return span.count >= 0 && span.count <= 99 ? 900 + static_cast<int>(span.count) : kMissing;
    // Floor division: a negative time keeps a rest of 0 to 3599 seconds.
    auto floor_div = [](long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); };
    const long long hours = floor_div(span.count, 3600);
    if (hours > -800 && hours < 800) {
        *rest = span.count - hours * 3600;
        return static_cast<int>(hours);
    }
    const long long days = floor_div(span.count, 86400);
    if (days < 0 || days > 99) return kMissing;
    *rest = span.count - days * 86400;
    return 800 + static_cast<int>(days);
}

void GRIB_shift_date(Date *date, long long seconds)
{
    if (!date || seconds == 0 || date->year == kMissing || date->month < 1 || date->month > 12) return;
    Date d = *date;
    if (d.min == kMissing) d.min = 0;
    if (d.sec == kMissing || d.sec < 0 || d.sec > 59) d.sec = 0;
    const long secs = static_cast<long>(DATE_num_sec(&d) + seconds);
    Date moved = *date;
    DATE_get_gmdate(&secs, &moved);
    // Only the fields a GRIB date sets are moved.
    date->year = moved.year;
    date->month = moved.month;
    date->day = moved.day;
    date->hour = moved.hour;
    date->min = moved.min;
    date->sec = moved.sec;
}
