// Attribute bundles and device rectangles of the graphics kernel.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "gks.h"

// ==== Gattribs, Grectangle (colors) ====
// Colour index: 0 to 255 colour-table entries, -1 the background (nothing
// drawn), -2 the end of a colour list, 500 to 508 the fixed print colours
// (black, white, grey at normal, double and quadruple print width).
typedef Gint Gcolr_ind;
constexpr Gcolr_ind GCOLR_BACK = -1;
constexpr Gcolr_ind GCOLR_END = -2;
constexpr Gcolr_ind GCOLR_PRINT_MIN = 500;
constexpr Gcolr_ind GCOLR_PRINT_MAX = 508;

// A drawing-attribute bundle; a missing field (-9999, -9999.0) leaves the
// attribute unchanged when the bundle is applied.
struct Gattribs {
    Gint color;     // colour index (Gcolr_ind)
    Gfloat width;   // line, marker or text stroke width
    Gfloat height;  // marker size, character height or a scale
    Gfloat expan;   // text expansion
    Gint style;     // line type or marker type
    Gint fill_pat;  // fill pattern index, 0 solid
    Gint font;      // font id
};

// An integer rectangle in device units.
struct Grectangle {
    Gint x;
    Gint y;
    Gint width;
    Gint height;
};

// ==== end Gattribs, Grectangle (colors) ====

