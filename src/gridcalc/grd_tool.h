// gridcalc/grd_tool: the grid calculator (the name lookups used while
// variable specifications are parsed).
#pragma once

// 1 when the text before the first '-' names a function with two outputs
// ("grad", "vdiff"), else 0.
int GRD_is_vect_func(const char *str);

// The plot type of the grid function named by the text before the first '-'
// (20 wind, 21 vector, 23 streamline, 10 grid), 0 for any other text.
int GRD_is_math_func(const char *str);

// stand-in declarations (owner module not built yet)
// Grid refinement factor (1 at start); values below 1 are ignored.
int GRD_set_grid_factor(int fact);
// The GRIB bad-record limit.
int GRIB_set_max_bad(int val);
// end stand-in declarations
