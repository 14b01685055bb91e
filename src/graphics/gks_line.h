// graphics/gks_line: module interface (filled in as the module lands).
#pragma once

#include <vector>
#include "gks.h"

// stand-in declarations (owner module not built yet)
Gint gpolyline(Gint num_pt, Gpt *array_pt);
Gint gset_line_colr_ind(Gint line_colr_ind);
Gint gset_linewidth(Gfloat linewidth);
Gint gset_linetype(Gint linetype);
// Test hook of the stand-in: every polyline drawn, with the line attributes
// and the transformation in force when it was drawn.
struct GstandinLine {
    std::vector<Gpt> pts;
    Gint color;
    Gint type;
    Gfloat width;
    Gint tran;
};
std::vector<GstandinLine> &gstandin_lines();
