// Streamlines of a wind field: the components turned into the plot plane
// on a working copy, seeds at the thinned grid points in four sweeps (one
// per quadrant of flow directions, each from its upwind corner), and the
// tracing of each line in quarter-unit steps, coloured by speed, with
// arrowheads at a fixed spacing and at the end.  A count of passages per
// small cell keeps the lines apart.
#include "display/vect_intern.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/vecttool.h"
#include "display/cont.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "gridcalc/grd_tool.h"
#include "maps/maptran.h"
#include "maps/windbarb.h"
#include "zevgrd.h"

namespace {
constexpr double rad2deg = 57.29577951308232;
constexpr float step = 0.25f;  // length of one step in drawing units

// Turns every point's components into the plot plane: the direction at the
// point's plane position as the current projection shows it.  Every point
// is turned, not only the seeds, since the tracing reads values between
// them.
void turn_to_plane(GRD_report &u, GRD_report &v)
{
    const VECT_state &st = VECT_st();
    const int nx = u.domain.nx, ny = u.domain.ny;
    const float *gx = st.grdx.get(), *gy = st.grdy.get();
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const size_t k = static_cast<size_t>(j) * nx + i;
            float &a = u.grid[k], &b = v.grid[k];
            if (a == MISSING_F || b == MISSING_F) continue;
            float x = MISSING_F, y = MISSING_F;
            if (gx) {
                x = gx[k];
                y = gy[k];
            } else {
                MAP_grid_tran(static_cast<float>(i), static_cast<float>(j), &x, &y);
            }
            if (x == MISSING_F || y == MISSING_F) continue;
            float dir = MISSING_F, spd = MISSING_F;
            vect2wind(a, b, &dir, &spd);
            wind2vect(MAP_dir_adj(dir, x, y), spd, &a, &b);
        }
}

// Grid coordinates of drawing position (x, y): the grid-index window
// directly, or a plane point of the current map carried into the grid's
// own projection.
struct GridPosition {
    GRD_report *grid;
    Domain current;
    bool plane;
    void operator()(float x, float y, float *gx, float *gy)
    {
        if (!plane) {
            *gx = x;
            *gy = static_cast<float>(grid->domain.ny - 1) - y;
            return;
        }
        float x2 = MISSING_F, y2 = MISSING_F;
        MAP_domain_tran(&current, &grid->domain, x, y, &x2, &y2);
        MAP_domain(&grid->domain);
        MAP_grid_untran(x2, y2, gx, gy);
        MAP_domain(&current);
    }
};

// The bilinear value at grid coordinates (gx, gy).  With `wraps` (a grid
// that goes round the earth, traced on a map) a column coordinate is taken
// modulo nx, and between the last column and the first the value lies on
// the line between the two.
float value_at(const GRD_report *grid, float gx, float gy, bool wraps)
{
    if (!wraps || !std::isfinite(gx)) return GRD_get_value(grid, gx, gy);
    const int nx = grid->domain.nx;
    double t = std::fmod(static_cast<double>(gx), static_cast<double>(nx));
    if (t < 0) t += nx;
    if (t <= nx - 1) return GRD_get_value(grid, static_cast<float>(t), gy);
    const float f = static_cast<float>(t - (nx - 1));
    const float a = GRD_get_value(grid, static_cast<float>(nx - 1), gy), b = GRD_get_value(grid, 0.0f, gy);
    if (a == MISSING_F || b == MISSING_F) return MISSING_F;
    return (1 - f) * a + f * b;
}

// The density cell of grid coordinates (gx, gy): half a thinning step wide
// each way; anything off the counted cells shares the overflow cell.
long density_cell(const VECT_state &st, int nx, int ny, float gx, float gy)
{
    const long overflow = 4L * nx * ny;
    const double cx = std::trunc(2.0 * gx / st.xskip + 0.0001), cy = std::trunc(2.0 * gy / st.yskip + 0.0001);
    const double cell = cx + cy * 2.0 * nx;
    if (!(cell >= 0 && cell < static_cast<double>(overflow - 1))) return overflow;
    return static_cast<long>(cell);
}
}  // namespace

int VECT_stream(GRD_report *ugrid, GRD_report *vgrid, int i, int j, float length)
{
    VECT_state &st = VECT_st();
    if (!ugrid || !vgrid || !ugrid->grid || !vgrid->grid || st.num.empty()) return 0;
    const int nx = ugrid->domain.nx, ny = ugrid->domain.ny;
    GridPosition to_grid{ugrid, Domain{}, st.grdx != nullptr};
    MAP_get_domain(&to_grid.current);
    // On a map a line runs on across the cell from the last column to the
    // first; in the grid's own index space the map ends at the last column.
    const bool wraps = st.grdx && GRD_wraps(&ugrid->domain);

    float x = static_cast<float>(i), y = static_cast<float>(j);
    if (st.grdx) {
        const size_t k = static_cast<size_t>(ny - 1 - j) * nx + i;
        x = st.grdx[k];
        y = st.grdy[k];
    }
    float gx = MISSING_F, gy = MISSING_F;
    to_grid(x, y, &gx, &gy);
    float u = value_at(ugrid, gx, gy, wraps), v = value_at(vgrid, gx, gy, wraps);

    // Head spacing of at least one step: an arrow scale below 0.1 would
    // otherwise give none (and a division by zero).
    const int len = std::max(static_cast<int>(10 * st.arrow_scale), 1);
    const float head = 4 * st.arrow_scale;
    const bool bands = VECT_has_bands(st);
    long prev_cell = -1;
    int run = 0;
    float prev_x = MISSING_F, prev_y = MISSING_F, prev_dir = MISSING_F;
    int color = st.line_color;

    for (int k = 0; k < length; ++k) {
        const long cell = density_cell(st, nx, ny, gx, gy);
        if (cell != prev_cell) {
            ++st.num[static_cast<size_t>(cell)];
            run = 0;
            prev_cell = cell;
        } else {
            ++run;
        }

        const bool missing = u == MISSING_F || v == MISSING_F;
        const float spd = missing ? MISSING_F : std::sqrt(u * u + v * v);
        const float dir = missing ? MISSING_F : spd < 0.01f ? 0.0f : static_cast<float>(std::atan2(-u, -v) * rad2deg);

        bool stop = false;
        if (st.num[static_cast<size_t>(cell)] > st.base && (k == 0 || k > 5)) stop = true;
        if (run > 6 * st.xskip) stop = true;
        if (missing || spd < 0.001f) stop = true;
        if (k > 0 && !missing && prev_dir != MISSING_F) {
            const float turn = std::fabs(prev_dir - dir);
            if (turn > 120 && turn < 240) stop = true;
        }
        // A speed equal to a cut-off is shown.
        const bool shown = !(st.min_cut != MISSING_F && spd < st.min_cut) &&
                           !(st.max_cut != MISSING_F && spd > st.max_cut);
        if (stop) {
            if (k > 0 && color != -1 && shown && prev_dir != MISSING_F)
                WIND_vect(prev_x, prev_y, prev_dir, step, 1, head);
            break;
        }

        if (bands) color = VECT_band_attrib(spd);
        if (color != -1 && shown) WIND_vect(x, y, dir, step, 1, k % len == len - 1 ? head : 0);

        prev_x = x;
        prev_y = y;
        prev_dir = dir;
        x += u / (4 * spd);
        y += v / (4 * spd);
        to_grid(x, y, &gx, &gy);
        u = value_at(ugrid, gx, gy, wraps);
        v = value_at(vgrid, gx, gy, wraps);
    }
    return 0;
}

int VECT_draw_stream(GRD_report *ugrid, GRD_report *vgrid, float length, int line_color)
{
    VECT_state &st = VECT_st();
    const int nx = ugrid->domain.nx, ny = ugrid->domain.ny;
    const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    // The plane components go into a working copy: the caller's grids stay
    // in the earth frame, so drawing them again turns nothing twice.
    std::vector<float> ucopy, vcopy;
    try {
        st.num.assign(4 * n + 1, 0);
        ucopy.assign(ugrid->grid, ugrid->grid + n);
        vcopy.assign(vgrid->grid, vgrid->grid + n);
    } catch (const std::bad_alloc &) {
        st.num.clear();
        return -1;
    }
    st.numsize = static_cast<int>(4 * n + 1);
    GRD_report u = *ugrid, v = *vgrid;
    u.grid = ucopy.data();
    v.grid = vcopy.data();
    turn_to_plane(u, v);
    if (!(st.base > 0)) st.base = 1;
    st.line_color = line_color;

    auto seed = [&](int i, int j, int sweep) {
        const float a = GRD_get_value(&u, static_cast<float>(i), static_cast<float>(ny - 1 - j));
        const float b = GRD_get_value(&v, static_cast<float>(i), static_cast<float>(ny - 1 - j));
        // A zero component counts as positive: a purely zonal or meridional
        // flow seeds too.  A calm point seeds nothing.
        const bool east = a >= 0, north = b >= 0;
        bool take = false;
        switch (sweep) {
        case 1: take = east && north && !(a == 0 && b == 0); break;
        case 2: take = east && !north; break;
        case 3: take = !east && north; break;
        default: take = !east && !north; break;
        }
        if (take) VECT_stream(&u, &v, i, j, length);
    };
    for (int i = 0; i < nx; i += st.xskip)
        for (int j = 0; j < ny; j += st.yskip) seed(i, j, 1);
    for (int i = 0; i < nx; i += st.xskip)
        for (int j = ny - 1; j >= 0; j -= st.yskip) seed(i, j, 2);
    for (int i = nx - 1; i >= 0; i -= st.xskip)
        for (int j = 0; j < ny; j += st.yskip) seed(i, j, 3);
    for (int i = nx - 1; i >= 0; i -= st.xskip)
        for (int j = ny - 1; j >= 0; j -= st.yskip) seed(i, j, 4);
    st.num.clear();
    st.num.shrink_to_fit();
    st.numsize = 0;
    return 0;
}
