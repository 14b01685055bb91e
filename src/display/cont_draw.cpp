// Contour drawing: seam-aware output of crossings, band polygons and line
// pieces, the cell walk over the bands of one grid cell, the drawing of a
// grid (line contours, colour fill, fill with lines, grid values), and the
// line labels and highs and lows drawn after it.
//
// Cells are contoured one by one; nothing is joined across cells.  All work
// storage of a cell is fixed: no allocation happens per cell.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "display/cont.h"
#include "display/cont_intern.h"
#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/colors.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_line.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tran.h"
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_tool.h"

namespace {
constexpr M_type error_level = 192;
constexpr int type_lines = 12, type_fill = 15, type_fill_lines = 16, type_values = 17;

constexpr float seam_jump = 50;
constexpr float moll_jump = 10;
constexpr float latlon_width = 360;
constexpr double merc_width_cross = 400.31555892808814;
constexpr float merc_width_draw = 400.31555f;
constexpr float latlon_limit = 180;
constexpr double merc_limit = 200.16029273816693;
constexpr float split_limit = 150;
constexpr float last_interval = 1000000;
constexpr float inf = std::numeric_limits<float>::infinity();

// Side s runs from corner side_a[s] to side_b[s]; a corner equal to the
// level counts on one side only: side_excl[s] is the corner a side leaves out.
constexpr int side_a[4] = {0, 0, 2, 1};
constexpr int side_b[4] = {1, 2, 3, 3};
constexpr int side_excl[4] = {1, 0, 2, 3};

// Width of the Mollweide map at plane height y.
float moll_full(float y)
{
    const double r = 1 - (static_cast<double>(y) / 63.713) * (y / 63.713);
    return r > 0 ? static_cast<float>(254.852 * std::sqrt(r)) : 0.0f;
}
float moll_half(float y) { return moll_full(y) / 2; }

struct Module {
    int type = type_lines;      // contour type of the drawing
    int line_limit = 10000;     // most lines a cell may carry
    int trace_i = -1, trace_j = -1;
    bool ascending = false;     // explicit levels in rising order
    // Work storage of the output and the band polygons, kept here so that
    // no per-cell call clears or allocates it.
    std::array<Gpt, 32> shape;
    std::array<Gpt, 24> poly;
    // Set while a grid is walked in index space: there a cell is a unit
    // square and never crosses a seam, so the output skips the seam checks.
    bool index_space = false;
    bool joins_runs = false;  // whole cells may skip the walk (extends_run)
    bool walking = false;     // a grid is being walked
    int band0 = 0;            // band of the lowest level of cyclic bands
    // Whole cells of one band, one after the other along a row and all
    // rectangles of the plane, are filled as one rectangle: the same area
    // in far fewer primitives.  `band` is the level index of the run, -1
    // while none is pending.
    // `lower`..`upper` are the band's bounds as the walk found them, and
    // `con_off` its entry of the band table.
    struct Run {
        int band = -1;
        float xl = 0, xr = 0, yb = 0, yt = 0;
        float lower = 0, upper = 0;
        int con_off = 0;
    } run;
};
Module g;

// ---- seam-aware output ----

bool seam_proj(int proj) { return proj == 2 || proj == 3 || proj == 4 || proj == 7; }

// Largest x step between neighbouring points of a polygon that does not
// cross the seam.
float seam_step(int proj) { return proj == 7 ? moll_jump : seam_jump; }

// The x range outside which a polygon of projection 2 or 3 is split.
void seam_range(const CONT_state &st, int proj, float *lo, float *hi)
{
    if (st.x_min != MISSING_F) {
        *lo = st.x_min;
        *hi = st.x_max;
    } else {
        *lo = proj == 2 ? -latlon_limit : static_cast<float>(-merc_limit);
        *hi = proj == 2 ? latlon_limit : static_cast<float>(merc_limit);
    }
}

// Whether the polygon crosses the seam of the projection.
bool crosses_seam(int proj, int num, const Gpt *p)
{
    if (!seam_proj(proj)) return false;
    const float jump = seam_step(proj);
    for (int i = 0; i + 1 < num; ++i)
        if (std::fabs(p[i + 1].x - p[i].x) > jump) return true;
    if (proj == 2 || proj == 3) {
        float lo, hi;
        seam_range(CONT_st(), proj, &lo, &hi);
        for (int i = 0; i < num; ++i)
            if (p[i].x < lo || p[i].x > hi) return true;
    }
    return false;
}

void fill_split(int proj, int num, Gpt *p)
{
    const CONT_state &st = CONT_st();
    if (!crosses_seam(proj, num, p)) {
        gfill_area(num, p);
        return;
    }
    if (proj == 4) return;
    if (proj == 7) {
        for (int i = 0; i < num; ++i)
            if (p[i].x < 0) p[i].x += 2 * moll_half(p[i].y);
        gfill_area(num, p);
        for (int i = 0; i < num; ++i) p[i].x -= 2 * moll_half(p[i].y);
        gfill_area(num, p);
        return;
    }
    for (int i = 0; i < num; ++i)
        if (p[i].x < -split_limit) p[i].x += st.offset;
    gfill_area(num, p);
    for (int i = 0; i < num; ++i)
        if (p[i].x > split_limit) p[i].x -= st.offset;
    gfill_area(num, p);
}

void line2(float x0, float y0, float x1, float y1)
{
    Gpt seg[2] = {{x0, y0}, {x1, y1}};
    gpolyline(2, seg);
}

void line_split(int proj, Gpt p0, Gpt p1)
{
    const float off = CONT_st().offset;
    switch (proj) {
    case 7: {
        const float w = moll_full(p0.y);
        if (p1.x > 0 && 0 > p0.x && p1.x - p0.x > moll_jump) {
            line2(p0.x + w, p0.y, p1.x, p1.y);
            line2(p0.x, p0.y, p1.x - w, p1.y);
        } else if (p1.x < 0 && 0 < p0.x && p0.x - p1.x > moll_jump) {
            line2(p0.x, p0.y, p1.x + w, p1.y);
            line2(p0.x - w, p0.y, p1.x, p1.y);
        } else {
            line2(p0.x, p0.y, p1.x, p1.y);
        }
        break;
    }
    case 2:
    case 3:
        if (p1.x - p0.x < -seam_jump) {
            line2(p0.x, p0.y, p1.x + off, p1.y);
            line2(p0.x - off, p0.y, p1.x, p1.y);
        } else if (p1.x - p0.x > seam_jump) {
            line2(p0.x, p0.y, p1.x - off, p1.y);
            line2(p0.x + off, p0.y, p1.x, p1.y);
        } else {
            line2(p0.x, p0.y, p1.x, p1.y);
        }
        break;
    case 4:
        if (std::fabs(p1.x - p0.x) < seam_jump) line2(p0.x, p0.y, p1.x, p1.y);
        break;
    default:
        line2(p0.x, p0.y, p1.x, p1.y);
    }
}
}  // namespace

int int_xy(Gpt *pt, float x1, float y1, float x2, float y2, float d)
{
    switch (MAP_get_proj()) {
    case 2:
        if (x1 - x2 < -seam_jump) x1 += latlon_width;
        else if (x1 - x2 > seam_jump) x1 -= latlon_width;
        break;
    case 3:
        if (x1 - x2 < -seam_jump) x1 = static_cast<float>(x1 + merc_width_cross);
        else if (x1 - x2 > seam_jump) x1 = static_cast<float>(x1 - merc_width_cross);
        break;
    case 7:
        if (x1 < 0 && 0 < x2 && x2 - x1 > moll_jump) x1 += moll_full(y1);
        if (x1 > 0 && 0 > x2 && x1 - x2 > moll_jump) x2 += moll_full(y2);
        break;
    default:
        break;
    }
    pt->x = x1 + (x2 - x1) * d;
    pt->y = y1 + (y2 - y1) * d;
    return 0;
}

namespace {
void set_offset(int proj)
{
    CONT_state &st = CONT_st();
    if (proj == 2) st.offset = latlon_width;
    else if (proj == 3) st.offset = merc_width_draw;
}

// Fills the polygon, split at the seam of `proj` when it crosses it.  The
// split shifts points: it works on a copy, the caller reuses its own.
void fill_shape(int proj, int num, const Gpt *pts)
{
    std::vector<Gpt> big;
    Gpt *p = g.shape.data();
    if (num > static_cast<int>(g.shape.size())) {
        big.assign(pts, pts + num);
        p = big.data();
    } else {
        std::copy_n(pts, num, p);
    }
    fill_split(proj, num, p);
}

// Output of the cell walk: as CONT_draw_lines with the band's colour
// already checked; in index space without the seam checks.
void walk_fill(int num, Gpt *pts)
{
    if (g.index_space) {
        gfill_area(num, pts);
        return;
    }
    const int proj = MAP_get_proj();
    set_offset(proj);
    fill_shape(proj, num, pts);
}

void walk_line(Gpt p0, Gpt p1)
{
    if (g.index_space) {
        line2(p0.x, p0.y, p1.x, p1.y);
        return;
    }
    const int proj = MAP_get_proj();
    set_offset(proj);
    line_split(proj, p0, p1);
}

bool band_hidden(const CONT_state &st) { return st.fill_attrib[std::clamp(st.con_off, 0, CONT_MAX_BANDS)].color == -1; }
}  // namespace

int CONT_draw_lines(int type, int num_pt, Gpt *pts)
{
    CONT_state &st = CONT_st();
    const int band = std::clamp(st.con_off, 0, CONT_MAX_BANDS);
    if (st.fill_attrib[band].color == -1) return -1;
    if (!pts || num_pt < 1) return 0;
    const int proj = MAP_get_proj();
    set_offset(proj);
    if ((type == type_fill || type == type_fill_lines) && num_pt >= 3) fill_shape(proj, num_pt, pts);
    if ((type == type_lines || type == type_fill_lines) && num_pt >= 2) line_split(proj, pts[0], pts[1]);
    return 0;
}

// ---- cell contouring ----

namespace {
// The crossing point of `side` at fraction f.
Gpt side_point(const CONT_state &st, int side, float f)
{
    Gpt p;
    const int a = side_a[side], b = side_b[side];
    if (g.index_space) {
        // Unit cells of index space never cross a seam: no shift to check.
        p.x = st.x[a] + (st.x[b] - st.x[a]) * f;
        p.y = st.y[a] + (st.y[b] - st.y[a]) * f;
    } else {
        int_xy(&p, st.x[a], st.y[a], st.x[b], st.y[b], f);
    }
    return p;
}

void trace_line(const char *tag, float level)
{
    const CONT_state &st = CONT_st();
    std::printf("%s%f side: %.2f %.2f %.2f %.2f nside: %d cross: %d %d %d %d tside: %.2f\n", tag, level,
                st.dz[2], st.dz[3], st.dz[0], st.dz[1], st.numsides, st.cross[0], st.cross[1], st.cross[2],
                st.cross[3], st.total);
}

// Saddle pairing of the crossed sides: the partner of `side`.
int partner_side(float total, int side)
{
    static constexpr int low[4] = {1, 0, 3, 2};   // 0-1 and 2-3: c0 and c3 cut off
    static constexpr int high[4] = {3, 2, 1, 0};  // 3-0 and 2-1: c1 and c2 cut off
    return total < 2 ? low[side] : high[side];
}

// Boundary walk of the cell: corners c0, c1, c3, c2 and the sides between
// them, each with its direction along the walk.
constexpr int walk_corner[4] = {0, 1, 3, 2};
constexpr int walk_side[4] = {0, 3, 2, 1};
constexpr bool walk_reversed[4] = {false, false, true, true};

struct Event {
    Gpt p;
    signed char kind;  // 0 corner, 1 entering the band, 2 leaving it
    signed char lev;   // 0 lower level, 1 upper level
    signed char side;
};

// Fills the part of the cell whose values v satisfy lo <= v < hi (either
// bound may be infinite).  The pieces' boundaries follow the cell sides and
// the straight segments of the two levels; a saddle level cuts the band by
// its pairing, so a band can come out as two polygons.
void fill_band(float lo, float hi)
{
    CONT_state &st = CONT_st();
    if (band_hidden(st)) return;
    const float lev[2] = {lo, hi};
    Event ev[16];
    int n = 0;
    // Events entering the band across each level, in walk order.
    int enter[2][4];
    int nenter[2] = {0, 0};
    int ncross[2] = {0, 0};
    float tot[2] = {0, 0};
    // Fraction of each side where it crosses each level (-1: it does not).
    float frac[2][4];
    for (int l = 0; l < 2; ++l) {
        for (float &f : frac[l]) f = -1;
        if (!std::isfinite(lev[l])) continue;
        float t = 0;
        for (int s = 0; s < 4; ++s) {
            const float za = st.z[side_a[s]], zb = st.z[side_b[s]];
            const bool sa = za >= lev[l], sb = zb >= lev[l];
            float f = 0;
            if (sa != sb) {
                f = (lev[l] - za) / (zb - za);
                frac[l][s] = f;
                ++ncross[l];
            }
            t += (s < 2) ? f : 1 - f;
        }
        tot[l] = t;
    }
    auto inside = [&](float v) { return v >= lo && v < hi; };
    for (int w = 0; w < 4; ++w) {
        const int c = walk_corner[w];
        if (inside(st.z[c])) ev[n++] = {{st.x[c], st.y[c]}, 0, 0, -1};
        const int s = walk_side[w];
        const float za = st.z[side_a[s]];
        Event cr[2];
        float tr[2];
        int m = 0;
        for (int l = 0; l < 2; ++l) {
            if (frac[l][s] < 0) continue;
            const bool sa = za >= lev[l];
            const float f = frac[l][s];
            // Going up across the lower level or down across the upper one
            // enters the band.
            const bool up = walk_reversed[w] ? sa : !sa;
            const bool enter = l == 0 ? up : !up;
            cr[m] = {side_point(st, s, f), static_cast<signed char>(enter ? 1 : 2), static_cast<signed char>(l),
                     static_cast<signed char>(s)};
            tr[m] = walk_reversed[w] ? 1 - f : f;
            ++m;
        }
        if (m == 2 && tr[1] < tr[0]) std::swap(cr[0], cr[1]);
        for (int k = 0; k < m; ++k) {
            if (cr[k].kind == 1 && nenter[cr[k].lev] < 4) enter[cr[k].lev][nenter[cr[k].lev]++] = n;
            ev[n++] = cr[k];
        }
    }
    if (n == 0) return;
    if (ncross[0] + ncross[1] == 0) {
        if (n >= 3) {
            Gpt poly[5];
            for (int k = 0; k < n; ++k) poly[k] = ev[k].p;
            poly[n] = poly[0];
            walk_fill(n + 1, poly);
        }
        return;
    }
    std::array<bool, 16> used{};
    std::array<Gpt, 24> &poly = g.poly;
    // Room for the closing point is kept; a walk that would outgrow the
    // storage (only with inconsistent values) draws nothing.
    const int room = static_cast<int>(poly.size()) - 1;
    for (int start = 0; start < n; ++start) {
        if (ev[start].kind != 1 || used[start]) continue;
        int np = 0;
        int i = start;
        bool closed = false, full = false;
        auto add = [&](const Gpt &q) {
            if (np < room) poly[np++] = q;
            else full = true;
        };
        for (int guard = 0; guard < 8 && !closed; ++guard) {
            used[i] = true;
            add(ev[i].p);
            int k = (i + 1) % n;
            for (int steps = 0; ev[k].kind != 2 && steps < n; ++steps) {
                add(ev[k].p);
                k = (k + 1) % n;
            }
            if (ev[k].kind != 2) break;
            add(ev[k].p);
            const int l = ev[k].lev;
            int want = -1;
            for (int q = 0; q < nenter[l]; ++q) {
                const int e = enter[l][q];
                if (ncross[l] != 4 || ev[e].side == partner_side(tot[l], ev[k].side)) want = e;
            }
            if (want < 0 || full) break;
            if (want == start) closed = true;
            else i = want;
            if (np > 20) break;
        }
        if (closed && !full && np >= 3) {
            poly[np++] = poly[0];
            walk_fill(np, poly.data());
        }
    }
}

// Draws the pending run of whole cells (see Module::Run).
void flush_run()
{
    Module::Run &r = g.run;
    if (r.band < 0) return;
    r.band = -1;
    Gpt quad[5] = {{r.xl, r.yb}, {r.xr, r.yb}, {r.xr, r.yt}, {r.xl, r.yt}, {r.xl, r.yb}};
    walk_fill(5, quad);
}

// The segment(s) of the last crossing computation into pt[0..1] (and the
// saddle's second segment into pt[2..3]).
int build_segments(CONT_state &st)
{
    if (st.numsides == 2) {
        st.pt[0] = side_point(st, st.cross[0], st.dz[st.cross[0]]);
        st.pt[1] = side_point(st, st.cross[1], st.dz[st.cross[1]]);
        return 1;
    }
    if (st.numsides == 4) {
        const int order[2][4] = {{2, 3, 0, 1}, {3, 0, 2, 1}};
        const int *o = order[st.total < 2 ? 0 : 1];
        for (int k = 0; k < 4; ++k) st.pt[k] = side_point(st, o[k], st.dz[o[k]]);
        return 2;
    }
    return 0;
}
}  // namespace

int compute_dz(float level)
{
    CONT_state &st = CONT_st();
    for (int s = 0; s < 4; ++s) {
        const float za = st.z[side_a[s]], zb = st.z[side_b[s]];
        float f;
        if (zb == za) {
            f = -3;
        } else {
            f = (level - za) / (zb - za);
            if (st.z[side_excl[s]] == level) f = -1;
            else if (f < 0 || f > 1) f = -2;
        }
        st.dz[s] = f;
    }
    int n = 0;
    for (int s = 0; s < 4; ++s)
        if (st.dz[s] >= 0) ++n;
    int list[4];
    int m = 0;
    for (int s = 0; s < 4; ++s) {
        if (st.dz[s] < 0) continue;
        const float f = st.dz[s];
        const bool corner = (s == 0 && f == 0) || (s == 1 && f == 1) || (s == 2 && f == 0) || (s == 3 && f == 1);
        if (n == 3 && corner) continue;
        list[m++] = s;
    }
    st.ptotal = st.total;
    st.total = st.dz[0] + st.dz[1] + (1 - st.dz[2]) + (1 - st.dz[3]);
    if (m == 3) m = 2;
    if (m == 1) m = 0;
    st.numsides = m;
    for (int k = 0; k < 4; ++k) st.cross[k] = k < m ? list[k] : -1;
    st.prev_level = st.cur_level;
    st.cur_level = level;
    return 0;
}

int compute_lines(float level)
{
    CONT_state &st = CONT_st();
    // The segments serve the lines only: a colour fill does not build them.
    const int segs = g.walking && g.type == type_fill ? 0 : build_segments(st);
    if (st.cross[4] == -2) return 0;  // priming: nothing drawn yet
    flush_run();
    if (g.type == type_fill || g.type == type_fill_lines) fill_band(st.prev_level, level);
    if ((g.type == type_lines || g.type == type_fill_lines) && !band_hidden(st)) {
        for (int k = 0; k < segs; ++k) walk_line(st.pt[2 * k], st.pt[2 * k + 1]);
        for (int s = 0; s < 4; ++s)
            if (st.dz[s] == -3 && st.z[side_a[s]] == level)
                walk_line({st.x[side_a[s]], st.y[side_a[s]]}, {st.x[side_b[s]], st.y[side_b[s]]});
    }
    return 0;
}

namespace {
// The current level list and segment become the previous ones.
void shift_level(CONT_state &st)
{
    for (int k = 0; k < 4; ++k) {
        st.cross[4 + k] = st.cross[k];
        st.pt[10 + k] = st.pt[k];
    }
}

void band_attributes(CONT_state &st, float upper)
{
    flush_run();
    const Gattribs &ln = st.ln_cont_attr;
    if (g.type != type_lines) {
        const Gattribs &b = st.fill_attrib[st.con_off];
        if (b.color != -1) gset_fill_colr_ind(b.color);
        int pat = b.fill_pat != MISSING ? b.fill_pat : ln.fill_pat;
        if (pat == 0) {
            gset_fill_int_style(GSOLID);
        } else if (pat > 0) {
            gset_fill_int_style(GPAT);
            gset_fill_style_ind(pat);
        }
    }
    if (g.type == type_fill) return;
    const int li = g.type == type_fill_lines ? (st.con_off + 1) % std::max(st.color_num, 1) : st.con_off;
    const Gattribs &lb = st.fill_attrib[li];
    if (ln.color == -1 && lb.color != -1) gset_line_colr_ind(lb.color);
    int style;
    if (lb.style != MISSING) {
        style = lb.style;
    } else if (st.dash == -1) {
        if ((st.base == MISSING_F || upper >= st.base) && upper >= 0) style = 1;
        else style = ln.style != MISSING ? ln.style : 2;
    } else if (st.dash == 1) {
        style = ln.style != MISSING ? ln.style : 2;
    } else {
        style = ln.style != MISSING ? ln.style : 1;
    }
    gset_linetype(style);
    gset_linewidth(lb.width != MISSING_F ? lb.width : ln.width != MISSING_F ? ln.width : 0.0f);
}

// Whether the pending run may grow to the right edge x: in projected
// positions it stays within the largest step of a polygon that does not
// cross the seam, and inside the seam's x range.
bool run_fits(const CONT_state &st, float x)
{
    if (g.index_space) return true;
    const int proj = MAP_get_proj();
    if (!seam_proj(proj)) return true;
    if (std::fabs(x - g.run.xl) > seam_step(proj)) return false;
    if (proj != 2 && proj != 3) return true;
    float lo, hi;
    seam_range(st, proj, &lo, &hi);
    return x >= lo && x <= hi;
}

// The loaded cell lies wholly in band k (levels `lower` to `upper`).  A cell that
// is a rectangle of the plane joins the pending run when it is of the same
// band and continues it along the row; otherwise the run is drawn, and the
// cell starts a new one or is filled alone.
void fill_whole(CONT_state &st, int k, float lower, float upper)
{
    const auto &x = st.x, &y = st.y;
    const bool rect = x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3];
    Module::Run &r = g.run;
    if (rect && r.band == k && x[0] == r.xr && y[0] == r.yb && y[2] == r.yt && run_fits(st, x[1])) {
        r.xr = x[1];
        return;
    }
    band_attributes(st, upper);
    if (band_hidden(st)) return;
    Gpt quad[5] = {{x[0], y[0]}, {x[1], y[1]}, {x[3], y[3]}, {x[2], y[2]}, {x[0], y[0]}};
    if (rect && (g.index_space || !crosses_seam(MAP_get_proj(), 5, quad))) {
        r = {k, x[0], x[1], y[0], y[2], lower, upper, st.con_off};
        return;
    }
    walk_fill(5, quad);
}

// The loaded cell continues the pending run: the walk would find it wholly
// in the run's band and join it (fill_whole), so it is not walked.  Holds
// only where the walk takes the first band whose upper level reaches the
// cell's smallest value (rising levels), and for a smallest value above the
// band's lower level (one equal to it is walked as part of the band below).
bool extends_run(CONT_state &st)
{
    Module::Run &r = g.run;
    if (r.band < 0 || st.trace) return false;
    const auto &x = st.x, &y = st.y, &z = st.z;
    if (x[0] != r.xr || x[2] != r.xr || y[0] != r.yb || y[1] != r.yb || y[2] != r.yt || y[3] != r.yt ||
        x[1] != x[3] || x[1] == MISSING_F)
        return false;
    for (int c = 0; c < 4; ++c)
        if (!(z[c] > r.lower && z[c] <= r.upper) || z[c] == MISSING_F) return false;
    if (!run_fits(st, x[1])) return false;
    r.xr = x[1];
    st.con_off = r.con_off;
    return true;
}

// The walk over the bands of the loaded cell.
void walk_cell()
{
    CONT_state &st = CONT_st();
    const auto [zmin_it, zmax_it] = std::minmax_element(st.z.begin(), st.z.end());
    const float zmin = *zmin_it, zmax = *zmax_it;
    const bool levels = st.has_levels();
    if (g.type == type_lines && zmin == zmax) return;
    for (int c = 0; c < 4; ++c)
        if (st.x[c] == MISSING_F || st.y[c] == MISSING_F || st.z[c] == MISSING_F) return;
    if (!levels && (zmax - zmin) / st.intrvl > static_cast<float>(g.line_limit)) return;
    if (st.min_cut != MISSING_F && st.min_cut > zmax) return;
    if (st.color_num <= 0) return;

    for (int k = 0; k < 4; ++k) {
        st.cross[k] = -1;
        st.cross[4 + k] = -2;
    }
    st.cur_level = st.prev_level = -inf;
    const bool fills = g.type != type_lines;
    const int band0 = g.band0;
    // Bands wholly below the cell draw nothing: start just below its
    // smallest corner (the traced cell walks every level).
    int kstart = 0;
    if (!levels && !st.trace) {
        const double k = std::floor((static_cast<double>(zmin) - st.conlo) / st.intrvl) - 1;
        if (k > 0) kstart = static_cast<int>(std::min<double>(k, st.num_cont));
    } else if (levels && g.ascending && !st.trace && st.num_cont > 1) {
        // The first band whose upper level reaches zmin: levels k + 1 for
        // fills, k for lines.
        const float *lv = st.cont_value.data();
        const int shift = g.type == type_lines ? 0 : 1;
        const int n = st.num_cont - shift;
        kstart = static_cast<int>(std::lower_bound(lv + shift, lv + shift + n, zmin) - (lv + shift));
        kstart = std::max(kstart - 1, 0);
    }
    st.con_off = (band0 + kstart) % st.color_num;
    for (int k = kstart; k < st.num_cont; ++k) {
        if (st.trace) std::printf("Loop %d\n", k);
        float level, intrvl = st.intrvl;
        if (levels) {
            level = st.cont_value[k];
            const bool last = k + 1 >= st.num_cont || st.cont_value[k + 1] == MISSING_F;
            intrvl = last ? last_interval : st.cont_value[k + 1] - level;
            if (k == 0) {
                compute_dz(level);
                if (st.trace) trace_line("AA-val: ", level);
                compute_lines(level);
            }
        } else {
            level = static_cast<float>(st.conlo + static_cast<double>(k) * st.intrvl);
        }
        float upper = g.type == type_lines ? level : level + intrvl;
        if (k > kstart) st.con_off = (st.con_off + 1) % st.color_num;
        if (zmin > upper) continue;
        if (g.type == type_lines && level > zmax && !st.trace) break;
        float lower = level;
        if (st.min_cut != MISSING_F && level < st.min_cut) {
            if (upper < st.min_cut) continue;
            lower = st.min_cut;
            compute_dz(lower);
            if (st.trace) trace_line("BB-val: ", lower);
            compute_lines(lower);
        }
        if (st.max_cut != MISSING_F && st.max_cut < upper) {
            if (st.max_cut <= level) continue;
            upper = st.max_cut;
        }
        shift_level(st);
        if (fills && zmax <= upper && lower <= zmin) {
            fill_whole(st, k, lower, upper);
            return;
        }
        band_attributes(st, upper);
        if (fills && zmax <= upper) {
            fill_band(st.cur_level, inf);
            return;
        }
        compute_dz(upper);
        if (st.trace) trace_line("CC-val: ", upper);
        compute_lines(upper);
    }
}

// The line limit of the contour walk.
int line_limit(const CONT_state &st)
{
    if (st.max_line_fact < 0) return std::max(st.color_num, 0) * -st.max_line_fact;
    if (st.max_line_fact == 0) return 10000;
    return st.max_line_fact;
}

bool is_set(const char *res) { return res && *res; }

// Label attributes over the contour attributes `attr`: "color_label" over
// white/black when it is set or "color_cont" is unset or off, else over
// the "color_cont" text.
void label_attrib(Gattribs *attr)
{
    const char *cc = RES_get("color_cont");
    const char *plain = gget_inverse() ? "black" : "white";
    const char *def = (is_set(RES_get("color_label")) || !is_set(cc) || stricmp(cc, "off") == 0) ? plain : cc;
    ATTRIB_get("color_label", def, attr);
}

void apply_text(const Gattribs &a, float size)
{
    if (a.color != MISSING) gset_text_colr_ind(a.color);
    gset_text_width(a.width != MISSING_F ? a.width : 0.0f);
    if (a.expan != MISSING_F) gset_expan(a.expan);
    gset_char_ht(size);
}

// Position of grid point (i, j), j counted upward from the bottom row.
inline void position(const CONT_state &st, int nx, int ny, int i, int j, float *x, float *y)
{
    if (st.grdx) {
        const long at = static_cast<long>(ny - 1 - j) * nx + i;
        *x = st.grdx[at];
        *y = st.grdy[at];
    } else {
        *x = static_cast<float>(i);
        *y = static_cast<float>(j);
    }
}

// Columns of cells to walk: nx - 1, and one more on projected positions
// of a grid that goes round the earth, the cell from its last column back
// to its first.  (Drawn in its own index space the map ends at the last
// column, and that cell would lie outside it.)
int cell_columns(const CONT_state &st, const GRD_report *grid)
{
    const int nx = grid->domain.nx;
    return st.grdx && GRD_wraps(&grid->domain) ? nx : nx - 1;
}

// Loads cell (i, j): corners c0, c1 in row j, c2, c3 in row j + 1 (rows
// counted upward), c1 and c3 in the next column, which after the last
// column is the first.
void load_cell(CONT_state &st, const float *v, int nx, int ny, int i, int j)
{
    const long row = static_cast<long>(ny - 1 - j) * nx;
    const long lo = row + i, up = lo - nx;
    const long lo1 = row + (i + 1 < nx ? i + 1 : 0), up1 = lo1 - nx;
    st.z = {v[lo], v[lo1], v[up], v[up1]};
    if (st.grdx) {
        const float *gx = st.grdx.get(), *gy = st.grdy.get();
        st.x = {gx[lo], gx[lo1], gx[up], gx[up1]};
        st.y = {gy[lo], gy[lo1], gy[up], gy[up1]};
    } else {
        const float fi = static_cast<float>(i), fj = static_cast<float>(j);
        st.x = {fi, fi + 1, fi, fi + 1};
        st.y = {fj, fj, fj + 1, fj + 1};
    }
}

void draw_values(const GRD_report *grid)
{
    CONT_state &st = CONT_st();
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    Gtext_align al{st.x_off < 0 ? GRIGHT_HOR : st.x_off == 0 ? GCENTER_HOR : GLEFT_HOR, GHALF_VERT};
    gset_text_align(&al);
    gset_text_width(0);
    Gattribs lab = st.ln_cont_attr;
    label_attrib(&lab);
    // Offsets in heights of the window being drawn in.
    const float h = st.vert_size;
    const float size = st.scale * st.vert_size * 0.015f;
    const bool banded = st.intrvl != MISSING_F || st.has_levels();
    const int xs = std::max(st.x_skip, 1), ys = std::max(st.y_skip, 1);
    char text[SET_NUM_MAX + 1];
    for (int j = ny - 1; j >= 0; --j) {
        if (j % ys) continue;
        for (int i = 0; i < nx; i += xs) {
            const float v = grid->grid[static_cast<long>(ny - 1 - j) * nx + i];
            float x, y;
            position(st, nx, ny, i, j, &x, &y);
            if (x == MISSING_F || v == MISSING_F) continue;
            Gattribs a = lab;
            if (banded) {
                CONT_get_fill_attrib(v, &a);
                if (a.width == MISSING_F) a.width = 0;
            }
            if (a.color == -1) continue;
            apply_text(a, size);
            if (st.num_form[0]) set_num(text, st.num_form.data(), v);
            else set_num(text, "1.1.0", v);
            const Gpt p{x + h * st.x_off, y + h * st.y_off};
            gtext(&p, text);
        }
    }
}
}  // namespace

int CONT_format_decode_attrib(Gattribs *attr)
{
    if (!attr) return 0;
    const CONT_state &st = CONT_st();
    std::string fmt(st.format.data());
    size_t at = 0;
    while (at <= fmt.size()) {
        size_t end = fmt.find(':', at);
        if (end == std::string::npos) end = fmt.size();
        const std::string item = fmt.substr(at, end - at);
        const char *val = item.c_str() + 3;
        if (item.size() >= 3) {
            if (strnicmp(item.c_str(), "co=", 3) == 0) attr->color = CLR_get_ind_or(val, attr->color);
            if (strnicmp(item.c_str(), "wi=", 3) == 0) attr->width = std::strtof(val, nullptr);
            if (strnicmp(item.c_str(), "st=", 3) == 0) attr->style = std::atoi(val);
            if (strnicmp(item.c_str(), "fp=", 3) == 0) attr->fill_pat = ATTR_parse_fill_pat(val);
        }
        at = end + 1;
    }
    return 0;
}

int CONT_draw_contour(GRD_report *grid)
{
    CONT_state &st = CONT_st();
    if (!grid || !grid->grid) return 0;
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    if (nx < 1 || ny < 1) return 0;
    Domain map;
    MAP_get_domain(&map);
    if (DOM_comp(&map, &grid->domain)) {
        CONT_grid(nullptr, nullptr);
    } else {
        float *gx = nullptr, *gy = nullptr;
        if (GRD_proj_XY(grid, &map, &gx, &gy) != 0 || !gx || !gy) {
            std::free(gx);
            std::free(gy);
            CONT_grid(nullptr, nullptr);
            MESS_print(error_level, "CONT_draw_contours: Unable to allocate grid arrays\n");
            return -1;
        }
        CONT_grid(gx, gy);
    }

    Glim view{};
    PLT_get_view(&view);
    CONT_set_fill_colors(nullptr, 0);
    if (st.grid_max == MISSING_F) {
        float mx = MISSING_F, mn = MISSING_F;
        GRD_maxmin(grid, &mx, &mn);
        st.grid_max = mx;
        st.grid_min = mn;
        CONT_set_cont_ext(grid);
    }

    Gattribs &ln = st.ln_cont_attr;
    ATTRIB_init(&ln);
    ATTRIB_get("color_cont", gget_inverse() ? "black" : "white", &ln);
    CONT_format_decode_attrib(&ln);
    if (st.fill_pat != MISSING) ln.fill_pat = st.fill_pat;
    Gattribs lab = ln;
    label_attrib(&lab);

    if (!st.grdx) {
        const Glim win{0, static_cast<float>(nx - 1), 0, static_cast<float>(ny - 1)};
        gset_win(3, &win);
        gset_vp(3, &view);
        gsel_norm_tran(3);
        st.x_min = 0;
        st.x_max = static_cast<float>(nx - 1);
        st.vert_size = static_cast<float>(ny - 1);
    } else {
        // Projected positions are tested against the map's own x range:
        // the extent of an earlier drawing in index space does not apply.
        st.x_min = st.x_max = MISSING_F;
        st.vert_size = MAP_get_vert();
    }

    const Gtext_align al{GCENTER_HOR, GHALF_VERT};
    gset_text_align(&al);
    apply_text(lab, st.scale * st.vert_size * 0.015f);

    g.type = st.cont_type;
    if ((g.type == type_lines || g.type == type_fill_lines) && ln.color != -1) gset_line_colr_ind(ln.color);
    if (ln.style != MISSING) gset_linetype(ln.style);
    if (ln.width != MISSING_F) gset_linewidth(ln.width);
    if (st.dash == 1) gset_linetype(2);
    gset_fill_int_style(GSOLID);

    if (g.type == type_values) {
        if (lab.color != -1) draw_values(grid);
        return 0;
    }
    if (g.type != type_lines && g.type != type_fill && g.type != type_fill_lines) return 0;
    if (!st.has_levels() && !(st.intrvl > 0)) return 0;

    g.trace_i = g.trace_j = -1;
    if (const char *loc = std::getenv("gridloc")) std::sscanf(loc, "%d,%d", &g.trace_i, &g.trace_j);
    g.line_limit = line_limit(st);
    g.ascending = st.has_levels() && st.num_cont > 0 &&
                  std::is_sorted(st.cont_value.begin(), st.cont_value.begin() + std::min(st.num_cont, CONT_MAX_BANDS));

    g.walking = true;
    g.index_space = !st.grdx;
    // Band of the lowest level of cyclic bands, the same for every cell.
    g.band0 = 0;
    if (!st.has_levels() && st.color_num > 0) {
        const double k = std::floor((static_cast<double>(st.conlo) - st.cbase) / st.intrvl + 0.01);
        g.band0 = static_cast<int>(std::fmod(k, static_cast<double>(st.color_num)));
        if (g.band0 < 0) g.band0 += st.color_num;
    }
    g.joins_runs = g.type != type_lines && (!st.has_levels() || g.ascending);
    const int cols = cell_columns(st, grid);
    for (int j = ny - 2; j >= 0; --j) {
        for (int i = 0; i < cols; ++i) {
            load_cell(st, grid->grid, nx, ny, i, j);
            st.trace = i == g.trace_i && j == g.trace_j;
            if (st.trace) std::printf("GRIDPOINT: %f %f %f %f\n", st.z[0], st.z[1], st.z[2], st.z[3]);
            if (g.joins_runs && extends_run(st)) continue;
            walk_cell();
        }
    }
    flush_run();
    g.walking = g.index_space = false;
    st.trace = false;
    return 0;
}

int CONT_draw(GRD_report *grid)
{
    if (!FLAG_getplot(DRAW_DATA)) return -1;
    if (!grid) {
        MESS_print(error_level, "CONT_draw: Invalid grids\n");
        return -1;
    }
    if (!grid->grid) {
        MESS_print(error_level, "CONT_draw: Invalid grid arrays\n");
        return -1;
    }
    if (CONT_draw_contour(grid) != 0) return -1;
    if (CONT_st().cont_type == type_values) return 0;
    // What a reader looks for first is placed first: the marks of the
    // highs and lows, then the labels of the map's frame (drawn later with
    // the map, their places kept now), then the line labels, which give way
    // to both.
    CONT_draw_maxmin(grid);
    MAP_reserve_labels();
    CONT_draw_labels(grid);
    return 0;
}

// ---- labels, highs and lows ----

namespace {
struct LabelSets {
    Gattribs label, fill;
};

LabelSets read_label_sets()
{
    LabelSets s;
    ATTRIB_init(&s.label);
    label_attrib(&s.label);
    CONT_format_decode_attrib(&s.label);
    ATTRIB_init(&s.fill);
    ATTRIB_get("color_clabel", "black", &s.fill);
    CONT_format_decode_attrib(&s.fill);
    return s;
}

bool fill_type(int type) { return type == type_fill || type == type_fill_lines; }

// The page box (NDC) of `str` drawn at (x, y) with character height h.
Glim page_box(float x, float y, float h, const char *str)
{
    gset_char_ht(h);
    const Gpt at{x, y};
    Glim w{};
    gget_text_box(&at, str, &w);
    const float x0 = xW_NDC(w.x_min), x1 = xW_NDC(w.x_max), y0 = yW_NDC(w.y_min), y1 = yW_NDC(w.y_max);
    return {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

// Whether the page box lies whole inside the viewport of the current
// transformation (as PLT_place_box finds it).
bool in_frame(const Glim &box) { return PLT_box_in_view(&box) != 0; }

// Crossings of `level` for a label: as the cell walk, but a fraction at a
// side's excluded end counts as none, and of three crossings the first two
// are kept.  The number of crossed sides into *n.
void label_crossings(const CONT_state &st, float level, float f[4], int list[4], int *n)
{
    static constexpr float excl_end[4] = {1, 0, 0, 1};
    *n = 0;
    for (int s = 0; s < 4; ++s) {
        const float za = st.z[side_a[s]], zb = st.z[side_b[s]];
        f[s] = -2;
        if (za == zb) continue;
        const float t = (level - za) / (zb - za);
        if (t < 0 || t > 1 || t == excl_end[s] || st.z[side_excl[s]] == level) continue;
        f[s] = t;
        list[(*n)++] = s;
    }
    if (*n == 3) *n = 2;
}

// The middle of the piece of `level` that crosses the loaded cell from one
// side to the opposite one: from bottom to top (`across_rows`) or from
// left to right.  False when the level does not cross it so.
bool label_point(const CONT_state &st, float level, bool across_rows, Gpt *mid)
{
    float f[4];
    int list[4], m;
    label_crossings(st, level, f, list, &m);
    if (m != 2) return false;
    if (across_rows ? !(list[0] == 0 && list[1] == 2) : !(list[0] == 1 && list[1] == 3)) return false;
    const Gpt p0 = side_point(st, list[0], f[list[0]]);
    const Gpt p1 = side_point(st, list[1], f[list[1]]);
    // A piece split by the map's seam has no middle on the map.
    if (st.grdx) {
        const int proj = MAP_get_proj();
        if (seam_proj(proj) && std::fabs(p1.x - p0.x) > seam_step(proj)) return false;
    }
    *mid = {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
    return true;
}

// Rows and columns of the grid with a point inside the map's window, at
// least 1 each; the whole grid when it is drawn in its own index space.
void shown_extent(const CONT_state &st, int nx, int ny, int *cols, int *rows)
{
    *cols = nx;
    *rows = ny;
    if (!st.grdx) return;
    MAP_limits lim{};
    MAP_get_limits(&lim);
    std::vector<char> col(static_cast<size_t>(nx), 0), row(static_cast<size_t>(ny), 0);
    const float *gx = st.grdx.get(), *gy = st.grdy.get();
    for (int r = 0; r < ny; ++r)
        for (int i = 0; i < nx; ++i) {
            const long at = static_cast<long>(r) * nx + i;
            const float x = gx[at], y = gy[at];
            if (x == MISSING_F || y == MISSING_F || !(x >= lim.x_min && x <= lim.x_max && y >= lim.y_min && y <= lim.y_max))
                continue;
            col[static_cast<size_t>(i)] = 1;
            row[static_cast<size_t>(r)] = 1;
        }
    *cols = std::max(static_cast<int>(std::count(col.begin(), col.end(), 1)), 1);
    *rows = std::max(static_cast<int>(std::count(row.begin(), row.end(), 1)), 1);
}
}  // namespace

namespace {
// A label of `level` in cell (i, j) that the frame would cut (its page box
// in *box): the nearest cell along its row (a label of a column; along its
// column for a label of a row, `across_rows`), no farther than the label's
// length and one cell more and less than half the label spacing `space`
// away, where the level crosses the same way and the label stands whole
// inside the frame.  Its middle and page box into *mid and *box; false when there
// is none.  The loaded cell stays loaded.
bool move_inside(CONT_state &st, const GRD_report *grid, int i, int j, float level, bool across_rows, int space,
                 float t, const char *label, Gpt *mid, Glim *box)
{
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    const int cols = cell_columns(st, grid);
    const auto z = st.z, x = st.x, y = st.y;
    // As many cells as the label is long, and one more.
    const int c = across_rows ? 2 : 1;
    const float side = std::hypot(xW_NDC(x[c]) - xW_NDC(x[0]), yW_NDC(y[c]) - yW_NDC(y[0]));
    const float length = std::max(box->x_max - box->x_min, box->y_max - box->y_min);
    const double cells = side > 0 ? std::ceil(length / side) + 1 : 1;
    const int reach = static_cast<int>(std::min<double>(std::max(space / 2, 1), cells));
    bool found = false;
    for (int d = 1; d <= reach && !found; ++d) {
        for (const int sgn : {1, -1}) {
            int ii = i, jj = j;
            (across_rows ? jj : ii) += sgn * d;
            if (cols == nx) ii = (ii % nx + nx) % nx;
            if (ii < 0 || ii >= cols || jj < 0 || jj > ny - 2) continue;
            load_cell(st, grid->grid, nx, ny, ii, jj);
            if (std::find(st.z.begin(), st.z.end(), MISSING_F) != st.z.end()) continue;
            if (std::find(st.x.begin(), st.x.end(), MISSING_F) != st.x.end()) continue;
            Gpt c{};
            if (!label_point(st, level, across_rows, &c)) continue;
            const Glim b = page_box(c.x, c.y, t, label);
            if (!in_frame(b)) continue;
            *mid = c;
            *box = b;
            found = true;
            break;
        }
    }
    st.z = z;
    st.x = x;
    st.y = y;
    return found;
}
}  // namespace

int CONT_draw_labels(GRD_report *grid)
{
    CONT_state &st = CONT_st();
    if (!grid || !grid->grid) return 0;
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    gset_linetype(1);
    gset_linewidth(0);
    const LabelSets sets = read_label_sets();
    // Labelled rows and columns are spaced over the part of the grid the
    // map shows: a global grid on a regional map is labelled as densely as
    // a grid that fits it.
    int shown_cols = nx, shown_rows = ny;
    if (st.x_label_space == MISSING || st.y_label_space == MISSING) shown_extent(st, nx, ny, &shown_cols, &shown_rows);
    const int xs = std::max(st.x_label_space != MISSING ? st.x_label_space : shown_cols / 5, 1);
    const int ys = std::max(st.y_label_space != MISSING ? st.y_label_space : shown_rows / 5, 1);
    const int limit = st.max_line_fact < 1 ? 10000 : st.max_line_fact * st.color_num;
    // A negative skip would walk the levels downward without end: no labels.
    if (st.label_skip <= 0 || sets.fill.color == -1) return 0;
    const Gattribs &a = fill_type(st.cont_type) ? sets.fill : sets.label;
    const float size = st.scale * st.vert_size * 0.015f;
    apply_text(a, a.height != MISSING_F ? a.height * size : size);
    const float t = a.height != MISSING_F ? a.height * size : size;

    const bool levels = st.has_levels();
    const int skip = st.label_skip;
    int kstart = 0;
    float first = st.conlo;
    const double step = static_cast<double>(skip) * st.intrvl;  // between labelled levels
    if (!levels) {
        if (!(st.intrvl > 0) || !std::isfinite(step)) return 0;
        if (st.base != MISSING_F) {
            // The base moved by whole steps: up to the first level at or
            // above conlo, or down to the last level at or below conlo and
            // one step up again.  Counted, not stepped: a base far from
            // conlo would take endless steps.
            const double d = (static_cast<double>(st.conlo) - st.base) / step;
            const double n = st.base < st.conlo ? std::ceil(d) : st.base > st.conlo ? std::floor(d) + 1 : 0;
            first = static_cast<float>(st.base + n * step);
        }
    } else if (st.base != MISSING_F) {
        for (int k = 0; k < st.num_cont; ++k)
            if (st.cont_value[k] == st.base) {
                kstart = k;
                break;
            }
    }

    char text[SET_NUM_MAX + 1];
    // The labels this drawing placed, by text.
    struct Placed {
        std::string text;
        Glim box;
    };
    std::vector<Placed> placed;
    const int cols = cell_columns(st, grid);
    // Around a grid that closes the circle the labelled columns run on
    // from the last to the first: a labelled column closer than the
    // spacing to the first one across the seam would put a second label of
    // the same line next to that one's, so it is left out (the first
    // labelled column always stays).
    const bool wraps = cols == nx;
    for (int j = ny - 2; j >= 0; --j) {
        for (int i = 0; i < cols; ++i) {
            load_cell(st, grid->grid, nx, ny, i, j);
            if (st.draw_grid) {
                Gpt box[5] = {{st.x[0], st.y[0]}, {st.x[1], st.y[1]}, {st.x[3], st.y[3]}, {st.x[2], st.y[2]},
                              {st.x[0], st.y[0]}};
                gpolyline(5, box);
            }
            const bool col = i % xs == st.over && !(wraps && i >= st.over + static_cast<long long>(xs) &&
                                                     static_cast<long long>(i) + xs > nx + st.over),
                       row = j % ys == st.over;
            if (!col && !row) continue;
            if (std::find(st.z.begin(), st.z.end(), MISSING_F) != st.z.end()) continue;
            if (std::find(st.x.begin(), st.x.end(), MISSING_F) != st.x.end()) continue;
            const float bx = st.x[1] - st.x[0], by = st.y[1] - st.y[0];
            if (t * t > (bx * bx + by * by) * static_cast<float>(static_cast<long long>(xs) * ys)) continue;
            const auto [lo, hi] = std::minmax_element(st.z.begin(), st.z.end());
            if (!levels && (*hi - *lo) / st.intrvl > static_cast<float>(limit)) continue;
            // Rising levels below the cell's smallest value draw no label:
            // start just below it, as the contour walk does.
            long long n = 0;
            if (!levels) {
                const double below = std::floor((*lo - first) / step) - 1;
                if (below > 0) n = static_cast<long long>(std::min<double>(below, st.num_cont));
            }
            for (long long k = kstart + n * skip; k < st.num_cont; k += skip, ++n) {
                float level;
                if (levels) {
                    level = st.cont_value[k];
                    if (level == MISSING_F) break;
                } else {
                    level = static_cast<float>(first + static_cast<double>(n) * step);
                    if (level > *hi) break;
                }
                if (st.min_cut != MISSING_F && level < st.min_cut) continue;
                if (st.max_cut != MISSING_F && level > st.max_cut) continue;
                if (level < *lo || level > *hi) continue;
                Gpt mid{};
                const bool across_rows = row && label_point(st, level, true, &mid);
                if (!across_rows && !(col && label_point(st, level, false, &mid))) continue;
                Gpt up{0, 1};
                if (across_rows && st.rot_label) up = {1, 0};
                gset_char_up_vec(&up);
                const char *label = k < CONT_MAX_BANDS ? st.cont_label[k].data() : "";
                if (!*label) label = set_num(text, "1.2.0", level);
                // Only whole inside the frame and clear of the labels
                // already on the plot.  One that the frame would cut (in
                // the first or last cells of the map, where a grid's seam
                // may lie) moves along its row or column into the frame.
                Glim box = page_box(mid.x, mid.y, t, label);
                if (!in_frame(box) &&
                    !move_inside(st, grid, i, j, level, across_rows, across_rows ? ys : xs, t, label, &mid, &box))
                    continue;
                // A line is labelled once where a labelled row meets a
                // labelled column: a label of the same text within a
                // label's length of one of this drawing is left out.
                const float d = std::max(box.x_max - box.x_min, box.y_max - box.y_min);
                const auto beside = [&](const Placed &o) {
                    return o.text == label && box.x_min - d < o.box.x_max && o.box.x_min < box.x_max + d &&
                           box.y_min - d < o.box.y_max && o.box.y_min < box.y_max + d;
                };
                if (std::any_of(placed.begin(), placed.end(), beside)) continue;
                if (!PLT_place_label(mid.x, mid.y, label)) continue;
                placed.push_back({label, box});
                gtext(&mid, label);
            }
        }
    }
    const Gpt up{0, 1};
    gset_char_up_vec(&up);
    return 0;
}

int CONT_draw_maxmin(GRD_report *grid)
{
    CONT_state &st = CONT_st();
    if (!grid || !grid->grid || st.ext_radius == 0) return 0;
    const int nx = grid->domain.nx, ny = grid->domain.ny;
    gset_linetype(1);
    const LabelSets sets = read_label_sets();
    if (sets.fill.color == -1) return 0;
    const float base_size = st.scale * st.vert_size * 0.015f;
    const Gattribs *a = nullptr;
    if (fill_type(st.cont_type)) a = &sets.fill;
    else if (sets.label.color != -1) a = &sets.label;
    if (a) apply_text(*a, base_size);
    const Gpt up{0, 1};
    gset_char_up_vec(&up);
    const Gattribs &chosen = fill_type(st.cont_type) ? sets.fill : sets.label;
    const float size = st.scale * st.vert_size * (chosen.height != MISSING_F ? chosen.height : 1.0f);
    // Neighbours lie inside the grid: a radius past its size looks at the
    // whole grid, and only the rows and columns inside it are visited.  On
    // a grid that goes round the earth the columns wrap: the first column's
    // western neighbours are the last columns, and no column is counted
    // twice.
    const int r = static_cast<int>(std::min<long long>(std::llabs(st.ext_radius), std::max(nx, ny)));
    const bool wraps = GRD_wraps(&grid->domain) != 0;
    const int rx = wraps ? std::min(r, (nx - 1) / 2) : r;
    const float *v = grid->grid;
    char text[SET_NUM_MAX + 1];
    struct Mark {
        float x, y, value;
        Glim box;
        std::string text;
    };
    std::vector<Mark> lows, highs;
    for (int j = ny - 1; j >= 0; --j) {
        const long row = static_cast<long>(ny - 1 - j) * nx;
        for (int i = 0; i < nx; ++i) {
            const float val = v[row + i];
            if (val == MISSING_F) continue;
            if (st.min_cut != MISSING_F && val < st.min_cut) continue;
            if (st.max_cut != MISSING_F && val > st.max_cut) continue;
            int m = 0, n = 0, s = 0;
            bool stop = false;
            const int j1 = std::min(j + r, ny - 1);
            const int i0 = wraps ? i - rx : std::max(i - r, 0), i1 = wraps ? i + rx : std::min(i + r, nx - 1);
            for (int jj = std::max(j - r, 0); jj <= j1 && !stop; ++jj) {
                for (int di = i0; di <= i1; ++di) {
                    const int ii = di < 0 ? di + nx : di >= nx ? di - nx : di;
                    if (ii == i && jj == j) continue;
                    const float w = v[static_cast<long>(ny - 1 - jj) * nx + ii];
                    if (w == MISSING_F) {
                        ++m;
                        continue;
                    }
                    ++n;
                    if (val > w) ++s;
                    else if (val < w) --s;
                    if (s != n && s != -n) {
                        stop = true;
                        break;
                    }
                }
            }
            // A point without any present neighbour is neither.
            if (stop || m >= 2 || n == 0) continue;
            float x, y;
            position(st, nx, ny, i, j, &x, &y);
            if (x == MISSING_F || y == MISSING_F) continue;
            const bool high = s == n;
            set_num(text, "3.3.0", val);
            // The letter and the value below it go whole inside the frame,
            // or not at all.
            const Glim lb = page_box(x, y, 0.02f * size, high ? "H" : "L");
            const Glim vb = page_box(x, y - 0.02f * size, 0.015f * size, text);
            const Glim box{std::min(lb.x_min, vb.x_min), std::max(lb.x_max, vb.x_max), std::min(lb.y_min, vb.y_min),
                           std::max(lb.y_max, vb.y_max)};
            if (!in_frame(box)) continue;
            (high ? highs : lows).push_back({x, y, val, box, text});
        }
    }
    // The deepest low and the highest high of the frame come first, then
    // the lesser ones by turns: a mark that would stand on one placed
    // before it gives way.  Equal values keep the order found.
    std::stable_sort(lows.begin(), lows.end(), [](const Mark &a, const Mark &b) { return a.value < b.value; });
    std::stable_sort(highs.begin(), highs.end(), [](const Mark &a, const Mark &b) { return a.value > b.value; });
    const auto draw = [size](const Mark &mk, const char *letter) {
        if (!PLT_place_box(&mk.box)) return;
        const Gpt p{mk.x, mk.y};
        gset_char_ht(0.02f * size);
        gtext(&p, letter);
        gset_char_ht(0.015f * size);
        const Gpt q{mk.x, mk.y - 0.02f * size};
        gtext(&q, mk.text.c_str());
    };
    for (size_t k = 0; k < std::max(lows.size(), highs.size()); ++k) {
        if (k < lows.size()) draw(lows[k], "L");
        if (k < highs.size()) draw(highs[k], "H");
    }
    return 0;
}
