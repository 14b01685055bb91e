// Stand-in for the polymarker primitive and its attributes until the module
// lands: the primitive is only traced, the attributes only stored.
#include "graphics/gks_mark.h"
#include "graphics/gks_ws.h"

Gint gpolymarker(Gint num_pt, Gpt *array_pt)
{
    gks_trace("gpolymarker", num_pt, array_pt, nullptr, static_cast<int>(gks_ws().marker.marker_color));
    return 0;
}
Gint gset_marker_colr_ind(Gint ind) { gks_ws().marker.marker_color = static_cast<unsigned>(ind); return 0; }
Gint gset_marker_size(Gfloat size) { gks_ws().marker.marker_height = size; return 0; }
Gint gset_marker_type(Gint type) { gks_ws().marker.marker_type = type; return 0; }
Gint gset_marker_width(Gfloat width) { gks_ws().marker.marker_width = width; return 0; }
