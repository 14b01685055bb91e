// upperair/ua_calc: sounding variables at a level and layer means.
//
// The layer means share one integration: the points are the interpolated
// bottom, the first level at or above it that has the averaged quantity
// (the level just above the top when none below it has), every further such
// level below the top, and the interpolated top.  Each pair of consecutive
// points is a segment of weight ln(p_a / p_b) carrying v_a + v_b; the mean
// is the weighted sum over twice the summed weight (the trapezoid rule in
// ln p).
#include "zevupa.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float KELVIN = 273.15f;
constexpr M_type TRACE = 0x40000000u;   // layers and segments
constexpr M_type TRACE_LEV = 0x80000000u;  // the bottom and top levels

bool present(float v) { return v != MISSING_F; }
float kelvin(float t) { return present(t) ? t + KELVIN : MISSING_F; }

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

// One point of an integration: a level, the bottom (index -1), the top
// (-2); `lev` null for the level above the top of the sounding.
struct LayerPoint {
    const UPA_level *lev;
    int index;
};
constexpr int BOTTOM = -1, TOP = -2;

// Walks the integration points of a layer and hands each consecutive pair
// to `segment`.  `has` is the presence test of a sounding level.
template <class Has, class Segment>
void walk_layer(const UPA_level *lev, int num, const UPA_level &blev, int lb, const UPA_level &tlev, int lt,
                Has has, Segment segment)
{
    LayerPoint prev{&blev, BOTTOM};
    auto add = [&](LayerPoint p) {
        segment(prev, p);
        prev = p;
    };
    int next = lb + 1;  // a level at the bottom's pressure stands for it
    if (!(lb < num && lev[lb].p == blev.p)) {
        int k = lb;
        while (k < lt && k < num && !has(lev[k])) k++;
        if (k >= lt) k = lt;  // none below the top: the level above it even so
        add({k < num ? &lev[k] : nullptr, k});
        next = k + 1;
    }
    for (int k = next; k < lt && k < num; k++)
        if (has(lev[k])) add({&lev[k], k});
    if (!(prev.lev && prev.lev->p == tlev.p)) add({&tlev, TOP});
}

float pres_of(const LayerPoint &p) { return p.lev ? p.lev->p : MISSING_F; }

// Weight of a segment, or 0 when a pressure is missing.
double weight(const LayerPoint &a, const LayerPoint &b)
{
    const float pa = pres_of(a), pb = pres_of(b);
    return pa > 0 && pb > 0 ? std::log(static_cast<double>(pa) / pb) : 0;
}

// The segment's label: "LB,%2d", "%2d,LT" or "%2d,%2d".
void trace_label(const LayerPoint &a, const LayerPoint &b, int lt)
{
    if (a.index == BOTTOM)
        MESS_print(TRACE, "LB,%2d  ", b.index == TOP ? lt : b.index);
    else if (b.index == TOP)
        MESS_print(TRACE, "%2d,LT  ", a.index);
    else
        MESS_print(TRACE, "%2d,%2d  ", a.index, b.index);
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
