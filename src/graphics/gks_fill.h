// graphics/gks_fill: filled polygons, the fill attributes and the 20
// built-in 8 x 8 fill patterns.
#pragma once

#include "gks.h"

// Fills the polygon through `num_pt` world points (on the X devices also
// outlined in the fill's colour and pattern); an area wholly outside the
// window is skipped.  0, 1 for the metafile, -1 with a message (no
// workstation, fewer than 2 points, no memory).
Gint gfill_area(Gint num_pt, Gpt *array_pt);
// Fill attributes; 0, or -1 with a message.  Colour: as gset_line_colr_ind.
// Style: GHOLLOW and GHATCH keep the X fill style; PostScript fills only
// GSOLID areas.  Pattern: 0 to 19, used once the style is GPAT.
Gint gset_fill_colr_ind(Gint fill_colr_ind);
Gint gset_fill_int_style(Gfill_int_style fill_int_style);
Gint gset_fill_style_ind(Gint fill_style_ind);
// Switch read by the print devices' fill colours; 0.
int gset_fill_print_solid(int val);
int gget_fill_print_solid();
// Non-zero when pixel (x, y) is set in pattern `pat` (the pattern repeats
// every 8 pixels); 0 for a pattern outside 0 to 19.
int gfill_test(int pat, int x, int y);
int gget_fill_colr();
GC gget_fill_gc();
// Device state for a ginit_plot mode (0 X device opened: context and
// pattern bitmaps; 1 resized); 0.
int ginit_fill(Gint type);
// Style GSOLID, pattern 1, colour 1; 0.
int greset_fill();
// Frees the pattern bitmaps; 0.
int gdel_fill_pat();
