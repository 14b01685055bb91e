// Stand-in for the colour bar of the bands until it lands: each call is
// recorded for the tests and nothing is drawn.
#include "display/standin_cont_bar.h"

#include "display/cont.h"

std::vector<std::string> &CONT_standin_bar_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

int CONT_draw_bar(int orient, const char *label)
{
    CONT_standin_bar_calls().push_back("CONT_draw_bar(" + std::to_string(orient) + ", " + (label ? label : "") + ")");
    return -1;
}
