// A synthetic "GOES" spin-scan navigation block: a geostationary satellite
// over `lon` in a circular equatorial orbit, spin axis along the earth's
// axis, no attitude error, 14568 lines and 15288 elements over 20 degrees.
// Used by the remap tests and the remap benchmark.
#pragma once

#include <cmath>
#include <cstring>

#include "mcidas.h"

namespace goesfix {

inline MC_nav_goes block(double lon = -75.0)
{
    MC_nav_goes b{};
    std::memcpy(b.type, "GOES", 4);
    b.iddate = 90001;
    b.itime = 171537;   // the reference epoch of the earth's rotation
    b.edate = 900101;
    b.etime = 171537;
    b.semima = 4216541;  // one revolution per sidereal day
    b.meana = static_cast<int>(std::lround(std::fmod(lon + 720.0, 360.0) * 1000));
    b.declin = 900000;   // spin axis at the north pole
    b.piclin = 7284;
    b.spinp = 600000;
    b.deglin = 200000;
    b.lintot = 800000 + 1821;
    b.degele = 200000;
    b.eletot = 15288;
    return b;
}

// An AREA in memory with a GOES block and the given image grid.
struct Area {
    MC_area_dir dir{};
    MC_nav_goes goes{};
    MC_area area{};

    Area(int width, int height, int lcor, int ecor, int lres, int eres, double lon = -75.0)
    {
        dir.type = 4;
        dir.esiz = static_cast<uint32_t>(width);
        dir.lsiz = static_cast<uint32_t>(height);
        dir.lcor = lcor;
        dir.ecor = ecor;
        dir.lres = static_cast<uint32_t>(lres);
        dir.eres = static_cast<uint32_t>(eres);
        goes = block(lon);
        area.dir = &dir;
        std::memcpy(area.type, "GOES", 5);
        area.navg = &goes;
    }
    Area(const Area &) = delete;
    Area &operator=(const Area &) = delete;
};

}  // namespace goesfix
