// Stand-in for the event module: events are left in the queue.
#include "graphics/gks_evnt.h"

int ginit_event(Gint) { return 1; }
int gcheck_event() { return 0; }
int ghold(Gint) { return 0; }
