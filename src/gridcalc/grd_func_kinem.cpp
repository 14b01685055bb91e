// Kinematic fields of a wind given as u and v component grids: convergence
// (optionally times a scalar), vorticity, the two deformations, the
// advection of a scalar; and the grid functions conv, diverg, vconv,
// rvort, avort, def1, def2, adv, the geostrophic wind ugeos and vgeos and
// the Q-vector components uq and vq built on them and on the derivatives
// and the Coriolis parameter.
//
// Every derivative term takes the neighbour rule of the field it
// differentiates, on the spacing of u's domain; on a grid that goes round
// the earth the first and last columns are neighbours.  These are plain finite
// differences on the grid: no spherical metric terms are added.
#include <algorithm>

#include "core/mess.h"
#include "core/var_tool.h"
#include "gridcalc/grd_deriv.h"

namespace {

constexpr float M = MISSING_F;
// Gravity (m/s2) and the gas constant of dry air (J/(kg K)).
constexpr float GRAVITY = 9.8f;
constexpr double R_DRY = 287.05;

// A point of a row: its column i, the neighbour columns l and r (i itself
// at an edge) and whether they exist, and the inverse denominators of the
// row.
struct At {
    int i, l, r, hl, hr;
    const GRD_inv &ix, &iy;
};
double dx(const GRD_rows &f, const At &p) { return f.dx(p.i, p.l, p.r, p.hl, p.hr, p.ix); }
double dy(const GRD_rows &f, const At &p) { return f.dy(p.i, p.iy); }

// Runs point(u, v, z, at) over every point of the output, with u, v and z
// the rows of the inputs around the point's row (z is u's when no zgrid is
// given).  Pole rows and rows without a usable spacing are missing.  u and
// v must be given; zgrid may be NULL.
template <class F>
int kinematic(const char *who, GRD_report *ugrid, GRD_report *vgrid, GRD_report *zgrid, GRD_report *ogrid, F point)
{
    if (!ugrid || !vgrid) {
        MESS_print(GRD_ERROR, "%s: Invalid grids\n", who);
        return -1;
    }
    GRD_out_values out;
    if (!out.open(who, ogrid, {ugrid, vgrid, zgrid})) return -1;
    const GRD_spacing sp(ugrid->domain);
    const int nx = out.nx(), ny = out.ny();
    const double sy = sp.sy();
    const GRD_inv iy(grd_usable(sy) ? sy : 1.0);
    const float *zv = zgrid ? zgrid->grid : ugrid->grid;
    const bool wrap = GRD_wraps(&ugrid->domain) != 0;
    for (int j = 0; j < ny; ++j) {
        float *o = out.data() + static_cast<ptrdiff_t>(j) * nx;
        const double sx = sp.sx(j);
        if (sp.pole(j) || !grd_usable(sx) || !grd_usable(sy)) {
            std::fill(o, o + nx, M);
            continue;
        }
        const GRD_inv ix(sx);
        const GRD_rows u(ugrid->grid, nx, ny, j), v(vgrid->grid, nx, ny, j), z(zv, nx, ny, j);
        grd_columns(nx, wrap, [&](int i, int l, int r, int hl, int hr) { o[i] = point(u, v, z, At{i, l, r, hl, hr, ix, iy}); });
    }
    out.finish();
    return 0;
}

// The point function of a formula of u and v alone: missing where u or v
// is.
template <class F>
auto uv(F formula)
{
    return [formula](const GRD_rows &u, const GRD_rows &v, const GRD_rows &, const At &p) {
        if (u.c[p.i] == M || v.c[p.i] == M) return M;
        return static_cast<float>(formula(u, v, p));
    };
}

// A work record owned by the call: a1's header, values from the operator
// that fills it, released when the call ends whatever path it takes.
struct TempGrid : WorkGrid {
    explicit TempGrid(const GRD_report *header) { GRD_copy_info(&r, header); }
};

// ug = -9.8 dz/dy / f or vg = 9.8 dz/dx / f into out; 0, or -1 when the
// difference could not be made.
int geostrophic(GRD_report *z, GRD_report *out, bool u_component)
{
    if ((u_component ? GRD_dy(z, out) : GRD_dx(z, out)) != 0) return -1;
    char div[] = "div";
    GRD_coriolis(out, div);
    GRD_scale(out, u_component ? -GRAVITY : GRAVITY);
    return 0;
}

// Q-vector component: (D Tx + E Ty) * (-R / (100 p)) with D, E the x (uq)
// or y (vq) derivatives of the geostrophic wind and Tx, Ty those of the
// temperature.  An isobaric output level without a pressure is refused;
// a level that is no pressure (0 or below) leaves every point missing.
int qvector(GRD_math_call &c, bool x_component)
{
    GRD_report *z = c.grid(1), *t = c.grid(2);
    if (!grd_arg_units(c, 1, "m") || !grd_arg_units(c, 2, "K")) return 0;
    double mb = c.out()->level;
    if (grd_out_pressure(c, &mb) < 0) return 0;
    const double p = static_cast<float>(mb);
    TempGrid ug(z), vg(z), d(z), e(z), tx(z), ty(z);
    bool ok = geostrophic(z, &ug.r, true) == 0 && geostrophic(z, &vg.r, false) == 0;
    if (x_component)
        ok = ok && GRD_dx(&ug.r, &d.r) == 0 && GRD_dx(&vg.r, &e.r) == 0;
    else
        ok = ok && GRD_dy(&ug.r, &d.r) == 0 && GRD_dy(&vg.r, &e.r) == 0;
    ok = ok && GRD_dx(t, &tx.r) == 0 && GRD_dy(t, &ty.r) == 0;
    float *o = c.out_values();
    const size_t n = c.points();
    if (!ok || !(p > 0)) {
        std::fill(o, o + n, M);
        return 1;
    }
    const double factor = -R_DRY / (100.0 * p);
    const float *dv = d.r.grid, *ev = e.r.grid, *txv = tx.r.grid, *tyv = ty.r.grid;
    for (size_t i = 0; i < n; ++i) {
        const float dd = dv[i], ee = ev[i], a = txv[i], b = tyv[i];
        if (dd == M || ee == M || a == M || b == M) {
            o[i] = M;
            continue;
        }
        const float sum = dd * a + ee * b;
        o[i] = static_cast<float>(sum * factor);
    }
    return 1;
}

// The winds u and v (a1 and a2) in m/s, the unit the formulas take: a
// difference of m/s over 100 km is in 1e-5 per second, the unit of the
// earth's vorticity that avort adds and of the "/s" of adv.  Winds in any
// speed unit are converted in place; a wind in a unit that is no speed,
// or of no known unit, is refused with a message.  With `bare_ok` a pair
// of winds that both have no unit passes as it is, for a derivative that
// then shows no unit either.
bool winds_in_ms(const GRD_math_call &c, bool bare_ok)
{
    const GRD_report *u = c.grid(1), *v = c.grid(2);
    if (bare_ok && u && v && !u->units[0] && !v->units[0]) return true;
    return grd_arg_units(c, 1, "m/s") && grd_arg_units(c, 2, "m/s");
}

}  // namespace

int GRD_converge(GRD_report *ugrid, GRD_report *vgrid, GRD_report *zgrid, GRD_report *ogrid)
{
    if (!zgrid)
        return kinematic("GRD_converge", ugrid, vgrid, nullptr, ogrid,
                         uv([](const GRD_rows &u, const GRD_rows &v, const At &p) { return -dx(u, p) - dy(v, p); }));
    return kinematic("GRD_converge", ugrid, vgrid, zgrid, ogrid,
                     [](const GRD_rows &u, const GRD_rows &v, const GRD_rows &z, const At &p) {
                         const float zc = z.c[p.i];
                         if (u.c[p.i] == M || v.c[p.i] == M || zc == M) return M;
                         return static_cast<float>((-dx(u, p) - dy(v, p)) * zc);
                     });
}

int GRD_vorticity(GRD_report *ugrid, GRD_report *vgrid, GRD_report *ogrid)
{
    return kinematic("GRD_vorticity", ugrid, vgrid, nullptr, ogrid,
                     uv([](const GRD_rows &u, const GRD_rows &v, const At &p) { return dx(v, p) - dy(u, p); }));
}

int GRD_deformation1(GRD_report *ugrid, GRD_report *vgrid, GRD_report *ogrid)
{
    return kinematic("GRD_deformation1", ugrid, vgrid, nullptr, ogrid,
                     uv([](const GRD_rows &u, const GRD_rows &v, const At &p) { return dx(u, p) - dy(v, p); }));
}

int GRD_deformation2(GRD_report *ugrid, GRD_report *vgrid, GRD_report *ogrid)
{
    return kinematic("GRD_deformation2", ugrid, vgrid, nullptr, ogrid,
                     uv([](const GRD_rows &u, const GRD_rows &v, const At &p) { return -dy(u, p) - dx(v, p); }));
}

int GRD_advection(GRD_report *ugrid, GRD_report *vgrid, GRD_report *zgrid, GRD_report *agrid)
{
    if (!zgrid) {
        MESS_print(GRD_ERROR, "GRD_advection: Invalid grids\n");
        return -1;
    }
    return kinematic("GRD_advection", ugrid, vgrid, zgrid, agrid,
                     [](const GRD_rows &u, const GRD_rows &v, const GRD_rows &z, const At &p) {
                         const float uc = u.c[p.i], vc = v.c[p.i];
                         if (uc == M || vc == M || z.c[p.i] == M) return M;
                         return static_cast<float>(-uc * dx(z, p) - vc * dy(z, p));
                     });
}

int grd_kinem(GRD_math_call &c, int op)
{
    GRD_report *out = c.out(), *u = c.grid(1), *v = c.grid(2);
    GRD_report *z = c.num >= 3 ? c.grid(3) : nullptr;
    switch (op) {
    case KINEM_CONV:
    case KINEM_VCONV:
    case KINEM_DIVERG:
    case KINEM_RVORT:
    case KINEM_DEF1:
    case KINEM_DEF2:
        if (!winds_in_ms(c, true)) return 0;
        // Winds without a unit give none, times a scalar too.
        if (!u->units[0]) out->units[0] = '\0';
        break;
    case KINEM_AVORT:
    case KINEM_ADV:
        // The earth's vorticity is added, and the advection given, per
        // second: winds of no known unit have none.
        if (!winds_in_ms(c, false)) return 0;
        break;
    default: break;
    }
    switch (op) {
    case KINEM_CONV:
    case KINEM_VCONV: GRD_converge(u, v, z, out); return 1;
    case KINEM_DIVERG:
        if (GRD_converge(u, v, z, out) == 0) GRD_scale(out, -1.0f);
        return 1;
    case KINEM_RVORT: GRD_vorticity(u, v, out); return 1;
    case KINEM_AVORT:
        if (GRD_vorticity(u, v, out) == 0) {
            char add[] = "add";
            GRD_coriolis(out, add);
        }
        return 1;
    case KINEM_DEF1: GRD_deformation1(u, v, out); return 1;
    case KINEM_DEF2: GRD_deformation2(u, v, out); return 1;
    case KINEM_ADV: GRD_advection(u, v, z, out); return 1;
    case KINEM_UGEOS:
    case KINEM_VGEOS:
        // a1 is the height field.
        if (!grd_arg_units(c, 1, "m")) return 0;
        geostrophic(u, out, op == KINEM_UGEOS);
        return 1;
    case KINEM_UQ:
    case KINEM_VQ: return qvector(c, op == KINEM_UQ);
    default: return 0;
    }
}
