// graphics/gks_obj: the display list, the drawing-call counter and the
// event-handling switch.
#pragma once

#include "gks.h"

// Event-handling switch: while 0 the event functions do nothing.
int gset_cache(Gint val);
int gget_cache();

// Counts one drawing call (pending X events are handled every 500 calls) and
// records it while recording is on.  Returns the node's data buffer of
// `size` bytes, or NULL when nothing was recorded or `size` is 0.
char *gnew_obj(Gint type, Gint values, Gint size, const void *data);

// stand-in declarations (owner module not built yet)
int ginit_objs();
int gclear_objs();
int gdel_seg_objs(Gint seg_name);
int gset_redraw(Gint val);
// end stand-in declarations
