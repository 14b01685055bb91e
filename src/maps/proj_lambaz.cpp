// Lambert azimuthal equal-area projection on the sphere centred on
// (plat, plon) (Snyder, USGS PP 1395, section 24).
#include <algorithm>
#include <cmath>
#include "maps/proj.h"

namespace proj {
namespace {

constexpr double kCentreTolerance = 1e-10;

void setup(State &st)
{
    st.lambaz.cos_plat = std::cos(st.domain.plat * D2R);
    st.lambaz.sin_plat = std::sin(st.domain.plat * D2R);
}

int forward(State &st, float lat, float lon, float *x, float *y)
{
    const LambazConst &c = st.lambaz;
    double sd, cd, sl, cl;
    sincos_deg(lon - st.domain.plon, &sd, &cd);
    sincos_deg(lat, &sl, &cl);
    const float k = static_cast<float>(c.sin_plat * sl + c.cos_plat * cl * cd);
    if (k <= -1.0f) return fail(x, y);  // the antipode of the centre
    // The scale in float, as k already is: a float root and quotient take
    // half the time of double ones.
    const double m = st.earth_rad * std::sqrt(2.0f / (k + 1.0f));
    *x = static_cast<float>(m * cl * sd);
    *y = static_cast<float>(m * (c.cos_plat * sl - c.sin_plat * cl * cd));
    return 1;
}

int inverse(State &st, float x, float y, float *lat, float *lon)
{
    const LambazConst &c = st.lambaz;
    const double R = st.earth_rad;
    const float plat = st.domain.plat, plon = st.domain.plon;
    const double r = std::sqrt(double(x) * x + double(y) * y);
    const double e = r / (2.0 * R);
    if (e > 1.0) return fail(lat, lon);  // outside the earth disc
    if (std::fabs(r) < kCentreTolerance) {
        *lat = plat;
        *lon = plon;
        return 1;
    }
    // The angular distance from the centre is 2 asin(e); its cosine and sine
    // follow from e without trigonometry.
    const double cos_c = 1.0 - 2.0 * e * e;
    const double sin_c = 2.0 * e * std::sqrt(1.0 - e * e);
    const double sin_la = std::clamp(cos_c * c.sin_plat + y * c.cos_plat * sin_c / r, -1.0, 1.0);
    const double la = R2D * std::asin(sin_la);
    double lo = plon;
    if (std::fabs(std::fabs(plat) - 90.0) > kCentreTolerance) {
        const float q = static_cast<float>(cos_c - sin_la * c.sin_plat);
        if (q != 0.0f) lo = plon + R2D * std::atan2(c.cos_plat * sin_c * x, q * r);
    } else if (plat < 0.0f) {
        lo = plon - R2D * std::atan2(-double(x), double(y));
    } else {
        lo = plon + R2D * std::atan2(double(x), -double(y));
    }
    *lat = static_cast<float>(la);
    *lon = static_cast<float>(lo);
    return 1;
}

}  // namespace

const Projection lambaz = {8, "Lambert azimuthal equal-area", setup, forward, inverse};

}  // namespace proj
