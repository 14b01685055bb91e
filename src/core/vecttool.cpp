// Wind vector maths: direction and speed to components and back in the
// meteorological (blowing from) and polar (pointing to) conventions, and the
// dot and cross products.  Angles are converted in double precision and the
// results stored as floats.
#include "core/vecttool.h"

#include <cmath>

namespace {

constexpr double deg2rad = 0.017453292519943334;
constexpr double rad2deg = 57.295779513082195;
// Below this speed the direction is meaningless and given as 0.
constexpr double calm = 0.01;

bool missing(float a, float b) { return a == MISSING_F || b == MISSING_F; }

int set_missing(float *a, float *b)
{
    *a = MISSING_F;
    *b = MISSING_F;
    return -1;
}

}  // namespace

int wind2vect(float dir, float spd, float *u, float *v)
{
    if (missing(dir, spd)) return set_missing(u, v);
    const double a = dir * deg2rad;
    *u = static_cast<float>(-spd * std::sin(a));
    *v = static_cast<float>(-spd * std::cos(a));
    return 0;
}

int vect2wind(float u, float v, float *dir, float *spd)
{
    if (missing(u, v)) return set_missing(dir, spd);
    const double s = std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v);
    *spd = static_cast<float>(s);
    if (s < calm) {
        *dir = 0;
        return 0;
    }
    double d = std::atan2(-static_cast<double>(u), -static_cast<double>(v)) * rad2deg;
    if (d < 0) d += 360;
    // A direction a hair below 0 becomes 360 - epsilon, which rounds to
    // 360 as a float: that is north, 0.
    float f = static_cast<float>(d);
    if (f >= 360.0f) f = 0;
    *dir = f;
    return 0;
}

int polar2vect(float dir, float spd, float *u, float *v)
{
    if (missing(dir, spd)) return set_missing(u, v);
    const double a = dir * deg2rad;
    *u = static_cast<float>(spd * std::sin(a));
    *v = static_cast<float>(spd * std::cos(a));
    return 0;
}

int vect2polar(float u, float v, float *dir, float *spd)
{
    if (missing(u, v)) return set_missing(dir, spd);
    const double s = std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v);
    *spd = static_cast<float>(s);
    *dir = s < calm ? 0.0f : static_cast<float>(std::atan2(static_cast<double>(u), static_cast<double>(v)) * rad2deg);
    return 0;
}

float dot_product(VECT u, VECT v)
{
    if (missing(u.x, v.x)) return MISSING_F;
    return u.x * v.x + u.y * v.y + u.z * v.z;
}

int cross_product(VECT u, VECT v, VECT *w)
{
    if (missing(u.x, v.x)) {
        *w = {MISSING_F, MISSING_F, MISSING_F};
        return -1;
    }
    *w = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return 0;
}
