// Test hook of the grid-argument stand-in the pointer read-out calls (owner
// module not built yet).
#pragma once

#include <string>
#include <vector>

// The calls taken, in order, as "GRD_find_param_grids(3, 2, 1)".
std::vector<std::string> &GRD_readout_standin_calls();
