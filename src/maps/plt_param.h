// maps/plt_param: the plot framework's words of the resource "plot_param",
// the panel layouts of "vp_size", the window-dump words of "out_file", and
// the viewport margins those words set.
#pragma once

#include "gks.h"

// Applies the framework's words of "plot_param" in list order ("full",
// "fullab", "vp_size=", "over=", "plt_skip=", "gif=", "TZ=", ...), then the
// "gif" and "png" words of "out_file" as window-dump requests.  Words it
// does not know are left to the other decoders.  Returns 0.
int PLT_param_decode();
// 1 when the item is one of the framework's words of "plot_param" (matched
// as PLT_param_decode matches it), else 0.
int PLT_param_known(const char *item);

// Decodes a panel layout "WxH+X+Y": with W above 1 a grid of W columns by
// H rows (each limited to 1 to 8) and the panel in column X, row Y counted
// from the top left; otherwise size and offset as fractions of the page.
// Sets the panel only when all four numbers are read.  Returns 0.
int PLT_panel_decode(const char *str);

// Viewport margins inside the panel as fractions of it (left, right,
// bottom, top; at start 0, 0, 0.04, 0.04), which the plot driver loads
// before each open, reset and panel.
// Sets the last single offset and the margins 0, 0, offset, offset.
int PLT_set_view_offset(float offset);
// The last single offset given to PLT_set_view_offset (0 at start).
float PLT_get_view_offset();
// Sets the four margins; the single offset stays.  Returns 0.
int PLT_set_view_offsets(float xn, float xx, float yn, float yx);
// Copies the margins into *view (x_min left, x_max right, y_min bottom,
// y_max top).  Returns 0.
int PLT_get_view_offsets(Glim *view);

// Test seam: the margins and offset back to their start values.
void PLT_param_reset();
