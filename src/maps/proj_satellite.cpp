// Geostationary satellite view: the earth as seen from a satellite over the
// equator at longitude plon and distance sat_rad from the earth centre,
// scanned first along the equator and then north-south.  Plane
// coordinates are sat_rad times the tangents of the two scan angles, or
// sat_rad times the angles themselves when param[1] is 1.  With ellipse set
// the earth is the ellipsoid of earth_maj and earth_min, else the sphere.
#include <cmath>
#include "maps/proj.h"

namespace proj {
namespace {

bool scan_angles(const State &st) { return st.domain.param[1] == 1.0f; }

void setup(State &st)
{
    st.sat.sat_ratio = double(st.sat_rad) / st.earth_rad;
    st.sat.earth_ratio = double(st.earth_rad) / st.sat_rad;
}

int forward(State &st, float lat, float lon, float *x, float *y)
{
    const bool ell = st.domain.ellipse != 0;
    double s, c;
    sincos_deg(lat, &s, &c);
    if (ell) {
        // The geocentric latitude: its tangent is earth_ratio2 times the
        // tangent of the geodetic one.
        const double sg = s * st.earth_ratio2;
        const double n = 1.0 / std::sqrt(c * c + sg * sg);
        s = sg * n;
        c *= n;
    }
    double sl, cl;
    sincos_deg(lon - st.domain.plon, &sl, &cl);
    if (st.sat.earth_ratio > c * cl) return fail(x, y);  // behind the limb
    const double re = ell ? st.earth_min / std::sqrt(1.0 - (1.0 - st.earth_ratio2) * c * c)
                          : double(st.earth_rad);
    const double o = st.sat_rad - re * c * cl;
    const double w = std::sqrt(re * re * sl * sl * c * c + o * o);
    double xp = re * sl * c / o;
    double yp = re * s / w;
    if (scan_angles(st)) {
        xp = std::atan(xp);
        yp = std::atan(yp);
    }
    *x = static_cast<float>(st.sat_rad * xp);
    *y = static_cast<float>(st.sat_rad * yp);
    return 1;
}

// The line of sight through the plane point meets the earth at distance d
// from the satellite; the nearer of the two crossings is the visible one.
int inverse(State &st, float x, float y, float *lat, float *lon)
{
    const bool ell = st.domain.ellipse != 0;
    double a = x / double(st.sat_rad), b = y / double(st.sat_rad);
    if (!scan_angles(st)) {
        a = std::atan(a);
        b = std::atan(b);
    }
    const double ca = std::cos(a), sa = std::sin(a);
    const double cb = std::cos(b), sb = std::sin(b);
    // On the sphere the axis ratio is 1 and the radius R, so that this
    // direction inverts the forward projection exactly.
    const double ratio2 = ell ? st.earth_ratio2 : 1.0;
    const double far2 = ell ? st.sat2_earth2 : st.sat2_sphere2;
    const double g = st.sat_rad * double(ca) * cb;
    const double h = double(sb) * sb;
    const double k = double(cb) * cb + h / ratio2;
    const double disc = g * g - far2 * k;
    if (disc < 0.0) return fail(lat, lon);  // the line of sight misses the earth
    const double d = (g - std::sqrt(disc)) / k;
    const double t = d * sa * cb;
    const double u = st.sat_rad - d * ca * cb;
    *lat = static_cast<float>(std::atan(d * sb / (ratio2 * std::sqrt(t * t + u * u))) * R2D);
    *lon = static_cast<float>(st.domain.plon + R2D * std::atan(t / u));
    return 1;
}

}  // namespace

const Projection satellite = {9, "satellite view", setup, forward, inverse};

}  // namespace proj
