// Stand-in for the evaluation of function variables until it lands: no
// function variable is computed and no argument is collected.
#include "gridcalc/grd_tool.h"

int GRD_find_param_grids(int start, int, int, GRD_report **grds, float *)
{
    if (grds) grds[0] = nullptr;
    return start;
}

int GRD_calc_var() { return 1; }
