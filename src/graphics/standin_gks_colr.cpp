// Stand-in for the colour representation module until it lands.
#include "zevgks.h"
#include "graphics/gks_colr.h"

int gget_color_ind(int) { return 0; }
