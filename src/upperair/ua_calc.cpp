// upperair/ua_calc: sounding variables at a level, layer means and the
// layer quantities (thickness, lapse rates, stability, maximum temperature,
// precipitable water, freezing and wet-bulb-zero levels, theta-e index).
//
// The layer means share one integration: the points are the interpolated
// bottom, the first level at or above it that has the averaged quantity
// (the level just above the top when none below it has), every further such
// level below the top, and the interpolated top.  Each pair of consecutive
// points is a segment of weight ln(p_a / p_b) carrying v_a + v_b; the mean
// is the weighted sum over twice the summed weight (the trapezoid rule in
// ln p).
#include "upperair/ua_calc_intern.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace upa_calc;

struct VarName {
    const char *name;
    int code;
};
constexpr VarName VAR_NAMES[] = {
    {"temp", UPA_VAR_TEMP},     {"dewp", UPA_VAR_DEWP},     {"rhum", UPA_VAR_RHUM},
    {"theta", UPA_VAR_THETA},   {"dewd", UPA_VAR_DEWD},     {"mrat", UPA_VAR_MRAT},
    {"shum", UPA_VAR_SHUM},     {"vpres", UPA_VAR_VPRES},   {"wetblb", UPA_VAR_WETBLB},
    {"thetaw", UPA_VAR_THETAW}, {"thetae", UPA_VAR_THETAE}, {"thetav", UPA_VAR_THETAV},
    {"vtemp", UPA_VAR_VTEMP},   {"hght", UPA_VAR_HGHT},     {"hag", UPA_VAR_HGHT},
    {"pres", UPA_VAR_PRES},
};

// Code of a variable name, 0 when unknown.
int var_code(const char *name)
{
    if (!name) return 0;
    for (const VarName &v : VAR_NAMES)
        if (std::strcmp(v.name, name) == 0) return v.code;
    return 0;
}

// Weight of a segment, or 0 when a pressure is missing.
double weight(const LayerPoint &a, const LayerPoint &b)
{
    const float pa = pres_of(a), pb = pres_of(b);
    return pa > 0 && pb > 0 ? std::log(static_cast<double>(pa) / pb) : 0;
}

// Sum of (v_a + v_b) w and of w over the segments where both values are
// present; `value` gives a level's value, `field` the member traced beside
// it.  False when no segment counted.
template <class Has, class Value>
bool integrate(const UPA_level *lev, int num, const UPA_level &blev, int lb, const UPA_level &tlev, int lt,
               float UPA_level::*field, Has has, Value value, double &sum, double &div)
{
    sum = div = 0;
    bool counted = false;
    auto val = [&](const LayerPoint &p) { return p.lev ? value(*p.lev) : MISSING_F; };
    auto fld = [&](const LayerPoint &p) { return p.lev ? p.lev->*field : MISSING_F; };
    walk_layer(lev, num, blev, lb, tlev, lt, has, [&](const LayerPoint &a, const LayerPoint &b) {
        const float va = val(a), vb = val(b);
        if (MESS_check(TRACE)) {
            trace_label(a, b, lt);
            MESS_print(TRACE, "%5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f\n", fld(a), fld(b), pres_of(a), pres_of(b), va, vb);
        }
        if (!present(va) || !present(vb) || !(pres_of(a) > 0) || !(pres_of(b) > 0)) return;
        const double w = weight(a, b);
        sum += (static_cast<double>(va) + vb) * w;
        div += w;
        counted = true;
    });
    return counted;
}

}  // namespace

float variable_calc(int type, UPA_level *lev)
{
    if (!lev) return MISSING_F;
    const float t = kelvin(lev->t), td = kelvin(lev->td), p = lev->p;
    switch (type) {
    case UPA_VAR_TEMP: return lev->t;
    case UPA_VAR_DEWP: return lev->td;
    case UPA_VAR_RHUM: return rel_hum(t, td);
    case UPA_VAR_THETA: return pot_temp(t, p);
    case UPA_VAR_DEWD: return present(lev->t) && present(lev->td) ? lev->t - lev->td : MISSING_F;
    case UPA_VAR_MRAT: return mix_ratio(td, p);
    case UPA_VAR_SHUM: return spec_hum(td, p);
    case UPA_VAR_VPRES: return vapor_pr(td);
    case UPA_VAR_WETBLB: return wet_bulb(t, td, p);
    case UPA_VAR_THETAW: return wet_bulb_pot_temp(t, td, p);
    case UPA_VAR_THETAE: return eq_pot_temp(t, td, p);
    case UPA_VAR_THETAV: return virt_pot_temp(t, td, p);
    case UPA_VAR_VTEMP: return virt_temp(t, td, p);
    case UPA_VAR_HGHT: return lev->h;
    case UPA_VAR_PRES: return lev->p;
    default: return MISSING_F;
    }
}

float mean_value(char *val, UPA_level *lev, int num, int coord, float bottom, float top)
{
    const int code = var_code(val);
    if (!lev || num <= 0 || lev[0].p < 500 || !present(bottom) || code == 0) return MISSING_F;
    UPA_level blev, tlev;
    if (num == 1) {
        if (present(top)) return MISSING_F;
        UPA_interp(lev, 1, coord, &blev, bottom);
        return variable_calc(code, &blev);
    }
    const int lb = UPA_interp(lev, num, coord, &blev, bottom);
    if (!present(top) || top == bottom) return variable_calc(code, &blev);
    const int lt = UPA_interp(lev, num, coord, &tlev, top);
    MESS_print(TRACE, "%d-%d  %5.1f %5.1f  %5.1f %5.1f\n", lb, lt, blev.t, blev.td, tlev.t, tlev.td);

    double sum, div;
    auto has_t = [](const UPA_level &l) { return present(l.t); };
    auto value = [code](const UPA_level &l) { return variable_calc(code, const_cast<UPA_level *>(&l)); };
    if (!integrate(lev, num, blev, lb, tlev, lt, &UPA_level::t, has_t, value, sum, div) || div == 0)
        return MISSING_F;
    return static_cast<float>(sum / (2 * div));
}

int layer_parcel_mean(UPA_level *lev, int num, int coord, float bottom, float top, float *Wbar, float *Obar)
{
    if (!Wbar || !Obar) return 0;
    if (!lev || num <= 0) {
        *Wbar = *Obar = MISSING_F;
        return 0;
    }
    if (num == 1) {
        *Wbar = mix_ratio(kelvin(lev[0].td), lev[0].p);
        *Obar = pot_temp(kelvin(lev[0].t), lev[0].p);
        return 0;
    }
    *Wbar = *Obar = 0;
    UPA_level blev, tlev;
    const int lb = UPA_interp(lev, num, coord, &blev, bottom);
    const int lt = UPA_interp(lev, num, coord == 1 ? 100 : coord, &tlev, top);
    MESS_print(TRACE, "%2d-%2d  %5.1f %5.1f  %5.1f %5.1f\n", lb, lt, blev.t, blev.td, tlev.t, tlev.td);

    double sum_o, sum_w, div;
    integrate(lev, num, blev, lb, tlev, lt, &UPA_level::t, [](const UPA_level &l) { return present(l.t); },
              [](const UPA_level &l) { return pot_temp(kelvin(l.t), l.p); }, sum_o, div);
    integrate(lev, num, blev, lb, tlev, lt, &UPA_level::td, [](const UPA_level &l) { return present(l.td); },
              [](const UPA_level &l) { return mix_ratio(kelvin(l.td), l.p); }, sum_w, div);
    // Divided by the whole layer: missing stretches count as zero.  A layer
    // without depth (a bottom or top without pressure) has no mean.
    if (!(blev.p > 0) || !(tlev.p > 0) || blev.p == tlev.p) {
        *Wbar = *Obar = MISSING_F;
        return 0;
    }
    const double depth = 2 * std::log(static_cast<double>(blev.p) / tlev.p);
    *Obar = static_cast<float>(sum_o / depth);
    *Wbar = static_cast<float>(sum_w / depth);
    MESS_print(TRACE, "%f %f\n", *Wbar, *Obar);
    return 0;
}

int layer_wind_mean(UPA_level *lev, int num, int coord, float bottom, float top, WIND *wind)
{
    if (!wind) return -1;
    const bool pres = UPA_coord_class(coord) == UPA_COORD_PRES;
    const bool refused = present(top) && (pres ? top > bottom : top < bottom);
    if (refused || !lev || num <= 0) {
        *wind = {MISSING_F, MISSING_F};
        return -1;
    }
    if (num == 1) {
        *wind = {lev[0].dir, lev[0].spd};
        return 0;
    }
    UPA_level blev, tlev;
    const int lb = UPA_interp(lev, num, coord, &blev, bottom);
    if (!present(top) || top == bottom) {
        *wind = {blev.dir, blev.spd};
        return 1;
    }
    const int lt = UPA_interp(lev, num, coord, &tlev, top);
    UPA_print_level(TRACE_LEV, TRACE_LEV, 1, &blev);
    UPA_print_level(TRACE_LEV, TRACE_LEV, 2, &tlev);
    MESS_print(TRACE, "%2d-%2d  %5.1f %5.1f  %5.1f %5.1f\n", lb, lt, blev.dir, blev.spd, tlev.dir, tlev.spd);

    double su = 0, sv = 0, ss = 0, div = 0;
    bool counted = false;
    auto has_dir = [](const UPA_level &l) { return present(l.dir); };
    walk_layer(lev, num, blev, lb, tlev, lt, has_dir, [&](const LayerPoint &a, const LayerPoint &b) {
        float ua = MISSING_F, va = MISSING_F, ub = MISSING_F, vb = MISSING_F;
        const float sa = a.lev ? a.lev->spd : MISSING_F, sb = b.lev ? b.lev->spd : MISSING_F;
        if (a.lev) wind2vect(a.lev->dir, a.lev->spd, &ua, &va);
        if (b.lev) wind2vect(b.lev->dir, b.lev->spd, &ub, &vb);
        if (MESS_check(TRACE)) {
            trace_label(a, b, lt);
            MESS_print(TRACE, "%5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f\n", sa, sb, pres_of(a), pres_of(b), ua,
                       va, ub, vb);
        }
        if (!present(ua) || !present(ub) || !(pres_of(a) > 0) || !(pres_of(b) > 0)) return;
        const double w = weight(a, b);
        su += (static_cast<double>(ua) + ub) * w;
        sv += (static_cast<double>(va) + vb) * w;
        ss += (static_cast<double>(sa) + sb) * w;
        div += w;
        counted = true;
    });
    if (!counted || div == 0) {
        *wind = {MISSING_F, MISSING_F};
        return 0;
    }
    float dir, spd;
    vect2wind(static_cast<float>(su / (2 * div)), static_cast<float>(sv / (2 * div)), &dir, &spd);
    *wind = {dir, static_cast<float>(ss / (2 * div))};
    MESS_print(TRACE, "%f %f\n", wind->dir, wind->spd);
    return present(tlev.dir) ? 1 : 0;
}

// ---- Layer quantities

namespace {

// The two ends of a layer, each interpolated with `coord`.
struct LayerEnds {
    UPA_level b, t;
};
bool layer_ends(UPA_level *lev, int num, int coord, float bottom, float top, LayerEnds &e)
{
    if (!lev || num <= 0) return false;
    e.b = level_at(lev, num, coord, bottom);
    e.t = level_at(lev, num, coord, top);
    return present(e.b.t) && present(e.t.t);
}

float theta_of(const UPA_level &l) { return pot_temp(kelvin(l.t), l.p); }

// (v(top) - v(bottom)) over the height difference of the ends, or over
// p(bottom) - p(top) `by_pressure`; -9999 without both temperatures, both
// heights (pressures) and both values, or for a layer without depth.
template <class Value>
float layer_slope(UPA_level *lev, int num, int coord, float bottom, float top, bool by_pressure, Value value)
{
    LayerEnds e;
    if (!layer_ends(lev, num, coord, bottom, top, e)) return MISSING_F;
    const float xb = by_pressure ? e.b.p : e.b.h, xt = by_pressure ? e.t.p : e.t.h;
    if (!present(xb) || !present(xt) || xb == xt) return MISSING_F;
    const float vb = value(e.b), vt = value(e.t);
    if (!present(vb) || !present(vt)) return MISSING_F;
    return by_pressure ? (vt - vb) / (xb - xt) : (vt - vb) / (xt - xb);
}

// The pressure where the straight line through (x_i, p_i), (x_j, p_j)
// reaches x = 0, when x_i and x_j lie on different sides of it (0 counting
// as warm); -9999 otherwise.
float zero_crossing(float xi, float xj, float pi, float pj)
{
    if ((xi >= 0) == (xj >= 0)) return MISSING_F;
    return linear_interp(0, xi, xj, pi, pj);
}

}  // namespace

float thickness(UPA_level *lev, int num, int coord, float bottom, float top)
{
    if (!lev || num <= 0) return MISSING_F;
    const UPA_level b = level_at(lev, num, coord, bottom), t = level_at(lev, num, coord, top);
    if (!present(b.h) || !present(t.h)) return MISSING_F;
    return std::fabs(t.h - b.h);
}

float lapse_rate(UPA_level *lev, int num, int coord, float bottom, float top)
{
    const float rate = layer_slope(lev, num, coord, bottom, top, false, [](const UPA_level &l) { return l.t; });
    return present(rate) ? -rate : MISSING_F;
}

float theta_lapse_rate(UPA_level *lev, int num, int coord, float bottom, float top)
{
    return layer_slope(lev, num, coord, bottom, top, false, theta_of);
}

float theta_pres_lapse_rate(UPA_level *lev, int num, int coord, float bottom, float top)
{
    return layer_slope(lev, num, coord, bottom, top, true, theta_of);
}

float static_stability(UPA_level *lev, int num, int coord, float level)
{
    if (!lev || num <= 0) return MISSING_F;
    const float top = UPA_thick_top(coord, level, MISSING_F), bottom = UPA_thick_bottom(coord, level, MISSING_F);
    const UPA_level m = level_at(lev, num, coord, level);
    LayerEnds e;
    if (!layer_ends(lev, num, coord, bottom, top, e) || !present(e.b.h) || !present(e.t.h) || e.t.p == e.b.p)
        return MISSING_F;
    // The middle level enters the result as a factor: without its
    // temperature or pressure there is no value (not one formed from -9999).
    const float tm = kelvin(m.t), om = theta_of(m), ob = theta_of(e.b), ot = theta_of(e.t);
    if (!present(tm) || !(m.p > 0) || !present(om) || om == 0 || !present(ob) || !present(ot) ||
        !present(e.b.p) || !present(e.t.p))
        return MISSING_F;
    return (ot - ob) * (tm * -287.05f / (m.p * 10000 * om)) / (e.t.p - e.b.p);
}

float max_temperature(UPA_level *lev, int num, int coord, float bottom, float thick)
{
    if (!lev || num <= 0 || !present(bottom)) return MISSING_F;
    const UPA_level b = level_at(lev, num, coord, bottom);
    const UPA_level t = level_at(lev, num, coord, UPA_thick_top(coord, bottom, thick));
    if (!present(t.t) || !present(b.p)) return MISSING_F;
    const float theta = theta_of(t);
    if (!present(theta)) return MISSING_F;
    const float tmax = temp_on_dryad(theta, b.p);
    return tmax > 0 ? tmax : MISSING_F;
}

float precip_water(UPA_level *lev, int num)
{
    if (!lev || num <= 2 || lev[0].p < 500) return MISSING_F;
    if (!present(lev[0].td) && !present(lev[1].td) && !present(lev[2].td)) return MISSING_F;
    // Each pair of levels with a dew point adds dp * mean q: mb times g/kg,
    // over 1000 for kg/kg, times 100 for Pa, over g = 9.8 for kg/m2 (mm)
    // and over 25.4 for inches, together / (1000 * 2.4892).
    double sum = 0;
    int i = -1;
    float qi = MISSING_F;
    for (int j = 0; j < num; j++) {
        if (!present(lev[j].td)) continue;
        const float qj = spec_hum(kelvin(lev[j].td), lev[j].p);
        if (!present(qj) || !present(lev[j].p)) continue;
        if (i >= 0) sum += (static_cast<double>(lev[i].p) - lev[j].p) * ((qi + qj) / 2000.0) / 2.4892;
        i = j;
        qi = qj;
    }
    return static_cast<float>(sum);
}

float freezing_level(UPA_level *lev, int num)
{
    if (!lev || num <= 0 || lev[0].p < 500) return MISSING_F;
    int i = 0;
    while (i < num && !present(lev[i].t)) i++;
    if (i == num) return MISSING_F;
    if (lev[i].p > 500 && lev[i].t < 0) return -1;
    for (int j = i + 1; j < num; j++) {
        if (!present(lev[j].t)) continue;
        const float p = zero_crossing(lev[i].t, lev[j].t, lev[i].p, lev[j].p);
        if (present(p)) return p;
        i = j;
    }
    return MISSING_F;
}

float wet_bulb_zero(UPA_level *lev, int num)
{
    if (!lev || num <= 0) return MISSING_F;
    // Wet-bulb temperature (C) of a level with temperature and dew point.
    auto wb_of = [](const UPA_level &l) {
        return celsius(wet_bulb(kelvin(l.t), kelvin(l.td), l.p));
    };
    int i = 0;
    while (i < num && !(present(lev[i].t) && present(lev[i].td))) i++;
    if (i == num) return MISSING_F;
    float wbi = wb_of(lev[i]);
    if (!present(wbi) || wbi < 0) return -1;
    for (int j = i + 1; j < num; j++) {
        if (!present(lev[j].t) || !present(lev[j].td)) continue;
        // A level whose wet-bulb temperature cannot be formed is passed
        // over rather than taken as a crossing at -9999 C.
        const float wbj = wb_of(lev[j]);
        if (!present(wbj)) continue;
        const float p = zero_crossing(wbi, wbj, lev[i].p, lev[j].p);
        if (present(p)) return p;
        i = j;
        wbi = wbj;
    }
    return MISSING_F;
}

int thetae_index(UPA_level *lev, int num, THETAE_params *params)
{
    if (!params) return -1;
    *params = {MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    constexpr int LAYERS = 5;
    float index[LAYERS] = {}, base[LAYERS], top[LAYERS];
    for (int k = 0; k < LAYERS; k++) base[k] = top[k] = MISSING_F;

    auto point = [&](int from) {
        while (from < num && !(present(lev[from].t) && present(lev[from].td))) from++;
        return from;
    };
    auto theta_e = [&](int i) { return eq_pot_temp(kelvin(lev[i].t), kelvin(lev[i].td), lev[i].p); };
    if (!lev || num <= 0) return -1;
    int prev = point(0);
    if (prev >= num) return -1;
    float prev_te = theta_e(prev);
    params->max = params->min = prev_te;
    params->maxp = params->minp = base[0] = lev[prev].p;
    int k = 0;
    bool open = false;
    for (int i = point(prev + 1); i < num && k < LAYERS && base[k] >= 700; i = point(i + 1)) {
        // A decrease begins or ends at the level right after the previous
        // point, as near as the levels with humidity allow.
        const float q = lev[prev + 1].p;
        const float te = theta_e(i);
        if (te > params->max) params->max = te, params->maxp = lev[i].p;
        if (te < params->min) params->min = te, params->minp = lev[i].p;
        if (te <= prev_te) {
            if (!open) open = true, base[k] = q;
            index[k] += prev_te - te;
        } else if (open) {
            top[k] = q;
            open = false;
            if (++k < LAYERS) base[k] = q;
        }
        prev = i;
        prev_te = te;
    }
    if (base[0] < 700) return -1;
    int best = 0;
    for (int n = 1; n <= k && n < LAYERS; n++)
        if (base[n] >= 700 && index[n] > index[best]) best = n;
    params->index = index[best];
    params->base = base[best];
    params->top = top[best];
    return 0;
}
