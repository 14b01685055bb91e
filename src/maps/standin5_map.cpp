// Stand-in for the map lists' latitude/longitude setting until they land.
#include "maps/map.h"

#include "maps/standin5_notes.h"

int MAP_latlon(float lat, float lon, int dt, int ex)
{
    standin5_note("MAP_latlon(%g,%g,%d,%d)", lat, lon, dt, ex);
    return 0;
}
