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
// end stand-in declarations

// stand-in declarations (owner module not built yet)
// 1 for a valid colour index: 0 to 256, 500 to 508 and -1; else 0.
int gis_valid_colr(int ind);
// end stand-in declarations
