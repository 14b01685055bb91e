// Grid derivatives and grid geometry: the x and y differences and the
// Laplacian of a grid on its own spacing, the latitude, longitude and
// map-plane position of every point, and the Coriolis parameter combined
// with a grid; the grid functions dx, dy, grad, lapl, lat, lon, projx and
// projy built on them.
//
// Spacings are in units of 100 km, so a difference per spacing is the
// derivative per metre times 1e5.  A first difference is centred over two
// spacings, one-sided over one spacing at an edge or beside a missing
// neighbour, and 0 when both neighbours are absent.  A latitude-longitude
// grid that goes round the earth has no left or right edge: its first and
// last columns are neighbours across the seam.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/mess.h"
#include "core/region.h"
#include "core/string.h"
#include "gridcalc/grd_deriv.h"

namespace {

constexpr float M = MISSING_F;
constexpr double DEG2RAD = 0.017453292519943334;
// One degree of latitude in units of 100 km.
constexpr double KM100_PER_DEGREE = 1.11195;
// Twice the earth's rotation rate in units of 1e-5 per second.
constexpr double TWO_OMEGA = 14.584;

float *row_of(float *v, int nx, int j) { return v + static_cast<ptrdiff_t>(j) * nx; }

void fill_missing(float *row, int nx) { std::fill(row, row + nx, M); }

// Second difference at a present point c along one direction: `f1`, `f2`
// the first and second neighbour on the side looked at first (below, or
// right), `g1`, `g2` on the other side (above, or left); NULL outside the
// grid.  With the first side unusable the form is one-sided towards the
// other, and the other way round; false when the form needs a point that
// is missing or outside the grid.
inline bool second(float c, const float *f1, const float *f2, const float *g1, const float *g2, double inv2,
                   double &out)
{
    if (!f1 || *f1 == M) {
        if (!g1 || !g2 || *g1 == M || *g2 == M) return false;
        out = (double{c} + *g2 - 2.0 * *g1) * inv2;
    } else if (!g1 || *g1 == M) {
        if (!f2 || *f2 == M) return false;
        out = (double{c} + *f2 - 2.0 * *f1) * inv2;
    } else {
        out = (double{*g1} + *f1 - 2.0 * c) * inv2;
    }
    return true;
}

// What GRD_point_locate writes: the property, the description and units.
struct Locate {
    const char *oper;
    const char *info;
    const char *units;
};
constexpr Locate locates[] = {{"lat", "Latitude (deg)", "deg"},
                              {"lon", "Longitude (deg)", "deg"},
                              {"projx", "Projection X", ""},
                              {"projy", "Projection Y", ""}};

enum class Coriolis { add, sub, rsub, mul, div, rdiv };
struct CoriolisOper {
    const char *oper;
    Coriolis op;
};
constexpr CoriolisOper coriolis_opers[] = {{"add", Coriolis::add}, {"sub", Coriolis::sub},
                                           {"sub-", Coriolis::rsub}, {"mul", Coriolis::mul},
                                           {"div", Coriolis::div},   {"div-", Coriolis::rdiv}};

// v combined with f.  A division by 0 (f on the equator, or v 0 for
// "div-") gives a missing value rather than an infinity.
inline float combine(Coriolis op, float v, double f)
{
    switch (op) {
    case Coriolis::add: return static_cast<float>(v + f);
    case Coriolis::sub: return static_cast<float>(v - f);
    case Coriolis::rsub: return static_cast<float>(f - v);
    case Coriolis::mul: return static_cast<float>(v * f);
    case Coriolis::div: return f == 0.0 ? M : static_cast<float>(v / f);
    case Coriolis::rdiv: return v == 0.0f ? M : static_cast<float>(f / v);
    }
    return M;
}

double coriolis_of(double lat) { return TWO_OMEGA * std::sin(lat * DEG2RAD); }

// The row of `table` whose oper is `oper`, compared without regard to case;
// NULL after "<who>: Unknown operation: <oper>\n".
template <class Row, size_t N>
const Row *find_oper(const Row (&table)[N], const char *oper, const char *who)
{
    for (const Row &row : table)
        if (oper && stricmp(oper, row.oper) == 0) return &row;
    MESS_print(GRD_ERROR, "%s: Unknown operation: %s\n", who, oper ? oper : "");
    return nullptr;
}

// lat, lon, projx, projy: the output becomes a copy of a1, header and
// values, whose values are then replaced, so a1 itself stays as it was.
int locate(GRD_math_call &c)
{
    GRD_report *out = c.out();
    const GRD_report *a1 = c.grid(1);
    if (out != a1) {
        float *keep = out->grid;
        *out = *a1;
        out->grid = keep;
        std::copy(a1->grid, a1->grid + c.points(), keep);
    }
    GRD_point_locate(out, c.name);
    return 1;
}

}  // namespace

// ---- spacing, output arrays and the map-plane walk ----

float grd_row_lat(const Domain &d, int j)
{
    const float latmin = static_cast<float>(double{d.clat} - double{d.dy} * (d.ny - 1) / 2.0);
    return latmin + static_cast<float>(d.ny - 1 - j) * d.dy;
}

GRD_spacing::GRD_spacing(const Domain &d) : ny_(d.ny)
{
    if (d.dx == M || d.dy == M) return;
    if (d.proj == DOM_LATLON) {
        latlon_ = true;
        dx_deg_ = double{d.dx} * KM100_PER_DEGREE;
        sy_ = KM100_PER_DEGREE * d.dy;
        latmin_ = grd_row_lat(d, d.ny - 1);
        dy_ = d.dy;
        return;
    }
    const double f = d.param[2] != M ? d.param[2] : 1.0;
    sx_ = d.dx * f;
    sy_ = d.dy * f;
}

double GRD_spacing::sx(int j) const
{
    if (!latlon_) return sx_;
    const float lat = latmin_ + static_cast<float>(ny_ - 1 - j) * dy_;
    return std::cos(lat * DEG2RAD) * dx_deg_;
}

bool GRD_spacing::pole(int j) const
{
    if (!latlon_) return false;
    const float lat = latmin_ + static_cast<float>(ny_ - 1 - j) * dy_;
    return lat == 90.0f || lat == -90.0f;
}

bool GRD_out_values::open(const char *who, GRD_report *out, std::initializer_list<const GRD_report *> inputs)
{
    const GRD_report *first = nullptr;
    bool valid = out != nullptr;
    for (const GRD_report *in : inputs) {
        if (!in) continue;
        if (!first) first = in;
        if (!in->grid || in->domain.nx != first->domain.nx || in->domain.ny != first->domain.ny) valid = false;
    }
    if (!first || first->domain.nx < 1 || first->domain.ny < 1) valid = false;
    // An output without values is held to the size its header gives, if
    // any: an array of the input's size under a header of another size
    // would be read past its end by the output's next reader.
    const bool sized = valid && (out->grid || (out->domain.nx >= 1 && out->domain.ny >= 1));
    if (sized && (out->domain.nx != first->domain.nx || out->domain.ny != first->domain.ny)) valid = false;
    if (!valid) {
        MESS_print(GRD_ERROR, "%s: Invalid grids\n", who);
        return false;
    }
    out_ = out;
    nx_ = first->domain.nx;
    ny_ = first->domain.ny;
    if (!out->grid) {
        out->grid = static_cast<float *>(std::malloc(points() * sizeof(float)));
        if (!out->grid) {
            MESS_print(GRD_ERROR, "%s: No memory for grid field\n", who);
            return false;
        }
    }
    data_ = out->grid;
    for (const GRD_report *in : inputs) {
        if (!in || in->grid != out->grid) continue;
        try {
            scratch_.resize(points());
        } catch (const std::bad_alloc &) {
            MESS_print(GRD_ERROR, "%s: No memory for grid field\n", who);
            return false;
        }
        data_ = scratch_.data();
        break;
    }
    return true;
}

void GRD_out_values::finish()
{
    if (!scratch_.empty()) std::copy(scratch_.begin(), scratch_.end(), out_->grid);
}

GRD_plane_walk::GRD_plane_walk(const Domain &d) : guard_(d)
{
    float xc = M, yc = M;
    ok_ = MAP_tran_point(d.clat, d.clon, &xc, &yc);
    dx_ = d.dx;
    dy_ = d.dy;
    x0_ = xc - dx_ * (d.nx - 1) / 2.0;
    y0_ = yc + dy_ * (d.ny - 1) / 2.0;
}

// ---- derivatives ----

int GRD_dx(GRD_report *grid, GRD_report *ogrid)
{
    GRD_out_values out;
    if (!out.open("GRD_dx", ogrid, {grid})) return -1;
    const GRD_spacing sp(grid->domain);
    const int nx = out.nx(), ny = out.ny();
    const bool wrap = GRD_wraps(&grid->domain) != 0;
    for (int j = 0; j < ny; ++j) {
        float *o = row_of(out.data(), nx, j);
        const double s = sp.sx(j);
        if (sp.pole(j) || !grd_usable(s)) {
            fill_missing(o, nx);
            continue;
        }
        const GRD_inv inv(s);
        const GRD_rows z(grid->grid, nx, ny, j);
        grd_columns(nx, wrap, [&](int i, int l, int r, int hl, int hr) {
            o[i] = z.c[i] == M ? M : static_cast<float>(z.dx(i, l, r, hl, hr, inv));
        });
    }
    out.finish();
    return 0;
}

int GRD_dy(GRD_report *grid, GRD_report *ogrid)
{
    GRD_out_values out;
    if (!out.open("GRD_dy", ogrid, {grid})) return -1;
    const GRD_spacing sp(grid->domain);
    const int nx = out.nx(), ny = out.ny();
    const bool ok = grd_usable(sp.sy());
    const GRD_inv inv(ok ? sp.sy() : 1.0);
    for (int j = 0; j < ny; ++j) {
        float *o = row_of(out.data(), nx, j);
        if (!ok) {
            fill_missing(o, nx);
            continue;
        }
        const GRD_rows z(grid->grid, nx, ny, j);
        for (int i = 0; i < nx; ++i) o[i] = z.c[i] == M ? M : static_cast<float>(z.dy(i, inv));
    }
    out.finish();
    return 0;
}

int GRD_laplacian(GRD_report *agrid, GRD_report *bgrid)
{
    GRD_out_values out;
    if (!out.open("GRD_laplacian", bgrid, {agrid})) return -1;
    const GRD_spacing sp(agrid->domain);
    const int nx = out.nx(), ny = out.ny();
    const double sy = sp.sy();
    const double isy2 = grd_usable(sy) ? 1.0 / (sy * sy) : 0.0;
    const ptrdiff_t w = nx;
    // Across the seam of a grid that goes round the earth the columns
    // continue from the other side.
    const bool wrap = GRD_wraps(&agrid->domain) != 0;
    const auto col = [&](const float *row, int i) -> const float * {
        if (wrap) return row + (i + nx) % nx;
        return i >= 0 && i < nx ? row + i : nullptr;
    };
    for (int j = 0; j < ny; ++j) {
        float *o = row_of(out.data(), nx, j);
        const double sx = sp.sx(j);
        if (sp.pole(j) || !grd_usable(sx) || !grd_usable(sy)) {
            fill_missing(o, nx);
            continue;
        }
        const double isx2 = 1.0 / (sx * sx);
        const float *c = agrid->grid + j * w;
        // Rows above (a) and below (b), NULL outside the grid.
        const float *a1 = j >= 1 ? c - w : nullptr, *a2 = j >= 2 ? c - 2 * w : nullptr;
        const float *b1 = j + 1 < ny ? c + w : nullptr, *b2 = j + 2 < ny ? c + 2 * w : nullptr;
        for (int i = 0; i < nx; ++i) {
            const float v = c[i];
            if (v == M) {
                o[i] = M;
                continue;
            }
            double ypart = 0, xpart = 0;
            const bool yok = second(v, b1 ? b1 + i : nullptr, b2 ? b2 + i : nullptr, a1 ? a1 + i : nullptr,
                                    a2 ? a2 + i : nullptr, isy2, ypart);
            const bool xok =
                yok && second(v, col(c, i + 1), col(c, i + 2), col(c, i - 1), col(c, i - 2), isx2, xpart);
            o[i] = xok ? static_cast<float>(xpart + ypart) : M;
        }
    }
    out.finish();
    return 0;
}

// ---- grid geometry ----

int GRD_point_locate(GRD_report *grid, char *oper)
{
    const Locate *what = find_oper(locates, oper, "GRD_point_locate");
    if (!what) return -1;
    if (!grid) return -1;
    strntcpy(grid->info, what->info, sizeof grid->info - 1);
    strntcpy(grid->units, what->units, sizeof grid->units - 1);
    grid->var = 0;
    if (!grd_points(grid)) return 0;

    const bool plane_x = what == &locates[2], plane_y = what == &locates[3], lat = what == &locates[0];
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    const GRD_plane_walk walk(grid->domain);
    for (int j = 0; j < ny; ++j) {
        float *row = row_of(grid->grid, nx, j);
        const float y = walk.y(j);
        for (int i = 0; i < nx; ++i) {
            if (row[i] == M) continue;
            if (!walk.ok()) {
                row[i] = M;
            } else if (plane_x) {
                row[i] = walk.x(i);
            } else if (plane_y) {
                row[i] = y;
            } else {
                float la = M, lo = M;
                MAP_untran_point(walk.x(i), y, &la, &lo);
                if (la == M || lo == M) {
                    row[i] = M;
                } else if (lat) {
                    row[i] = la;
                } else {
                    if (lo < -180.0f) lo += 360.0f;
                    if (lo > 180.0f) lo -= 360.0f;
                    row[i] = lo;
                }
            }
        }
    }
    return 0;
}

int GRD_coriolis(GRD_report *grid, char *oper)
{
    const CoriolisOper *what = find_oper(coriolis_opers, oper, "GRD_coriolis");
    if (!what) return -1;
    if (!grd_points(grid)) return -1;
    const Coriolis op = what->op;
    const Domain &d = grid->domain;
    const int nx = d.nx, ny = d.ny;
    if (d.proj == DOM_LATLON) {
        for (int j = 0; j < ny; ++j) {
            float *row = row_of(grid->grid, nx, j);
            const double f = coriolis_of(grd_row_lat(d, j));
            for (int i = 0; i < nx; ++i)
                if (row[i] != M) row[i] = combine(op, row[i], f);
        }
        return 0;
    }
    const GRD_plane_walk walk(d);
    for (int j = 0; j < ny; ++j) {
        float *row = row_of(grid->grid, nx, j);
        const float y = walk.y(j);
        for (int i = 0; i < nx; ++i) {
            if (row[i] == M) continue;
            float lat = M, lon = M;
            if (walk.ok()) MAP_untran_point(walk.x(i), y, &lat, &lon);
            row[i] = lat == M ? M : combine(op, row[i], coriolis_of(lat));
        }
    }
    return 0;
}

// ---- grid functions ----

int grd_deriv(GRD_math_call &c, int op)
{
    switch (op) {
    case DERIV_DX: GRD_dx(c.grid(1), c.out()); return 1;
    case DERIV_DY: GRD_dy(c.grid(1), c.out()); return 1;
    case DERIV_GRAD:
        GRD_dx(c.grid(1), c.out(0));
        GRD_dy(c.grid(1), c.out(1));
        return 1;
    case DERIV_LAPL: GRD_laplacian(c.grid(1), c.out()); return 1;
    case DERIV_LAT:
    case DERIV_LON:
    case DERIV_PROJX:
    case DERIV_PROJY: return locate(c);
    default: return 0;
    }
}
