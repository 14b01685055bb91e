// Synthetic "GVAR" navigation blocks and GVAR time codes for the tests: a
// satellite over `lon` with the imager's usual nadir position (cycles 4
// and 2, increments 3487 and 3068), image time 1998 day 260 07:45:14.372.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "mcidas.h"

namespace gvarfix {

constexpr double kRad = M_PI / 180.0;

// Radians as the block stores them.
inline int32_t angle(double rad) { return static_cast<int32_t>(std::lround(rad * 1e7)); }

// A GVAR BCD time code: 16 decimal digits, one per nibble.
inline void bcd(int year, int day, int hour, int min, int sec, int msec, uint32_t out[2])
{
    const int digits[16] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10, day / 100, day / 10 % 10,
                            day % 10,    hour / 10,       hour % 10,      min / 10,  min % 10,  sec / 10,
                            sec % 10,    msec / 100,      msec / 10 % 10, msec % 10};
    out[0] = out[1] = 0;
    for (int i = 0; i < 16; ++i) out[i / 8] |= static_cast<uint32_t>(digits[i]) << (28 - 4 * (i % 8));
}

// A block with only the reference values (series off, imcact bit 0x80).
inline MC_nav_gvar block(double lon_deg = -75.0, int imgsnd = 1)
{
    MC_nav_gvar b{};
    std::memcpy(b.sttype, "GVAR", 4);
    b.imcact = 0x83;
    b.reflon = angle(lon_deg * kRad);
    bcd(1998, 260, 0, 0, 0, 0, b.etime);  // epoch at 0 h of the image day
    b.imgday = 98260;
    b.imgtm = 74514372;  // 07:45:14.372
    b.imgsnd = imgsnd;
    b.iofnc = 4;
    b.iofec = 2;
    b.iofni = 3487;
    b.iofei = 3068;
    return b;
}

// An AREA in memory around a GVAR block: one full-resolution image pixel
// per satellite line and element, from satellite line and element 1.
struct Area {
    MC_area_dir dir{};
    MC_nav_gvar gvar{};
    MC_area area{};

    explicit Area(const MC_nav_gvar &blk)
    {
        dir.type = 4;
        dir.esiz = dir.lsiz = 1;
        dir.lcor = dir.ecor = 1;
        dir.lres = dir.eres = 1;
        gvar = blk;
        area.dir = &dir;
        std::memcpy(area.type, "GVAR", 5);
        area.navgv = &gvar;
    }
    Area(const Area &) = delete;
    Area &operator=(const Area &) = delete;
};

}  // namespace gvarfix
