// Grid pieces, remapping and cut-off: the whole grid of a model delivered
// in tiles, each tile copied into it, bilinear interpolation of a grid onto
// another domain, and the replacement of values beyond a threshold.
//
// Pieces of one model have the same size and spacing and share their edge
// column or row; the geometry assumes a latitude/longitude layout in which
// the centre moves linearly with the spacing.
#include "gridcalc/grd_tool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/mess.h"
#include "core/region.h"
#include "core/string.h"
#include "gridcalc/grd_intern.h"
#include "maps/maptran.h"

namespace {

// A new value array for `grid` (its domain's size); false after the
// allocation message, the grid then without values.
bool new_values(GRD_report *grid)
{
    grid->grid = nullptr;
    return GRD_alloc(grid) == 1;
}

// One grid coordinate prepared for the bilinear value: the whole index,
// the next index, the fraction and whether the next index is past the last
// one.  The rules are those of GRD_get_value: a coordinate is inside up to
// 0.9999 short of one grid length past the last index (compared in double
// precision).  Along the columns of a grid that goes round the earth
// (`wrap`) every coordinate is inside: it is taken modulo nx, and the
// column after the last is the first.
struct Axis {
    int index = -1;  // -1: outside the grid
    int next = -1;
    float frac = 0;
    bool last = false;
};

Axis axis(float g, int n, bool wrap = false)
{
    Axis a;
    if (wrap) {
        if (!std::isfinite(g)) return a;
        double t = std::fmod(static_cast<double>(g), static_cast<double>(n));
        if (t < 0) t += n;
        a.index = std::min(static_cast<int>(t), n - 1);
        a.next = a.index + 1 < n ? a.index + 1 : 0;
        a.frac = static_cast<float>(t - a.index);
        return a;
    }
    const double gmax = n - 0.9999;
    if (!(g >= 0.0 && g <= gmax)) return a;
    a.index = static_cast<int>(g);
    a.frac = g - static_cast<float>(a.index);
    a.last = a.index + 1 > gmax;
    a.next = a.last ? a.index : a.index + 1;
    return a;
}

// The bilinear value at prepared coordinates, the arithmetic of
// GRD_get_value.
inline float bilinear(const float *v, int nx, const Axis &ax, const Axis &ay)
{
    if (ax.index < 0 || ay.index < 0) return MISSING_F;
    const size_t row = static_cast<size_t>(ay.index) * static_cast<size_t>(nx);
    const size_t next = ay.last ? row : row + static_cast<size_t>(nx);
    const int x1 = ax.next;
    const float z0 = v[row + ax.index];
    const float z1 = v[row + x1];
    const float z2 = v[next + ax.index];
    const float z3 = ax.last || ay.last ? z0 : v[next + x1];
    if (z0 == MISSING_F || z1 == MISSING_F || z2 == MISSING_F || z3 == MISSING_F) return MISSING_F;
    const float fx = ax.frac, fy = ay.frac;
    return (1 - fy) * (1 - fx) * z0 + (1 - fy) * fx * z1 + (1 - fx) * fy * z2 + fx * fy * z3;
}

// Grid coordinates in `from` of the plane point (x, y) of `to`, both
// domains installed by the caller in turn: the earth point under `to`,
// then the plane point and grid coordinates under `from`.  The latitude
// and longitude are handed over in lat/lon.
bool earth_point(float x, float y, float *lat, float *lon)
{
    return MAP_untran_point(x, y, lat, lon);
}

// Remaps when both domains are latitude/longitude grids: the longitude of a
// column and the latitude of a row do not depend on the other index, so the
// source coordinates are found once per column and once per row.
void remap_latlon(const GRD_report &in, Domain &target, float *out)
{
    const Domain &src = in.domain;
    const int nx = target.nx, ny = target.ny;
    std::vector<float> lon(static_cast<size_t>(nx)), lat(static_cast<size_t>(ny));
    std::vector<bool> lon_ok(static_cast<size_t>(nx)), lat_ok(static_cast<size_t>(ny));
    MAP_domain(&target);
    for (int i = 0; i < nx; ++i) {
        float x = 0, y = 0, la = 0, lo = 0;
        MAP_grid_tran(static_cast<float>(i), 0.0f, &x, &y);
        lon_ok[i] = earth_point(x, y, &la, &lo);
        lon[i] = lo;
    }
    for (int j = 0; j < ny; ++j) {
        float x = 0, y = 0, la = 0, lo = 0;
        MAP_grid_tran(0.0f, static_cast<float>(j), &x, &y);
        lat_ok[j] = earth_point(x, y, &la, &lo);
        lat[j] = la;
    }
    Domain from = src;
    MAP_domain(&from);
    std::vector<Axis> ax(static_cast<size_t>(nx)), ay(static_cast<size_t>(ny));
    const bool wrap = GRD_wraps(&src) != 0;
    for (int i = 0; i < nx; ++i) {
        float x = 0, y = 0, gx = 0, gy = 0;
        if (lon_ok[i] && MAP_tran_point(src.clat, lon[i], &x, &y) && MAP_grid_untran(x, y, &gx, &gy) == 0)
            ax[i] = axis(gx, src.nx, wrap);
    }
    for (int j = 0; j < ny; ++j) {
        float x = 0, y = 0, gx = 0, gy = 0;
        if (lat_ok[j] && MAP_tran_point(lat[j], src.clon, &x, &y) && MAP_grid_untran(x, y, &gx, &gy) == 0)
            ay[j] = axis(gy, src.ny);
    }
    for (int j = 0; j < ny; ++j) {
        float *row = out + static_cast<size_t>(j) * static_cast<size_t>(nx);
        const Axis &y = ay[j];
        if (y.index < 0) {
            std::fill(row, row + nx, MISSING_F);
            continue;
        }
        for (int i = 0; i < nx; ++i) row[i] = bilinear(in.grid, src.nx, ax[i], y);
    }
}

// Remaps between any two projections: a block of rows is taken to the earth
// under the target domain, then to grid coordinates under the source
// domain, so each domain is installed once a block, not once a point.
void remap_general(const GRD_report &in, Domain &target, float *out)
{
    const Domain &src = in.domain;
    const int nx = target.nx, ny = target.ny;
    const int rows = std::max(1, 65536 / nx);
    const size_t block = static_cast<size_t>(rows) * static_cast<size_t>(nx);
    std::vector<float> lat(block), lon(block);
    Domain from = src;
    const bool wrap = GRD_wraps(&src) != 0;
    for (int j0 = 0; j0 < ny; j0 += rows) {
        const int j1 = std::min(ny, j0 + rows);
        MAP_domain(&target);
        size_t k = 0;
        for (int j = j0; j < j1; ++j)
            for (int i = 0; i < nx; ++i, ++k) {
                float x = 0, y = 0;
                MAP_grid_tran(static_cast<float>(i), static_cast<float>(j), &x, &y);
                if (!earth_point(x, y, &lat[k], &lon[k])) lat[k] = MISSING_F;
            }
        MAP_domain(&from);
        k = 0;
        float *o = out + static_cast<size_t>(j0) * static_cast<size_t>(nx);
        for (int j = j0; j < j1; ++j)
            for (int i = 0; i < nx; ++i, ++k) {
                float x = 0, y = 0, gx = 0, gy = 0;
                if (lat[k] == MISSING_F || !MAP_tran_point(lat[k], lon[k], &x, &y) ||
                    MAP_grid_untran(x, y, &gx, &gy) != 0) {
                    o[k] = MISSING_F;
                    continue;
                }
                o[k] = bilinear(in.grid, src.nx, axis(gx, src.nx, wrap), axis(gy, src.ny));
            }
    }
}

}  // namespace

// ---- pieces ----

int GRD_piece_setup(GRD_report *grid, int nx, int ny, GRD_report *igrid)
{
    if (!grid) return -1;
    if (igrid && igrid != grid) *grid = *igrid;
    Domain &d = grid->domain;
    const int np = d.nx, mp = d.ny;
    const long long wide = static_cast<long long>(nx) * (np - 1) + 1;
    const long long high = static_cast<long long>(ny) * (mp - 1) + 1;
    if (nx < 1 || ny < 1 || np < 1 || mp < 1 || wide > INT_MAX || high > INT_MAX) {
        MESS_print(GRD_ERROR, "GRD_piece_setup: Invalid piece layout: %d x %d pieces of %d x %d\n", nx, ny, np, mp);
        if (igrid) grid->grid = nullptr;
        return -1;
    }
    const float clat = d.clat, clon = d.clon, dx = d.dx, dy = d.dy;
    d.nx = static_cast<int>(wide);
    d.ny = static_cast<int>(high);
    // The whole grid's top-left corner is the piece's top-left corner.
    d.clat = (clat + dy * static_cast<float>(mp - 1) / 2) - dy * static_cast<float>(ny * (mp - 1)) / 2;
    d.clon = (clon - dx * static_cast<float>(np - 1) / 2) + dx * static_cast<float>(nx * (np - 1)) / 2;
    if (!igrid) return 0;
    if (!new_values(grid)) return -1;
    std::fill(grid->grid, grid->grid + grd_points(grid), MISSING_F);
    return 0;
}

int GRD_piece_grid(GRD_report *grid, int x, int y, GRD_report *igrid)
{
    if (!grd_points(grid) || !grd_points(igrid)) return -1;
    const int np = igrid->domain.nx, mp = igrid->domain.ny;
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    const long long col = static_cast<long long>(x) * (np - 1), row = static_cast<long long>(y) * (mp - 1);
    // A whole grid is made of pieces of one size that share an edge; a piece
    // of another size would be copied to the wrong place.
    auto made_of = [](int whole, int part) { return part == 1 ? whole == 1 : (whole - 1) % (part - 1) == 0; };
    if (x < 0 || y < 0 || nx < np || ny < mp || col + np > nx || row + mp > ny || !made_of(nx, np) ||
        !made_of(ny, mp)) {
        MESS_print(GRD_ERROR, "GRD_piece_grid: A piece of %d x %d does not fit at %d,%d of a grid of %d x %d\n", np,
                   mp, x, y, nx, ny);
        return -1;
    }
    for (int j = 0; j < mp; ++j)
        std::memcpy(grid->grid + (row + j) * nx + col, igrid->grid + static_cast<size_t>(j) * np,
                    static_cast<size_t>(np) * sizeof(float));
    return 0;
}

// ---- remapping ----

int GRD_remap(GRD_report *ogrid, Domain *domain, GRD_report *igrid)
{
    if (!ogrid || !domain || !igrid) return -1;
    // The source stays readable when ogrid and igrid are one record; its
    // values are released once the result is made.
    const GRD_report in = *igrid;
    *ogrid = in;
    ogrid->domain = *domain;
    ogrid->grid = nullptr;
    if (!grd_points(&in)) {
        MESS_print(GRD_ERROR, "GRD_remap: No grid values to remap\n");
        return -1;
    }
    if (!new_values(ogrid)) {
        if (ogrid == igrid) ogrid->grid = in.grid;
        return -1;
    }
    Domain target = *domain;
    if (DOM_comp(&target, &in.domain)) {
        std::memcpy(ogrid->grid, in.grid, grd_points(&in) * sizeof(float));
    } else {
        try {
            if (target.proj == 2 && in.domain.proj == 2)
                remap_latlon(in, target, ogrid->grid);
            else
                remap_general(in, target, ogrid->grid);
        } catch (const std::bad_alloc &) {
            MESS_print(GRD_ERROR, "GRD_remap: No memory for the remap\n");
            GRD_free(ogrid);
            if (ogrid == igrid) ogrid->grid = in.grid;
            return -1;
        }
    }
    // The source's projection stays installed, as callers expect.
    Domain from = in.domain;
    MAP_domain(&from);
    if (ogrid == igrid) std::free(in.grid);
    return 0;
}

// ---- cut-off ----

int GRD_cutoff(GRD_report *ogrid, const char *cmd, float cutoff, float nval, GRD_report *igrid)
{
    if (!ogrid || !igrid) return -1;
    const GRD_report in = *igrid;
    *ogrid = in;
    ogrid->grid = nullptr;
    const size_t n = grd_points(&in);
    if (!n) {
        MESS_print(GRD_ERROR, "GRD_cutoff: No grid values\n");
        return -1;
    }
    if (!new_values(ogrid)) {
        if (ogrid == igrid) ogrid->grid = in.grid;
        return -1;
    }
    const bool lower = cmd && stricmp(cmd, "lower") == 0;
    const bool higher = cmd && stricmp(cmd, "higher") == 0;
    float *out = ogrid->grid;
    for (size_t i = 0; i < n; ++i) {
        const float v = in.grid[i];
        const bool cut = v != MISSING_F && ((lower && v < cutoff) || (higher && v > cutoff));
        out[i] = cut ? nval : v;
    }
    if (ogrid == igrid) std::free(in.grid);
    return 0;
}
