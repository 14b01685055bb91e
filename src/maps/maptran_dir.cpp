// Directions on the map plane: turning earth directions (clockwise from
// true north) into plane directions (clockwise from the plane's +y axis)
// and back under the current projection, and the direction between two
// plane points.
//
// On the polar stereographic and Lambert conformal maps the meridians are
// straight lines through the plane origin (the pole, or the cone apex), so
// the turn at a point is the angle of that point seen from the origin.  The
// satellite view has no such closed form: there the direction is measured
// over a short step on the earth.
#include "maps/maptran.h"

#include <cmath>
#include "maps/proj.h"

namespace {

using proj::D2R;
using proj::R2D;

// Length of the step taken on the satellite view, and the kilometres of
// one degree of latitude.
constexpr double kStepKm = 1.0;
constexpr double kKmPerDegree = 111.195;

bool northern(const Domain &d) { return d.plat >= 0.0f; }

// The turn of polar stereographic map d at (x, y): what is subtracted from
// an earth direction to give the plane direction.
double pstereo_turn(const Domain &d, float x, float y)
{
    if (x == 0.0f && y == 0.0f) return northern(d) ? d.plon : -d.plon;
    return northern(d) ? std::atan2(x, -y) * R2D : -std::atan2(x, y) * R2D;
}

// The turn of the Lambert conformal map at (x, y): the meridian through the
// point runs through the cone apex at the plane origin.  North points to
// the apex on a northern map and away from it on a southern one (the apex
// is the south pole there), so the angle of the point seen from the apex
// turns the other way.  The projection constants are filled as the forward
// transform fills them, so that a transform after this call finds the same
// cache.
double lambert_turn(float x, float y)
{
    const proj::State &s = proj::current();
    const double scale = s.lambert.scale;
    return scale * std::atan2(x, -scale * y) * R2D;
}

// The satellite view: the plane direction of a one-kilometre step towards
// dir from the earth position of (x, y); -9999 when (x, y) has no earth
// position or the step ends off the disc.
float satellite_dir(float dir, float x, float y)
{
    float lat = MISSING_F, lon = MISSING_F;
    if (!MAP_untran_point(x, y, &lat, &lon)) return MISSING_F;
    const double a = dir * D2R;
    const double lon2 = lon + kStepKm * std::sin(a) / (kKmPerDegree * std::cos(lat * D2R));
    const double lat2 = lat + kStepKm * std::cos(a) / kKmPerDegree;
    float x2 = MISSING_F, y2 = MISSING_F;
    if (!MAP_tran_point(static_cast<float>(lat2), static_cast<float>(lon2), &x2, &y2)) return MISSING_F;
    return static_cast<float>(std::atan2(double(x2) - x, double(y2) - y) * R2D);
}

}  // namespace

float MAP_dir_adj(float dir, float x, float y)
{
    if (dir == MISSING_F) return MISSING_F;
    const Domain &d = *MAP_get_domain(nullptr);
    switch (d.proj) {
    case 1: return static_cast<float>(dir - pstereo_turn(d, x, y));
    case 4: return static_cast<float>(dir - lambert_turn(x, y));
    case 9: return satellite_dir(dir, x, y);
    default: return dir;
    }
}

float MAP_undir_adj(float dir, float x, float y)
{
    if (dir == MISSING_F) return MISSING_F;
    const Domain &d = *MAP_get_domain(nullptr);
    switch (d.proj) {
    case 1: return static_cast<float>(dir + pstereo_turn(d, x, y));
    case 4: return static_cast<float>(dir + lambert_turn(x, y));
    default: return dir;
    }
}

float MAP_uvdir_adj(float u, float v, float x, float y)
{
    (void)u;
    (void)v;
    const Domain &d = *MAP_get_domain(nullptr);
    if (d.proj != 1) return 0.0f;
    return static_cast<float>(-pstereo_turn(d, x, y));
}

float MAP_dir(float x1, float y1, float x2, float y2)
{
    const double dir = std::atan2(double(x2) - x1, double(y2) - y1) * R2D;
    const Domain &d = *MAP_get_domain(nullptr);
    if (d.proj != 1) return static_cast<float>(dir);
    // Earth-relative at point 1.
    if (northern(d)) return static_cast<float>(dir + std::atan2(x1, -y1) * R2D);
    return static_cast<float>(dir - std::atan2(x1, y1) * R2D);
}
