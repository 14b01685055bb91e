// Mercator projection on the sphere, true at the equator (Snyder, USGS
// PP 1395, section 7).
#include <cmath>
#include "maps/proj.h"

namespace proj {
namespace {

// The poles lie at infinity: latitudes are limited to this.
constexpr float kLatLimit = 89.9f;

int forward(State &st, float lat, float lon, float *x, float *y)
{
    const double R = st.earth_rad;
    float px = static_cast<float>(R * (lon - st.domain.plon) * D2R);
    if (px > 180.0 * R * D2R) px = static_cast<float>(px - 360.0 * R * D2R);
    else if (px < -180.0 * R * D2R) px = static_cast<float>(px + 360.0 * R * D2R);
    if (lat > kLatLimit) lat = kLatLimit;
    if (lat < -kLatLimit) lat = -kLatLimit;
    *x = px;
    // tan(45 - lat/2) is cos lat / (1 + sin lat).
    double sl, cl;
    sincos_deg(lat, &sl, &cl);
    *y = static_cast<float>(-R * std::log(cl / (1.0 + sl)));
    return 1;
}

int inverse(State &st, float x, float y, float *lat, float *lon)
{
    const double R = st.earth_rad;
    double l = st.domain.plon + x / (R * D2R);
    if (l > 180.0) l -= 360.0;
    else if (l < -180.0) l += 360.0;
    *lon = static_cast<float>(l);
    *lat = static_cast<float>(90.0 - 2.0 * R2D * std::atan(std::exp(-y / R)));
    return 1;
}

}  // namespace

const Projection mercator = {3, "Mercator", nullptr, forward, inverse};

}  // namespace proj
