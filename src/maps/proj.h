// maps/proj: state shared by the current-projection module (maptran.cpp)
// and the projection formulas, one file per projection (proj_*.cpp).
//
// Every projection has the same shape: a small constants struct, a set-up
// that fills it from the installed domain, a forward and an inverse.  The
// table in maptran.cpp maps projection ids to them; MAP_tran and MAP_untran
// are the only entry points.  Forward and inverse run once per map point,
// image pixel or grid point: they never allocate or print.
#pragma once

#include <cmath>

#include "zev.h"

namespace proj {

// Angle factors.  These are the correctly rounded values of pi/180 and
// 180/pi: a factor a few units in the last place too large puts the
// orthographic limb (cos 90 degrees) just below zero.
constexpr double D2R = 0.017453292519943295;
constexpr double R2D = 57.295779513082323;

// Sine and cosine by polynomial after an exact quadrant reduction.  The
// transforms run for every map vertex, contour point and remap anchor, and
// the library's sin and cos, made for any double argument, are most of
// their time.  The remainder lies within +-pi/4, where the Taylor series to
// the 11th (sine) and 12th (cosine) power is good to 1e-11 relative, far
// below the float results (near a zero of the sine or cosine the remainder
// is near 0 and the error smaller still).  Reducing degrees by whole
// multiples of 90 is exact, so 90 and 180 degrees give exactly 0 and +-1
// (the limb of the orthographic view and the antipode of the azimuthal one
// depend on it).
inline void sincos_poly(double r, long quadrant, double *s, double *c)
{
    const double r2 = r * r, r4 = r2 * r2;
    // Terms paired so that the two halves of each series are worked out
    // side by side.
    const double s_lo = 1.0 - r2 * (1.0 / 6) + r4 * (1.0 / 120);
    const double s_hi = -1.0 / 5040 + r2 * (1.0 / 362880) - r4 * (1.0 / 39916800);
    const double c_lo = 1.0 - r2 * 0.5 + r4 * (1.0 / 24);
    const double c_hi = -1.0 / 720 + r2 * (1.0 / 40320) - r4 * (1.0 / 3628800) + r4 * r2 * (1.0 / 479001600);
    const double r6 = r4 * r2;
    const double ps = r * (s_lo + r6 * s_hi);
    const double pc = c_lo + r6 * c_hi;
    switch (quadrant & 3) {
    case 0: *s = ps; *c = pc; break;
    case 1: *s = pc; *c = -ps; break;
    case 2: *s = -ps; *c = -pc; break;
    default: *s = -pc; *c = ps; break;
    }
}

// The nearest whole number of v by one truncating conversion rather than a
// library call; 0 for a NaN or a value beyond 1e18 (the NaN then carries
// on into the result through the remainder).
inline long round_near(double v)
{
    if (!(std::fabs(v) < 1e18)) return 0;
    return static_cast<long>(v + (v >= 0.0 ? 0.5 : -0.5));
}

// Sine and cosine of an angle in degrees.  Angles of a million degrees
// and more are first brought within one turn (exactly, by fmod), so that
// the quadrant count fits and the remainder stays within +-45 degrees; a
// NaN or an infinity gives NaN.
inline void sincos_deg(double deg, double *s, double *c)
{
    if (!(std::fabs(deg) < 1e6)) deg = std::fmod(deg, 360.0);
    const long q = round_near(deg * (1.0 / 90.0));
    sincos_poly((deg - static_cast<double>(q) * 90.0) * D2R, q, s, c);
}

// Sine and cosine of an angle in radians (|rad| below 1e6).
inline void sincos_rad(double rad, double *s, double *c)
{
    constexpr double kPio2Hi = 1.5707963267948966;     // pi/2 rounded
    constexpr double kPio2Lo = 6.123233995736766e-17;  // pi/2 less kPio2Hi
    const long q = round_near(rad * (2.0 / 3.141592653589793));
    const double dq = static_cast<double>(q);
    sincos_poly((rad - dq * kPio2Hi) - dq * kPio2Lo, q, s, c);
}

// Constants of each projection, filled by its set-up and valid while
// State::cached is set.  Kept in double: the inverses subtract nearly equal
// quantities (the satellite line of sight) or take arcsines near 1.
struct PStereoConst {
    double scale;   // -1 on a northern map, +1 on a southern one
    double radius;   // (1 - scale*sin tlat1)*R: radius factor of the plane
};

struct LambertConst {
    double scale;   // +1 on a northern map, -1 on a southern one
    double cone;    // cone constant n
    double inv_cone;  // 1 / n
    double mult;    // radius factor
    bool valid;     // false when the true latitudes give no cone
};

struct OrthoConst {
    double cos_plat;
    double sin_plat;
};

struct LambazConst {
    double cos_plat;
    double sin_plat;
};

struct SatConst {
    double sat_ratio;   // sat_rad / R
    double earth_ratio;  // R / sat_rad: limb test
};

// The tephigram's turn: temperature and ln potential temperature, both in
// degrees, turned by 45 degrees about the domain's coldest temperature at
// its highest pressure.
struct TephConst {
    double t0;      // Celsius: the domain's lowest temperature
    double l0;      // ln theta at t0 and the domain's highest pressure
    double k;       // degrees per unit of ln theta: the domain's middle temperature in kelvin
    bool valid;     // false for a domain of no temperature or pressure range
};

// The module state of the current projection (one instance per process).
struct State {
    Domain domain;
    MAP_limits limits;      // plane window of domain
    MAP_limits view;        // view rectangle of the skew-T

    float earth_rad;        // sphere radius, 100 km
    float earth_maj;        // ellipsoid semi-major axis
    float earth_min;        // ellipsoid semi-minor axis
    double earth_ratio2;    // (earth_min/earth_maj) squared
    float sat_rad;          // satellite distance from the earth centre
    double sat_rad2;        // sat_rad squared
    double sat_rad4;        // sat_rad2 squared
    double sat2_earth2;     // sat_rad2 - earth_maj squared (ellipsoid view)
    double sat2_sphere2;     // sat_rad2 - earth_rad squared (sphere view)
    float tlat1;            // true latitudes, degrees
    float tlat2;

    // Factors of the diagram transforms and of their windows: xfactor -9999
    // means not yet computed.
    float xfactor;
    float yfactor;
    float mult;
    float scale;

    bool cached;            // the projection constants below are valid
    // The installed map domain holds numbers no projection can use: every
    // map transform gives -9999 and 0 until a usable domain is installed.
    bool refused;
    PStereoConst pstereo;
    LambertConst lambert;
    OrthoConst ortho;
    LambazConst lambaz;
    SatConst sat;
    TephConst teph;
};

// One projection of the table.  setup may be null (no constants); forward
// and inverse are null for an id without a formula.  Longitudes reach
// forward already brought into [-180, 180] for the map ids.
struct Projection {
    int id;
    const char *name;
    void (*setup)(State &st);
    int (*forward)(State &st, float lat, float lon, float *x, float *y);
    int (*inverse)(State &st, float x, float y, float *lat, float *lon);
};

// The entry of projection id, or null when the id is not in the table.
const Projection *find(int id);

// The state of the current projection with its constants filled, exactly
// as the next forward or inverse transform would fill them.
const State &current();

// Writes the "cannot be shown / no earth position" result.
inline int fail(float *a, float *b)
{
    *a = MISSING_F;
    *b = MISSING_F;
    return 0;
}

extern const Projection pstereo;     // 1
extern const Projection latlon;      // 2
extern const Projection mercator;    // 3
extern const Projection lambert;     // 4
extern const Projection ortho;       // 5
extern const Projection mollweide;   // 7
extern const Projection lambaz;      // 8
extern const Projection satellite;   // 9

// Diagrams (proj_diagram.cpp): the inputs are data values.
extern const Projection xy;          // 20
extern const Projection xlogp;       // 22
extern const Projection hodograph;   // 23
extern const Projection category;    // 24
extern const Projection xpress;      // 25
extern const Projection skewt;       // 40
extern const Projection stuve;       // 41
extern const Projection emagram;     // 42
extern const Projection tephigram;   // 43
extern const Projection rtephigram;  // 44
extern const Projection pixel;       // 99

// The plane window of the tephigram (id 43) installed in st: the turned
// diagram from the domain's lowest to its highest temperature along the
// highest pressure, and from that isobar to the whole lowest-pressure
// isobar above it.  False (window untouched) for a domain without a turn.
bool teph_window(State &st, MAP_limits *lim);

}  // namespace proj
