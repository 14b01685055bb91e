// Stand-in for the event registrations until the event module lands.
#include "graphics/gks_evnt.h"

namespace {
GKS_mouse_fn mouse_cb = nullptr;
int refresh = 0;
void (*refresh_cb)() = nullptr;
}  // namespace

int gset_mouse_callback(GKS_mouse_fn func)
{
    mouse_cb = func;
    return 1;
}

int gset_refresh_callback(Gint val, void (*func)())
{
    refresh = val;
    refresh_cb = func;
    return 0;
}
