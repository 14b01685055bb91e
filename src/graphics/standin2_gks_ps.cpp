// Stand-in for the PostScript attribute and page-unit functions until the
// device lands: it cannot be opened yet, so nothing is written.
#include "graphics/gks_ps.h"

int gps_set_color(int) { return 0; }
int gps_set_width(int, float) { return 0; }
int gps_set_type(int) { return 0; }
int gps_move_abs(float, float) { return 0; }
int gps_line_abs(float, float) { return 0; }
