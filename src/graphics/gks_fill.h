// graphics/gks_fill: module interface (filled in as the module lands).
#pragma once

#include <vector>
#include "gks.h"

// stand-in declarations (owner module not built yet)
Gint gfill_area(Gint num_pt, Gpt *array_pt);
Gint gset_fill_colr_ind(Gint fill_colr_ind);
Gint gset_fill_style_ind(Gint fill_style_ind);
// Test hook of the stand-in: every filled area, with its fill colour.
struct GstandinFill {
    std::vector<Gpt> pts;
    Gint color;
};
std::vector<GstandinFill> &gstandin_fills();
