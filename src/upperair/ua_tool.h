// upperair/ua_tool: the sounding record initialisers.
#pragma once

#include "zev.h"

// Empties `id` and `area`, sets wmo, lat, lon, elev and time missing, the
// three counts to 0 and every field of all mandatory, significant and wind
// entries to -9999.0.  `type` is left as it was.  0, or -1 for NULL.
int UPA_initialize(UPA_report *report);
// Sets all six fields of `lev` to -9999.0.  0, or -1 for NULL.
int UPA_level_init(UPA_level *lev);
