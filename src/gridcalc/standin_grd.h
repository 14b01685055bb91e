// Test hook of the GRIB settings stand-in (owner module not built yet).
#pragma once

#include <string>
#include <vector>

// The calls taken, in order, as "GRIB_set_max_bad(5)".
std::vector<std::string> &GRD_standin_calls();
