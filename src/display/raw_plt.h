// display/raw_plt: point-data plotting (interface used by the map lists).
#pragma once

#include <string>
#include <vector>

// stand-in declarations (owner module not built yet)
int RAW_plot_file(const char *file, int label);
// Test hook of the stand-in: the files asked to be plotted and their label
// arguments.
struct RAWstandinCall {
    std::string file;
    int label;
};
std::vector<RAWstandinCall> &RAW_standin_calls();
