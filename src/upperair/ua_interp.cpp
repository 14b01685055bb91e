// upperair/ua_interp: interpolation of sounding profiles in pressure,
// height or potential temperature, default layer thicknesses, and the
// hydrostatic (hypsometric) fills of temperatures, heights and pressures.
#include "zevupa.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double KELVIN = 273.15;
constexpr double RD = 287.05;        // gas constant of dry air, J/(kg K)
constexpr double G = 9.8;            // gravity, m/s2
constexpr double RD_G = RD / G;      // metres per kelvin per unit of ln p
constexpr double T0 = 288.15;        // standard atmosphere at the ground (K)
constexpr double LAPSE = 0.0065;     // standard lapse rate (K/m)

struct Module {
    std::vector<float> coords;  // coordinate values of the profile in hand; NaN not yet formed
};
Module mod;

bool present(float v) { return v != MISSING_F; }

// Per class: tolerance of a target on a level, default top and bottom
// thicknesses.
struct ClassInfo {
    float tol, top, bottom;
};
constexpr ClassInfo CLASS_INFO[] = {
    {0, MISSING_F, MISSING_F},  // no class
    {0.01f, 10, 20},            // pressure (mb; in -ln p for the tolerance)
    {3, 50, 200},               // height (m)
    {1, 5, 2},                  // potential temperature (K)
};

// Coordinate value of a level in class `c` (never UPA_COORD_NONE).
float coord_value(UPA_coord c, const UPA_level &l)
{
    switch (c) {
    case UPA_COORD_HGHT: return l.h;
    case UPA_COORD_THETA: return present(l.t) ? pot_temp(static_cast<float>(l.t + KELVIN), l.p) : MISSING_F;
    default: return l.p > 0 ? static_cast<float>(-std::log(l.p)) : MISSING_F;
    }
}

// Coordinate values of a profile, formed when first asked for: a target in
// pressure needs the logarithms of the levels around it only.
class Coords {
public:
    Coords(const UPA_level *lv, UPA_coord cls, float *cache) : lv_(lv), cls_(cls), cache_(cache) {}
    float operator()(int k) const
    {
        if (cls_ == UPA_COORD_HGHT) return lv_[k].h;
        float &v = cache_[k];
        if (std::isnan(v)) v = coord_value(cls_, lv_[k]);
        return v;
    }

private:
    const UPA_level *lv_;
    UPA_coord cls_;
    float *cache_;
};

constexpr float UPA_level::*FIELDS[] = {&UPA_level::p, &UPA_level::h, &UPA_level::t,
                                        &UPA_level::td, &UPA_level::dir, &UPA_level::spd};

// Linear interpolation at fraction `f` from a to b.
double lerp(double a, double b, double f) { return a + (b - a) * f; }

// Direction from `lo` to `hi` at fraction f, the shorter way past north.
double lerp_dir(double lo, double hi, double f)
{
    const double d = hi - lo;
    if (d < -180) {
        const double v = lerp(lo, hi + 360, f);
        return v > 360 ? v - 360 : v;
    }
    if (d > 180) {
        const double v = lerp(lo, hi - 360, f);
        return v < 0 ? v + 360 : v;
    }
    return lerp(lo, hi, f);
}

// Fills `r` with the state of the usable levels `lv[0 .. usable-1]` (their
// coordinates `c`) at coordinate x, target index i >= 1.  False when the
// whole result is to be missing.
bool interp_fields(const UPA_level *lv, const Coords &c, int usable, UPA_coord cls, float tol, float value,
                   float x, int i, UPA_level &r)
{
    for (float UPA_level::*f : FIELDS) {
        if (cls == UPA_COORD_PRES && f == &UPA_level::p) {
            r.p = value;
            continue;
        }
        if (cls == UPA_COORD_HGHT && f == &UPA_level::h) {
            r.h = value;
            continue;
        }
        int lo = i - 1;
        while (lo >= 0 && !present(lv[lo].*f)) lo--;
        int hi = i;
        while (hi < usable && !present(lv[hi].*f)) hi++;
        if (hi >= usable) hi = -1;
        const float clo = lo >= 0 ? c(lo) : MISSING_F;
        const float chi = hi >= 0 ? c(hi) : MISSING_F;
        float v;
        if (lo < 0 && hi >= 0 && chi == x)
            v = lv[hi].*f;
        else if (hi < 0 && lo >= 0 && clo == x)
            v = lv[lo].*f;  // a target on the first level, nothing present above
        else if (lo < 0 || hi < 0 || !present(clo) || !present(chi))
            v = MISSING_F;
        else if (clo == x)
            v = lv[lo].*f;
        else if (chi == x)
            v = lv[hi].*f;
        else if (clo == chi)
            v = lv[lo].*f;
        else {
            const double frac = (static_cast<double>(x) - clo) / (static_cast<double>(chi) - clo);
            const float a = lv[lo].*f, b = lv[hi].*f;
            if (f == &UPA_level::p && a - b > 300) {
                // Pressure across a gap of over 300 mb is not interpolated:
                // only a target close to one of the two levels takes its p.
                if (x - clo <= tol)
                    v = a;
                else if (chi - x <= tol)
                    v = b;
                else
                    return false;
            } else if (f == &UPA_level::dir) {
                v = static_cast<float>(lerp_dir(a, b, frac));
            } else {
                v = static_cast<float>(lerp(a, b, frac));
            }
        }
        r.*f = v;
    }
    return true;
}

// Layer temperature (K) of two temperatures (C): their mean, the one
// present, else `fallback`.
double layer_temp(float t1, float t2, double fallback)
{
    if (present(t1) && present(t2)) return (t1 + t2) / 2.0 + KELVIN;
    if (present(t1)) return t1 + KELVIN;
    if (present(t2)) return t2 + KELVIN;
    return fallback;
}

// Standard-atmosphere temperature (K) at height h, from the first level's
// temperature when it has one.
double lapse_temp(float t0, float h)
{
    return (present(t0) ? t0 + KELVIN : T0) - LAPSE * h;
}

// Coldest temperature (K) the standard atmosphere falls to: its
// tropopause, where it turns isothermal.
constexpr double T_STRATOSPHERE = 216.65;

// Pressures of the levels above `start`, the last level with a pressure, to
// the top of the profile: the hypsometric equation from level to level, with
// the layer's mean temperature from the profile's own temperatures; a level
// without one takes the last temperature known below it (the stratosphere
// is nearer isothermal than a lapse rate).  Without any temperature the
// standard atmosphere, isothermal above its tropopause.  A level without a
// height stays without a pressure.
void fill_above_last_pressure(UPA_level *level, int start, int num)
{
    float last_t = MISSING_F;
    for (int i = 0; i <= start; i++)
        if (present(level[i].t)) last_t = level[i].t;
    const float t0 = level[0].t;
    const UPA_level *prev = &level[start];
    float prev_t = present(prev->t) ? prev->t : last_t;
    for (int i = start + 1; i < num; i++) {
        UPA_level &l = level[i];
        if (!present(l.h)) continue;
        if (present(l.t)) last_t = l.t;
        const float t = present(l.t) ? l.t : last_t;
        const double tk = layer_temp(prev_t, t, std::max(lapse_temp(t0, l.h), T_STRATOSPHERE));
        l.p = static_cast<float>(prev->p * std::exp((prev->h - l.h) / (RD_G * tk)));
        prev = &l;
        prev_t = t;
    }
}

}  // namespace

UPA_coord UPA_coord_class(int coord)
{
    switch (coord) {
    case 1: case 100: case 101: case 102: case 115: case 116: return UPA_COORD_PRES;
    case 103: case 104: case 105: case 106: return UPA_COORD_HGHT;
    case 113: case 114: return UPA_COORD_THETA;
    default: return UPA_COORD_NONE;
    }
}

float UPA_get_level(int coord, UPA_level *level)
{
    const UPA_coord c = UPA_coord_class(coord);
    if (c == UPA_COORD_NONE || !level) return MISSING_F;
    return coord_value(c, *level);
}

float UPA_thick_top(int coord, float bottom, float thick)
{
    const UPA_coord c = UPA_coord_class(coord);
    if (!present(thick)) thick = CLASS_INFO[c].top;
    if (!present(bottom) || !present(thick)) return MISSING_F;
    return c == UPA_COORD_PRES ? bottom - thick : bottom + thick;
}

float UPA_thick_bottom(int coord, float top, float thick)
{
    const UPA_coord c = UPA_coord_class(coord);
    if (!present(thick)) thick = CLASS_INFO[c].bottom;
    if (!present(top) || !present(thick)) return MISSING_F;
    return c == UPA_COORD_PRES ? top + thick : top - thick;
}

int UPA_interp_levels(UPA_level *levels, int num_level, int coord, float *values, UPA_level *result,
                      int num_result)
{
    if (!result || !values || num_result <= 0) return 0;
    if (coord == 1) {
        result[0] = *THERM_get_sfc();
        for (int i = 0; levels && i < num_level; i++)
            if (levels[i].p == result[0].p) return i;
        return 0;
    }
    UPA_coord cls = UPA_coord_class(coord);
    if (cls == UPA_COORD_NONE) cls = UPA_COORD_PRES;
    const float tol = CLASS_INFO[cls].tol;
    if (!levels || num_level < 0) num_level = 0;
    if (cls == UPA_COORD_THETA) UPA_calc_temp(levels, num_level);

    // In potential temperature the profile ends at the first missing value
    // after a present one, so every coordinate is formed at once.
    std::vector<float> &cache = mod.coords;
    cache.assign(static_cast<size_t>(num_level), std::numeric_limits<float>::quiet_NaN());
    const Coords c(levels, cls, cache.data());
    int usable = num_level;
    if (cls == UPA_COORD_THETA) {
        bool seen = false;
        for (int k = 0; k < num_level && usable == num_level; k++) {
            if (present(c(k)))
                seen = true;
            else if (seen)
                usable = k;
        }
    }

    int i = 0;
    for (int j = 0; j < num_result; j++) {
        UPA_level &r = result[j];
        UPA_level_init(&r);
        i = 0;
        const float value = values[j];
        if (!present(value) || (cls == UPA_COORD_PRES && value <= 0)) continue;
        const float x = cls == UPA_COORD_PRES ? static_cast<float>(-std::log(value)) : value;
        if (usable == 0 || x < c(0) - tol) continue;
        if (x < c(0)) {
            r = levels[0];
            continue;
        }
        // The first level from 1 up whose coordinate is not below x.  In
        // pressure that is a pressure not above the target (rounding of the
        // logarithms is monotonic); only a pressure a hair above it needs
        // its logarithm to decide.
        auto not_below = [&](int k) {
            if (cls != UPA_COORD_PRES) return c(k) >= x;
            const float p = levels[k].p;
            if (!(p > 0)) return false;
            if (p <= value) return true;
            return p <= value * 1.00001f && c(k) >= x;
        };
        i = 1;
        while (i < usable && !not_below(i)) i++;
        if (!interp_fields(levels, c, usable, cls, tol, value, x, i, r)) UPA_level_init(&r);
    }
    return i;
}

int UPA_interp(UPA_level *levels, int num_level, int coord, UPA_level *result, float value)
{
    return UPA_interp_levels(levels, num_level, coord, &value, result, 1);
}

int UPA_calc_temp(UPA_level *levels, int num)
{
    for (int i = 0; levels && i < num; i++) {
        UPA_level &l = levels[i];
        if (present(l.t)) continue;
        int lo = i - 1;
        while (lo >= 0 && !present(levels[lo].t)) lo--;
        int hi = i + 1;
        while (hi < num && !present(levels[hi].t)) hi++;
        if (lo < 0 || hi >= num) continue;
        const UPA_level &a = levels[lo], &b = levels[hi];
        // Without the three pressures there is no weight; two levels of one
        // pressure give the lower one's temperature.
        if (!present(l.p) || !present(a.p) || !present(b.p)) continue;
        if (a.p == b.p)
            l.t = a.t;
        else
            l.t = static_cast<float>(a.t + (static_cast<double>(b.t) - a.t) * (l.p - a.p) / (b.p - a.p));
    }
    return 0;
}

int UPA_calc_height(UPA_level *level, int num)
{
    if (!level || num <= 0) return -1;
    const float t0 = level[0].t;
    for (int start = 0; start < num;) {
        int end = start + 1;
        while (end < num && !present(level[end].h)) end++;
        if (end == num) {
            level[num].p = level[num].h = level[num].t = MISSING_F;
            if (start == 0) return -1;
        }
        UPA_level &s = level[start];
        if (!present(s.h)) {
            // Only the first level can lack a height here, and end < num.
            const UPA_level &e = level[end];
            const double t = layer_temp(s.t, e.t, lapse_temp(MISSING_F, e.h));
            if (s.p > 0 && e.p > 0) s.h = static_cast<float>(e.h - std::log(s.p / e.p) * RD_G * t);
        }
        if (end > start + 1) {
            // Integrate upward from start; the height reached at a known end
            // is corrected out linearly in pressure.
            const int last = end < num ? end : num - 1;
            double reached = MISSING_F;
            for (int i = start + 1; i <= last; i++) {
                const UPA_level &a = level[i - 1], &b = level[i];
                double h;
                if (!present(s.h) || !present(a.h))
                    h = MISSING_F;
                else if (!(a.p > 0) || !(b.p > 0))
                    h = s.h;
                else
                    h = a.h + std::log(a.p / b.p) * RD_G * layer_temp(a.t, b.t, lapse_temp(t0, a.h));
                if (i == end)
                    reached = h;
                else
                    level[i].h = static_cast<float>(h);
            }
            const UPA_level &e = level[end < num ? end : start];
            if (end < num && present(static_cast<float>(reached)) && present(s.p) && present(e.p) &&
                s.p != e.p) {
                const double misfit = reached - e.h;
                for (int i = start + 1; i < end; i++)
                    if (present(level[i].p) && present(level[i].h))
                        level[i].h = static_cast<float>(level[i].h - misfit * (level[i].p - s.p) / (e.p - s.p));
            }
        }
        start = end;
    }
    return 0;
}

int UPA_calc_press(UPA_level *level, int num)
{
    if (!level || num <= 0) return 0;
    const float t0 = level[0].t;
    for (int start = 0; start < num;) {
        int end = start + 1;
        while (end < num && !present(level[end].p)) end++;
        if (end == num) level[num].p = level[num].h = MISSING_F;
        UPA_level &s = level[start];
        const UPA_level &e = level[end];
        if (!present(s.h)) {
            if (!(e.p > 0) || !(s.p > 0) || !present(e.h)) {
                s.h = 0;
            } else {
                const double t = present(s.t) && present(e.t) ? (s.t + e.t) / 2.0 + KELVIN : KELVIN;
                s.h = static_cast<float>(e.h + std::log(e.p / s.p) * RD_G * t);
            }
        }
        // Without a known pressure and height above, a missing pressure
        // stays missing (nothing to extrapolate from).
        if (!present(s.p) && e.p > 0 && present(e.h)) {
            const double t = lapse_temp(t0, e.h);
            s.p = static_cast<float>(e.p * std::exp((e.h - s.h) / (RD_G * t)));
        }
        if (end == num && end > start + 1 && s.p > 0 && present(s.h)) {
            fill_above_last_pressure(level, start, num);
        } else if (end > start + 1 && s.p > 0) {
            double t = 0;
            if (e.p > 0 && present(e.h) && e.p != s.p)
                t = (e.h - s.h) / RD_G / std::log(s.p / e.p);
            if (t == 0) {
                const float h = level[start + 1].h;
                t = present(h) ? lapse_temp(t0, h) : KELVIN;
            }
            for (int i = start + 1; i < end; i++)
                if (present(level[i].h))
                    level[i].p = static_cast<float>(s.p * std::exp((s.h - level[i].h) / (RD_G * t)));
        }
        start = end;
    }
    return 0;
}
