// Stand-in for the collection of a function's argument grids until the
// grid calculator's function module lands: the entries of the nesting level
// asked for, from `start` on, give their grid-table entries; each call is
// recorded for the tests.
#include "gridcalc/standin_grd_readout.h"

#include <cstdlib>

#include "core/var_tool.h"
#include "gridcalc/grd_tool.h"

std::vector<std::string> &GRD_readout_standin_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

int GRD_find_param_grids(int start, int num, int level, GRD_report **grds, float *values)
{
    GRD_readout_standin_calls().push_back("GRD_find_param_grids(" + std::to_string(start) + ", " +
                                          std::to_string(num) + ", " + std::to_string(level) + ")");
    if (num < 0) num = 1000;
    const int n = VAR_get_num();
    int j = 0, i = start;
    for (; i < n; ++i) {
        const int flag = VAR_get_flag(i);
        if (j > 0 && flag < level * 10) break;
        const int kind = flag - level * 10;
        if (flag / 10 != level || kind == 4 || kind == 5 || kind == 6 || kind == 7) continue;
        if (values && VAR_get_type(i) == 40) {
            const char *name = VAR_get_name(i);
            values[j] = name[0] ? static_cast<float>(std::atof(name + 1)) : 0.0f;
            grds[j] = nullptr;
        } else {
            grds[j] = GRD_get_grid(i);
        }
        if (++j == num) break;
    }
    grds[j] = nullptr;
    return i;
}
