// Thermodynamic grid functions: the point formulas of the core services
// (dewpoint, humidity, potential, equivalent potential and virtual
// temperatures, wet-bulb temperature, the Showalter index, wind chill, heat
// index, vapour pressure, pressure altitude, specific humidity and mixing
// ratio) applied point by point.
//
// The formulas take kelvin, percent, mb and m/s: every input is converted
// in place from the unit its grid gives before the point loop, and stays
// converted; an input whose unit does not convert is refused with a message
// naming the unit, and nothing is computed.
// Which argument is a dewpoint and which a relative humidity, and where the
// pressure comes from, is decided once per call.
#include <cmath>

#include "core/calc.h"
#include "core/var_tool.h"
#include "gridcalc/grd_intern.h"

namespace {

constexpr float M = MISSING_F;

// Pressure used when neither the output's level nor an argument gives one.
constexpr float DEFAULT_PRESSURE = 1000.0f;

// 1 when the grid holds the variable of abbreviation `abbr`; a variable
// list without that abbreviation makes nothing match.
bool holds_var(const GRD_report *grid, const char *abbr)
{
    if (!grid) return false;
    const int var = VAR_search_var_num(abbr);
    return var != 0 && grid->var == var;
}

bool is_dewpoint(const GRD_report *grid) { return holds_var(grid, "dewp"); }
bool is_speed(const GRD_report *grid) { return holds_var(grid, "wspd") || holds_var(grid, "spd"); }

bool convert(const GRD_math_call &c, int k, const char *units) { return grd_arg_units(c, k, units); }

// The pressure of the call: the output's level on an isobaric surface,
// else argument `k` when it is given (converted to mb), else 1000 mb.  An
// isobaric level that holds no pressure (missing, or none the level codes
// hold), and a pressure argument whose unit does not convert to mb, are
// refused with a message: `held` is then false and nothing is computed.
struct Pressure {
    GRD_arg arg{nullptr, 0};
    float fixed = DEFAULT_PRESSURE;
    bool from_arg = false;
    bool held = true;

    Pressure(const GRD_math_call &c, int k)
    {
        double mb = DEFAULT_PRESSURE;
        const int isobaric = grd_out_pressure(c, &mb);
        if (isobaric == 1) {
            fixed = static_cast<float>(mb);
        } else if (isobaric < 0) {
            held = false;
        } else if (c.num >= k) {
            held = convert(c, k, "mb");
            arg = c.arg(k);
            from_arg = true;
        }
    }
    float operator[](size_t i) const { return from_arg ? arg[i] : fixed; }
};

// Argument k as a humidity: a dewpoint converted to kelvin, else a
// relative humidity converted to percent (a fraction of unit "1" is a
// hundredth of it).  False, after a message, when its unit does not
// convert.
bool convert_humidity(const GRD_math_call &c, int k, bool dewpoint) { return convert(c, k, dewpoint ? "K" : "%"); }

// Temperature and humidity of wetblb, show, heat, thetae, vtemp and thetav:
// a2 is a dewpoint when its variable says so, else a relative humidity.
// `held` is false, after a message, when a2's unit does not convert.
struct Humidity {
    GRD_arg t, h;
    bool dewpoint;
    bool held = true;
    explicit Humidity(const GRD_math_call &c) : t(c.arg(1)), h(c.arg(2)), dewpoint(is_dewpoint(c.grid(2)))
    {
        held = convert_humidity(c, 2, dewpoint);
        h = c.arg(2);
    }
    float td(size_t i) const { return dewpoint ? h[i] : dew_temp(t[i], h[i]); }
};

// Runs `f(i)` over every point, the output missing where any of the
// `tested` arguments is, and where the formula's value runs beyond the
// range of a float (an infinity is no value a grid can hold).
template <size_t N, class F>
void points(GRD_math_call &c, const GRD_arg (&tested)[N], F f)
{
    float *o = c.out_values();
    const size_t n = c.points();
    for (size_t i = 0; i < n; ++i) {
        bool miss = false;
        for (const GRD_arg &a : tested) miss = miss || a[i] == M;
        const float v = miss ? M : f(i);
        o[i] = std::isfinite(v) ? v : M;
    }
}

// True when the vapour of dewpoint `td` fits under the pressure `p`: p is
// above 0 and above the vapour pressure, where the mixing ratio has a
// value.  At or below it neither the mixing ratio nor the specific
// humidity nor the condensation level exists.
bool vapour_fits(float td, float p) { return p > 0 && mix_ratio(td, p) != M; }

// Equivalent potential temperature, missing where it has no value: the
// vapour does not fit under the pressure, or the condensation level is not
// found (the formula's 0 K).
float thetae_at(float t, float td, float p)
{
    if (!vapour_fits(td, p)) return M;
    const float v = eq_pot_temp(t, td, p);
    return v == 0 ? M : v;
}

// The tested list of a call with an optional pressure argument.
const GRD_arg &pressure_or(const Pressure &p, const GRD_arg &other) { return p.from_arg ? p.arg : other; }

int humid_formula(GRD_math_call &c, int op)
{
    if (!convert(c, 1, "K")) return 0;
    const Humidity hu(c);
    if (!hu.held) return 0;
    const Pressure p(c, 3);
    if (!p.held) return 0;
    const GRD_arg tested[] = {hu.t, hu.h, pressure_or(p, hu.t)};
    switch (op) {
    case THERMO_WETBLB: points(c, tested, [&](size_t i) { return wet_bulb(hu.t[i], hu.td(i), p[i]); }); break;
    case THERMO_THETAE: points(c, tested, [&](size_t i) { return thetae_at(hu.t[i], hu.td(i), p[i]); }); break;
    case THERMO_VTEMP: points(c, tested, [&](size_t i) { return virt_temp(hu.t[i], hu.td(i), p[i]); }); break;
    default: points(c, tested, [&](size_t i) { return virt_pot_temp(hu.t[i], hu.td(i), p[i]); }); break;
    }
    return 1;
}

// Showalter index: the 850 mb parcel lifted to 500 mb, dry-adiabatically
// when its condensation level lies above 500 mb.
float showalter(float t850, float td850, float t500)
{
    const float pl = lcl_pres(t850, td850, 850);
    const float tl = lcl_temp(t850, 850, pl);
    const float tp = pl < 500 ? temp_on_dryad(pot_temp(t850, 850), 500) : temp_on_satad(thetae_on_satad(tl, pl), 500);
    return tp == M ? M : t500 - tp;
}

int show(GRD_math_call &c)
{
    if (!convert(c, 1, "K") || !convert(c, 3, "K")) return 0;
    const Humidity hu(c);
    if (!hu.held) return 0;
    const GRD_arg t500 = c.arg(3);
    const GRD_arg tested[] = {hu.t, hu.h, t500};
    points(c, tested, [&](size_t i) { return showalter(hu.t[i], hu.td(i), t500[i]); });
    return 1;
}

int wind_chill(GRD_math_call &c, int op)
{
    if (!convert(c, 1, "K") || !convert(c, 2, "m/s")) return 0;
    const GRD_arg t = c.arg(1), w = c.arg(2);
    auto chill = [op](float temp, float speed) {
        return op == THERMO_WCHILL ? wind_chill_temp(temp, speed) : wind_chill_temp2(temp, speed);
    };
    if (is_speed(c.grid(2))) {
        const GRD_arg tested[] = {t, w};
        points(c, tested, [&](size_t i) { return chill(t[i], w[i]); });
        return 1;
    }
    if (!convert(c, 3, "m/s")) return 0;
    const GRD_arg v = c.arg(3);
    const GRD_arg tested[] = {t, w, v};
    points(c, tested, [&](size_t i) {
        const float u = w[i], vv = v[i];
        return chill(t[i], std::sqrt(u * u + vv * vv));
    });
    return 1;
}

int heat(GRD_math_call &c)
{
    if (!convert(c, 1, "K")) return 0;
    const Humidity hu(c);
    if (!hu.held) return 0;
    const GRD_arg tested[] = {hu.t, hu.h};
    points(c, tested, [&](size_t i) { return heat_index(hu.t[i], hu.td(i)); });
    return 1;
}

int theta(GRD_math_call &c)
{
    if (!convert(c, 1, "K")) return 0;
    const GRD_arg t = c.arg(1);
    const Pressure p(c, 2);
    if (!p.held) return 0;
    const GRD_arg tested[] = {t};
    points(c, tested, [&](size_t i) { return pot_temp(t[i], p[i]); });
    return 1;
}

// vapor, shum and mixrat: a1 is a dewpoint, or a temperature followed by
// a relative humidity; the pressure follows them.
int moisture(GRD_math_call &c, int op)
{
    if (!convert(c, 1, "K")) return 0;
    const bool dewpoint = is_dewpoint(c.grid(1));
    if (!dewpoint && !convert_humidity(c, 2, false)) return 0;
    const GRD_arg a1 = c.arg(1);
    const GRD_arg rh = dewpoint ? a1 : c.arg(2);
    auto td = [&](size_t i) { return dewpoint ? a1[i] : dew_temp(a1[i], rh[i]); };
    if (op == THERMO_VAPOR) {
        const GRD_arg tested[] = {a1, rh};
        points(c, tested, [&](size_t i) { return vapor_pr(td(i)); });
        return 1;
    }
    const Pressure p(c, dewpoint ? 2 : 3);
    if (!p.held) return 0;
    const GRD_arg tested[] = {a1, rh, pressure_or(p, a1)};
    // Where the vapour does not fit under the pressure the points are
    // missing (the formulas would give 0 or a humidity of thousands of
    // grams per kilogram).
    if (op == THERMO_SHUM)
        points(c, tested, [&](size_t i) {
            const float d = td(i);
            return vapour_fits(d, p[i]) ? spec_hum(d, p[i]) : M;
        });
    else
        points(c, tested, [&](size_t i) {
            const float d = td(i);
            return vapour_fits(d, p[i]) ? mix_ratio(d, p[i]) : M;
        });
    return 1;
}

}  // namespace

int grd_thermo_check(const GRD_math_call &c, int op)
{
    switch (op) {
    case THERMO_WCHILL:
    case THERMO_WCHILL2:
        // Without a speed the second argument is a u component, whose v
        // component must follow.
        return c.num >= 3 || is_speed(c.grid(2));
    case THERMO_VAPOR:
    case THERMO_SHUM:
    case THERMO_MIXRAT:
        // A temperature needs its relative humidity.
        return c.num >= 2 || is_dewpoint(c.grid(1));
    default: return 1;
    }
}

int grd_thermo(GRD_math_call &c, int op)
{
    switch (op) {
    case THERMO_DEWP: {
        if (!convert(c, 1, "K") || !convert_humidity(c, 2, false)) return 0;
        const GRD_arg t = c.arg(1), rh = c.arg(2);
        const GRD_arg tested[] = {t, rh};
        points(c, tested, [&](size_t i) { return dew_temp(t[i], rh[i]); });
        return 1;
    }
    case THERMO_RHUM: {
        if (!convert(c, 1, "K") || !convert(c, 2, "K")) return 0;
        const GRD_arg t = c.arg(1), td = c.arg(2);
        const GRD_arg tested[] = {t, td};
        points(c, tested, [&](size_t i) { return rel_hum(t[i], td[i]); });
        return 1;
    }
    case THERMO_WETBLB:
    case THERMO_THETAE:
    case THERMO_VTEMP:
    case THERMO_THETAV: return humid_formula(c, op);
    case THERMO_SHOW: return show(c);
    case THERMO_WCHILL:
    case THERMO_WCHILL2: return wind_chill(c, op);
    case THERMO_HEAT: return heat(c);
    case THERMO_THETA: return theta(c);
    case THERMO_PR_ALT: {
        if (!convert(c, 1, "mb")) return 0;
        const GRD_arg p = c.arg(1);
        const GRD_arg tested[] = {p};
        points(c, tested, [&](size_t i) { return pres_alt(p[i]); });
        return 1;
    }
    case THERMO_VAPOR:
    case THERMO_SHUM:
    case THERMO_MIXRAT: return moisture(c, op);
    default: return 0;
    }
}
