// Test hooks of the graphics stand-ins (owner modules not built yet): the
// stand-ins record the drawing calls they receive so that tests can check
// what a plotting module drew without an X server.
#pragma once

#include <string>
#include <vector>
#include "gks.h"

// One recorded call: the function name and its arguments as floats (for
// gfill_area the point count, then x and y of every point).
struct STANDIN_call {
    std::string name;
    std::vector<float> args;
};

// The calls recorded since the last STANDIN_graphics_reset.
const std::vector<STANDIN_call> &STANDIN_graphics_calls();
// Drops the recorded calls and restores the stand-ins' start values
// (page 1 x 0.8, monochrome PostScript, no fill colours, only the eight
// fixed colours).
void STANDIN_graphics_reset();
// The page extent GPH_get_view_size reports.
void STANDIN_set_view_size(Glim view);
// What gps_get_colorPS reports.
void STANDIN_set_colorPS(int val);
// What CLR_get_num_fill reports.
void STANDIN_set_num_fill(int num);
// Drops the "#RRGGBB" colours appended to the colour table.
void STANDIN_clear_added_colors();
// Records one call (used by the stand-ins themselves).
void STANDIN_record(const char *name, std::vector<float> args);
