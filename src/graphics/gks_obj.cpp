// The display list's switches and call counter: every drawing call is
// counted, and pending X events are let through every 500 calls so that the
// window stays responsive during long plots.
#include "graphics/gks_obj.h"

#include "graphics/gks_ws.h"

namespace {
constexpr int EVENT_CHECK_CALLS = 500;
}

int gset_cache(Gint val)
{
    gks_ws().obj.action = val;
    return 0;
}

int gget_cache() { return gks_ws().obj.action; }

char *gnew_obj(Gint, Gint, Gint, const void *)
{
    GKS_obj_state &obj = gks_ws().obj;
    if (++obj.num_objects % EVENT_CHECK_CALLS == 0) gcheck_event();
    // Recording of the call comes with the display list itself; until then
    // nothing is ever recorded (recording is off at start).
    return nullptr;
}
