// graphics/gks_colr: the kernel's colour representations: components and X
// pixel of every colour index (256 the background), read-write cells or
// shared colours, reuse of near colours, private colormaps and the
// background colour.
#pragma once

#include "gks.h"

// Defines colour `colr_ind` (0 to 256; -1 finds or allocates an index) as
// `colr_rep`.  Print colours 500 to 508 are fixed: nothing happens, 0.
// 0, or -1 with a message (no workstation, invalid index).
Gint gset_colr_rep(Gint ws_id, Gint colr_ind, const Gcolr_rep *colr_rep);
// Stores the components of `ind` (a negative `ind` reuses the highest index
// whose colour is near, else takes a new one up to 255, else the nearest)
// and allocates its X colour.  The X pixel on the X devices, else 1; -1 for
// an index above 256.
int galloc_colr(int ind, float ired, float igrn, float iblu);
// 1 when the colour of `ind` is within 0.01 (sum of the absolute
// differences) of the components.  With `flag` set `ind` is an X pixel,
// looked up as the highest index holding it.  -1 and unknown pixels give 0.
int gis_color_near(int ind, float ired, float igrn, float iblu, int flag);
// 1 for 0 to 256, 500 to 508 and -1.
int gis_valid_colr(int ind);
// X pixel of `ind` (-1 the background); -1 when not allocated or outside
// 0 to 256.
int gget_color_ind(Gint ind);
int gget_back_color();
// Components of `ind` (-1 the background; print colours black, white or
// grey 0.7; other indices outside 0 to 256 black); 1.
int gget_color_rgb(int ind, float *r, float *g, float *b);
// The components times 255, cut; 1.
int gget_color_rgb256(int ind, int *r, int *g, int *b);
// Pixel value of a true-colour window for 16-bit components.
int gget_color_rgb_Xval(int red, int grn, int blu);
// Debug print of the server's colour of the index's read-write cell; 0.
int gquery_xcolor(int ind);
int gget_max_colr();
// Private colormap (program's own window) and every pixel unallocated; 0.
int ginit_xcolr();
// Sets up the background colour (index 256) and clears to it; 1.
int ginit_background();
// Background text taking precedence over the resource (49 characters kept).
int gset_background(const char *back);
int gset_local_colormap(int val);
int gset_rw_colors(Gint ind);
int gset_inverse(Gint val);
int gget_inverse();
int gset_def_cmap(Colormap map);
Colormap gget_def_cmap();
int gset_user_cmap(Colormap map);
Colormap gget_user_cmap();
// The colormap in use: the user colormap when set, else the default one.
Colormap gget_colormap();

// The index a colour setter of the primitives stores for `ind`, after the
// checks they share: an open workstation, a valid index, the print colours
// standing for index 1 on the X devices, an allocated index.  -2 after
// printing the error under the name `func`.
int gcolr_setter_index(const char *func, int ind);
// Line weight of a print colour: 2 for the bold ones (501, 504, 507), 4 for
// the thick ones (502, 505, 508), 0 for the normal ones and any other index.
int gprint_weight(int ind);
