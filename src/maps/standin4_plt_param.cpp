// Stand-in for the plot-parameter decoder until it lands.
#include "maps/plt_tool.h"

int PLT_param_decode() { return 0; }
