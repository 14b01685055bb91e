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
// ---- end merged profiles

// ---- The analysis state and driver, indices, tables, point-data tables.
#include "upperair/thm_tool.h"
