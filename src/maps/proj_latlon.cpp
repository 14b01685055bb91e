// Latitude/longitude projection: plane x is the longitude east of plon and
// plane y the latitude, both in degrees.
#include "maps/proj.h"

namespace proj {
namespace {

int forward(State &st, float lat, float lon, float *x, float *y)
{
    float dx = lon - st.domain.plon;
    if (dx > 180.0f) dx -= 360.0f;
    if (dx < -180.0f) dx += 360.0f;
    *x = dx;
    *y = lat;
    return 1;
}

int inverse(State &st, float x, float y, float *lat, float *lon)
{
    float l = st.domain.plon + x;
    if (l > 180.0f) l -= 360.0f;
    else if (l < -180.0f) l += 360.0f;
    *lon = l;
    *lat = y;
    return 1;
}

}  // namespace

const Projection latlon = {2, "latitude/longitude", nullptr, forward, inverse};

}  // namespace proj
