// display/raw_plt: point-data plotting (interface used by the map lists).
#pragma once

// stand-in declarations (owner module not built yet)
int RAW_plot_file(const char *file, int label);
