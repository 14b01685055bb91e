// Attribute bundles and device rectangles of the graphics kernel.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "gks.h"

// ==== Gattribs, Grectangle (colors) ====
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

