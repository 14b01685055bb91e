// maps/proj: state shared by the current-projection module (maptran.cpp)
// and the projection formulas, one file per projection (proj_*.cpp).
//
// Every projection has the same shape: a small constants struct, a set-up
// that fills it from the installed domain, a forward and an inverse.  The
// table in maptran.cpp maps projection ids to them; MAP_tran and MAP_untran
// are the only entry points.  Forward and inverse run once per map point,
// image pixel or grid point: they never allocate or print.
#pragma once

#include "zev.h"

namespace proj {

// Angle factors.  These are the correctly rounded values of pi/180 and
// 180/pi: a factor a few units in the last place too large puts the
// orthographic limb (cos 90 degrees) just below zero.
constexpr double D2R = 0.017453292519943295;
constexpr double R2D = 57.295779513082323;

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

// The module state of the current projection (one instance per process).
struct State {
    Domain domain;
    MAP_limits limits;      // plane window of domain
    MAP_limits view;        // view rectangle of the skew-T and tephigram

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
    PStereoConst pstereo;
    LambertConst lambert;
    OrthoConst ortho;
    LambazConst lambaz;
    SatConst sat;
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

}  // namespace proj
