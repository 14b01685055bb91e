// graphics/gks_meta: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
// Device half of gopen_ws for the metafile; the connection items as split.
int gopen_meta(int num_items, char **items);
int gmeta_get_type();
int gmeta_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int gmeta_close_file();
int gcgm_control(int maj, int min, int len, int param);
int gcgm_ps_point(float x, float y);
// end stand-in declarations

// stand-in declarations (owner module not built yet)
int gcgm_set_color(int color);
int gcgm_set_width(int color, float width);
// -1 when `type` is the current CGM line type, else 0.
int gcgm_set_type(int type);
// A world point as two 16-bit device-unit words.
int gcgm_point(float x, float y);
// end stand-in declarations
