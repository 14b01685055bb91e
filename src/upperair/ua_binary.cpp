// upperair/ua_binary: the binary sounding form, written only: one record of
// 78 bytes a station holding the 850, 700 and 500 mb levels and a few summary
// values as signed little-endian 16-bit numbers, 9999 where the source value
// is missing.  The label before the first record is written by the file
// interface.
#include "zevupa.h"
#include "upperair/ua_read_intern.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ua_read_intern {

namespace {

constexpr int ID_BYTES = 5;    // identifier, zero-padded
constexpr int WMO_BYTES = 7;   // five digits and two zero bytes
constexpr int16_t NONE = 9999;  // a value whose source is missing
constexpr int VALUES = 33;     // 16-bit values after the two text fields

bool present(float v) { return v != MISSING_F; }

// `v` truncated toward zero into 16 bits; values outside the range are held
// at its ends rather than wrapped into an unrelated number.
int16_t short_of(double v)
{
    if (std::isnan(v)) return NONE;
    v = std::clamp(std::trunc(v), -32768.0, 32767.0);
    return static_cast<int16_t>(v);
}

// v * scale + add truncated, or 9999 when v is missing.
int16_t value(float v, double scale = 1, double add = 0)
{
    return present(v) ? short_of(v * scale + add) : NONE;
}

// Difference a - b truncated after adding `add`, 9999 when either is missing.
int16_t difference(float a, float b, double add = 0)
{
    return present(a) && present(b) ? short_of(static_cast<double>(a) - b + add) : NONE;
}

}  // namespace

int bin_write(UPA_report *report, int /*rep_type*/, int *statnum)
{
    FILE *out = state().stream;
    unsigned char text[ID_BYTES + WMO_BYTES] = {};
    // Identifiers that do not begin with a letter (WMO numbers) are left out.
    if (std::isalpha(static_cast<unsigned char>(report->id[0])))
        std::memcpy(text, report->id, strnlen(report->id, ID_BYTES));
    char wmo[16];
    std::snprintf(wmo, sizeof wmo, "%5.5d", report->wmo == MISSING ? 99999 : report->wmo);
    std::memcpy(text + ID_BYTES, wmo, std::min<size_t>(std::strlen(wmo), 5));

    const UPA_level *man = report->man;
    const UPA_level &m850 = man[UPA_SLOT_850], &m700 = man[UPA_SLOT_700], &m500 = man[UPA_SLOT_500];
    const int16_t values[VALUES] = {
        value(report->lat, 100, 0.1),  // 12 latitude x 100
        value(report->lon, 100, 0.1),  // 14 longitude x 100
        value(m850.t, 1, 0.5),         // 16 temperatures (C)
        0,
        value(m700.t, 1, 0.5),  // 20
        value(m500.t, 1, 0.5),  // 22
        0,
        value(m850.h),  // 26 heights (m)
        value(m700.h),
        value(m500.h),
        0, 0, 0, 0, 0,          // 32
        value(m850.dir, 0.1),   // 42 directions / 10
        value(m700.dir, 0.1),
        value(m500.dir, 0.1),
        0,
        value(m850.spd),  // 50 speeds (knots)
        value(m700.spd),
        value(m500.spd),
        0,
        difference(m850.t, m850.td, 0.5),  // 58 dew-point depressions
        difference(m700.t, m700.td, 0.5),
        difference(m500.t, m500.td, 0.5),
        value(man[UPA_SLOT_TROP].h),                         // 64 tropopause height
        difference(m500.h, man[UPA_SLOT_1000].h),            // 66 1000-500 mb thickness
        report->time == MISSING ? NONE : short_of(report->time),  // 68
        0, 0, 0, 0,  // 70
    };

    // The records are little-endian whatever byte order was set since the
    // label was written.
    swap_setup(2);
    if (std::fwrite(text, 1, sizeof text, out) != sizeof text) return -1;
    for (int16_t v : values) {
        unsigned char bytes[2];
        std::memcpy(bytes, &v, sizeof bytes);
        if (fwrite_short_swap(bytes, out) != 1) return -1;
    }
    (void)statnum;
    return 0;
}

}  // namespace ua_read_intern
