// graphics/gks_line: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_line();
int ginit_line(Gint type);
// end stand-in declarations

// stand-in declarations (owner module not built yet)
Gint gpolyline(Gint num_pt, Gpt *array_pt);
Gint gset_line_colr_ind(Gint line_colr_ind);
Gint gset_linewidth(Gfloat linewidth);
Gint gset_linetype(Gint linetype);
int gget_line_print_bold();
// end stand-in declarations
