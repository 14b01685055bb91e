// maps/cty_read: station database files.
#pragma once

#include "zev.h"

// Finds station `id` in a station database file and writes its position;
// 1 when found, 0 otherwise.
int CTY_get_loc(const char *city_file, const char *id, float *lat, float *lon);
