// Stand-in for the contour settings set by the plot parameters until the
// contour display lands: the colour-bar mode is kept, the other settings
// are recorded for the tests.
#include "display/standin_cont.h"

#include <cstdio>

#include "display/cont.h"

namespace {
int bar = 0;

int record(const char *name, double a, double b)
{
    char text[80];
    std::snprintf(text, sizeof text, "%s(%g,%g)", name, a, b);
    CONT_standin_calls().emplace_back(text);
    return 0;
}
}  // namespace

std::vector<std::string> &CONT_standin_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

int CONT_set_bar(int value)
{
    bar = value;
    return 0;
}

int CONT_get_bar() { return bar; }

int CONT_set_bar_range(float max, float min) { return record("CONT_set_bar_range", max, min); }
int CONT_set_skip(int x, int y) { return record("CONT_set_skip", x, y); }
int CONT_set_plot_offset(float x, float y) { return record("CONT_set_plot_offset", x, y); }
