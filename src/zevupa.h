// Sounding records (in zev.h) and the sounding-file and sounding-tool
// interfaces.
#pragma once

#include "zev.h"

#include "upperair/ua_read.h"
#include "upperair/ua_tool.h"
#include "upperair/ua_print.h"

// ==== WIND ====
// One wind of the sounding analysis: a storm motion or a layer-mean wind.
// Either field -9999.0 when missing.
struct WIND {
    float dir;  // direction the wind blows from, 0 to 360 degrees
    float spd;  // speed (knots)
};

// ==== end WIND ====
