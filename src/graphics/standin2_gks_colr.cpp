// Stand-in for the colour module's index test until the module lands.
#include "graphics/gks_colr.h"

int gis_valid_colr(int ind) { return (ind >= -1 && ind <= 256) || (ind >= 500 && ind <= 508); }
