// Test hook of the colour-bar stand-in (owner module not built yet).
#pragma once

#include <string>
#include <vector>

// The calls taken, in order, as "CONT_draw_bar(1, )".
std::vector<std::string> &CONT_standin_bar_calls();
