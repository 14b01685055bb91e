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
int gget_back_color();
// end stand-in declarations
