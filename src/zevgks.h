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
    Gint color;      // colour index (-1 background / nothing to draw)
    Gfloat width;    // line, marker or text stroke width
    Gfloat height;   // marker size or character height, or a scale
    Gfloat expan;    // text expansion
    Gint style;      // line type, or marker type for markers
    Gint fill_pat;   // fill pattern (0 solid)
    Gint font;       // font id
};

// ==== end Gattribs, Grectangle (colors) ====

