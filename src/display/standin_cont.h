// Test hook of the contour settings stand-ins (owner module not built yet).
#pragma once

#include <string>
#include <vector>

// The calls of the settings without a getter, in order, as
// "CONT_set_skip(3,2)" (numbers as printf's %g).
std::vector<std::string> &CONT_standin_calls();
