// Stand-in for the grid calculator's and the GRIB decoder's settings
// that the plot parameters set, until those modules land: each call is
// recorded for the tests.
#include "gridcalc/standin_grd.h"

#include "gridcalc/grd_tool.h"

std::vector<std::string> &GRD_standin_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

namespace {
int record(const char *name, const std::string &arg)
{
    GRD_standin_calls().push_back(std::string(name) + "(" + arg + ")");
    return 0;
}
}  // namespace

int GRD_set_grid_factor(int fact) { return record("GRD_set_grid_factor", std::to_string(fact)); }
int GRIB_set_max_bad(int val) { return record("GRIB_set_max_bad", std::to_string(val)); }
