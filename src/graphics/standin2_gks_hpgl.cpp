// Stand-in for the HP-GL attribute and pen functions until the device
// lands: it cannot be opened yet, so nothing is written.
#include "graphics/gks_hpgl.h"

int ghpgl_set_color(int) { return 0; }
int ghpgl_set_width(int, float) { return 0; }
int ghpgl_set_type(int) { return 0; }
int ghpgl_move(float, float) { return 0; }
int ghpgl_line(float, float) { return 0; }
int ghpgl_move_abs(float, float) { return 0; }
int ghpgl_line_abs(float, float) { return 0; }
