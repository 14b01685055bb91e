// Stand-in for fill attributes until the module lands: only stored.
#include "graphics/gks_fill.h"
#include "graphics/gks_ws.h"

Gint gset_fill_int_style(Gfill_int_style style) { gks_ws().fill.fill_inter_style = style; return 0; }
Gint gset_fill_style_ind(Gint ind) { gks_ws().fill.fill_inter_index = ind; return 0; }
int gget_fill_print_solid() { return gks_ws().fill.print_solid; }
