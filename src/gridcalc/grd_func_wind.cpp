// Wind grid functions: speed and direction from u and v components and
// back, the dot and cross products of two vector fields, and the turn of
// winds between the earth's frame (directions from true north) and the
// grid's frame (directions from the grid's y axis), which differ on polar
// stereographic and Lambert conformal grids and in satellite views.
//
// Wind inputs are converted to "m/s" in place and stay converted; a wind of
// no known unit, or of a unit that is no speed, is refused.  dot and cross
// convert their four components alike and label the product in m^2/s^2.  Angles
// are taken in double and stored as float; a direction is where the wind
// blows from, in degrees clockwise.
#include <cmath>

#include "core/mess.h"
#include "core/string.h"
#include "gridcalc/grd_deriv.h"

namespace {

constexpr float M = MISSING_F;
constexpr double DEG2RAD = 0.017453292519943334;
constexpr double RAD2DEG = 57.295779513082195;
// Below this speed (m/s) a wind has no direction worth turning.
constexpr double CALM = 0.01;

bool to_ms(const GRD_math_call &c, int k) { return grd_arg_units(c, k, "m/s"); }

// The direction the wind (u, v) blows from, -180 to 180 degrees; adding 0
// keeps a calm northerly from coming out as -0.
double from_dir(float u, float v) { return std::atan2(-double{u}, -double{v}) * RAD2DEG + 0.0; }

float wind_dir(float u, float v)
{
    if (u == 0.0f && v == 0.0f) return 0.0f;
    double d = from_dir(u, v);
    if (d < 0) d += 360.0;
    if (d > 360.0) d -= 360.0;
    return static_cast<float>(d);
}

// Runs o[i] = f(x, y) over every point of two arguments, missing where
// either is.
template <class F>
void pairwise(GRD_math_call &c, F f)
{
    const float *a = c.arg(1).p, *b = c.arg(2).p;
    float *o = c.out_values();
    const size_t n = c.points();
    for (size_t i = 0; i < n; ++i) {
        const float x = a[i], y = b[i];
        o[i] = (x == M || y == M) ? M : f(x, y);
    }
}

// Runs o = f(x, y, px, py) over every point of two arguments with the
// point's position on the map plane of the grid's own domain; missing
// where either argument is.
template <class F>
void on_plane(GRD_math_call &c, F f)
{
    const float *a = c.arg(1).p, *b = c.arg(2).p;
    float *o = c.out_values();
    const int nx = c.nx, ny = c.ny;
    const GRD_plane_walk walk(c.grid(1)->domain);
    for (int j = 0; j < ny; ++j) {
        const float py = walk.y(j);
        const size_t row = static_cast<size_t>(j) * static_cast<size_t>(nx);
        for (int i = 0; i < nx; ++i) {
            const size_t k = row + static_cast<size_t>(i);
            const float x = a[k], y = b[k];
            o[k] = (x == M || y == M || !walk.ok()) ? M : f(x, y, walk.x(i), py);
        }
    }
}

// The earth-frame direction of the grid-frame wind (u, v) at (px, py).
float earth_dir(float u, float v, float px, float py)
{
    if (u == 0.0f && v == 0.0f) return 0.0f;
    double d = from_dir(u, v);
    if (d < 0) d += 360.0;
    const float e = MAP_undir_adj(static_cast<float>(d), px, py);
    if (e == M) return M;
    d = e;
    if (d < 0) d += 360.0;
    if (d > 360.0) d -= 360.0;
    return static_cast<float>(d);
}

// u (or v) of the earth-frame direction dir and speed s turned into the
// grid's frame at (px, py); missing where the point has no direction.
float grid_component(float dir, float s, float px, float py, bool u)
{
    const float d = MAP_dir_adj(dir, px, py);
    if (d == M) return M;
    const double a = d * DEG2RAD;
    return static_cast<float>(-double{s} * (u ? std::sin(a) : std::cos(a)));
}

// dot or cross of (ua, va) and (ub, vb), missing where any of the four is.
void product(GRD_math_call &c, bool dot)
{
    const float *ua = c.arg(1).p, *va = c.arg(2).p, *ub = c.arg(3).p, *vb = c.arg(4).p;
    float *o = c.out_values();
    const size_t n = c.points();
    for (size_t i = 0; i < n; ++i) {
        const float a = ua[i], b = va[i], p = ub[i], q = vb[i];
        if (a == M || b == M || p == M || q == M)
            o[i] = M;
        else
            o[i] = dot ? a * p + b * q : a * q - b * p;
    }
}

// dot and cross take winds as the other wind functions do: in m/s from any
// speed unit, and their product is in m^2/s^2.  Four components without a
// unit give a product without one; a component of no known unit beside
// others that have one, or one in a unit that is no speed, is refused.
bool product_setup(const GRD_math_call &c)
{
    bool bare = true;
    for (int k = 1; k <= 4; ++k)
        if (c.grid(k) && c.grid(k)->units[0]) bare = false;
    for (int k = 1; k <= 4 && !bare; ++k)
        if (!to_ms(c, k)) return false;
    GRD_report *out = c.out();
    strntcpy(out->units, bare ? "" : "m^2/s^2", sizeof out->units - 1);
    return true;
}

}  // namespace

int grd_wind(GRD_math_call &c, int op)
{
    switch (op) {
    case WIND_SPEED:
        if (!to_ms(c, 1) || !to_ms(c, 2)) return 0;
        pairwise(c, [](float u, float v) { return static_cast<float>(std::sqrt(double{u} * u + double{v} * v)); });
        return 1;
    case WIND_DIR:
        if (!to_ms(c, 1) || !to_ms(c, 2)) return 0;
        pairwise(c, wind_dir);
        return 1;
    case WIND_EWDIR:
        if (!to_ms(c, 1) || !to_ms(c, 2)) return 0;
        on_plane(c, earth_dir);
        return 1;
    case WIND_U:
    case WIND_V: {
        if (!to_ms(c, 2)) return 0;
        const bool u = op == WIND_U;
        pairwise(c, [u](float dir, float s) {
            const double a = dir * DEG2RAD;
            return static_cast<float>(-double{s} * (u ? std::sin(a) : std::cos(a)));
        });
        return 1;
    }
    case WIND_UG:
    case WIND_VG: {
        if (!to_ms(c, 2)) return 0;
        const bool u = op == WIND_UG;
        on_plane(c, [u](float dir, float s, float px, float py) { return grid_component(dir, s, px, py, u); });
        return 1;
    }
    case WIND_DOT:
    case WIND_CROSS:
        if (!product_setup(c)) return 0;
        product(c, op == WIND_DOT);
        return 1;
    default: return 0;
    }
}

int GRD_correct_UV(GRD_report *ugrid, GRD_report *vgrid)
{
    if (!grd_points(ugrid) || !grd_points(vgrid) || ugrid->domain.nx != vgrid->domain.nx ||
        ugrid->domain.ny != vgrid->domain.ny) {
        MESS_print(GRD_ERROR, "GRD_correct_UV: Invalid grids\n");
        return -1;
    }
    const GRD_map_guard guard(ugrid->domain);
    const int nx = ugrid->domain.nx, ny = ugrid->domain.ny;
    float *uv = ugrid->grid, *vv = vgrid->grid;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const size_t k = static_cast<size_t>(j) * static_cast<size_t>(nx) + static_cast<size_t>(i);
            const float u = uv[k], v = vv[k];
            // A point without both components is left as it is.
            if (u == M || v == M) continue;
            float px = M, py = M;
            MAP_grid_tran(static_cast<float>(i), static_cast<float>(j), &px, &py);
            const double s = std::sqrt(double{u} * u + double{v} * v);
            const float dir = s < CALM ? 0.0f : static_cast<float>(from_dir(u, v));
            const float a = MAP_dir_adj(dir, px, py);
            if (a == M) {
                // No earth position here: no wind can be turned.
                uv[k] = vv[k] = M;
                continue;
            }
            const double r = a * DEG2RAD;
            uv[k] = static_cast<float>(-s * std::sin(r));
            vv[k] = static_cast<float>(-s * std::cos(r));
        }
    return 0;
}
