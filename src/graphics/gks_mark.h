// graphics/gks_mark: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_marker();
int ginit_marker(Gint type);
// end stand-in declarations
