// Stand-in for the zoom module: the window is never zoomed yet.
#include "graphics/gks_zoom.h"
#include "graphics/gks_ws.h"

int greset_zoom() { return 0; }
int gget_zoom() { return gks_ws().zoom.zoom; }
int gzoom(Gint, Gint, Gint, Gint, Gint) { return 0; }
float xZ_p(float x) { return x; }
float yZ_p(float y) { return y; }
