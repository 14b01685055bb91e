// Stand-in for the plotting layer until it lands: the graphics are never
// open.
#include "graphics/gks_tool.h"

int gchk_graphics() { return 0; }
