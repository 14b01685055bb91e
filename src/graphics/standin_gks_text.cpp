// Stand-in for the text module: no fonts or text state yet.
#include "graphics/gks_text.h"

int greset_text() { return 0; }
int ginit_text(Gint) { return 0; }
int gsetup_fonts() { return 0; }
