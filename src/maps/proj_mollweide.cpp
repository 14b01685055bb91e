// Mollweide equal-area projection centred on plon.  The plane ellipse is 4R
// wide and 2R high: the usual Mollweide figure scaled by 1/sqrt 2 (Snyder,
// USGS PP 1395, section 31).
#include <cmath>
#include "maps/proj.h"

namespace proj {
namespace {

constexpr double kPi = 3.1415926535898;
constexpr int kMaxSteps = 15;         // Newton steps for the auxiliary angle
constexpr double kTolerance = 1e-10;
constexpr float kPoleBand = 89.99f;   // beyond this the meridians meet: x = 0

int forward(State &st, float lat, float lon, float *x, float *y)
{
    const double R = st.earth_rad;
    // Solve t + sin t = pi*sin(lat) for t = 2*theta.
    float t = static_cast<float>(lat * D2R);
    const float s = static_cast<float>(std::sin(lat * D2R) * kPi);
    for (int i = 0; i < kMaxSteps; ++i) {
        const float d = static_cast<float>(-(std::sin(double(t)) + t - s) / (std::cos(double(t)) + 1.0));
        const float next = t + d;
        // Once a step no longer moves t every later step repeats it.
        if (next == t) break;
        t = next;
        if (std::fabs(d) < kTolerance) break;
    }
    const double theta = t / 2.0;
    float dl = lon - st.domain.plon;
    if (dl > 180.0f) dl -= 360.0f;
    if (dl < -180.0f) dl += 360.0f;
    *x = (lat > kPoleBand || lat < -kPoleBand) ? 0.0f
                                                : static_cast<float>((dl * R / 90.0) * std::cos(theta));
    *y = static_cast<float>(R * std::sin(theta));
    return 1;
}

int inverse(State &st, float x, float y, float *lat, float *lon)
{
    const double R = st.earth_rad;
    const double q = y / R;
    if (q < -1.0 || q > 1.0) return fail(lat, lon);
    const float theta = static_cast<float>(std::asin(q));
    const double dl = 90.0 * x / (std::cos(double(theta)) * R);
    // Plane points left or right of the ellipse have no earth position
    // (the small margin keeps points on its rim).
    if (!(std::fabs(dl) <= 180.0 + 1e-4)) return fail(lat, lon);
    *lon = static_cast<float>(st.domain.plon + dl);
    const double t = 2.0 * theta;
    const float f = static_cast<float>((std::sin(t) + t) / kPi);
    if (f < -1.0f || f > 1.0f) return fail(lat, lon);
    *lat = static_cast<float>(std::asin(double(f)) * R2D);
    return 1;
}

}  // namespace

const Projection mollweide = {7, "Mollweide", nullptr, forward, inverse};

}  // namespace proj
