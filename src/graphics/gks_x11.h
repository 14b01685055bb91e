// graphics/gks_x11: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// Depth in bits of the open X window; 0 when no X window is open.
int gget_window_depth(void);
// The window title text (the kernel's own buffer).
char *gget_win_title(void);
// end stand-in declarations
