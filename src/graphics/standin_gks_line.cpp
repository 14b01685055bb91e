// Stand-in for the line module: no line state to set up yet.
#include "graphics/gks_line.h"

int greset_line() { return 0; }
int ginit_line(Gint) { return 0; }
