// Stand-in for the PostScript colour switch until the device lands.
#include "graphics/gks_ps.h"
#include "graphics/standin_graphics.h"

namespace {
int color_ps = 0;
}  // namespace

void STANDIN_set_colorPS(int val) { color_ps = val; }

int gps_get_colorPS() { return color_ps; }
