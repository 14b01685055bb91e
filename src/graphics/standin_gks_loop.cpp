// Stand-in for the frame module: no frames exist yet.
#include "graphics/gks_loop.h"

int ginit_loop() { return 0; }
int gdelete_all_frames() { return 0; }
int gclear_frame(Gint) { return 0; }
