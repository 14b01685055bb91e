// graphics/gks_loop: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int ginit_loop();
int gdelete_all_frames();
int gclear_frame(Gint ind);
int gget_num_images();
int gcreate_frame(Gint ind);
int gselect_frame(Gint ind);
int gcopy_frame(Gint dest, Gint src);
int gdisplay_frame(Gint ind);
int gset_looping(Gint ind);
int gget_looping();
int gget_cur_frame();
// end stand-in declarations
