// graphics/gks_zoom: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_zoom();
// end stand-in declarations
