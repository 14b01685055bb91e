// Stand-in for the CGM attribute and point functions until the metafile
// device lands: it cannot be opened yet, so nothing is written.
#include "graphics/gks_meta.h"

int gcgm_set_color(int) { return 0; }
int gcgm_set_width(int, float) { return 0; }
int gcgm_set_type(int) { return 0; }
int gcgm_point(float, float) { return 0; }
