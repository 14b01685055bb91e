// Stand-in for the satellite display's main loop until it lands.
#include "satellite/sat_tool.h"

int SAT_plot(Domain *domain)
{
    (void)domain;
    return 0;
}
