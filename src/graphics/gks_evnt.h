// graphics/gks_evnt: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int ginit_event(Gint type);
int gcheck_event();
// end stand-in declarations
