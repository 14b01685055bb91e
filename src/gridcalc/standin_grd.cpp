// Stand-in for the GRIB decoder's bad-record limit that the plot parameters
// set, until that module lands: each call is recorded for the tests.
#include "gridcalc/standin_grd.h"

#include "gridcalc/grd_tool.h"

std::vector<std::string> &GRD_standin_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

int GRIB_set_max_bad(int val)
{
    GRD_standin_calls().push_back("GRIB_set_max_bad(" + std::to_string(val) + ")");
    return 0;
}
