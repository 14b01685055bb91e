// Stand-in for the window dumps until they land: the call is logged and
// nothing is written.
#include <string>

#include "graphics/standin4_log.h"
#include "maps/plt_tool.h"

int PLT_dump(int frame)
{
    STANDIN4_calls().push_back("PLT_dump " + std::to_string(frame));
    return -1;
}
