// Stand-in for the display list: nothing is recorded yet, so there is
// nothing to clear or delete.
#include "graphics/gks_obj.h"
#include "graphics/gks_ws.h"

int ginit_objs()
{
    gks_ws().obj.num_objects = 0;
    return 0;
}
int gclear_objs() { return 0; }
int gdel_seg_objs(Gint) { return -1; }

int gset_redraw(Gint val)
{
    const int prev = gks_ws().obj.redraw;
    gks_ws().obj.redraw = val;
    return prev;
}
