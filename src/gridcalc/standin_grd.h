// Test hook of the grid settings stand-ins (owner modules not built yet).
#pragma once

#include <string>
#include <vector>

// The calls taken, in order, as "GRD_set_grid_factor(2)".
std::vector<std::string> &GRD_standin_calls();
