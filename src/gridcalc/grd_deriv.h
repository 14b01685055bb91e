// gridcalc internals of the derivative, kinematic and wind operators: the
// grid spacing in 100 km, the neighbour rule of a first difference, the
// row walk that hands every point its neighbours, the output array of an
// operator and the map-plane walk.  Not for other modules.
//
// Differences are taken in double on the float values; a result is stored
// as float.  Row 0 is the top row: the neighbour above point (i, j) is
// (i, j-1), y grows towards row 0.
#pragma once

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "gridcalc/grd_intern.h"

// The spacing of a grid in units of 100 km.  Map projections: dx and dy of
// the domain, times param[2] when that is set.  Latitude-longitude grids:
// 1.11195 per degree, x shrunk by the cosine of the row's latitude; a row
// exactly at 90 or -90 is a pole row.
class GRD_spacing {
public:
    explicit GRD_spacing(const Domain &d);
    // The x spacing of row j; 0 where no x difference can be taken.
    double sx(int j) const;
    // The y spacing; 0 where no y difference can be taken.
    double sy() const { return sy_; }
    // 1 for a pole row of a latitude-longitude grid.
    bool pole(int j) const;

private:
    bool latlon_ = false;
    double sx_ = 0, sy_ = 0, dx_deg_ = 0;
    float latmin_ = 0, dy_ = 0;
    int ny_ = 0;
};

// The latitude of row j of a latitude-longitude domain, in float as the
// pole test compares it exactly.
float grd_row_lat(const Domain &d, int j);

// 1 when differences can be taken over spacing s.
inline bool grd_usable(double s) { return s != 0.0 && std::isfinite(s); }

// Inverse denominators of the neighbour rule over spacing s, indexed by
// the number of neighbours used: none (the difference is 0), one (over s),
// two (over 2 s).
struct GRD_inv {
    double k[3];
    explicit GRD_inv(double s) : k{0.0, 1.0 / s, 0.5 / s} {}
};

// First difference at a present point c from its previous neighbour p
// (left, or below) and next neighbour n (right, or above).  hp, hn: 1 when
// the neighbour exists in the grid; a neighbour that does not is passed as
// c.  A missing or absent neighbour is replaced by c and the denominator
// shrinks by one spacing.
inline double grd_d1(float c, float p, float n, int hp, int hn, const GRD_inv &inv)
{
    const bool pm = p == MISSING_F, nm = n == MISSING_F;
    const double lo = pm ? c : p, hi = nm ? c : n;
    return (hi - lo) * inv.k[hp * !pm + hn * !nm];
}

// The rows of one field around row j: the row itself, the row above and
// the row below (the row itself where the grid ends), and whether those
// exist.
struct GRD_rows {
    const float *c, *a, *b;
    int ha, hb;
    GRD_rows(const float *v, int nx, int ny, int j)
    {
        const ptrdiff_t w = nx;
        c = v + static_cast<ptrdiff_t>(j) * w;
        ha = j > 0;
        hb = j < ny - 1;
        a = ha ? c - w : c;
        b = hb ? c + w : c;
    }
    // d/dx at column i with left l and right r (see grd_columns).
    double dx(int i, int l, int r, int hl, int hr, const GRD_inv &inv) const
    {
        return grd_d1(c[i], c[l], c[r], hl, hr, inv);
    }
    double dy(int i, const GRD_inv &inv) const { return grd_d1(c[i], b[i], a[i], hb, ha, inv); }
};

// Calls f(i, l, r, hl, hr) for every column i of a row of nx points with
// its left and right neighbour columns l and r (i itself at an edge) and
// whether they exist.  On a grid that goes round the earth (`wrap`, see
// GRD_wraps) the last column is the left neighbour of the first and the
// first the right neighbour of the last, so no column has an edge.  The
// interior is one loop without edge tests.
template <class F>
inline void grd_columns(int nx, bool wrap, F f)
{
    if (nx == 1) {
        f(0, 0, 0, 0, 0);
        return;
    }
    if (wrap) {
        f(0, nx - 1, 1, 1, 1);
    } else {
        f(0, 0, 1, 0, 1);
    }
    for (int i = 1; i < nx - 1; ++i) f(i, i - 1, i + 1, 1, 1);
    if (wrap) {
        f(nx - 1, nx - 2, 0, 1, 1);
    } else {
        f(nx - 1, nx - 2, nx - 1, 1, 0);
    }
}

// The output array of an operator: the output's own values, given an
// array of nx*ny when it has none; when the output shares its values with
// an input, the results go to a scratch array copied over by finish().
class GRD_out_values {
public:
    // False after "<who>: No memory for grid field\n" when the output has
    // no values and none can be allocated, or after "<who>: Invalid
    // grids\n" when an input has no values or differs in size from the
    // first input or from an output that has values or a size in its
    // header.  Inputs may be NULL where the operator takes none.
    bool open(const char *who, GRD_report *out, std::initializer_list<const GRD_report *> inputs);
    float *data() const { return data_; }
    int nx() const { return nx_; }
    int ny() const { return ny_; }
    size_t points() const { return static_cast<size_t>(nx_) * static_cast<size_t>(ny_); }
    void finish();

private:
    GRD_report *out_ = nullptr;
    float *data_ = nullptr;
    std::vector<float> scratch_;
    int nx_ = 0, ny_ = 0;
};

// The map-plane walk of a grid: the grid's domain is the map module's
// projection while the object lives; point (i, j) lies at x(i), y(j), the
// grid centre projected and the half extents of the grid around it.
class GRD_plane_walk {
public:
    explicit GRD_plane_walk(const Domain &d);
    // False when the grid centre has no plane position.
    bool ok() const { return ok_; }
    float x(int i) const { return static_cast<float>(x0_ + i * dx_); }
    float y(int j) const { return static_cast<float>(y0_ - j * dy_); }

private:
    GRD_map_guard guard_;
    bool ok_ = false;
    double x0_ = 0, y0_ = 0, dx_ = 0, dy_ = 0;
};
