// gridcalc internals shared by the files of the grid calculator (the grid
// table, requests, read-out and the later operations).  Not for other
// modules; tests reach the state through the public calls and
// GRD_table_reset, and read the piece layout of the model choice here.
#pragma once

#include <cstddef>

#include "zevgrd.h"

// Size of the grid table; entry i belongs to entry i of the variable table.
constexpr int GRD_MAX_GRIDS = 60;
// Tiles of a tiled model.
constexpr int GRD_MAX_SPEC = 12;

// One tile of a tiled model: its offset in the whole grid, its grid type
// and name.
struct GRD_spec {
    int x, y, type;
    char name[20];
};

struct GRD_state {
    GRD_report grids[GRD_MAX_GRIDS];
    // Set by the first GRD_init_grids; GRD_get_grid and GRD_get_grids
    // initialise the table while it is clear.
    bool initialised = false;
    int grid_factor = 1;    // refinement applied by GRD_set_grid_domain
    float sound_dp = 50.0f; // pressure step of model soundings (mb)
    Date file_date;         // date of the current grid file
    GRD_info info;          // file information of the last grid file opened
    // Tile layout of the selected model; nspec 0: untiled.
    int nspec = 0, nx = 0, ny = 0;
    GRD_spec grid_spec[GRD_MAX_SPEC];
    GRD_state();
};

// The module state (one per process).
GRD_state &grd_state();

// Number of values of a grid with values and a valid size, else 0.
size_t grd_points(const GRD_report *grid);

// Message levels of the grid calculator.
constexpr M_type GRD_PRINT = 15;
constexpr M_type GRD_ERROR = 192;
constexpr M_type GRD_REFUSE = 64;     // refusals to write
constexpr M_type GRD_PROGRESS = 0xF00;

// The integer value of the resource "grid_type", -9999 when it is absent or
// holds no number.
int grd_type_resource();
// The file type handed to GRD_open for input files: GRIB when flag 17 says
// so, else detected.
int grd_input_type();
