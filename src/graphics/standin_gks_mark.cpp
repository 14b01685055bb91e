// Stand-in for the marker module: no marker state to set up yet.
#include "graphics/gks_mark.h"

int greset_marker() { return 0; }
int ginit_marker(Gint) { return 0; }
