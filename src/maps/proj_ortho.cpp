// Orthographic projection on the sphere centred on (plat, plon) (Snyder,
// USGS PP 1395, section 20).
#include <algorithm>
#include <cmath>
#include "maps/proj.h"

namespace proj {
namespace {

void setup(State &st)
{
    // A missing centre latitude becomes the equator in the domain itself, before its cosine and
    // sine are taken.
    if (st.domain.plat == MISSING_F) st.domain.plat = 0.0f;
    st.ortho.cos_plat = std::cos(st.domain.plat * D2R);
    st.ortho.sin_plat = std::sin(st.domain.plat * D2R);
}

int forward(State &st, float lat, float lon, float *x, float *y)
{
    const OrthoConst &c = st.ortho;
    double sd, cd, sl, cl;
    sincos_deg(lon - st.domain.plon, &sd, &cd);
    sincos_deg(lat, &sl, &cl);
    // Cosine of the angular distance from the centre: 1 there, 0 on the rim. With plat 0, a point
    // on the equator 60 degrees east of plon gives 0.5 and lands at x = 0.866 R.
    const float v = static_cast<float>(cl * c.cos_plat * cd + sl * c.sin_plat);
    if (v < 0.0f) return fail(x, y);  // far hemisphere
    const double R = st.earth_rad;
    *x = static_cast<float>(R * sd * cl);
    *y = static_cast<float>(R * (c.cos_plat * sl - c.sin_plat * cl * cd));
    return 1;
}

int inverse(State &st, float x, float y, float *lat, float *lon)
{
    const OrthoConst &c = st.ortho;
    const double R = st.earth_rad;
    // Squared height of the earth point above the map plane through the earth's centre; it is zero
    // on the rim, which still inverts.
    const double e = R * R - double(x) * x - double(y) * y;
    if (e < 0.0) return fail(lat, lon);  // outside the earth disc
    const double s = std::sqrt(e);
    // Rounding can push this sine just past 1 near a pole, where asin would give NaN.
    const double q = std::clamp((c.cos_plat * y + c.sin_plat * s) / R, -1.0, 1.0);
    *lat = static_cast<float>(std::asin(q) * R2D);
    *lon = static_cast<float>(st.domain.plon + R2D * std::atan2(double(x), c.cos_plat * s - c.sin_plat * y));
    return 1;
}

}  // namespace

const Projection ortho = {5, "orthographic", setup, forward, inverse};

}  // namespace proj
