// Stand-in for the marker module: the attribute setters store their values
// and gpolymarker only reports the markers to the trace.
#include "graphics/gks_mark.h"

#include "graphics/gks_colr.h"
#include "graphics/gks_ws.h"

int greset_marker() { return 0; }
int ginit_marker(Gint) { return 0; }

Gint gpolymarker(Gint num_pt, Gpt *array_pt)
{
    if (!gchk_graphics() || num_pt < 1 || !array_pt) return -1;
    gks_trace("gpolymarker", num_pt, array_pt, nullptr, static_cast<int>(gks_ws().marker.marker_color));
    return 0;
}

Gint gset_marker_colr_ind(Gint marker_colr_ind)
{
    const int ind = gcolr_setter_index("gset_marker_colr_ind", marker_colr_ind);
    if (ind == -2) return -1;
    gks_ws().marker.marker_color = static_cast<unsigned int>(ind);
    return 0;
}

Gint gset_marker_size(Gfloat marker_size)
{
    gks_ws().marker.marker_height = marker_size;
    return 0;
}

Gint gset_marker_type(Gint markertype)
{
    gks_ws().marker.marker_type = markertype;
    return 0;
}

Gint gset_marker_width(Gfloat markwidth)
{
    gks_ws().marker.marker_width = markwidth;
    return 0;
}
