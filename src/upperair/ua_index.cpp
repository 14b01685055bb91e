// upperair/ua_index: the single-number stability indices of a temperature
// sounding: lifted and Showalter index, total, vertical and cross totals,
// K index, SWEAT index and energy index.  The fixed-level indices read the
// sounding at 850, 700 and 500 mb interpolated in pressure.
#include "upperair/ua_calc_intern.h"

#include <cmath>
#include <numbers>

using namespace upa_calc;

namespace {

// The sounding at the three standard levels of the indices.
struct StdLevels {
    UPA_level l850, l700, l500;
};
StdLevels std_levels(UPA_level *lev, int num)
{
    StdLevels s;
    UPA_level_init(&s.l850);
    UPA_level_init(&s.l700);
    UPA_level_init(&s.l500);
    if (!lev || num <= 0) return s;
    s.l850 = level_at(lev, num, 100, 850);
    s.l700 = level_at(lev, num, 100, 700);
    s.l500 = level_at(lev, num, 100, 500);
    return s;
}

bool all_present(std::initializer_list<float> v)
{
    for (float x : v)
        if (!present(x)) return false;
    return true;
}

// Static energy per unit mass of a level, in the index's own units:
// 0.24 T (K) + g h / (4.2e7) (cgs) + 0.6 w (g/kg).
float static_energy(const UPA_level &l)
{
    const float w = mix_ratio(kelvin(l.td), l.p);
    if (!present(w)) return MISSING_F;
    return 0.24f * kelvin(l.t) + l.h * 980 * 100 / 4.2e7f + 0.6f * w;
}

}  // namespace

float lifted_index(UPA_level *lev, int num, int coord, float bottom, float thick, float top)
{
    if (!lev || num <= 0 || lev[0].p < 500) return MISSING_F;
    const UPA_level b = level_at(lev, num, coord, bottom), t = level_at(lev, num, coord, top);
    if (!present(b.t) || !present(t.t) || !(b.p > 0) || !(t.p > 0)) return MISSING_F;
    float tk, tdk;
    start_parcel(lev, num, coord, bottom, thick, b, &tk, &tdk);
    const float plcl = lcl_pres(tk, tdk, b.p);
    const float tlcl = lcl_temp(tk, b.p, plcl);
    // Without an LCL (no dew point) plcl is -9999 and the parcel stays dry.
    float tp;
    if (t.p > plcl) {
        const float theta = pot_temp(tk, b.p);
        tp = present(theta) ? celsius(temp_on_dryad(theta, t.p)) : MISSING_F;
    } else {
        tp = celsius(temp_on_satad(thetae_on_satad(tlcl, plcl), t.p));
    }
    return present(tp) ? t.t - tp : MISSING_F;
}

float total_totals(UPA_level *lev, int num)
{
    const StdLevels s = std_levels(lev, num);
    if (!all_present({s.l850.t, s.l850.td, s.l500.t})) return MISSING_F;
    return s.l850.t + s.l850.td - 2 * s.l500.t;
}

float vertical_totals(UPA_level *lev, int num)
{
    const StdLevels s = std_levels(lev, num);
    if (!all_present({s.l850.t, s.l500.t})) return MISSING_F;
    return s.l850.t - s.l500.t;
}

float cross_totals(UPA_level *lev, int num)
{
    const StdLevels s = std_levels(lev, num);
    if (!all_present({s.l850.td, s.l500.t})) return MISSING_F;
    return s.l850.td - s.l500.t;
}

float k_index(UPA_level *lev, int num)
{
    const StdLevels s = std_levels(lev, num);
    if (!all_present({s.l850.t, s.l850.td, s.l700.t, s.l700.td, s.l500.t})) return MISSING_F;
    return (s.l850.t - s.l500.t) + s.l850.td - (s.l700.t - s.l700.td);
}

float sweat_index(UPA_level *lev, int num)
{
    const StdLevels s = std_levels(lev, num);
    const UPA_level &a = s.l850, &c = s.l500;
    if (!all_present({c.t, c.dir, a.t, a.dir, a.td})) return MISSING_F;
    float sweat = a.td > 0 ? 12 * a.td : 0;
    const float tt = a.t + a.td - 2 * c.t;
    if (tt > 49) sweat += 20 * (tt - 49);
    if (present(a.spd)) sweat += 2 * a.spd;
    if (present(c.spd)) sweat += c.spd;
    // The shear term: veering from a southerly-to-westerly low-level wind
    // to a west-south-westerly to north-westerly wind aloft, both 15 knots
    // or more.
    const float veer = c.dir - a.dir;
    if (a.dir >= 135 && a.dir <= 250 && c.dir >= 210 && c.dir <= 310 && veer > 0 && present(a.spd) &&
        present(c.spd) && a.spd >= 15 && c.spd >= 15)
        sweat += 125 * (0.2f + std::sin(veer * std::numbers::pi_v<float> / 180));
    return sweat;
}

float energy_index(UPA_level *lev, int num)
{
    const StdLevels s = std_levels(lev, num);
    if (!all_present({s.l850.t, s.l850.td, s.l850.h, s.l500.t, s.l500.td, s.l500.h})) return MISSING_F;
    const float e850 = static_energy(s.l850), e500 = static_energy(s.l500);
    if (!present(e850) || !present(e500)) return MISSING_F;
    return e500 - e850;
}
