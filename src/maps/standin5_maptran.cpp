// Stand-in for the plot-grid thinning limit until it lands.
#include "maps/maptran.h"

#include "maps/standin5_notes.h"

int MAP_set_plot_limit(int val)
{
    standin5_note("MAP_set_plot_limit(%d)", val);
    return 0;
}
