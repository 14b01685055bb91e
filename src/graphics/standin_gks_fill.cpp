// Stand-in for the fill module: no fill state to set up yet.
#include "graphics/gks_fill.h"

int greset_fill() { return 0; }
int ginit_fill(Gint) { return 0; }
int gdel_fill_pat() { return 0; }
