// A map domain for the remap tests from its projection numbers: the same
// first two projection parameters, a square grid spacing.
#pragma once

#include "zev.h"

namespace satfix {

inline Domain projection(int proj, float plat, float plon, float param, float clat, float clon, float d, int nx,
                         int ny)
{
    Domain t;
    DOM_init(&t);
    t.proj = proj;
    t.plat = plat;
    t.plon = plon;
    t.param[0] = t.param[1] = param;
    t.clat = clat;
    t.clon = clon;
    t.dx = t.dy = d;
    t.nx = nx;
    t.ny = ny;
    return t;
}

}  // namespace satfix
