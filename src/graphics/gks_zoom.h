// graphics/gks_zoom: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_zoom();
int gget_zoom();
int gzoom(Gint ind, Gint x, Gint y, Gint factor, Gint flag);
float xZ_p(float x);
float yZ_p(float y);
// end stand-in declarations
