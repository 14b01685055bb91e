// Test hook of the station id type stand-in (owner module not built yet).
#pragma once

#include <vector>

// The types given to CTY_set_id_type, in order.
std::vector<int> &CTY_standin_id_types();
