// graphics/gks_fill: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_fill();
int ginit_fill(Gint type);
int gdel_fill_pat();
// end stand-in declarations
