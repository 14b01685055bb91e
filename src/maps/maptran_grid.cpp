// Plot-grid thinning: a point plot draws at most one item per cell of the
// current domain's grid.  The cells are grid intervals, L by L parts of
// them, or blocks of L by L intervals, after the limit of "plt_grid".
#include "maps/maptran.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>
#include "core/mess.h"

namespace {

// More cells than this are not counted: a limit or grid size that asks for
// them is a mistake, and the plot is drawn unthinned.
constexpr int64_t kMaxCells = int64_t{1} << 26;

struct Thinning {
    int grid_limit = 0;               // "plt_grid"; 0 thinning off
    std::vector<unsigned char> grid;  // 1 for a cell that holds an item
    int64_t width = 0;                // cells per row of the counters
    int64_t height = 0;               // rows of the counters
};

Thinning th;

}  // namespace

void MAP_reset_plot_grid() { th = Thinning{}; }

int MAP_set_plot_limit(int val)
{
    th.grid_limit = val;
    return 0;
}

int MAP_get_plot_limit() { return th.grid_limit; }

int MAP_plot_grid_init()
{
    const Domain &d = *MAP_get_domain(nullptr);
    const int64_t sub = th.grid_limit > 1 ? th.grid_limit : 1;
    th.grid.clear();
    th.grid.shrink_to_fit();
    th.width = th.height = 0;
    if (d.nx <= 0 || d.ny <= 0) return 0;
    const int64_t width = int64_t{d.nx} * sub, height = int64_t{d.ny} * sub;
    // Each factor is below 2^31, so the products stay far inside 64 bits.
    if (width > kMaxCells || height > kMaxCells || width * height > kMaxCells) {
        MESS_print(192, "MAP_plot_grid_init: plot grid of %lld x %lld cells is too large; thinning off\n",
                   static_cast<long long>(width), static_cast<long long>(height));
        return 0;
    }
    try {
        th.grid.assign(static_cast<size_t>(width * height), 0);
    } catch (const std::bad_alloc &) {
        th.grid.clear();
        return 0;
    }
    th.width = width;
    th.height = height;
    return 0;
}

int MAP_plot_grid(float x, float y)
{
    const int limit = th.grid_limit;
    if (limit == 0 || th.grid.empty()) return 1;
    const Domain &d = *MAP_get_domain(nullptr);
    float gx = MISSING_F, gy = MISSING_F;
    MAP_grid_untran(x, y, &gx, &gy);
    // NaN (a domain without spacing) fails every comparison: off the grid.
    if (!(gx >= 0.0f && gx <= d.nx - 1 && gy >= 0.0f && gy <= d.ny - 1)) return 0;
    if (limit == -1) return 1;
    double cx, cy;
    if (limit >= 1) {
        cx = double(gx) * limit;
        cy = double(gy) * limit;
    } else {
        cx = double(gx) / -double(limit);
        cy = double(gy) / -double(limit);
    }
    // The counters were made for the domain and limit of the last
    // preparation; a zoom or a new limit since may put the cell outside
    // them, and such an item is drawn.
    const int64_t col = static_cast<int64_t>(cx), row = static_cast<int64_t>(cy);
    if (col >= th.width || row >= th.height) return 1;
    unsigned char &cell = th.grid[static_cast<size_t>(row * th.width + col)];
    if (cell) return 0;
    cell = 1;
    return 1;
}
