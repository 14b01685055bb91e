// Arithmetic and mathematical grid functions: copies, extremes, sums and
// averages of any number of arguments, the four operations, interpolation,
// the elementary functions with angles in degrees, the weighted 9 by 9
// smoothing and the difference of two vectors.
//
// The functions that combine values of one kind (sums, differences,
// extremes, the interpolation between two fields, the remainder and the
// angle of two components, the difference of two vectors) read every such
// argument in a1's unit, the unit their result is labelled in: a field
// whose file gives another unit that converts is converted first, one that
// does not convert is refused.  Constants and fields of no known unit are
// taken as they stand.
//
// Arithmetic is done in single precision; the functions of the C library
// are evaluated in double on the float inputs and stored as float.  A point
// is missing when an argument the formula uses is missing there, unless a
// function says otherwise; division by zero, roots of negative numbers and
// arc sines beyond 1 follow the floating-point rules.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "gridcalc/grd_intern.h"

namespace {

constexpr float M = MISSING_F;
constexpr double DEG2RAD = 0.017453292519943334;
constexpr double RAD2DEG = 57.295779513082195;

// Runs `body(ra, rb, ...)` with one reader per argument: a plain index into
// a grid's values or a constant, so that the point loops carry no step
// arithmetic and the grid-by-grid case vectorises.
template <class Body>
void with_reader(const GRD_arg &a, Body body)
{
    if (a.is_grid()) {
        const float *p = a.p;
        body([p](size_t i) { return p[i]; });
    } else {
        const float v = *a.p;
        body([v](size_t) { return v; });
    }
}

template <class F>
void unary(GRD_math_call &c, F f)
{
    float *o = c.out_values();
    const size_t n = c.points();
    with_reader(c.arg(1), [&](auto ra) {
        for (size_t i = 0; i < n; ++i) {
            const float x = ra(i);
            o[i] = x == M ? M : f(x);
        }
    });
}

template <class F>
void binary(GRD_math_call &c, F f)
{
    float *o = c.out_values();
    const size_t n = c.points();
    with_reader(c.arg(1), [&](auto ra) {
        with_reader(c.arg(2), [&](auto rb) {
            for (size_t i = 0; i < n; ++i) {
                const float x = ra(i), y = rb(i);
                o[i] = (x == M || y == M) ? M : f(x, y);
            }
        });
    });
}

// Library function of one argument in double, stored as float.
template <class F>
float lib(F f, double x)
{
    return static_cast<float>(f(x));
}

// max, min, sum and avg over the counted arguments, point by point.
void gather(GRD_math_call &c, int op)
{
    std::vector<GRD_arg> args;
    args.reserve(static_cast<size_t>(c.num));
    for (int k = 1; k <= c.num; ++k) args.push_back(c.arg(k));
    float *o = c.out_values();
    const size_t n = c.points();
    const float count = static_cast<float>(c.num);
    for (size_t i = 0; i < n; ++i) {
        float r = op == ARITH_SUM || op == ARITH_AVG ? 0.0f : M;
        bool all = true;
        for (const GRD_arg &a : args) {
            const float x = a[i];
            if (x == M) {
                all = false;
                continue;
            }
            if (op == ARITH_SUM || op == ARITH_AVG)
                r += x;
            else if (r == M || (op == ARITH_MAX ? x > r : x < r))
                r = x;
        }
        if (op == ARITH_AVG) r = all ? r / count : M;
        o[i] = r;
    }
}

void interp(GRD_math_call &c)
{
    const GRD_arg a1 = c.arg(1), a2 = c.arg(2), a3 = c.arg(3);
    float *o = c.out_values();
    const size_t n = c.points();
    for (size_t i = 0; i < n; ++i) {
        const float x1 = a1[i], f = a2[i], x3 = a3[i];
        o[i] = (x1 == M || f == M || x3 == M) ? M : (x3 - x1) * f + x1;
    }
}

constexpr int HALF = 4;             // the window reaches 4 points each way
constexpr int WIDTH = 2 * HALF + 1; // 9 by 9 points

// Weights exp((k*k + l*l) / s) of the window for one s, index
// (l + 4) * 9 + (k + 4).
void smooth_weights(float s, float *w)
{
    for (int l = -HALF; l <= HALF; ++l)
        for (int k = -HALF; k <= HALF; ++k) {
            const float d = static_cast<float>(k * k + l * l);
            w[(l + HALF) * WIDTH + k + HALF] = lib([](double x) { return std::exp(x); }, d / s);
        }
}

// Weighted mean of a1 over the part of the 9 by 9 window inside the grid.
// Missing points of the window other than the centre are left out of the
// mean rather than averaged in as -9999.
void smooth(GRD_math_call &c)
{
    const int nx = c.nx, ny = c.ny;
    const float *v = c.arg(1).p;
    const GRD_arg s = c.arg(2);
    float *out = c.out_values();
    // The window reads neighbours: an output that is also an input is
    // written only when every point is done.
    std::vector<float> scratch;
    if (out == v || (s.is_grid() && out == s.p)) {
        scratch.resize(c.points());
        out = scratch.data();
    }
    float w[WIDTH * WIDTH];
    float w_of = std::numeric_limits<float>::quiet_NaN();
    bool have_w = false;
    for (int j = 0; j < ny; ++j) {
        const int l0 = std::max(-HALF, -j), l1 = std::min(HALF, ny - 1 - j);
        for (int i = 0; i < nx; ++i) {
            const size_t at = static_cast<size_t>(j) * static_cast<size_t>(nx) + static_cast<size_t>(i);
            if (v[at] == M) {
                out[at] = M;
                continue;
            }
            const float sv = s[at];
            if (!have_w || sv != w_of) {
                smooth_weights(sv, w);
                w_of = sv;
                have_w = true;
            }
            const int k0 = std::max(-HALF, -i), k1 = std::min(HALF, nx - 1 - i);
            float sum = 0, wsum = 0;
            for (int l = l0; l <= l1; ++l) {
                const float *row = v + static_cast<ptrdiff_t>(j + l) * nx + i;
                const float *wr = w + (l + HALF) * WIDTH + HALF;
                for (int k = k0; k <= k1; ++k) {
                    const float x = row[k];
                    if (x == M) continue;
                    sum += wr[k] * x;
                    wsum += wr[k];
                }
            }
            out[at] = sum / wsum;
        }
    }
    if (!scratch.empty()) std::copy(scratch.begin(), scratch.end(), c.out_values());
}

void vdiff(GRD_math_call &c)
{
    const GRD_arg a1 = c.arg(1), a2 = c.arg(2), a3 = c.arg(3), a4 = c.arg(4);
    float *o0 = c.out_values(0), *o1 = c.out_values(1);
    const size_t n = c.points();
    for (size_t i = 0; i < n; ++i) {
        const float x1 = a1[i], y1 = a2[i], x2 = a3[i], y2 = a4[i];
        const bool miss = x1 == M || y1 == M || x2 == M || y2 == M;
        o0[i] = miss ? M : x1 - x2;
        o1[i] = miss ? M : y1 - y2;
    }
}

// log and log10: no logarithm at or below 0.
template <class F>
void logarithm(GRD_math_call &c, F f)
{
    unary(c, [f](float x) { return x <= 0 ? M : lib(f, x); });
}

// The arguments, first to last, that operation `op` combines with a1 as
// values of its kind; an empty span for the operations whose arguments
// are of kinds of their own (a product, a ratio, a power, a smoothing
// parameter).
struct Span {
    int first, last;
};
Span one_kind(const GRD_math_call &c, int op)
{
    switch (op) {
    case ARITH_MAX:
    case ARITH_MIN:
    case ARITH_SUM:
    case ARITH_AVG: return {2, c.num};
    case ARITH_ADD:
    case ARITH_SUB:
    case ARITH_MOD:     // a1 less a whole multiple of a2
    case ARITH_ATAN2: return {2, 2};
    case ARITH_INTERP: return {3, 3};   // a2 is the fraction of the way
    case ARITH_VDIFF: return {2, 4};
    default: return {1, 0};
    }
}

int compute(GRD_math_call &c, int op)
{
    switch (op) {
    case ARITH_COPY: unary(c, [](float x) { return x; }); break;
    case ARITH_MAX:
    case ARITH_MIN:
    case ARITH_SUM:
    case ARITH_AVG: gather(c, op); break;
    case ARITH_ADD: binary(c, [](float x, float y) { return x + y; }); break;
    case ARITH_SUB: binary(c, [](float x, float y) { return x - y; }); break;
    case ARITH_MUL: binary(c, [](float x, float y) { return x * y; }); break;
    case ARITH_DIV: binary(c, [](float x, float y) { return x / y; }); break;
    case ARITH_MOD:
        binary(c, [](float x, float y) { return static_cast<float>(std::fmod(double{x}, double{y})); });
        break;
    case ARITH_POW:
        binary(c, [](float x, float y) { return static_cast<float>(std::pow(double{x}, double{y})); });
        break;
    case ARITH_ATAN2:
        binary(c, [](float y, float x) { return static_cast<float>(std::atan2(double{y}, double{x}) * RAD2DEG); });
        break;
    case ARITH_INTERP: interp(c); break;
    case ARITH_SQRT: unary(c, [](float x) { return lib([](double d) { return std::sqrt(d); }, x); }); break;
    case ARITH_EXP: unary(c, [](float x) { return lib([](double d) { return std::exp(d); }, x); }); break;
    case ARITH_LOG: logarithm(c, [](double d) { return std::log(d); }); break;
    case ARITH_LOG10: logarithm(c, [](double d) { return std::log10(d); }); break;
    case ARITH_ABS: unary(c, [](float x) { return std::fabs(x); }); break;
    case ARITH_SIN: unary(c, [](float x) { return lib([](double d) { return std::sin(d * DEG2RAD); }, x); }); break;
    case ARITH_COS: unary(c, [](float x) { return lib([](double d) { return std::cos(d * DEG2RAD); }, x); }); break;
    case ARITH_TAN: unary(c, [](float x) { return lib([](double d) { return std::tan(d * DEG2RAD); }, x); }); break;
    case ARITH_ASIN: unary(c, [](float x) { return lib([](double d) { return std::asin(d) * RAD2DEG; }, x); }); break;
    case ARITH_ACOS: unary(c, [](float x) { return lib([](double d) { return std::acos(d) * RAD2DEG; }, x); }); break;
    case ARITH_ATAN: unary(c, [](float x) { return lib([](double d) { return std::atan(d) * RAD2DEG; }, x); }); break;
    case ARITH_SMOOTH: smooth(c); break;
    case ARITH_VDIFF: vdiff(c); break;
    default: return 0;
    }
    return 1;
}

}  // namespace

int grd_arith(GRD_math_call &c, int op)
{
    // Arguments in another unit than a1's are read from converted copies,
    // made only where the units differ: the loops above stay as they are,
    // and the arguments' own records keep their values.
    std::vector<float> held[GRD_MATH_ARGS];
    float *ptr[GRD_MATH_ARGS];
    std::copy(std::begin(c.ptr), std::end(c.ptr), ptr);
    const Span span = one_kind(c, op);
    bool ok = true;
    for (int k = span.first; ok && k <= span.last; ++k) ok = grd_arg_read_in(c, k, 1, held[k]);
    const int done = ok ? compute(c, op) : 0;
    // The call points at its arguments' own values again.
    std::copy(std::begin(ptr), std::end(ptr), c.ptr);
    return done;
}
