// Stand-in for colour representations until the module lands: the
// components are only stored (index -1 and 256 the background).
#include "graphics/gks_colr.h"
#include "graphics/gks_ws.h"

namespace {
int slot(int ind) { return ind == -1 ? GKS_NUM_COLR - 1 : ind; }
}  // namespace

Gint gset_colr_rep(Gint, Gint ind, Gcolr_rep *rep)
{
    const int i = slot(ind);
    if (i < 0 || i >= GKS_NUM_COLR || !rep) return -1;
    GKS_colr_state &c = gks_ws().colr;
    c.red[i] = rep->red;
    c.grn[i] = rep->green;
    c.blu[i] = rep->blue;
    return 0;
}

int gget_color_rgb(int ind, float *r, float *g, float *b)
{
    int i = slot(ind);
    if (i < 0 || i >= GKS_NUM_COLR) i = 0;
    const GKS_colr_state &c = gks_ws().colr;
    *r = c.red[i];
    *g = c.grn[i];
    *b = c.blu[i];
    return 1;
}
