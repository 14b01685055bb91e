// graphics/gks_mark: polymarkers, the nine marker figures drawn around
// points in device units, and the marker attributes.
#pragma once

#include "gks.h"

// Draws a marker of the current type at each world point.  0, or -1
// without an open workstation.
Gint gpolymarker(Gint num_pt, const Gpt *array_pt);

// Attribute setters: 0, or -1 (with a message) on an error.
Gint gset_marker_colr_ind(Gint marker_colr_ind);
// Drawn size is 10 * size pixels (x 0.72 on PostScript, x 10.15 on HP-GL).
Gint gset_marker_size(Gfloat marker_size);
Gint gset_marker_type(Gint markertype);
Gint gset_marker_width(Gfloat markwidth);

// The figure of the current type at the device point (x, y), drawn size
// `size`; 0.
int draw_marker(float x, float y, float size);
// One path of device points (cut to integers on the X devices); 0.
int mark_draw(int npt, const Gpt *pts);

Gcolr_ind gget_marker_colr();
GC gget_marker_gc();

// Graphics context for a ginit_plot mode (0 X device opened, 1 resize); 0.
int ginit_marker(Gint type);
// Colour 1, type 1, width 1, size 10; 0.
int greset_marker();
