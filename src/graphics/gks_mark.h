// graphics/gks_mark: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_marker();
int ginit_marker(Gint type);
// end stand-in declarations

// stand-in declarations (owner module not built yet)
Gint gpolymarker(Gint num_pt, Gpt *array_pt);
Gint gset_marker_colr_ind(Gint marker_colr_ind);
Gint gset_marker_size(Gfloat marker_size);
Gint gset_marker_type(Gint markertype);
Gint gset_marker_width(Gfloat markwidth);
// end stand-in declarations
