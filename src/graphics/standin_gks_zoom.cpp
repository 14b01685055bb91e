// Stand-in for the zoom module: the window is never zoomed yet.
#include "graphics/gks_zoom.h"

int greset_zoom() { return 0; }
