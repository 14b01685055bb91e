// Diagram axes: the plane coordinates of the non-map plot domains (x-y,
// category and pressure plots, the hodograph and the thermodynamic
// diagrams).  The two "earth" inputs are data values here: the first the
// horizontal one (x value, temperature in Celsius, wind direction), the
// second the vertical one (y value, pressure in hPa, wind speed).
//
// The axis scales of ids 20, 24 and 25 are set with the plane window
// (MAP_set_limits).  The skew of the skew-T depends on the view rectangle
// (MAP_set_view) and is computed by the first conversion after each window
// computation (xfactor -9999).  The tephigram's turn comes from its domain
// alone.
#include <algorithm>
#include <cmath>

#include "core/calc.h"
#include "maps/proj.h"

namespace proj {
namespace {

constexpr double kCelsiusToKelvin = 273.15;
constexpr double kStuveExp = 0.285714;   // the Stuve axis: p to this power
constexpr double kStuveInv = 3.5;        // and back
constexpr double kRefPressure = 1000.0;  // hPa

// A missing temperature stays missing: pot_temp then gives -9999, whose
// logarithm is no number, and the caller receives that.
double kelvin(float celsius)
{
    return celsius == MISSING_F ? double(MISSING_F) : celsius + kCelsiusToKelvin;
}

// The view rectangle of the skew-T.  Nothing sets one for
// a plot that never called MAP_set_view (all -9999): the unit square then
// stands in, so that the diagram keeps its shape instead of becoming NaN.
bool view_usable(const MAP_limits &v)
{
    const bool set = v.x_min != MISSING_F && v.x_max != MISSING_F && v.y_min != MISSING_F && v.y_max != MISSING_F;
    return set && v.x_max - v.x_min > 0.0f && v.y_max - v.y_min > 0.0f;
}

MAP_limits view_of(const State &st)
{
    return view_usable(st.view) ? st.view : MAP_limits{0.0f, 1.0f, 0.0f, 1.0f};
}

bool extent_usable(float lo, float hi)
{
    const float d = hi - lo;
    return std::isfinite(d) && d > 0.0f;
}

// ---- 99 pixel: rows count downwards ----

int pixel_fwd(State &, float a, float b, float *x, float *y)
{
    *x = a;
    *y = -b;
    return 1;
}

int pixel_inv(State &, float x, float y, float *a, float *b)
{
    *a = x;
    *b = -y;
    return 1;
}

// ---- 20 x-y, 24 category, 25 x against pressure: linear axes ----

int xy_fwd(State &st, float a, float b, float *x, float *y)
{
    const MAP_limits &l = st.limits;
    *x = l.x_min + (a - l.x_min) * st.xfactor;
    *y = l.y_min + (b - l.y_min) * st.yfactor;
    return 1;
}

int xy_inv(State &st, float x, float y, float *a, float *b)
{
    const MAP_limits &l = st.limits;
    *a = l.x_min + (x - l.x_min) / st.xfactor;
    *b = l.y_min + (y - l.y_min) / st.yfactor;
    return 1;
}

int xp_fwd(State &st, float a, float b, float *x, float *y)
{
    const MAP_limits &l = st.limits;
    *x = l.x_min + (a - l.x_min) * st.xfactor;
    *y = l.y_min + (l.y_min - b) * st.yfactor;
    return 1;
}

int xp_inv(State &st, float x, float y, float *a, float *b)
{
    const MAP_limits &l = st.limits;
    *a = l.x_min + (x - l.x_min) / st.xfactor;
    *b = l.y_min + (l.y_min - y) / st.yfactor;
    return 1;
}

// ---- 22 x against log pressure, 42 emagram ----

int logp_fwd(State &, float a, float b, float *x, float *y)
{
    *x = a;
    *y = static_cast<float>(-std::log(double(b)));
    return 1;
}

int logp_inv(State &, float x, float y, float *a, float *b)
{
    *a = x;
    *b = static_cast<float>(std::exp(-double(y)));
    return 1;
}

// ---- 23 hodograph: direction (degrees) and speed ----

int hodo_fwd(State &, float dir, float speed, float *x, float *y)
{
    double s, c;
    sincos_deg(dir, &s, &c);
    *x = static_cast<float>(speed * s);
    *y = static_cast<float>(speed * c);
    return 1;
}

int hodo_inv(State &, float x, float y, float *dir, float *speed)
{
    double d = (x == 0.0f && y == 0.0f) ? 0.0 : std::atan2(double(x), double(y)) * R2D;
    if (d < 0.0) d += 360.0;
    *dir = static_cast<float>(d);
    *speed = static_cast<float>(std::sqrt(double(x) * x + double(y) * y));
    return 1;
}

// ---- 41 Stuve ----

int stuve_fwd(State &, float a, float b, float *x, float *y)
{
    *x = a;
    *y = static_cast<float>(-std::pow(double(b), kStuveExp));
    return 1;
}

int stuve_inv(State &, float x, float y, float *a, float *b)
{
    *a = x;
    *b = static_cast<float>(std::pow(-double(y), kStuveInv));
    return 1;
}

// ---- 44 rotated tephigram: temperature against ln potential temperature ----

double ln_theta(float t, float p)
{
    return std::log(double(pot_temp(static_cast<float>(kelvin(t)), p)));
}

// Pressure of temperature t (Celsius) on the potential temperature theta.
double pressure_of(float t, double theta)
{
    return kRefPressure * std::pow(kelvin(t) / theta, kStuveInv);
}

int rteph_fwd(State &, float a, float b, float *x, float *y)
{
    *x = a;
    *y = static_cast<float>(ln_theta(a, b));
    return 1;
}

int rteph_inv(State &, float x, float y, float *a, float *b)
{
    *a = x;
    *b = static_cast<float>(pressure_of(x, std::exp(double(y))));
    return 1;
}

// ---- 40 skew-T ----

struct Skew {
    double factor;  // x shift per unit of y
    double base;    // y at which the shift is 0
};

// The skew of the installed window: isotherms rise at 45 degrees on the
// view rectangle.  Kept for later conversions only when a view was set, so
// that a view set afterwards still takes effect.  False for a window of no
// height, which has no skew.
bool skew_of(State &st, Skew *sk)
{
    if (st.xfactor != MISSING_F) {
        *sk = {st.xfactor, st.scale};
        return true;
    }
    const MAP_limits &l = st.limits;
    if (!extent_usable(l.y_min, l.y_max)) return false;
    const MAP_limits v = view_of(st);
    sk->base = l.y_min;
    sk->factor = (double(l.x_max) - l.x_min) * ((double(v.y_max) - v.y_min) / (double(v.x_max) - v.x_min)) /
                 (double(l.y_max) - l.y_min);
    if (view_usable(st.view)) {
        st.scale = static_cast<float>(sk->base);
        st.xfactor = static_cast<float>(sk->factor);
        *sk = {st.xfactor, st.scale};
    }
    return true;
}

int skewt_fwd(State &st, float a, float b, float *x, float *y)
{
    const double yy = -std::log(double(b));
    // While the window is computed the temperature axis is not skewed.
    if (st.xfactor == 0.0f) {
        *x = a;
        *y = static_cast<float>(yy);
        return 1;
    }
    Skew sk;
    if (!skew_of(st, &sk)) return fail(x, y);
    *x = static_cast<float>(a + sk.factor * (yy - sk.base));
    *y = static_cast<float>(yy);
    return 1;
}

int skewt_inv(State &st, float x, float y, float *a, float *b)
{
    Skew sk = {0.0, 0.0};
    if (st.xfactor != 0.0f && !skew_of(st, &sk)) return fail(a, b);
    *a = static_cast<float>(x - sk.factor * (double(y) - sk.base));
    *b = static_cast<float>(std::exp(-double(y)));
    return 1;
}

// ---- 43 tephigram ----

// Temperature u and the entropy axis w (ln potential temperature in
// degrees of the domain's middle temperature, so that an isobar runs at
// about 45 degrees to both) are turned by 45 degrees: the plane point is
// ((u + w)/2, (w - u)/2) from the turn's origin.  Isotherms then rise to
// the right, dry adiabats fall to the right and isobars lie nearly level,
// curving gently upward in the middle.  Plane units are degrees along both
// axes, so that the grid is square on a frame of the window's shape.

void teph_setup(State &st)
{
    TephConst &c = st.teph;
    const Domain &d = st.domain;
    const float t1 = std::min(d.clat, d.clat + d.dx), t2 = std::max(d.clat, d.clat + d.dx);
    const float p_max = std::max(d.clon, d.clon + d.dy), p_min = std::min(d.clon, d.clon + d.dy);
    c.valid = std::isfinite(t1) && std::isfinite(t2) && t2 > t1 && t1 > -kCelsiusToKelvin && p_min > 0.0f &&
              p_max > p_min && std::isfinite(p_max);
    if (!c.valid) return;
    c.t0 = t1;
    c.l0 = ln_theta(t1, p_max);
    c.k = 0.5 * (double(t1) + t2) + kCelsiusToKelvin;
}

int teph_fwd(State &st, float a, float b, float *x, float *y)
{
    const TephConst &c = st.teph;
    if (!c.valid) return fail(x, y);
    const double u = a - c.t0;
    const double w = c.k * (ln_theta(a, b) - c.l0);
    *x = static_cast<float>(c.t0 + 0.5 * (u + w));
    *y = static_cast<float>(0.5 * (w - u));
    return 1;
}

int teph_inv(State &st, float x, float y, float *a, float *b)
{
    const TephConst &c = st.teph;
    if (!c.valid) return fail(a, b);
    const double xx = x - c.t0;
    const double u = xx - y, w = xx + y;
    const float temp = static_cast<float>(c.t0 + u);
    *a = temp;
    *b = static_cast<float>(pressure_of(temp, std::exp(c.l0 + w / c.k)));
    return 1;
}

// The plane point of temperature t on isobar p.
void teph_point(State &st, double t, float p, double *x, double *y)
{
    float fx = 0.0f, fy = 0.0f;
    teph_fwd(st, static_cast<float>(t), p, &fx, &fy);
    *x = fx;
    *y = fy;
}

// The temperature at which isobar p reaches plane x.  Along an isobar x
// grows with the temperature (by half a degree and more per degree), from
// minus infinity near absolute zero.
double teph_temp_at(State &st, float p, double x)
{
    double lo = -kCelsiusToKelvin + 1e-3, hi = st.teph.t0 + 10.0;
    double px = 0.0, py = 0.0;
    for (int i = 0; i < 64; ++i) {
        teph_point(st, hi, p, &px, &py);
        if (px >= x) break;
        hi += 2.0 * (hi - lo);
    }
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        teph_point(st, mid, p, &px, &py);
        (px < x ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

bool teph_window(State &st, MAP_limits *lim)
{
    teph_setup(st);
    const TephConst &c = st.teph;
    if (!c.valid) return false;
    const Domain &d = st.domain;
    const double t2 = std::max(d.clat, d.clat + d.dx);
    const float p_max = std::max(d.clon, d.clon + d.dy), p_min = std::min(d.clon, d.clon + d.dy);
    double x1, y1, x2, y2;
    teph_point(st, c.t0, p_max, &x1, &y1);
    teph_point(st, t2, p_max, &x2, &y2);
    lim->x_min = static_cast<float>(x1);
    lim->x_max = static_cast<float>(x2);
    // An isobar is highest where it runs level (the temperature k), lowest
    // at the ends: the bottom edge touches the highest-pressure isobar at a
    // corner and the top edge the top of the lowest-pressure one.
    lim->y_min = static_cast<float>(std::min(y1, y2));
    const double ta = teph_temp_at(st, p_min, x1), tb = teph_temp_at(st, p_min, x2);
    double top = -HUGE_VAL, px = 0.0, py = 0.0;
    for (double t : {ta, tb, c.k - kCelsiusToKelvin}) {
        if (t < ta || t > tb) continue;
        teph_point(st, t, p_min, &px, &py);
        top = std::max(top, py);
    }
    lim->y_max = static_cast<float>(top);
    // A domain far beyond any atmosphere may give no finite window.
    return std::isfinite(lim->x_min) && std::isfinite(lim->x_max) && std::isfinite(lim->y_min) &&
           std::isfinite(lim->y_max) && lim->x_max > lim->x_min && lim->y_max > lim->y_min;
}

const Projection pixel = {99, "pixel", nullptr, pixel_fwd, pixel_inv};
const Projection xy = {20, "x-y", nullptr, xy_fwd, xy_inv};
const Projection category = {24, "category", nullptr, xy_fwd, xy_inv};
const Projection xpress = {25, "x-pressure", nullptr, xp_fwd, xp_inv};
const Projection xlogp = {22, "x-log-pressure", nullptr, logp_fwd, logp_inv};
const Projection hodograph = {23, "hodograph", nullptr, hodo_fwd, hodo_inv};
const Projection emagram = {42, "emagram", nullptr, logp_fwd, logp_inv};
const Projection stuve = {41, "Stuve", nullptr, stuve_fwd, stuve_inv};
const Projection rtephigram = {44, "rotated tephigram", nullptr, rteph_fwd, rteph_inv};
const Projection skewt = {40, "skew-T", nullptr, skewt_fwd, skewt_inv};
const Projection tephigram = {43, "tephigram", teph_setup, teph_fwd, teph_inv};

}  // namespace proj
