// Test hook of the point-data plot stand-in (owner module not built yet).
#pragma once

#include <string>
#include <vector>

// The files asked to be plotted and their label arguments.
struct RAWstandinCall {
    std::string file;
    int label;
};
std::vector<RAWstandinCall> &RAW_standin_calls();
