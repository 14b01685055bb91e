// satellite/sat_lattice: the remap's lattice of exact source positions and
// the row kernels that sample the 8-bit image at the interpolated ones
// (sat_remap.cpp holds the settings, the locator and the operations).
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "zev.h"
#include "maps/maptran.h"

namespace sat_lattice {

// The 8-bit source of a resampling: rows top first.
struct Source {
    const unsigned char *data;
    int stride;
    int width;
    int height;
};

// The four neighbours of source position (line, elem) on the image, in
// the order top left, top right, bottom left, bottom right, and the
// position's fractions between them.  Neighbours beyond the last column or
// row are taken from it.
struct Neighbours {
    int v[4];
    float xf;
    float yf;
};

inline Neighbours neighbours(const Source &s, float line, float elem)
{
    const int yi = static_cast<int>(line);
    const int xi = static_cast<int>(elem);
    const unsigned char *r0 = s.data + static_cast<size_t>(yi) * s.stride;
    const unsigned char *r1 = yi + 1 < s.height ? r0 + s.stride : r0;
    const int x1 = xi + 1 < s.width ? xi + 1 : xi;
    return Neighbours{{r0[xi], r0[x1], r1[xi], r1[x1]}, elem - static_cast<float>(xi), line - static_cast<float>(yi)};
}

// Cut-off classes: class l holds the values from bound[l] up to below
// bound[l + 1]; the base value belongs to every class.
struct Classes {
    int base;
    int bound[5];
    int num;
};

// Bilinear value of the four neighbours at fractions (xf, yf), truncated
// toward zero: along the rows first, then between them.  Written as steps
// from one neighbour to the next, so that equal neighbours give their value
// exactly and a fraction of 0 or 1 gives one of them unchanged.
inline int blend(int i1, int i2, int i3, int i4, float xf, float yf)
{
    const float top = static_cast<float>(i1) + xf * static_cast<float>(i2 - i1);
    const float bottom = static_cast<float>(i3) + xf * static_cast<float>(i4 - i3);
    return static_cast<int>(top + yf * (bottom - top));
}

inline unsigned char to_byte(int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A source position: image row and column from 0 (MISSING_F when the point
// has none), and whether the point lies outside the longitude limits.
struct Pos {
    float line;
    float elem;
    bool out;
    float lon = MISSING_F;  // earth longitude of the target point, when it has one
};

// A position that can be sampled and interpolated: inside the longitude
// limits, with a finite image position.
inline bool usable(const Pos &p)
{
    return !p.out && p.line != MISSING_F && p.elem != MISSING_F && std::isfinite(p.line) && std::isfinite(p.elem);
}

// Finds the source positions of n plane points (xs[i], ys[i]) of the
// target domain, which is the current projection when it is called.
using Locate = std::function<void(const float *xs, const float *ys, int n, Pos *out)>;

// Fills out (target.nx x target.ny bytes, rows top first) with the source
// sampled at the located position of every target pixel: exactly located
// every pixel when inc is 0, else on a lattice of every inc-th column and
// row, refined where interpolation strays and interpolated in between;
// pixels where the usable area ends or near the image's edges are located
// exactly, so that the lattice places the pixels the exact transform does.
// `lim` is the target's plane window; with `classes.num` > 0 the cut-off
// classes apply, and `ave` chooses bilinear averaging over the nearest
// neighbour.
// `meridians` are the longitudes (degrees, -180..180) across which a
// point may change between usable and not (the longitude limits): cells
// that may reach one are located pixel by pixel.
void remap(const Domain &target, const MAP_limits &lim, const Source &src, const Locate &locate, int inc,
           const Classes &classes, const std::vector<float> &meridians, bool ave, unsigned char *out);

}  // namespace sat_lattice
