// Stand-in for the polyline primitive and its attributes until the module
// lands: the primitive is only traced, the attributes only stored.
#include "graphics/gks_line.h"
#include "graphics/gks_ws.h"

Gint gpolyline(Gint num_pt, Gpt *array_pt)
{
    gks_trace("gpolyline", num_pt, array_pt, nullptr, static_cast<int>(gks_ws().line.line_color));
    return 0;
}
Gint gset_line_colr_ind(Gint ind) { gks_ws().line.line_color = static_cast<unsigned>(ind); return 0; }
Gint gset_linewidth(Gfloat width) { gks_ws().line.line_width = width; return 0; }
Gint gset_linetype(Gint type) { gks_ws().line.line_type = type; return 0; }
int gget_line_print_bold() { return gks_ws().line.print_bold; }
