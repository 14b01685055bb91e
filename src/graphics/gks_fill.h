// graphics/gks_fill: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_fill();
int ginit_fill(Gint type);
int gdel_fill_pat();
// end stand-in declarations

// stand-in declarations (owner module not built yet)
Gint gfill_area(Gint num_pt, Gpt *array_pt);
Gint gset_fill_colr_ind(Gint fill_colr_ind);
int gfill_test(int pat, int x, int y);
// end stand-in declarations

// stand-in declarations (owner module not built yet)
Gint gset_fill_int_style(Gfill_int_style fill_int_style);
Gint gset_fill_style_ind(Gint fill_style_ind);
int gget_fill_print_solid();
// end stand-in declarations
