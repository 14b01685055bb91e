// Objective analysis of scattered points onto a grid: a Barnes-type mean
// with Gaussian weights exp(-r^2/filter) inside a radius of influence, and
// further passes that spread the residuals at the stations with a filter
// shrunk by the convergence factor each pass (S. L. Barnes, "A technique
// for maximizing details in numerical weather map analysis", J. Appl.
// Meteor. 3, 1964).
//
// Each grid point visits only the stations that can lie within its radius:
// the stations are binned by the grid cell they fall in (stations off the
// grid in the nearest edge cell), stored cell by cell, so the stations of
// one row of cells are one contiguous run.  The distance test and the
// weights are those of the plain loop over every station; sums are kept in
// double, so the result equals the plain loop's up to rounding.
#include "display/object.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "maps/maptran.h"

namespace {
constexpr M_type level_progress = 0xF00;
constexpr M_type level_warn = 0xC0;
constexpr M_type level_error = 192;
constexpr M_type level_out3 = M_OUT3;
constexpr M_type level_out4 = M_OUT4;
constexpr float tiny = 1e-10f;  // results below this magnitude become 0

struct Params {
    float filter = 1;
    float rad_inf = 1000;
    int num_pass = 1;
    float converg = 0.2f;
    int min_sta = 1;
    float miss_val = MISSING_F;
    int grid_factor = 1;  // kept by OBJ_initialize
};
Params par;

bool starts(const char *item, const char *prefix)
{
    return strnicmp(item, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

// Bounds of the settings read from user text: beyond them the sums and
// squared distances of the analysis overflow.
constexpr double big_value = 1e30;
constexpr double max_radius = 1e6;   // grid lengths
constexpr long max_factor = 1000;
constexpr long max_stations = 1000000;

// "miss=v": the value after the fifth character.
void miss_item(const char *who, const char *item)
{
    if (!starts(item, "miss") || std::strlen(item) <= 5) return;
    setting_number(who, item, item + 5, -big_value, big_value, MISSING_F, &par.miss_val);
}

int checked_num_pass(int n) { return n >= 1 && n <= 4 ? n : 1; }
float checked_converg(float c) { return c >= 0.01f && c < 1 ? c : 0.2f; }

// The stations binned by grid cell: cell c holds the stations
// order[start[c]] .. order[start[c+1]-1]; gx, gy and the values are copied
// in that order.
struct Bins {
    int nx = 0, ny = 0;
    std::vector<int> start;   // nx*ny + 1 offsets
    std::vector<float> gx, gy;
    std::vector<int> order;   // binned position -> station index

    void build(const float *x, const float *y, int n, int cols, int rows)
    {
        nx = cols;
        ny = rows;
        start.assign(static_cast<size_t>(nx) * ny + 1, 0);
        std::vector<int> cell(n);
        for (int l = 0; l < n; ++l) {
            cell[l] = cell_of(x[l], y[l]);
            ++start[cell[l] + 1];
        }
        for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
        std::vector<int> next(start.begin(), start.end() - 1);
        order.resize(n);
        gx.resize(n);
        gy.resize(n);
        for (int l = 0; l < n; ++l) {
            const int p = next[cell[l]]++;
            order[p] = l;
            gx[p] = x[l];
            gy[p] = y[l];
        }
    }
    // A coordinate's cell, clamped to the grid (NaN to the first cell).
    static int clamp_cell(float g, int n)
    {
        if (!(g >= 0)) return 0;
        if (g >= static_cast<float>(n - 1)) return n - 1;
        return static_cast<int>(g);
    }
    int cell_of(float x, float y) const { return clamp_cell(y, ny) * nx + clamp_cell(x, nx); }
    // Cells lo..hi along an axis of n cells that can hold a station within
    // `reach` grid lengths of coordinate c (one cell of margin for rounding).
    static void span(double c, double reach, int n, int *lo, int *hi)
    {
        const double a = std::floor(c - reach) - 1, b = std::floor(c + reach) + 1;
        *lo = a < 0 ? 0 : a > n - 1 ? n - 1 : static_cast<int>(a);
        *hi = b < 0 ? 0 : b > n - 1 ? n - 1 : static_cast<int>(b);
    }
};

// One field of a pass: its values in binned order and its output grid.
struct Field {
    int index = 0;
    std::vector<float> v;  // value or residual of each binned station
    GRD_report *grid = nullptr;
};

// One pass over every grid point of grid[0]'s size: the weighted mean of
// the values of the stations within the radius.  add false: the grid point
// becomes the mean (-9999 with no weight or fewer than min_sta stations);
// add true: the mean is added to it, and a point without enough stations
// (or missing) keeps its value.
//
// The stations are spread onto the grid points around them rather than
// sought from every grid point: a station reaches a few dozen points, and
// most grid points of a dense grid have no station near them at all.  The
// grid is done in bands of rows so that the sums take little memory; the
// stations of a band are a run of the binned order (the bins are row by
// row), and each grid point adds its stations in that order, as a search
// from the point would.
void pass(const Bins &b, std::vector<Field> &fields, const Domain &dom, float filter, bool add)
{
    const float dx = dom.dx, dy = dom.dy;
    const float R = par.rad_inf * dx;
    const float R2 = R * R;
    const double reach_x = std::fabs(static_cast<double>(R) / dx);
    const double reach_y = std::fabs(static_cast<double>(R) / dy);
    const size_t nf = fields.size();
    const int nx = dom.nx, ny = dom.ny;
    const int kBand = std::min(32, ny);
    const size_t band_points = static_cast<size_t>(kBand) * nx;
    std::vector<double> sum(nf * band_points), wsum(nf * band_points);
    std::vector<int> count(nf * band_points);
    const float *vals[OBJ_MAX_FIELDS];
    for (size_t f = 0; f < nf; ++f) vals[f] = fields[f].v.data();
    const float *bgx = b.gx.data(), *bgy = b.gy.data();

    for (int j0 = 0; j0 < ny; j0 += kBand) {
        const int j1 = std::min(ny, j0 + kBand);  // rows j0 .. j1-1
        const size_t used = static_cast<size_t>(j1 - j0) * nx;
        for (size_t f = 0; f < nf; ++f) {
            std::fill_n(sum.begin() + static_cast<std::ptrdiff_t>(f * band_points), used, 0.0);
            std::fill_n(wsum.begin() + static_cast<std::ptrdiff_t>(f * band_points), used, 0.0);
            std::fill_n(count.begin() + static_cast<std::ptrdiff_t>(f * band_points), used, 0);
        }
        // The cell rows whose stations can reach a row of the band.
        int ry0, ry1, unused;
        Bins::span(j0, reach_y, b.ny, &ry0, &unused);
        Bins::span(j1 - 1, reach_y, b.ny, &unused, &ry1);
        const int p0 = b.start[static_cast<size_t>(ry0) * b.nx];
        const int p1 = b.start[static_cast<size_t>(ry1 + 1) * b.nx];
        for (int p = p0; p < p1; ++p) {
            const double gx = bgx[p], gy = bgy[p];
            if (!std::isfinite(gx) || !std::isfinite(gy)) continue;
            // Grid points within reach, one more either side for rounding:
            // the distance test below decides.
            const double ilo = std::max<double>(std::floor(gx - reach_x) - 1, 0);
            const double ihi = std::min<double>(std::floor(gx + reach_x) + 1, nx - 1);
            const double jlo = std::max<double>(std::floor(gy - reach_y) - 1, j0);
            const double jhi = std::min<double>(std::floor(gy + reach_y) + 1, j1 - 1);
            if (ilo > ihi || jlo > jhi) continue;
            for (int j = static_cast<int>(jlo); j <= static_cast<int>(jhi); ++j) {
                const float ey = dy * (bgy[p] - static_cast<float>(j));
                const size_t row = static_cast<size_t>(j - j0) * nx;
                for (int i = static_cast<int>(ilo); i <= static_cast<int>(ihi); ++i) {
                    const float ex = dx * (bgx[p] - static_cast<float>(i));
                    const float r2 = ex * ex + ey * ey;
                    if (!(r2 <= R2)) continue;
                    const double w = std::exp(-static_cast<double>(r2) / filter);
                    for (size_t f = 0; f < nf; ++f) {
                        const float v = vals[f][p];
                        // A value that is no number is no observation.
                        if (v == MISSING_F || !std::isfinite(v)) continue;
                        const size_t k = f * band_points + row + static_cast<size_t>(i);
                        sum[k] += v * w;
                        wsum[k] += w;
                        ++count[k];
                    }
                }
            }
        }
        for (size_t f = 0; f < nf; ++f) {
            GRD_report *g = fields[f].grid;
            for (int j = j0; j < j1 && j < g->domain.ny; ++j) {
                const size_t row = f * band_points + static_cast<size_t>(j - j0) * nx;
                const int cols = std::min(nx, g->domain.nx);
                for (int i = 0; i < cols; ++i) {
                    float &out = g->grid[static_cast<size_t>(j) * g->domain.nx + i];
                    const size_t k = row + static_cast<size_t>(i);
                    const bool enough = wsum[k] != 0 && count[k] >= par.min_sta;
                    // Means and corrections are formed in double; one that
                    // a float cannot hold (values near the float limit)
                    // leaves the point missing in the first pass and
                    // unchanged in a later one.
                    double res;
                    if (!add) {
                        res = enough ? sum[k] / wsum[k] : MISSING_F;
                    } else {
                        if (!enough || out == MISSING_F) continue;
                        res = out + sum[k] / wsum[k];
                    }
                    if (!(std::fabs(res) <= std::numeric_limits<float>::max())) {
                        if (!add) out = MISSING_F;
                        continue;
                    }
                    out = std::fabs(res) < tiny ? 0.0f : static_cast<float>(res);
                }
            }
        }
    }
}

// Residual of every station against its field's grid: the station's value
// minus the bilinear grid value at its position; -9999 off the grid or
// with a missing value around it.  A station on the last column or row
// reads the edge cell with fraction 1.  Prints the RMS error per field.
void residuals(const Bins &b, std::vector<Field> &fields, const std::vector<std::vector<float>> &values)
{
    MESS_print(level_out3, "Computing residuals...\n");
    for (size_t f = 0; f < fields.size(); ++f) {
        Field &fd = fields[f];
        const GRD_report &g = *fd.grid;
        const int nx = g.domain.nx, ny = g.domain.ny;
        double sq = 0;
        int n = 0;
        for (size_t p = 0; p < b.gx.size(); ++p) {
            const float gx = b.gx[p], gy = b.gy[p];
            const float v = values[f][p];
            float r = MISSING_F;
            if (v != MISSING_F && gx >= 0 && gy >= 0 && gx <= nx - 1 && gy <= ny - 1) {
                const int ix = nx > 1 ? std::min(static_cast<int>(gx), nx - 2) : 0;
                const int iy = ny > 1 ? std::min(static_cast<int>(gy), ny - 2) : 0;
                const int ix1 = std::min(ix + 1, nx - 1), iy1 = std::min(iy + 1, ny - 1);
                const float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
                const float *row0 = g.grid + static_cast<size_t>(iy) * nx;
                const float *row1 = g.grid + static_cast<size_t>(iy1) * nx;
                const float c00 = row0[ix], c10 = row0[ix1], c01 = row1[ix], c11 = row1[ix1];
                if (c00 != MISSING_F && c10 != MISSING_F && c01 != MISSING_F && c11 != MISSING_F &&
                    std::isfinite(v)) {
                    const double fxd = fx, fyd = fy;
                    const double rd = v - (c00 * (1 - fxd) * (1 - fyd) + c10 * fxd * (1 - fyd) +
                                           c01 * (1 - fxd) * fyd + c11 * fxd * fyd);
                    // A residual a float cannot hold leaves the station out
                    // of the later passes.
                    if (std::fabs(rd) <= std::numeric_limits<float>::max()) {
                        r = static_cast<float>(rd);
                        sq += rd * rd;
                        ++n;
                    }
                }
            }
            fd.v[p] = r;
        }
        if (n > 0)
            MESS_print(level_out3, "RMS Error for field %d: %f\n", fd.index, std::sqrt(sq / n));
        else
            MESS_print(level_out3, "RMS Error for field %d: no stations\n", fd.index);
    }
}
}  // namespace

int OBJ_initialize()
{
    const int factor = par.grid_factor;
    par = Params();
    par.grid_factor = factor;
    return 0;
}

void OBJ_reset() { par = Params(); }

int OBJ_set_filter(float val)
{
    par.filter = val;
    return 0;
}

int OBJ_set_rad_inf(float val)
{
    par.rad_inf = val;
    return 0;
}

int OBJ_set_num_pass(int val)
{
    par.num_pass = val;
    return 0;
}

int OBJ_set_converg(float val)
{
    par.converg = val;
    return 0;
}

int OBJ_set_min_sta(int val)
{
    par.min_sta = val;
    return 0;
}

int OBJ_set_miss_val(float val)
{
    par.miss_val = val;
    return 0;
}

int OBJ_decode_params()
{
    const char *who = "OBJ_decode_params";
    RES_each_value("plot_param", [&](const char *item) {
        miss_item(who, item);
        if (starts(item, "gridx")) {
            // A factor below 1 would wipe out the radius: ignored, as the
            // grid table ignores it.
            int factor = 0;
            if (std::strlen(item) > 5) {
                if (setting_int(who, item, item + 5, INT_MIN, max_factor, 0, &factor) && factor >= 1)
                    par.grid_factor = factor;
            }
            par.rad_inf = std::min(par.rad_inf * static_cast<float>(par.grid_factor), static_cast<float>(max_radius));
        }
    });
    std::vector<std::string> items;
    RES_each_value("object_param", [&](const char *item) { items.emplace_back(item); });
    auto given = [&](size_t k) { return items.size() > k && !items[k].empty(); };
    // Item k as a number within lo..hi, else the message and `def`.
    auto num = [&](size_t k, double lo, double hi, float def) {
        float v = def;
        setting_number(who, items[k].c_str(), items[k].c_str(), lo, hi, def, &v);
        return v;
    };
    auto whole = [&](size_t k, long lo, long hi, int def) {
        int v = def;
        setting_int(who, items[k].c_str(), items[k].c_str(), lo, hi, def, &v);
        return v;
    };
    if (given(0)) {
        const float f = num(0, -big_value, big_value, 1);
        par.filter = f > 0 ? f : 1;
    }
    if (given(1)) {
        const float r = num(1, -big_value, max_radius, 1000);
        par.rad_inf = r > 0 ? r : 1000;
    }
    if (given(2)) par.num_pass = checked_num_pass(whole(2, INT_MIN, INT_MAX, 1));
    if (given(3)) par.converg = checked_converg(num(3, -big_value, big_value, 0.2f));
    if (given(4)) par.min_sta = std::max(whole(4, INT_MIN, max_stations, 1), 1);
    return 0;
}

int OBJ_decode_format(const char *fmt)
{
    if (!fmt) return 0;
    const std::string text = fmt;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(':', pos);
        if (end == std::string::npos) end = text.size();
        miss_item("OBJ_decode_format", text.substr(pos, end - pos).c_str());
        pos = end + 1;
    }
    return 0;
}

int OBJ_analyze(float *x, float *y, float **z, int numdata, int num_fields, GRD_report *grid)
{
    if (!z || !grid) return -1;
    num_fields = std::min(num_fields, OBJ_MAX_FIELDS);
    bool any = false;
    for (int k = 0; k < num_fields; ++k) any = any || z[k];
    if (!any) return -1;
    if (numdata < 0 || (numdata > 0 && (!x || !y))) numdata = 0;

    const Domain dom = grid[0].domain;
    if (dom.nx < 1 || dom.ny < 1 || !(dom.dx > 0) || !(dom.dy > 0)) {
        MESS_print(level_error, "OBJ_analyze: Invalid grid domain\n");
        return -1;
    }
    std::vector<Field> fields;
    for (int k = 0; k < num_fields; ++k) {
        if (!z[k]) continue;
        if (!grid[k].grid || grid[k].domain.nx < 1 || grid[k].domain.ny < 1) {
            MESS_print(level_error, "OBJ_analyze: No grid values for field %d\n", k + 1);
            continue;
        }
        Field f;
        f.index = k + 1;
        f.grid = &grid[k];
        fields.push_back(std::move(f));
    }
    if (fields.empty()) return -1;

    OBJ_decode_params();
    MESS_print(level_progress, "Fitting to grid...\n");
    for (const Field &f : fields) MESS_print(level_progress, "   Data field [%d] = %s\n", f.index, f.grid->info);
    MESS_print(level_out4, "Time and date are            = %s\n", grid[0].datim);
    MESS_print(level_out4, "Number of stations           = %4d stats\n", numdata);
    MESS_print(level_out4, "Number of passes             = %4d\n", par.num_pass);
    MESS_print(level_out4, "Filter parameter             = %9.4f cm**2\n", par.filter);
    if (par.num_pass > 1) MESS_print(level_out4, "Convergence parameter        = %9.4f\n", par.converg);
    MESS_print(level_out4, "Radius of influence          = %7.2f grids\n", par.rad_inf);
    MESS_print(level_out4, "Minimum stations at gridpt   = %4d stats\n\n", par.min_sta);

    Domain saved;
    MAP_get_domain(&saved);
    Domain gdom = dom;
    MAP_domain(&gdom);
    // Only a missing x fails, and its outputs stay missing: a station far
    // outside every radius of influence.
    for (int l = 0; l < numdata; ++l) MAP_grid_untran(x[l], y[l], &x[l], &y[l]);
    MAP_domain(&saved);

    for (const Field &f : fields) {
        f.grid->type = 2;
        f.grid->source = 1;
        f.grid->version = 1;
        f.grid->model = 1;
    }

    Bins bins;
    std::vector<std::vector<float>> values;  // the stations' values, binned order
    try {
        bins.build(x, y, numdata, dom.nx, dom.ny);
        for (Field &f : fields) {
            float *zk = z[f.index - 1];
            if (par.miss_val != MISSING_F)
                for (int l = 0; l < numdata; ++l)
                    if (zk[l] == MISSING_F) zk[l] = par.miss_val;
            f.v.resize(numdata);
            for (int p = 0; p < numdata; ++p) f.v[p] = zk[bins.order[p]];
        }
    } catch (const std::bad_alloc &) {
        MESS_print(level_warn, "OBJ_analyze: No memory for residual data\n");
        return -1;
    }

    MESS_print(level_out3, "Pass: %d...\n", 1);
    pass(bins, fields, dom, par.filter, false);
    // One pass is the whole analysis; the residuals are only worth their
    // cost for later passes or for the RMS messages.
    if (par.num_pass <= 1 && !MESS_check(level_out3)) return 0;

    try {
        values.reserve(fields.size());
        for (Field &f : fields) values.push_back(f.v);
    } catch (const std::bad_alloc &) {
        MESS_print(level_warn, "OBJ_analyze: No memory for residual data\n");
        return -1;
    }
    residuals(bins, fields, values);
    for (int n = 2; n <= par.num_pass; ++n) {
        MESS_print(level_out3, "Pass: %d...\n", n);
        par.filter *= par.converg;
        pass(bins, fields, dom, par.filter, true);
        residuals(bins, fields, values);
    }
    return 0;
}
