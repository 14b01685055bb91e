// maps/map: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// Latitude and longitude line intervals, dot spacing and extra labels of
// the "lalo" map item.
int MAP_latlon(float lat, float lon, int dt, int ex);
// end stand-in declarations
