// Mollweide equal-area projection centred on plon.  The plane ellipse is 4R
// wide and 2R high: the usual Mollweide figure scaled by 1/sqrt 2 (Snyder,
// USGS PP 1395, section 31).
#include <algorithm>
#include <cmath>
#include "maps/proj.h"

namespace proj {
namespace {

constexpr double kPi = 3.1415926535898;
constexpr int kMaxSteps = 15;          // Newton steps for the auxiliary angle
constexpr float kPoleBand = 89.99f;    // beyond this the meridians meet: x = 0
constexpr int kTableSteps = 256;       // of the table, over sin(lat) 0..1
// Below this sin(lat) the table's cubic is good to 1e-8 and is the answer;
// above it (within 26 degrees of a pole, where t bends ever more sharply)
// Newton steps finish from it.
constexpr double kCubicLimit = 0.9;

// The auxiliary angle t of t + sin t = pi*sin(lat), and its slope
// dt/dsin(lat) = pi/(1 + cos t), at sin(lat) = i/256, found once by halving
// [0, pi].
struct AngleTable {
    double t[kTableSteps + 1];
    double slope[kTableSteps + 1];
    AngleTable()
    {
        for (int i = 0; i <= kTableSteps; ++i) {
            const double target = kPi * i / kTableSteps;
            double lo = 0.0, hi = 3.141592653589793;
            for (int k = 0; k < 60; ++k) {
                const double mid = 0.5 * (lo + hi);
                (mid + std::sin(mid) < target ? lo : hi) = mid;
            }
            t[i] = 0.5 * (lo + hi);
            const double den = 1.0 + std::cos(t[i]);
            slope[i] = den > 1e-12 ? kPi / den : 0.0;
        }
    }
};

// t for sin(lat) = s by the cubic through the two table entries around it
// (values and slopes); the sign of s carries over.  A "sine" outside
// [-1, 1] (or NaN) indexes nothing and gives NaN.
double table_angle(double s)
{
    static const AngleTable table;
    if (!(std::fabs(s) <= 1.0)) return NAN;
    const double a = std::fabs(s) * kTableSteps;
    const int i = std::min(static_cast<int>(a), kTableSteps - 1);
    const double f = a - i, f2 = f * f, f3 = f2 * f;
    const double h = 1.0 / kTableSteps;
    const double t = (2 * f3 - 3 * f2 + 1) * table.t[i] + (f3 - 2 * f2 + f) * h * table.slope[i] +
                     (3 * f2 - 2 * f3) * table.t[i + 1] + (f3 - f2) * h * table.slope[i + 1];
    return s < 0.0 ? -t : t;
}

int forward(State &st, float lat, float lon, float *x, float *y)
{
    const double R = st.earth_rad;
    double sin_lat, cos_lat;
    sincos_deg(lat, &sin_lat, &cos_lat);
    if (!(std::fabs(sin_lat) <= 1.0)) return fail(x, y);
    // t = 2*theta solves t + sin t = pi*sin(lat).  Near the poles Newton
    // steps refine the table's value: a step d leaves an error of about
    // d*d*tan(t/2)/2, and the steps stop once that is below 1e-10.
    double t = table_angle(sin_lat);
    if (std::fabs(sin_lat) >= kCubicLimit) {
        const double k = sin_lat * kPi;
        for (int i = 0; i < kMaxSteps; ++i) {
            double sin_t, cos_t;
            sincos_rad(t, &sin_t, &cos_t);
            const double den = cos_t + 1.0;
            if (den <= 0.0) break;  // t = +-pi: the pole itself
            const double d = -(sin_t + t - k) / den;
            t += d;
            if (d * d * std::fabs(sin_t) < 2e-10 * den) break;
        }
    }
    double sin_th, cos_th;
    sincos_rad(t / 2.0, &sin_th, &cos_th);
    float dl = lon - st.domain.plon;
    if (dl > 180.0f) dl -= 360.0f;
    if (dl < -180.0f) dl += 360.0f;
    *x = (lat > kPoleBand || lat < -kPoleBand) ? 0.0f
                                                : static_cast<float>((dl * R / 90.0) * cos_th);
    *y = static_cast<float>(R * sin_th);
    return 1;
}

int inverse(State &st, float x, float y, float *lat, float *lon)
{
    const double R = st.earth_rad;
    const double q = y / R;
    if (q < -1.0 || q > 1.0) return fail(lat, lon);
    // sin theta is q; its cosine follows without trigonometry.
    const double theta = std::asin(q);
    const double cos_th = std::sqrt((1.0 - q) * (1.0 + q));
    const double dl = x == 0.0f ? 0.0 : 90.0 * x / (cos_th * R);
    // Plane points left or right of the ellipse have no earth position
    // (the small margin keeps points on its rim).
    if (!(std::fabs(dl) <= 180.0 + 1e-4)) return fail(lat, lon);
    *lon = static_cast<float>(st.domain.plon + dl);
    const double t = 2.0 * theta;
    const float f = static_cast<float>((2.0 * q * cos_th + t) / kPi);
    if (f < -1.0f || f > 1.0f) return fail(lat, lon);
    *lat = static_cast<float>(std::asin(double(f)) * R2D);
    return 1;
}

}  // namespace

const Projection mollweide = {7, "Mollweide", nullptr, forward, inverse};

}  // namespace proj
