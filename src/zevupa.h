// Sounding records (in zev.h) and the sounding-file and sounding-tool
// interfaces.
#pragma once

#include "zev.h"

#include "upperair/ua_read.h"
#include "upperair/ua_tool.h"
#include "upperair/ua_print.h"

// ---- Merged profiles, interpolation and fills; analysis records and layer
// means.
#include "upperair/ua_merge.h"
#include "upperair/ua_interp.h"
#include "upperair/ua_calc.h"

// The surface level of the sounding analysis state: all six fields missing
// until an analysis sets it.  Coordinate 1 of the interpolation reads it.
UPA_level *THERM_get_sfc();
// ---- end merged profiles
