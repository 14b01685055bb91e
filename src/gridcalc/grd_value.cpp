// Grid read-out and editing: bilinear values at grid coordinates and under
// map points, the printed pointer read-out, editing one grid point,
// extremes, the largest wind speed, statistics and the map-plane position
// of every grid point.
//
// Every call that installs another projection installs the one it found
// again before it returns.
#include "gridcalc/grd_tool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mess.h"
#include "core/string.h"
#include "core/system.h"
#include "gridcalc/grd_intern.h"
#include "maps/maptran.h"

namespace {

// Grid coordinates of map-plane point (x, y) of `map` (NULL or a missing
// projection: the current one) in grid's domain.
void to_grid(const GRD_report *grid, const Domain *map, float x, float y, float *gx, float *gy)
{
    if (!map || map->proj == MISSING) {
        MAP_grid_untran(x, y, gx, gy);
        return;
    }
    Domain from = *map, to = grid->domain;
    float x2 = MISSING_F, y2 = MISSING_F;
    MAP_domain_tran(&from, &to, x, y, &x2, &y2);
    GRD_map_guard g(grid->domain);
    MAP_grid_untran(x2, y2, gx, gy);
}

void appendf(std::string &s, const char *format, double v1, double v2 = 0)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v1, v2);
    s += buf;
}

}  // namespace

float GRD_get_value(const GRD_report *grid, float gx, float gy)
{
    if (!grd_points(grid)) return MISSING_F;
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    // The last column and row are reachable up to 0.0001 short of one
    // grid length past them; the negated tests also refuse NaN.
    const double xmax = nx - 0.9999, ymax = ny - 0.9999;
    if (!(gx >= 0.0 && gx <= xmax) || !(gy >= 0.0 && gy <= ymax)) return MISSING_F;
    const int x = static_cast<int>(gx), y = static_cast<int>(gy);
    const float fx = gx - static_cast<float>(x), fy = gy - static_cast<float>(y);
    const bool last_col = x + 1 > xmax, last_row = y + 1 > ymax;
    const float *v = grid->grid;
    const float z0 = v[y * nx + x];
    const float z1 = last_col ? z0 : v[y * nx + x + 1];
    const float z2 = last_row ? z0 : v[(y + 1) * nx + x];
    const float z3 = last_col || last_row ? z0 : v[(y + 1) * nx + x + 1];
    if (z0 == MISSING_F || z1 == MISSING_F || z2 == MISSING_F || z3 == MISSING_F) return MISSING_F;
    return (1 - fy) * (1 - fx) * z0 + (1 - fy) * fx * z1 + (1 - fx) * fy * z2 + fx * fy * z3;
}

int GRD_wraps(const Domain *domain)
{
    if (!domain || domain->proj != 2 || domain->nx < 2 || domain->dx == MISSING_F) return 0;
    // Within a quarter of a column of the full circle: grid files round the
    // spacing (1/12 degree stored as 0.083333 spans 359.9986 in 4320
    // columns).
    const double dx = std::fabs(static_cast<double>(domain->dx));
    return std::fabs(static_cast<double>(domain->nx) * dx - 360.0) <= 0.25 * dx ? 1 : 0;
}

float GRD_get_value_domain(const GRD_report *grid, const Domain *domain, float *x, float *y)
{
    if (!grid || !x || !y) return MISSING_F;
    float gx = MISSING_F, gy = MISSING_F;
    to_grid(grid, domain, *x, *y, &gx, &gy);
    *x = gx;
    *y = gy;
    return GRD_get_value(grid, gx, gy);
}

int GRD_print_value(float x, float y, const GRD_report *grid)
{
    if (!grid) return 0;
    Domain map;
    MAP_get_domain(&map);
    const float v = GRD_get_value_domain(grid, &map, &x, &y);
    std::string line;
    appendf(line, "Grid: %6.2f,%6.2f", x, y);
    if (v != MISSING_F) appendf(line, " = %6.2f", v);
    MESS_print(GRD_PRINT, "%s\n", line.c_str());
    return 0;
}

int GRD_print_value2(float x, float y, const GRD_report *grid1, const GRD_report *grid2)
{
    if (!grid1 || !grid2) return 0;
    Domain map;
    MAP_get_domain(&map);
    float x1 = x, y1 = y;
    const float v1 = GRD_get_value_domain(grid1, &map, &x1, &y1);
    const float v2 = GRD_get_value_domain(grid2, &map, &x, &y);
    std::string line;
    appendf(line, "Grid: %6.2f,%6.2f", x1, y1);
    if (v1 != MISSING_F)
        appendf(line, " = %6.2f", v1);
    else
        line += " = ";
    if (v2 != MISSING_F) appendf(line, ",%6.2f", v2);
    MESS_print(GRD_PRINT, "%s\n", line.c_str());
    return 0;
}

int GRD_edit_value(const char *, float x, float y, GRD_report *grid)
{
    if (!grid) return -1;
    Domain map;
    MAP_get_domain(&map);
    float gx = MISSING_F, gy = MISSING_F;
    to_grid(grid, &map, x, y, &gx, &gy);
    // The nearest point, rounded toward zero: -0.6 still edits column 0.
    // Kept in double until the range is known, so no huge or NaN coordinate
    // reaches an int.
    // Adding 0 turns the -0 of a point just left of column 0 into 0.
    const double ix = std::trunc(gx + 0.5) + 0.0, iy = std::trunc(gy + 0.5) + 0.0;
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    // A grid without values has no point to edit: as off the grid.
    if (!grd_points(grid) || !(ix >= 0 && ix < nx) || !(iy >= 0 && iy < ny)) {
        MESS_print(GRD_PRINT, "Grid: %3.0f,%3.0f Off grid\n", ix, iy);
        return -1;
    }
    const size_t at = static_cast<size_t>(iy) * static_cast<size_t>(nx) + static_cast<size_t>(ix);
    if (grid->grid[at] == MISSING_F)
        MESS_print(GRD_PRINT, "Grid: %3.0f,%3.0f Val = MISS ", ix, iy);
    else
        MESS_print(GRD_PRINT, "Grid: %3.0f,%3.0f Val = %6.2f ", ix, iy, grid->grid[at]);
    grid->grid[at] = ZEV_promptf("New value: ");
    return 0;
}

int GRD_maxmin(const GRD_report *grid, float *max, float *min)
{
    float hi = MISSING_F, lo = MISSING_F;
    const size_t n = grd_points(grid);
    size_t i = 0;
    while (i < n && grid->grid[i] == MISSING_F) ++i;
    if (i < n) hi = lo = grid->grid[i];
    for (; i < n; ++i) {
        const float v = grid->grid[i];
        if (v == MISSING_F) continue;
        if (v > hi)
            hi = v;
        else if (v < lo)
            lo = v;
    }
    if (max) *max = hi;
    if (min) *min = lo;
    return n ? 0 : -1;
}

int GRD_UVmax(const GRD_report *ugrid, const GRD_report *vgrid, float *max)
{
    if (max) *max = MISSING_F;
    const size_t nu = grd_points(ugrid), nv = grd_points(vgrid);
    if (!nu || !nv) return -1;
    // Never read past the shorter of the two arrays.
    const size_t n = nu < nv ? nu : nv;
    float best = MISSING_F;
    for (size_t i = 0; i < n; ++i) {
        const float u = ugrid->grid[i], v = vgrid->grid[i];
        if (u == MISSING_F || v == MISSING_F || u == 0.0f || v == 0.0f) continue;
        const float spd = std::sqrt(u * u + v * v);
        if (spd > best) best = spd;
    }
    if (max) *max = best;
    return 0;
}

int GRD_stats(const char *oper, const GRD_report *grid, float *values)
{
    if (!values) return 0;
    values[0] = values[1] = MISSING_F;
    if (!oper) return 0;
    float hi = MISSING_F, lo = MISSING_F;
    if (stricmp(oper, "max") == 0 || stricmp(oper, "min") == 0 || stricmp(oper, "maxmin") == 0) {
        GRD_maxmin(grid, &hi, &lo);
        if (stricmp(oper, "min") == 0) {
            values[0] = lo;
        } else {
            values[0] = hi;
            if (stricmp(oper, "maxmin") == 0) values[1] = lo;
        }
        return 1;
    }
    const bool avg = stricmp(oper, "avg") == 0, avgnum = stricmp(oper, "avgnum") == 0;
    if (!avg && !avgnum) return 0;
    const size_t n = grd_points(grid);
    if (!n) return 0;
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        if (grid->grid[i] != MISSING_F) {
            sum += grid->grid[i];
            ++count;
        }
    if (count) values[0] = static_cast<float>(sum / static_cast<double>(count));
    if (avgnum) values[1] = static_cast<float>(count);
    return 1;
}

int GRD_proj_XY(const GRD_report *grid, const Domain *domain, float **grdx, float **grdy)
{
    if (!grid || !grdx || !grdy) return -1;
    std::free(*grdx);
    std::free(*grdy);
    *grdx = *grdy = nullptr;
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    if (nx > 0 && ny > 0) {
        const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
        *grdx = static_cast<float *>(std::malloc(n * sizeof(float)));
        *grdy = static_cast<float *>(std::malloc(n * sizeof(float)));
    }
    if (!*grdx || !*grdy) {
        std::free(*grdx);
        std::free(*grdy);
        *grdx = *grdy = nullptr;
        MESS_print(GRD_ERROR, "GRD_proj_XY: Unable to allocate grid arrays\n");
        return -1;
    }
    Domain target;
    if (domain)
        target = *domain;
    else
        MAP_get_domain(&target);

    float *lat = *grdx, *lon = *grdy;
    {
        GRD_map_guard g(grid->domain);
        const Domain &d = grid->domain;
        float xc = MISSING_F, yc = MISSING_F;
        // A grid whose projection cannot place its centre has no earth
        // positions: every point is missing.
        const bool centred = MAP_tran_point(d.clat, d.clon, &xc, &yc);
        const float x0 = xc - d.dx * static_cast<float>(nx - 1) / 2;
        const float y0 = yc - d.dy * static_cast<float>(ny - 1) / 2;
        size_t k = 0;
        // Rows from the top down, so the arrays follow the storage order.
        for (int j = ny - 1; j >= 0; --j)
            for (int i = 0; i < nx; ++i, ++k)
                if (!centred || !MAP_untran_point(x0 + static_cast<float>(i) * d.dx,
                                                  y0 + static_cast<float>(j) * d.dy, &lat[k], &lon[k]))
                    lat[k] = lon[k] = MISSING_F;
    }
    GRD_map_guard g(target);
    const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    for (size_t k = 0; k < n; ++k) {
        if (lat[k] == MISSING_F || lon[k] == MISSING_F) {
            lat[k] = lon[k] = MISSING_F;
            continue;
        }
        MAP_tran_point(lat[k], lon[k], &lat[k], &lon[k]);
    }
    return 0;
}
