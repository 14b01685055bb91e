// Stand-in for the window dumps until they land: nothing is written.
#include "maps/plt_tool.h"

int PLT_dump(int) { return -1; }
