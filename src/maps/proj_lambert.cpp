// Lambert conformal conic projection on the sphere, true at tlat1 and tlat2
// (tangent cone when they are equal), pole at the plane origin (Snyder,
// USGS PP 1395, section 15).
#include <cmath>
#include "maps/proj.h"

namespace proj {
namespace {

// Latitudes beyond this on the far side of the equator are drawn at it.
constexpr float kFarLimit = 89.0f;

void setup(State &st)
{
    LambertConst &c = st.lambert;
    c.scale = st.domain.plat >= 0.0f ? 1.0 : -1.0;
    // A southern map is the mirror image of a northern one: its true
    // latitudes count by their distance from the equator, whether they come
    // signed (as in GRIB) or already mirrored.
    double t1 = st.tlat1, t2 = st.tlat2;
    if (c.scale < 0.0) {
        t1 = std::fabs(t1);
        t2 = std::fabs(t2);
    }
    double n;
    if (t1 == t2)
        n = std::cos((90.0 - t1) * D2R);
    else
        n = (std::log(std::cos(t1 * D2R)) - std::log(std::cos(t2 * D2R))) /
            (std::log(std::tan((45.0 - t1 / 2.0) * D2R)) - std::log(std::tan((45.0 - t2 / 2.0) * D2R)));
    const double mult = std::cos(t1 * D2R) / (std::pow(std::tan((45.0 - t1 / 2.0) * D2R), n) * n);
    c.cone = n;
    c.inv_cone = 1.0 / n;
    c.mult = mult;
    // True latitudes on both sides of the equator, or at a pole, give no cone.
    c.valid = std::isfinite(n) && n > 0.0 && std::isfinite(mult) && mult > 0.0;
}

int forward(State &st, float lat, float lon, float *x, float *y)
{
    const LambertConst &c = st.lambert;
    if (!c.valid) return fail(x, y);
    const float plon = st.domain.plon;
    if (st.domain.plat >= 0.0f && lat < -kFarLimit) lat = -kFarLimit;
    if (st.domain.plat < 0.0f && lat > kFarLimit) lat = kFarLimit;
    // tan(45 - phi/2) is cos phi / (1 + sin phi), and its power of the cone
    // constant exp(n log) of it, taken in float: the radius is a float, and
    // the float exponential and logarithm (good to an ulp) cost a third of
    // the double ones.
    double sp, cp;
    sincos_deg(c.scale * lat, &sp, &cp);
    const float t = static_cast<float>(cp / (1.0 + sp));
    const float r = static_cast<float>(st.earth_rad * c.mult) * std::exp(static_cast<float>(c.cone) * std::log(t));
    if (lon - plon > 180.0f) lon -= 360.0f;
    if (lon - plon < -180.0f) lon += 360.0f;
    double sa, ca;
    sincos_deg(c.cone * (lon - plon), &sa, &ca);
    *x = static_cast<float>(r * sa);
    *y = static_cast<float>(-c.scale * r * ca);
    return 1;
}

int inverse(State &st, float x, float y, float *lat, float *lon)
{
    const LambertConst &c = st.lambert;
    if (!c.valid) return fail(lat, lon);
    const double r = std::sqrt(double(x) * x + double(y) * y);
    const double a = (x == 0.0f && y == 0.0f) ? 0.0 : std::atan2(x, -c.scale * y) * R2D;
    *lat = static_cast<float>(90.0 * c.scale -
                              c.scale * 2.0 * R2D * std::atan(std::exp(std::log(r / (c.mult * st.earth_rad)) * c.inv_cone)));
    *lon = static_cast<float>(st.domain.plon + a / c.cone);
    return 1;
}

}  // namespace

const Projection lambert = {4, "Lambert conformal", setup, forward, inverse};

}  // namespace proj
