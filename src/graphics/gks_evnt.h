// graphics/gks_evnt: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int ginit_event(Gint type);
int gcheck_event();
// The hold loop: keeps the picture on the X window until the user ends it.
int ghold(Gint ws_id);
// end stand-in declarations
