// graphics/gks_line: polylines and the line attributes.  The exclusive-or
// lines and rectangles of rubber-banding take Xlib's point type and are
// declared in graphics/gks_xline.h.
#pragma once

#include "gks.h"

// Draws the polyline through `num_pt` world points (clipped by the
// device); a polyline wholly outside the window is skipped.  0, 1 after a
// metafile record, -1 with a message (no workstation, fewer than 2 points).
Gint gpolyline(Gint num_pt, Gpt *array_pt);
// Line attributes; 0, or -1 with a message.  Colour: a valid, defined
// index (print colours 500 to 508 draw as index 1 on the X devices).
// Width: 0 or more (pixels on the X devices).  Type: 1 solid, 2 dashed,
// 3 long-short dashed, 4 long-long-short dashed, 5 dotted; other types
// keep the dash list last set.
Gint gset_line_colr_ind(Gint line_colr_ind);
Gint gset_linewidth(Gfloat linewidth);
Gint gset_linetype(Gint linetype);
// Width factor of the print devices for lines of ordinary colours (1 when
// `val` is 0 or less); 0.
int gset_line_print_bold(int val);
int gget_line_print_bold();
unsigned int gget_line_colr();
GC gget_line_gc();
// Device state for a ginit_plot mode (0 X device opened, 1 resized); 0.
int ginit_line(Gint type);
// Colour 1, type 1, width 1.0; 0.
int greset_line();
// X drawing function of the line context (3 copy, 6 exclusive or); 0.
int gset_line_gc_func(int func);
int gget_line_gc_func();
