// Window events of the held plot: a resize, a replot and the refresh timer
// all end in the program's plot function, called with the current domain
// while the hold loop runs.
#include <cstring>

#include "graphics/gks_tran.h"
#include "graphics/gks_x11.h"
#include "maps/maptran.h"
#include "maps/plt_tool.h"

namespace plt_detail {
extern PLT_plot_fn zoom_func;
extern PLT_plot_fn resize_func;
extern PLT_plot_fn refresh_func;
}  // namespace plt_detail

namespace {

constexpr int CURSOR_BUSY = 8;

// Calls `func` with a copy of the current domain under the busy cursor,
// then shows the result.
void replot(PLT_plot_fn func)
{
    Domain dom;
    MAP_get_domain(&dom);
    gsel_norm_tran(0);
    const int cursor = gset_cursor(CURSOR_BUSY);
    if (func) func(&dom);
    gsel_norm_tran(2);
    gupdate_window();
    gset_cursor(cursor);
}

}  // namespace

int PLT_plot_zoom(char *event, float, float)
{
    if (event && std::strcmp(event, "r-Alt") == 0) replot(plt_detail::zoom_func);
    return 0;
}

int PLT_plot_resize(char *event, float, float)
{
    if (event && std::strcmp(event, "size") == 0) replot(plt_detail::resize_func);
    return 0;
}

void PLT_plot_refresh() { replot(plt_detail::refresh_func); }
