// graphics/gks_colr: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int gset_def_cmap(Colormap map);
Colormap gget_user_cmap();
int ginit_xcolr();
int ginit_background();
int gset_rw_colors(Gint ind);
int gget_color_ind(Gint ind);
int gset_inverse(Gint val);
int gget_inverse();
// Defines a colour (a negative `ind` reuses or takes an index) and returns
// its X pixel on the X devices, 1 elsewhere.
int galloc_colr(int ind, float ired, float igrn, float iblu);
// 1 when the colour of `ind` (with `flag`, of the X pixel `ind`) is within
// 0.01 of the components; `ind` -1 gives 0.
int gis_color_near(int ind, float ired, float igrn, float iblu, int flag);
// The colormap in use: the user colormap when set, else the default one.
Colormap gget_colormap();
// end stand-in declarations
