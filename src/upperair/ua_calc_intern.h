// upperair/ua_calc_intern: what the sounding analysis files share: the
// missing-value and kelvin rules, the debug trace levels, wind vectors in
// m/s and the walk over the integration points of a layer.
#pragma once

#include "zevupa.h"

namespace upa_calc {

constexpr float KELVIN = 273.15f;
constexpr float KNOT = 0.5144f;             // m/s per knot
constexpr M_type TRACE = 0x40000000u;       // layers, segments and steps
constexpr M_type TRACE_LEV = 0x80000000u;   // the bottom and top levels

inline bool present(float v) { return v != MISSING_F; }
// A temperature in C handed to the formulas: kelvin, a missing one as is.
inline float kelvin(float t) { return present(t) ? t + KELVIN : MISSING_F; }
// A formula's temperature (K) back in C; the adiabat and inverse formulas
// give 0 (and the others -9999) for what they cannot form.
inline float celsius(float k) { return present(k) && k > 0 ? k - KELVIN : MISSING_F; }

// A wind as components in m/s; x missing when direction or speed is.
struct Vec {
    float x = MISSING_F, y = MISSING_F;
    bool ok() const { return present(x) && present(y); }
};
inline Vec wind_vec(float dir, float spd)
{
    Vec v;
    if (present(dir) && present(spd)) wind2vect(dir, spd * KNOT, &v.x, &v.y);
    return v;
}

// One point of an integration: a level, the bottom (index -1), the top
// (-2); `lev` null for the level above the top of the sounding.
struct LayerPoint {
    const UPA_level *lev;
    int index;
};
constexpr int BOTTOM = -1, TOP = -2;

inline float pres_of(const LayerPoint &p) { return p.lev ? p.lev->p : MISSING_F; }

// Walks the integration points of a layer and hands each consecutive pair
// to `segment`: the bottom `blev`, the first level from lb that passes
// `has` (the level lt even so when none below it does), every further such
// level below lt, and the top `tlev` unless the last point lies at its
// pressure.  A level at the bottom's pressure stands for the bottom.
template <class Has, class Segment>
void walk_layer(const UPA_level *lev, int num, const UPA_level &blev, int lb, const UPA_level &tlev, int lt,
                Has has, Segment segment)
{
    LayerPoint prev{&blev, BOTTOM};
    auto add = [&](LayerPoint p) {
        segment(prev, p);
        prev = p;
    };
    int next = lb + 1;
    if (!(lb < num && lev[lb].p == blev.p)) {
        int k = lb;
        while (k < lt && k < num && !has(lev[k])) k++;
        if (k >= lt) k = lt;
        add({k < num ? &lev[k] : nullptr, k});
        next = k + 1;
    }
    for (int k = next; k < lt && k < num; k++)
        if (has(lev[k])) add({&lev[k], k});
    if (!(prev.lev && prev.lev->p == tlev.p)) add({&tlev, TOP});
}

// The segment's label: "LB,%2d", "%2d,LT" or "%2d,%2d".
inline void trace_label(const LayerPoint &a, const LayerPoint &b, int lt)
{
    if (a.index == BOTTOM)
        MESS_print(TRACE, "LB,%2d  ", b.index == TOP ? lt : b.index);
    else if (b.index == TOP)
        MESS_print(TRACE, "%2d,LT  ", a.index);
    else
        MESS_print(TRACE, "%2d,%2d  ", a.index, b.index);
}

// The sounding at `value` of coordinate `coord`; the index of the first
// level at or above it into *index when asked.
inline UPA_level level_at(UPA_level *lev, int num, int coord, float value, int *index = nullptr)
{
    UPA_level r;
    const int i = UPA_interp(lev, num, coord, &r, value);
    if (index) *index = i;
    return r;
}

// The temperature and dew point (K) of a parcel starting at `start`: the
// level's own, or with thick > 0 the mean of the layer from bottom to
// thick above it brought to the start pressure.
void start_parcel(UPA_level *lev, int num, int coord, float bottom, float thick, const UPA_level &start, float *t,
                  float *td);

}  // namespace upa_calc
