// The call log of the stand-ins (owner modules not built yet).
#include "graphics/standin4_log.h"

std::vector<std::string> &STANDIN4_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

void STANDIN4_reset()
{
    STANDIN4_calls().clear();
}
