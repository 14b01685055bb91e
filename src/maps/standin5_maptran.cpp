// Stand-in for the plot-grid thinning limit until it lands: the limit is
// recorded for the tests.
#include "maps/standin5_maptran.h"

#include "maps/maptran.h"

std::vector<int> &MAP_standin_plot_limits()
{
    static std::vector<int> limits;
    return limits;
}

int MAP_set_plot_limit(int val)
{
    MAP_standin_plot_limits().push_back(val);
    return 0;
}
