// graphics/gks_ps: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
int gps_get_colorPS();
