// Stand-in for the pointer read-out until it lands.
#include "maps/plt_tool.h"

int PLT_print_values(char *, float, float) { return 0; }
