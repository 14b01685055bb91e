// maps/map: module interface (filled in as the module lands).
#pragma once

#include "zev.h"

// stand-in declarations (owner module not built yet)
// Installs `domain` as the plot's projection and the window of
// transformation 2, and selects it.  0.
int MAP_setup(Domain *domain);
// Draws one pass of the map list (1 items marked '-', 2 marked '+', 4
// unmarked).  0.
int MAP_draw(int flag);
// end stand-in declarations
