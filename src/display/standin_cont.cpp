// Stand-in for the contour settings set by the plot parameters until the
// contour display lands.
#include "display/cont.h"

#include "maps/standin5_notes.h"

namespace {
int bar = 0;
}  // namespace

int CONT_set_bar(int value)
{
    bar = value;
    return 0;
}

int CONT_get_bar() { return bar; }

int CONT_set_bar_range(float max, float min)
{
    standin5_note("CONT_set_bar_range(%g,%g)", max, min);
    return 0;
}

int CONT_set_skip(int x, int y)
{
    standin5_note("CONT_set_skip(%d,%d)", x, y);
    return 0;
}

int CONT_set_plot_offset(float x, float y)
{
    standin5_note("CONT_set_plot_offset(%g,%g)", x, y);
    return 0;
}
