// Diagram axes: the plane coordinates of the non-map plot domains (x-y,
// category and pressure plots, the hodograph and the thermodynamic
// diagrams).  The two "earth" inputs are data values here: the first the
// horizontal one (x value, temperature in Celsius, wind direction), the
// second the vertical one (y value, pressure in hPa, wind speed).
//
// The axis scales of ids 20, 24 and 25 are set with the plane window
// (MAP_set_limits).  The skew of the skew-T and the scales of the tephigram
// depend on the view rectangle (MAP_set_view) and are computed by the first
// conversion after each window computation (xfactor -9999).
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

// The view rectangle of the skew-T and the tephigram.  Nothing sets one for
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

struct Teph {
    MAP_limits view;
    double xf;  // view width / window width
    double yf;  // view height / window height
};

// The scales of the installed window, kept like the skew of the skew-T.
// False for a window of no width or height.
bool teph_of(State &st, Teph *t)
{
    t->view = view_of(st);
    if (st.xfactor != MISSING_F) {
        t->xf = st.xfactor;
        t->yf = st.yfactor;
        return true;
    }
    const MAP_limits &l = st.limits;
    if (!extent_usable(l.x_min, l.x_max) || !extent_usable(l.y_min, l.y_max)) return false;
    const MAP_limits &v = t->view;
    t->xf = (double(v.x_max) - v.x_min) / (double(l.x_max) - l.x_min);
    t->yf = (double(v.y_max) - v.y_min) / (double(l.y_max) - l.y_min);
    if (view_usable(st.view)) {
        st.xfactor = static_cast<float>(t->xf);
        st.yfactor = static_cast<float>(t->yf);
        t->xf = st.xfactor;
        t->yf = st.yfactor;
    }
    return true;
}

// The window is formed from temperature and ln pressure, while the
// conversion places ln potential temperature against it; the diagram is
// drawn on exactly that pairing.
int teph_fwd(State &st, float a, float b, float *x, float *y)
{
    if (st.xfactor == 0.0f) {
        *x = a;
        *y = static_cast<float>(std::log(double(b)));
        return 0;
    }
    Teph t;
    if (!teph_of(st, &t)) return fail(x, y);
    const MAP_limits &l = st.limits;
    const MAP_limits &v = t.view;
    // The temperature / ln theta grid turned by 45 degrees on the view:
    // (u, w) from the view's corner go to ((u + w)/2, (w - u)/2).
    const double vx = t.xf * (a - l.x_min) + v.x_min;
    const double vy = t.yf * (ln_theta(a, b) - l.y_min) + v.y_min;
    const double m = 0.5 * (vx + v.x_min) + 0.5 * (vy - v.y_min);
    const double vy2 = vy - (m - v.x_min);
    *x = static_cast<float>(l.x_min + (m - v.x_min) / t.xf);
    *y = static_cast<float>(l.y_min + (vy2 - v.y_min) / t.yf);
    return 1;
}

int teph_inv(State &st, float x, float y, float *a, float *b)
{
    Teph t;
    if (!teph_of(st, &t)) return fail(a, b);
    const MAP_limits &l = st.limits;
    const MAP_limits &v = t.view;
    const double vx = t.xf * (x - l.x_min) + v.x_min;
    const double vy = t.yf * (y - l.y_min) + v.y_min;
    const double vy2 = (vx - v.x_min) + vy;
    const double vx2 = 2.0 * vx - (vy2 - v.y_min) - v.x_min;
    const float temp = static_cast<float>(l.x_min + (vx2 - v.x_min) / t.xf);
    const double theta = std::exp(l.y_min + (vy2 - v.y_min) / t.yf);
    *a = temp;
    *b = static_cast<float>(pressure_of(temp, theta));
    return 1;
}

}  // namespace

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
const Projection tephigram = {43, "tephigram", nullptr, teph_fwd, teph_inv};

}  // namespace proj
