#include "graphics/standin_graphics.h"
// Test hook of the recording stand-ins: the PostScript colour mode that
// gps_get_colorPS reports.
#include "graphics/gks_ps.h"

void STANDIN_set_colorPS(int val) { gps_set_colorPS(val); }
