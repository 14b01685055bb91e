// Stand-in for the grid calculator's and the grid file layer's settings
// that the plot parameters set, until those modules land.
#include "gridcalc/grd_tool.h"

#include "maps/standin5_notes.h"

int GRD_set_grid_factor(int fact)
{
    standin5_note("GRD_set_grid_factor(%d)", fact);
    return 0;
}

int GRD_use_hdr_file(int val)
{
    standin5_note("GRD_use_hdr_file(%d)", val);
    return 0;
}

int GRD_set_format(const char *str)
{
    standin5_note("GRD_set_format(%s)", str ? str : "(null)");
    return 0;
}

int GRIB_set_max_bad(int val)
{
    standin5_note("GRIB_set_max_bad(%d)", val);
    return 0;
}
