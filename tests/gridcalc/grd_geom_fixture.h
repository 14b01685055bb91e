// Small analytic grids for the derivative, kinematic and wind function
// tests: domains of spacing 1, fields given as functions of the position
// in spacings from the grid centre, and one function run over them.
#pragma once

#include <functional>
#include <initializer_list>

#include "grd_fixture.h"

#include "core/region.h"

namespace gridcalc_test {

// A polar stereographic domain of spacing 1 (param[2] missing) centred at
// latitude clat on its central meridian.
inline Domain polar(int nx, int ny, float clat = 45.0f)
{
    Domain d;
    DOM_init(&d);
    d.proj = 1;
    d.plat = 90.0f;
    d.plon = -105.0f;
    d.clat = clat;
    d.clon = -105.0f;
    d.dx = d.dy = 1.0f;
    d.nx = nx;
    d.ny = ny;
    d.ellipse = 0;
    return d;
}

// A latitude-longitude domain of 1 degree in x and dy in y centred at
// (clat, 0).
inline Domain latlon(int nx, int ny, float clat, float dy = 1.0f)
{
    Domain d;
    DOM_init(&d);
    d.proj = 2;
    d.clat = clat;
    d.clon = 0.0f;
    d.dx = 1.0f;
    d.dy = dy;
    d.nx = nx;
    d.ny = ny;
    d.ellipse = 0;
    return d;
}

using Fn = std::function<float(double, double)>;

// Fills g on domain d with value(x, y), x and y in spacings from the grid
// centre, y growing towards the top row; a 500 mb field.
inline void field(Grid &g, const Domain &d, const Fn &value, const char *units = "m", int var = VAR_HGT)
{
    GRD_free(&g.r);
    g.r.domain = d;
    ASSERT_EQ(GRD_alloc(&g.r), 1);
    for (int j = 0; j < d.ny; ++j)
        for (int i = 0; i < d.nx; ++i)
            g.r.grid[j * d.nx + i] = static_cast<float>(value(i - (d.nx - 1) / 2.0, (d.ny - 1) / 2.0 - j));
    g.r.source = 7;
    g.r.ltype = 100;
    g.r.level = 500;
    g.r.time = 0;
    g.r.var = var;
    std::snprintf(g.r.units, sizeof g.r.units, "%s", units);
}

// Runs one function text over (output, a1, ...); 1 when computed.
inline int run(const char *text, Grid &out, std::initializer_list<Grid *> args)
{
    ArgList list;
    list.grid(&out.r);
    for (Grid *g : args) list.grid(&g->r);
    return GRD_math(text, list.grids, list.values);
}

// The value at column i, row j of a grid with a header.
inline float at(const Grid &g, int i, int j) { return g.r.grid[j * g.r.domain.nx + i]; }

}  // namespace gridcalc_test
