#include "zevgks.h"
// Stand-in for the colour module: the colormaps and switches are only
// stored; the background index draws with the window's background pixel.
#include "graphics/gks_colr.h"
#include "graphics/gks_ws.h"

int gset_def_cmap(Colormap map) { gks_ws().colr.def_colormap = map; return 0; }
Colormap gget_user_cmap() { return gks_ws().colr.user_colormap; }
int ginit_xcolr() { return 0; }
int ginit_background() { return 1; }
int gset_rw_colors(Gint ind) { gks_ws().colr.rw_colors = ind; return 0; }
int gget_color_ind(Gint) { return static_cast<int>(gks_ws().back_colr); }
int gset_inverse(Gint val) { gks_ws().colr.inverse = val; return 0; }
int gget_inverse() { return gks_ws().colr.inverse; }

int gget_back_color() { return static_cast<int>(gks_ws().back_colr); }
