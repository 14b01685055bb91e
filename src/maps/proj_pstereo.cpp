// Polar stereographic projection on the sphere, true at latitude tlat1,
// pole at the plane origin (Snyder, Map Projections: A Working Manual,
// USGS PP 1395, section 21).
#include <cmath>
#include "maps/proj.h"

namespace proj {
namespace {

// Latitudes farther than this beyond the equator on the far side of the
// pole are drawn at it (the plane grows without bound towards the far pole).
constexpr float kFarLimit = 75.0f;

void setup(State &st)
{
    PStereoConst &c = st.pstereo;
    c.scale = st.domain.plat >= 0.0f ? -1.0 : 1.0;
    c.radius = (1.0 - c.scale * std::sin(st.tlat1 * D2R)) * st.earth_rad;
}

int forward(State &st, float lat, float lon, float *x, float *y)
{
    const PStereoConst &c = st.pstereo;
    if (c.scale * lat > kFarLimit) lat = kFarLimit * c.scale;
    const float r = static_cast<float>(std::tan(D2R * (90.0 + c.scale * lat) / 2.0) * c.radius);
    const float a = static_cast<float>(D2R * (lon - st.domain.plon));
    *x = static_cast<float>(r * std::sin(a));
    *y = static_cast<float>(c.scale * r * std::cos(a));
    return 1;
}

int inverse(State &st, float x, float y, float *lat, float *lon)
{
    const PStereoConst &c = st.pstereo;
    const double r = std::sqrt(double(x) * x + double(y) * y);
    const double a = (x == 0.0f && y == 0.0f) ? 0.0 : std::atan2(x, c.scale * y) * R2D;
    *lat = static_cast<float>((R2D * 2.0 * std::atan(r / c.radius) - 90.0) * c.scale);
    *lon = static_cast<float>(st.domain.plon + a);
    return 1;
}

}  // namespace

const Projection pstereo = {1, "polar stereographic", setup, forward, inverse};

}  // namespace proj
