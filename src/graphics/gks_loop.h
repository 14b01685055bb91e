// graphics/gks_loop: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int ginit_loop();
int gdelete_all_frames();
int gclear_frame(Gint ind);
// end stand-in declarations

// stand-in declarations (owner module not built yet)
// 1 (the default) shows the frame index in the window title while looping.
int gset_loop_title(int val);
// end stand-in declarations
