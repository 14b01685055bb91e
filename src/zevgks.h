// Attribute bundles and device rectangles of the graphics kernel.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "gks.h"

// ==== Gattribs, Grectangle (colors) ====
// A drawing-attribute bundle; -9999 (ints) and -9999.0 (floats) mark a
// field that leaves its attribute unchanged when the bundle is applied.
struct Gattribs {
    Gint color;     // Gcolr_ind
    Gfloat width;   // line, marker or text stroke width
    Gfloat height;  // marker size, character height or a scale
    Gfloat expan;   // text expansion
    Gint style;     // Gline_type, or Gmarker_type for markers
    Gint fill_pat;  // Gfill_style_ind, 0 solid
    Gint font;      // Gfont_id
};

// An integer rectangle: a viewport in device units.
struct Grectangle {
    Gint x, y, width, height;
};

// ==== end Gattribs, Grectangle (colors) ====

