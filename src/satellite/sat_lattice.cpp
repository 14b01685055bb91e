// The remap's lattice and row kernels: source positions located exactly on
// a lattice of the target grid, refined where interpolation would stray,
// filled in row by row and sampled, eight pixels at a time where the
// processor has AVX2.
#include "satellite/sat_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace sat_lattice {
namespace {

// Value of the remap at source position (line, elem), 0 off the image.
// Neighbours beyond the last column or row are taken from it.  With classes,
// four neighbours of one class are averaged (base values standing for the
// class's lower bound) and mixed classes give the nearest neighbour.
template <bool kClasses, bool kAve>
inline unsigned char sample(const Source &s, const Classes &c, float line, float elem)
{
    // Written so that a NaN position also falls outside.
    if (!(line >= 0.0f && elem >= 0.0f && line <= s.height - 1 && elem <= s.width - 1)) return 0;
    Neighbours nb = neighbours(s, line, elem);
    int *v = nb.v;
    float &xf = nb.xf, &yf = nb.yf;
    if (v[0] == v[1] && v[0] == v[2] && v[0] == v[3]) return static_cast<unsigned char>(v[0]);

    bool average = kAve;
    int restore = -1;
    if constexpr (kClasses) {
        bool allow = true;
        for (int l = 0; l <= c.num; ++l) {
            int n = 0;
            for (int k = 0; k < 4; ++k)
                if (v[k] == c.base || (v[k] >= c.bound[l] && v[k] < c.bound[l + 1])) ++n;
            if (n == 4) {
                for (int k = 0; k < 4; ++k) {
                    if (v[k] == c.base) {
                        v[k] = c.bound[l];
                        restore = c.bound[l];
                    }
                }
                allow = true;
                break;
            }
            if (n > 0) allow = false;
        }
        average = average && allow;
    }
    if (!average) {
        // 0.5 itself goes to the lower neighbour.
        yf = yf > 0.5f ? 1.0f : 0.0f;
        xf = xf > 0.5f ? 1.0f : 0.0f;
    }
    int out = blend(v[0], v[1], v[2], v[3], xf, yf);
    if (kClasses && out == restore) out = c.base;
    return to_byte(out);
}

// Largest difference, in source pixels along either axis, allowed between
// an interpolated source position and the exact one at the points where a
// cell of the lattice is checked.
constexpr float kMaxError = 0.125f;

// Interpolated source positions near the image's edges are located
// exactly: the interpolation error could move them across the edge.  The
// band around the edges (in source pixels) is kEdgeRatio times the largest
// error a cell's check points showed, and at least kEdgeFloor: a cell
// checked at the allowed error kMaxError has a band of one source pixel,
// and a cell the projection maps almost linearly a narrow one, so that a
// coarse image does not have wide bands of target pixels located one by one.
constexpr float kEdgeRatio = 8.0f;
constexpr float kEdgeFloor = 1.0f / 16;

// Rounding of the interpolation across a cell, in source pixels (a few
// units in the last place of the positions), allowed for when a cell's
// corners show that none of its pixels comes near the image's edges.
constexpr float kRoundSlack = 1.0f / 64;
constexpr float kRoundSlackRel = 1e-5f;

// Target pixels whose lattice is worked out at a time: every finished cell
// fills at least one pixel, so this bounds the memory of the cells.
constexpr long long kPiecePixels = 1 << 18;

// Lattice points on each side of a cell whose usability is compared with
// its own corners' to tell whether the edge of the usable area is near.
constexpr int kRing = 2;

// A rectangle of the target grid between two lattice columns and rows (or
// a part of one), with the source positions of its corners.
struct Cell {
    int c0, c1, r0, r1;      // corner columns and rows
    Pos p00, p10, p01, p11;  // at (c0, r0), (c1, r0), (c0, r1), (c1, r1)
    int band;                // lattice row band the cell belongs to
    bool edge;               // near the edge of the usable area: located pixel by pixel
};

// How the pixels of a finished cell are found: interpolated between the
// corners, taken from the corners themselves (a cell of at most one pixel
// a side, whose pixels are its corners), or located exactly one by one.
enum class Fill : unsigned char { Interpolate, Corners, Exact };

struct Leaf {
    Cell cell;
    Fill fill;
    // Interpolated with positions that may come near the image's edges:
    // the band around the edges within which a pixel is located exactly;
    // 0 for a cell that needs no check of its pixels.
    float margin;
};

inline Pos lerp(const Pos &a, const Pos &b, float t)
{
    return Pos{a.line + (b.line - a.line) * t, a.elem + (b.elem - a.elem) * t, false};
}

// Bilinear position inside a cell at fractions (u, v) of its width and
// height.
inline Pos bilinear(const Cell &c, float u, float v)
{
    const Pos top = lerp(c.p00, c.p10, u);
    const Pos bottom = lerp(c.p01, c.p11, u);
    return lerp(top, bottom, v);
}

inline float fraction(int i, int i0, int i1) { return i1 > i0 ? static_cast<float>(i - i0) / (i1 - i0) : 0.0f; }

// The difference, along the worse axis, between the exact position p at
// (col, row) and the bilinear position of the cell there; it is allowed up
// to kMaxError (a NaN fails that).
inline float error_at(const Cell &c, int col, int row, const Pos &p)
{
    const Pos q = bilinear(c, fraction(col, c.c0, c.c1), fraction(row, c.r0, c.r1));
    return std::max(std::fabs(q.line - p.line), std::fabs(q.elem - p.elem));
}

inline bool close_to(float error) { return error <= kMaxError; }

// Lattice positions along one axis of n pixels: every step-th pixel and
// the last one.
std::vector<int> lattice_axis(int n, int step)
{
    std::vector<int> v;
    for (int i = 0; i < n - 1; i += step) v.push_back(i);
    v.push_back(n - 1);
    return v;
}

// ---- sampling eight pixels at a time ----

// Whether the processor runs the AVX2 loops below.  Built for the baseline
// instruction set, the library picks them at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#define SAT_REMAP_AVX2 1
bool have_avx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#else
bool have_avx2() { return false; }
#endif

// Whether the eight-pixel loops may address the source: byte offsets as
// 32-bit integers, four bytes read from each.
bool wide_source(const Source &s)
{
    return have_avx2() && s.width >= 8 && s.height >= 2 &&
           static_cast<long long>(s.height) * s.stride + 8 < (1LL << 31);
}

#ifdef SAT_REMAP_AVX2
// The eight-pixel loops take groups of pixels whose positions all lie in
// the box where every byte they read is inside the image: rows up to below
// the last one, columns up to four before the last (a gather reads four
// bytes from each position).  Other groups, and the pixels after the last
// whole group, go through sample().  The arithmetic is that of sample()
// and blend() step by step (no fused multiply-add), so that a pixel comes
// out the same either way.  They return the number of pixels done.
__attribute__((target("avx2"))) inline __m256 in_box(const Source &s, __m256 l, __m256 e)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 lmax = _mm256_set1_ps(static_cast<float>(s.height - 1));
    const __m256 emax = _mm256_set1_ps(static_cast<float>(s.width - 4));
    const __m256 a = _mm256_and_ps(_mm256_cmp_ps(l, zero, _CMP_GE_OQ), _mm256_cmp_ps(l, lmax, _CMP_LT_OQ));
    const __m256 b = _mm256_and_ps(_mm256_cmp_ps(e, zero, _CMP_GE_OQ), _mm256_cmp_ps(e, emax, _CMP_LT_OQ));
    return _mm256_and_ps(a, b);
}

__attribute__((target("avx2"))) inline void store8(unsigned char *out, __m256i v)
{
    const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(w, w));
}

__attribute__((target("avx2"))) int bilinear_wide(const Source &s, const float *lines, const float *elems, int n,
                                                  unsigned char *out)
{
    const Classes none{};
    const __m256i stride = _mm256_set1_epi32(s.stride);
    const __m256i mask = _mm256_set1_epi32(0xff);
    const int *row0 = reinterpret_cast<const int *>(s.data);
    const int *row1 = reinterpret_cast<const int *>(s.data + s.stride);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 l = _mm256_loadu_ps(lines + i);
        const __m256 e = _mm256_loadu_ps(elems + i);
        if (_mm256_movemask_ps(in_box(s, l, e)) != 0xff) {
            for (int k = i; k < i + 8; ++k) out[k] = sample<false, true>(s, none, lines[k], elems[k]);
            continue;
        }
        const __m256i yi = _mm256_cvttps_epi32(l);
        const __m256i xi = _mm256_cvttps_epi32(e);
        const __m256 yf = _mm256_sub_ps(l, _mm256_cvtepi32_ps(yi));
        const __m256 xf = _mm256_sub_ps(e, _mm256_cvtepi32_ps(xi));
        const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(yi, stride), xi);
        const __m256i top = _mm256_i32gather_epi32(row0, off, 1);
        const __m256i bottom = _mm256_i32gather_epi32(row1, off, 1);
        const __m256i i1 = _mm256_and_si256(top, mask);
        const __m256i i2 = _mm256_and_si256(_mm256_srli_epi32(top, 8), mask);
        const __m256i i3 = _mm256_and_si256(bottom, mask);
        const __m256i i4 = _mm256_and_si256(_mm256_srli_epi32(bottom, 8), mask);
        const __m256 t = _mm256_add_ps(_mm256_cvtepi32_ps(i1),
                                       _mm256_mul_ps(xf, _mm256_cvtepi32_ps(_mm256_sub_epi32(i2, i1))));
        const __m256 b = _mm256_add_ps(_mm256_cvtepi32_ps(i3),
                                       _mm256_mul_ps(xf, _mm256_cvtepi32_ps(_mm256_sub_epi32(i4, i3))));
        const __m256 v = _mm256_add_ps(t, _mm256_mul_ps(yf, _mm256_sub_ps(b, t)));
        store8(out + i, _mm256_cvttps_epi32(v));
    }
    return i;
}

__attribute__((target("avx2"))) int nearest_wide(const Source &s, const float *lines, const float *elems, int n,
                                                 unsigned char *out)
{
    const Classes none{};
    const __m256i stride = _mm256_set1_epi32(s.stride);
    const __m256i mask = _mm256_set1_epi32(0xff);
    const __m256 half = _mm256_set1_ps(0.5f);
    const int *base = reinterpret_cast<const int *>(s.data);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 l = _mm256_loadu_ps(lines + i);
        const __m256 e = _mm256_loadu_ps(elems + i);
        if (_mm256_movemask_ps(in_box(s, l, e)) != 0xff) {
            for (int k = i; k < i + 8; ++k) out[k] = sample<false, false>(s, none, lines[k], elems[k]);
            continue;
        }
        __m256i yi = _mm256_cvttps_epi32(l);
        __m256i xi = _mm256_cvttps_epi32(e);
        // A fraction above one half takes the next row or column (the
        // comparison gives -1 there); 0.5 itself stays.
        const __m256 yup = _mm256_cmp_ps(_mm256_sub_ps(l, _mm256_cvtepi32_ps(yi)), half, _CMP_GT_OQ);
        const __m256 xup = _mm256_cmp_ps(_mm256_sub_ps(e, _mm256_cvtepi32_ps(xi)), half, _CMP_GT_OQ);
        yi = _mm256_sub_epi32(yi, _mm256_castps_si256(yup));
        xi = _mm256_sub_epi32(xi, _mm256_castps_si256(xup));
        const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(yi, stride), xi);
        store8(out + i, _mm256_and_si256(_mm256_i32gather_epi32(base, off, 1), mask));
    }
    return i;
}
#else
int bilinear_wide(const Source &, const float *, const float *, int, unsigned char *) { return 0; }
int nearest_wide(const Source &, const float *, const float *, int, unsigned char *) { return 0; }
#endif

// One remap: the target grid, its source and the lattice of exact
// positions.
//
// With a step s > 0 the source position is located exactly at every s-th
// column and row of the target (and the last ones), and interpolated
// bilinearly inside each cell of that lattice when it is checked to be
// within kMaxError of the exact position: a block of two by two cells is
// checked at the five lattice points inside it against the block's
// corners (the error of the cells being about a quarter of the block's);
// a cell that fails is checked at its own centre and edge midpoints and
// split into quarters at them, down to single pixels.  Only a cell whose
// corners and check points all have usable positions is interpolated:
// the usable area (the earth seen by both projections, within the
// longitude limits) can be a thin crescent or a small island that passes
// between lattice points, so every pixel of a cell with an unusable point,
// or near the edge of the usable area (a usable and an unusable lattice
// point among its corners and the two rings of points around them, points
// off the target's earth next to unusable ones on it, or a longitude limit
// within reach of its corners' longitudes), is located exactly.  Then, row
// by row, the source positions of the row's pixels are filled in cell by
// cell (linear across a cell, without any trigonometry; exactly located in
// one batch a row for the cells that need it, and for interpolated pixels
// that come near the image's edges, where a small error would take a
// pixel off the image or onto it) and the row is sampled, eight pixels at
// a time where the processor allows, with bounds checks only for the
// pixels near the image edges.
class Remap {
public:
    Remap(const Domain &target, const MAP_limits &lim, const Source &src, const Locate &locate, int inc,
          const Classes &classes, const std::vector<float> &meridians)
        : t_(target), lim_(lim), src_(src), classes_(classes), loc_(locate), inc_(inc), wide_(wide_source(src)),
          meridians_(meridians)
    {
    }

    void run(unsigned char *out, bool ave)
    {
        const bool classes = classes_.num > 0;
        if (classes) {
            if (ave) render<true, true>(out);
            else render<true, false>(out);
        } else {
            if (ave) render<false, true>(out);
            else render<false, false>(out);
        }
    }

private:
    float plane_x(int i) const { return lim_.x_min + static_cast<float>(i) * t_.dx; }
    float plane_y(int j) const { return lim_.y_max - static_cast<float>(j) * t_.dy; }

    template <bool kClasses, bool kAve>
    void render(unsigned char *out)
    {
        if (inc_ == 0) {
            exact_rows<kClasses, kAve>(out);
            return;
        }
        cols_ = lattice_axis(t_.nx, inc_);
        rows_ = lattice_axis(t_.ny, inc_);
        const int nrow = static_cast<int>(rows_.size());
        nbands_ = nrow > 1 ? nrow - 1 : 1;
        // The bands of lattice rows go in pieces of about kPiecePixels
        // target pixels (an even number of bands, for the blocks of two by
        // two cells), which bounds the memory of the finished cells.
        const long long band_pixels = static_cast<long long>(t_.nx) * inc_;
        int per = static_cast<int>(std::min<long long>(nbands_, std::max<long long>(2, kPiecePixels / band_pixels)));
        per += per & 1;
        for (int b0 = 0; b0 < nbands_; b0 += per) {
            const int b1 = std::min(nbands_, b0 + per);
            build_leaves(b0, b1);
            interpolated_rows<kClasses, kAve>(b0, b1, out);
        }
    }

    template <bool kClasses, bool kAve>
    unsigned char value(const Pos &p) const
    {
        return usable(p) ? sample<kClasses, kAve>(src_, classes_, p.line, p.elem) : 0;
    }

    // Every pixel located exactly.
    template <bool kClasses, bool kAve>
    void exact_rows(unsigned char *out)
    {
        const int nx = t_.nx;
        std::vector<float> xs(nx), ys(nx);
        std::vector<Pos> pos(nx);
        for (int i = 0; i < nx; ++i) xs[i] = plane_x(i);
        for (int j = 0; j < t_.ny; ++j) {
            std::fill(ys.begin(), ys.end(), plane_y(j));
            loc_(xs.data(), ys.data(), nx, pos.data());
            unsigned char *row = out + static_cast<size_t>(j) * nx;
            for (int i = 0; i < nx; ++i) row[i] = value<kClasses, kAve>(pos[i]);
        }
    }

    // ---- the lattice ----

    void request(int col, int row)
    {
        bx_.push_back(plane_x(col));
        by_.push_back(plane_y(row));
    }

    void locate_requests()
    {
        bp_.resize(bx_.size());
        if (!bx_.empty()) loc_(bx_.data(), by_.data(), static_cast<int>(bx_.size()), bp_.data());
    }

    static bool tiny(const Cell &c) { return c.c1 - c.c0 <= 1 && c.r1 - c.r0 <= 1; }

    // A finished cell; `err` is the largest interpolation error its check
    // points showed (for an interpolated one).
    void add_leaf(const Cell &c, Fill f, float err = 0.0f)
    {
        if (tiny(c)) f = Fill::Corners;
        float margin = 0.0f;
        if (f == Fill::Interpolate) {
            const float m = std::max(kEdgeFloor, kEdgeRatio * err);
            if (may_near_image_edge(c, m)) margin = m;
        }
        leaves_.push_back(Leaf{c, f, margin});
    }

    // Whether a position interpolated in the cell may lie within `margin`
    // of the image's edges.  The positions lie in the box of the cell's
    // corners (bilinear interpolation never leaves it), so a box wholly
    // inside the image's inner band, or wholly beyond its outer band on one
    // side, holds none: most cells need no check of their pixels.
    bool may_near_image_edge(const Cell &c, float margin) const
    {
        const float lmin = std::min({c.p00.line, c.p10.line, c.p01.line, c.p11.line});
        const float lmax = std::max({c.p00.line, c.p10.line, c.p01.line, c.p11.line});
        const float emin = std::min({c.p00.elem, c.p10.elem, c.p01.elem, c.p11.elem});
        const float emax = std::max({c.p00.elem, c.p10.elem, c.p01.elem, c.p11.elem});
        const float big = std::max({std::fabs(lmin), std::fabs(lmax), std::fabs(emin), std::fabs(emax)});
        const float m = margin + kRoundSlack + kRoundSlackRel * big;
        const float h = static_cast<float>(src_.height - 1), w = static_cast<float>(src_.width - 1);
        const bool inside = lmin >= m && lmax <= h - m && emin >= m && emax <= w - m;
        const bool outside = lmax < -m || lmin > h + m || emax < -m || emin > w + m;
        return !inside && !outside;
    }

    // Whether an interpolated position lies within `m` of the image's
    // edges, near enough that the interpolation error could take it across
    // one.
    bool near_image_edge(float line, float elem, float m) const
    {
        const float h = static_cast<float>(src_.height - 1), w = static_cast<float>(src_.width - 1);
        const bool inside_wide = line >= -m && line <= h + m && elem >= -m && elem <= w + m;
        const bool inside_narrow = line >= m && line <= h - m && elem >= m && elem <= w - m;
        return inside_wide && !inside_narrow;
    }

    // Positions at the lattice points of bands b0 .. b1-1 (and of the
    // lattice rows next to them), then their cells: finished, or left for
    // checking and splitting.
    void build_leaves(int b0, int b1)
    {
        const int ncol = static_cast<int>(cols_.size()), nrow = static_cast<int>(rows_.size());
        const int rlast = std::min(b1, nrow - 1);
        const int rlo = std::max(0, b0 - kRing), rhi = std::min(nrow - 1, rlast + kRing);
        bx_.clear();
        by_.clear();
        for (int ri = rlo; ri <= rhi; ++ri)
            for (int c : cols_) request(c, rows_[ri]);
        locate_requests();
        lattice_ = bp_;
        auto at = [&](int ci, int ri) -> const Pos & { return lattice_[static_cast<size_t>(ri - rlo) * ncol + ci]; };

        // The edge of the usable area (the limb of the earth, the limits of
        // longitude) can cut through a cell between its lattice points: a
        // bulge of it, or a thin wedge, need not reach a corner.  Cells with
        // a lattice point on either side of it among their own corners and
        // the ring of points around them are therefore located pixel by
        // pixel, whatever their corners show.
        const int ncx0 = ncol > 1 ? ncol - 1 : 1;
        std::vector<unsigned char> edge(static_cast<size_t>(ncx0) * (b1 - b0), 0);
        {
            std::vector<unsigned char> ok(lattice_.size());
            for (size_t i = 0; i < lattice_.size(); ++i) ok[i] = usable(lattice_[i]);
            auto ok_at = [&](int ci, int ri) { return ok[static_cast<size_t>(ri - rlo) * ncol + ci]; };
            for (int cy = b0; cy < b1; ++cy) {
                for (int cx = 0; cx < ncx0; ++cx) {
                    bool any = false, all = true, off = false, dark = false;
                    for (int ri = std::max(rlo, cy - kRing); ri <= std::min(rhi, cy + 1 + kRing); ++ri) {
                        for (int ci = std::max(0, cx - kRing); ci <= std::min(ncol - 1, cx + 1 + kRing); ++ci) {
                            const bool u = ok_at(ci, ri);
                            const bool earth = at(ci, ri).lon != MISSING_F;
                            any = any || u;
                            all = all && u;
                            off = off || !earth;
                            dark = dark || (earth && !u);
                        }
                    }
                    const int cx1 = std::min(ncol - 1, cx + 1), cy1 = std::min(nrow - 1, cy + 1);
                    // Unusable points off the target's earth next to unusable
                    // points on it: the two edges may leave a thin usable
                    // crescent between them.
                    edge[static_cast<size_t>(cy - b0) * ncx0 + cx] =
                        (any && !all) || (off && dark) ||
                        may_cross(at(cx, cy).lon, at(cx1, cy).lon, at(cx, cy1).lon, at(cx1, cy1).lon);
                }
            }
        }
        auto near_edge = [&](int cx, int cy) { return edge[static_cast<size_t>(cy - b0) * ncx0 + cx] != 0; };

        // Cells between neighbouring lattice columns and rows; a target of
        // a single column or row has cells of no width or height.
        const int ncx = ncol > 1 ? ncol - 1 : 1;
        auto cell = [&](int cx, int cy) {
            const int cx1 = cx + 1 < ncol ? cx + 1 : cx, cy1 = cy + 1 < nrow ? cy + 1 : cy;
            return Cell{cols_[cx], cols_[cx1], rows_[cy], rows_[cy1],
                        at(cx, cy), at(cx1, cy), at(cx, cy1), at(cx1, cy1), cy, near_edge(cx, cy)};
        };
        leaves_.clear();
        pending_.clear();
        for (int by = b0; by < b1; by += 2) {
            for (int bx = 0; bx < ncx; bx += 2) {
                float err = 0.0f;
                bool block = bx + 2 < ncol && by + 2 <= rlast && certified(at, bx, by, err);
                for (int cy = by; block && cy < by + 2; ++cy)
                    for (int cx = bx; cx < bx + 2; ++cx) block = block && !near_edge(cx, cy);
                const int ex = bx + 2 <= ncx ? bx + 2 : ncx, ey = by + 2 <= b1 ? by + 2 : b1;
                for (int cy = by; cy < ey; ++cy) {
                    for (int cx = bx; cx < ex; ++cx) {
                        const Cell c = cell(cx, cy);
                        if (block || tiny(c)) add_leaf(c, Fill::Interpolate, err);
                        else if (c.edge) add_leaf(c, Fill::Exact);
                        else pending_.push_back(c);
                    }
                }
            }
        }
        refine(pending_);
    }

    // Whether a meridian where usability changes may pass through a cell
    // whose corners lie at these longitudes.  The longitudes inside a cell
    // stay within about their spread at the corners of their range; a cell
    // whose corners spread over more than a quarter turn holds a pole or
    // the date line, where anything may happen.
    bool may_cross(float a, float b, float c, float d) const
    {
        if (meridians_.empty()) return false;
        const int missing = (a == MISSING_F) + (b == MISSING_F) + (c == MISSING_F) + (d == MISSING_F);
        // On the edge of the target's earth the longitudes run round it.
        if (missing > 0) return missing < 4;
        const float lo = std::min({a, b, c, d}), hi = std::max({a, b, c, d}), spread = hi - lo;
        if (spread > 90.0f) return true;
        for (float m : meridians_)
            if (m >= lo - spread - 0.5f && m <= hi + spread + 0.5f) return true;
        return false;
    }

    // Whether the block of two by two cells with its top-left corner at
    // lattice point (bx, by) is interpolated within the allowed error from
    // its own corners at the five lattice points inside it; err is the
    // largest error there.
    template <typename At>
    bool certified(At at, int bx, int by, float &err) const
    {
        for (int ry = 0; ry < 3; ++ry)
            for (int rx = 0; rx < 3; ++rx)
                if (!usable(at(bx + rx, by + ry))) return false;
        const Cell block{cols_[bx], cols_[bx + 2], rows_[by], rows_[by + 2],
                         at(bx, by), at(bx + 2, by), at(bx, by + 2), at(bx + 2, by + 2), 0, false};
        static constexpr int kInner[5][2] = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}};
        err = 0.0f;
        for (const auto &k : kInner) {
            const float e = error_at(block, cols_[bx + k[0]], rows_[by + k[1]], at(bx + k[0], by + k[1]));
            if (!close_to(e)) return false;
            err = std::max(err, e);
        }
        return true;
    }

    // Checks the pending cells level by level, one batch of exact
    // positions a level: a cell is finished when its check points confirm
    // the interpolation, located pixel by pixel when one of its corners or
    // check points has no usable position, else split at them.
    void refine(std::vector<Cell> &pending)
    {
        std::vector<Cell> next;
        std::vector<int> first;
        while (!pending.empty()) {
            bx_.clear();
            by_.clear();
            first.clear();
            for (const Cell &c : pending) {
                first.push_back(static_cast<int>(bx_.size()));
                const int cm = (c.c0 + c.c1) / 2, rm = (c.r0 + c.r1) / 2;
                const bool split_c = c.c1 - c.c0 >= 2, split_r = c.r1 - c.r0 >= 2;
                if (split_c) {
                    request(cm, c.r0);
                    request(cm, c.r1);
                }
                if (split_r) {
                    request(c.c0, rm);
                    request(c.c1, rm);
                }
                if (split_c && split_r) request(cm, rm);
            }
            locate_requests();
            next.clear();
            for (size_t k = 0; k < pending.size(); ++k) {
                const Cell &c = pending[k];
                const Pos *p = bp_.data() + first[k];
                const int cm = (c.c0 + c.c1) / 2, rm = (c.r0 + c.r1) / 2;
                const bool split_c = c.c1 - c.c0 >= 2, split_r = c.r1 - c.r0 >= 2;
                // The check points in request order, with their columns and
                // rows.
                Pos chk[5];
                int cc[5], rr[5], n = 0;
                auto add = [&](int col, int row) {
                    chk[n] = p[n];
                    cc[n] = col;
                    rr[n] = row;
                    ++n;
                };
                if (split_c) {
                    add(cm, c.r0);
                    add(cm, c.r1);
                }
                if (split_r) {
                    add(c.c0, rm);
                    add(c.c1, rm);
                }
                if (split_c && split_r) add(cm, rm);
                const Pos corners[4] = {c.p00, c.p10, c.p01, c.p11};
                int nusable = 0;
                for (const Pos &q : corners) nusable += usable(q);
                for (int i = 0; i < n; ++i) nusable += usable(chk[i]);
                if (nusable < 4 + n) {
                    add_leaf(c, Fill::Exact);
                    continue;
                }
                bool ok = true;
                float err = 0.0f;
                for (int i = 0; i < n && ok; ++i) {
                    const float e = error_at(c, cc[i], rr[i], chk[i]);
                    ok = close_to(e);
                    err = std::max(err, e);
                }
                if (ok) add_leaf(c, Fill::Interpolate, err);
                else split(c, split_c, split_r, cm, rm, chk, next);
            }
            pending.swap(next);
        }
    }

    // The quarters (or halves) of a cell, cut at column cm and row rm, with
    // the check points as their new corners (in the order refine requests
    // them).
    void split(const Cell &c, bool split_c, bool split_r, int cm, int rm, const Pos *chk, std::vector<Cell> &out)
    {
        auto push = [&](const Cell &child) {
            if (tiny(child)) add_leaf(child, Fill::Corners);
            else out.push_back(child);
        };
        if (split_c && split_r) {
            const Pos &top = chk[0], &bottom = chk[1], &left = chk[2], &right = chk[3], &mid = chk[4];
            push(Cell{c.c0, cm, c.r0, rm, c.p00, top, left, mid, c.band, c.edge});
            push(Cell{cm, c.c1, c.r0, rm, top, c.p10, mid, right, c.band, c.edge});
            push(Cell{c.c0, cm, rm, c.r1, left, mid, c.p01, bottom, c.band, c.edge});
            push(Cell{cm, c.c1, rm, c.r1, mid, right, bottom, c.p11, c.band, c.edge});
        } else if (split_c) {
            const Pos &top = chk[0], &bottom = chk[1];
            push(Cell{c.c0, cm, c.r0, c.r1, c.p00, top, c.p01, bottom, c.band, c.edge});
            push(Cell{cm, c.c1, c.r0, c.r1, top, c.p10, bottom, c.p11, c.band, c.edge});
        } else {
            const Pos &left = chk[0], &right = chk[1];
            push(Cell{c.c0, c.c1, c.r0, rm, c.p00, c.p10, left, right, c.band, c.edge});
            push(Cell{c.c0, c.c1, rm, c.r1, left, right, c.p01, c.p11, c.band, c.edge});
        }
    }

    // ---- pixels ----

    // Rows and columns a cell fills: from its first corner up to its last
    // one, which belongs to the next cell unless it is the grid's last.
    int last_col(const Cell &c) const { return c.c1 == t_.nx - 1 || c.c1 == c.c0 ? c.c1 : c.c1 - 1; }
    int last_row(const Cell &c) const { return c.r1 == t_.ny - 1 || c.r1 == c.r0 ? c.r1 : c.r1 - 1; }

    // Row by row: the source positions of the row's pixels from the
    // finished cells of its band, then the pixels.
    template <bool kClasses, bool kAve>
    void interpolated_rows(int b0, int b1, unsigned char *out)
    {
        // The finished cells by band, in the order of the bands.
        const int nb = b1 - b0;
        std::vector<int> start(nb + 1, 0);
        for (const Leaf &l : leaves_) ++start[l.cell.band - b0 + 1];
        for (int b = 0; b < nb; ++b) start[b + 1] += start[b];
        std::vector<int> fillpos(start.begin(), start.end() - 1);
        std::vector<const Leaf *> order(leaves_.size());
        for (const Leaf &l : leaves_) order[fillpos[l.cell.band - b0]++] = &l;

        lines_.resize(t_.nx);
        elems_.resize(t_.nx);
        float *lines = lines_.data(), *elems = elems_.data();
        for (int band = b0; band < b1; ++band) {
            const int b = band - b0;
            const int j0 = rows_[band];
            const int j1 = band + 1 < static_cast<int>(rows_.size()) ? rows_[band + 1] : j0;
            const int jlast = j1 == t_.ny - 1 ? j1 : (j1 == j0 ? j0 : j1 - 1);
            for (int j = j0; j <= jlast; ++j) {
                checked_.clear();
                for (int k = start[b]; k < start[b + 1]; ++k) {
                    const Leaf &l = *order[k];
                    if (j < l.cell.r0 || j > last_row(l.cell)) continue;
                    positions(l, j, lines, elems);
                    if (l.fill == Fill::Exact || l.margin > 0.0f) checked_.push_back(&l);
                }
                if (!checked_.empty()) exact_columns(j, lines, elems);
                sample_row<kClasses, kAve>(lines, elems, out + static_cast<size_t>(j) * t_.nx);
            }
        }
    }

    // The source positions of the pixels of row j that a finished cell
    // fills; a pixel without a usable position gets MISSING_F, which
    // samples as 0.  Those of a cell located one by one are left to
    // exact_columns.
    void positions(const Leaf &l, int j, float *lines, float *elems) const
    {
        const Cell &c = l.cell;
        const int ce = last_col(c);
        auto put = [&](int col, const Pos &p) {
            const bool ok = usable(p);
            lines[col] = ok ? p.line : MISSING_F;
            elems[col] = ok ? p.elem : MISSING_F;
        };
        switch (l.fill) {
        case Fill::Exact:
            return;
        case Fill::Corners: {
            const bool bottom = j != c.r0;
            put(c.c0, bottom ? c.p01 : c.p00);
            if (ce != c.c0) put(ce, bottom ? c.p11 : c.p10);
            return;
        }
        case Fill::Interpolate:
            break;
        }
        // The row's positions on the cell's left and right edges (the
        // corners themselves on its last row), linear between.
        Pos a, b;
        if (j == c.r1 && c.r1 != c.r0) {
            a = c.p01;
            b = c.p11;
        } else {
            const float v = fraction(j, c.r0, c.r1);
            a = lerp(c.p00, c.p01, v);
            b = lerp(c.p10, c.p11, v);
        }
        const int len = c.c1 - c.c0;
        const int n = ce - c.c0 + 1;
        const int m = n < len ? n : len;
        if (m > 0) {
            const float dl = (b.line - a.line) / static_cast<float>(len);
            const float de = (b.elem - a.elem) / static_cast<float>(len);
            float *pl = lines + c.c0, *pe = elems + c.c0;
            for (int k = 0; k < m; ++k) {
                pl[k] = a.line + dl * static_cast<float>(k);
                pe[k] = a.elem + de * static_cast<float>(k);
            }
        }
        if (n > len) {
            lines[c.c1] = b.line;
            elems[c.c1] = b.elem;
        }
    }

    void queue_exact(int col, float y)
    {
        bx_.push_back(plane_x(col));
        by_.push_back(y);
        cols_exact_.push_back(col);
    }

    // Locates exactly, in one batch, the pixels of row j that need it: those
    // of the cells located one by one, and the interpolated ones near the
    // image's edges (of the cells whose corners show they may come near).
    void exact_columns(int j, float *lines, float *elems)
    {
        bx_.clear();
        by_.clear();
        cols_exact_.clear();
        const float y = plane_y(j);
        for (const Leaf *l : checked_) {
            const int c0 = l->cell.c0, ce = last_col(l->cell);
            if (l->fill == Fill::Exact) {
                for (int col = c0; col <= ce; ++col) queue_exact(col, y);
            } else {
                for (int col = c0; col <= ce; ++col)
                    if (near_image_edge(lines[col], elems[col], l->margin)) queue_exact(col, y);
            }
        }
        locate_requests();
        for (size_t k = 0; k < cols_exact_.size(); ++k) {
            const Pos &p = bp_[k];
            const bool ok = usable(p);
            lines[cols_exact_[k]] = ok ? p.line : MISSING_F;
            elems[cols_exact_[k]] = ok ? p.elem : MISSING_F;
        }
    }

    // The pixels of a row at the given source positions.
    template <bool kClasses, bool kAve>
    void sample_row(const float *lines, const float *elems, unsigned char *row) const
    {
        int i = 0;
        if constexpr (!kClasses) {
            if (wide_) i = kAve ? bilinear_wide(src_, lines, elems, t_.nx, row) : nearest_wide(src_, lines, elems, t_.nx, row);
        }
        for (; i < t_.nx; ++i) row[i] = sample<kClasses, kAve>(src_, classes_, lines[i], elems[i]);
    }

    Domain t_;
    MAP_limits lim_;
    Source src_;
    Classes classes_;
    const Locate &loc_;
    int inc_;
    bool wide_;
    std::vector<int> cols_, rows_;
    int nbands_ = 0;
    std::vector<Pos> lattice_;
    std::vector<Cell> pending_;
    std::vector<Leaf> leaves_;
    std::vector<float> lines_, elems_;
    // The finished cells of the row being filled whose pixels are located
    // exactly, or checked for it, and the columns located exactly.
    std::vector<const Leaf *> checked_;
    std::vector<int> cols_exact_;
    std::vector<float> bx_, by_;
    std::vector<Pos> bp_;
    std::vector<float> meridians_;
};

}  // namespace

void remap(const Domain &target, const MAP_limits &lim, const Source &src, const Locate &locate, int inc,
           const Classes &classes, const std::vector<float> &meridians, bool ave, unsigned char *out)
{
    Remap r(target, lim, src, locate, inc, classes, meridians);
    r.run(out, ave);
}

}  // namespace sat_lattice
