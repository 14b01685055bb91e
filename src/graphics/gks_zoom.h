// graphics/gks_zoom: magnifying the picture of the X window by an integer
// factor without drawing it again (Alt+z, Alt+u of the hold loop).
#pragma once

#include "gks.h"

// Zooms frame `ind` (-2 the current one; the window's picture without
// frames) about window pixel (x, y) (x -1: the stored centre).  `factor` -1
// keeps the zoom, below -1 multiplies it by its magnitude, 1 or more sets
// it; 0 changes nothing.  `flag` 1 re-applies the zoom to a newly shown
// frame.  A zoom beyond 1024 prints "gzoom: Cannot zoom past 1024x" and
// changes nothing.  1 when the window was redrawn zoomed, else 0.
int gzoom(Gint ind, Gint x, Gint y, Gint factor, Gint flag);
// Shows the unzoomed picture again.  0.
int gunzoom();
// Forgets the zoom (after a resize, when the saved picture no longer fits).  0.
int greset_zoom();
int gget_zoom();
// The centre of the magnified part, in pixels of the unzoomed picture.
int gget_zoom_centre(Gint *x, Gint *y);
// The column (row) of the unzoomed picture under window column x (row y).
float xZ_p(float x);
float yZ_p(float y);

// Fills `dst` (width x height pixels of `bits_per_pixel` 32, 24, 16, 8, 4
// or 1, rows of `bytes_line` bytes) with the pixels of `src` from (x0, y0)
// on, each repeated z times across and down, cut at the picture's edges.
// 4-bit pixels are packed two a byte, the first in the low nibble; 1-bit
// pixels most significant bit first.  0, or -1 for other depths or bad
// arguments (dst untouched).
int gzoom_replicate(const unsigned char *src, unsigned char *dst, int width, int height, int bytes_line,
                    int bits_per_pixel, int x0, int y0, int z);
