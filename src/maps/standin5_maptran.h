// Test hook of the plot-grid thinning stand-in (owner module not built yet).
#pragma once

#include <vector>

// The limits given to MAP_set_plot_limit, in order.
std::vector<int> &MAP_standin_plot_limits();
