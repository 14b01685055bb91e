// graphics/gks_evnt: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int ginit_event(Gint type);
int gcheck_event();
// The hold loop: keeps the picture on the X window until the user ends it.
int ghold(Gint ws_id);
// The function window events are passed to: event type, event text and
// the pointer position in world units.
using GKS_mouse_fn = void (*)(int type, char *str, float x, float y);
int gset_mouse_callback(GKS_mouse_fn func);
// Refresh period in seconds (0 off) and the function the hold loop calls
// each time it has passed.
int gset_refresh_callback(Gint val, void (*func)());
// end stand-in declarations
