// Stand-in for the display-list recording switch until the module lands.
#include "graphics/gks_obj.h"
#include "graphics/gks_ws.h"

int gset_redraw(Gint val) { gks_ws().obj.redraw = val; return 0; }
