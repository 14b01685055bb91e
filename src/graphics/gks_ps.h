// graphics/gks_ps: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
// Device half of gopen_ws for PostScript; the connection items as split.
int gopen_ps(int num_items, char **items);
int gps_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int gps_close_file();
int gps_move(float x, float y);
int gps_line(float x, float y);
int gps_set_fill_color(int color);
// The grey level of colour index `ind` (0 to 256) for the print devices.
int gps_set_color_rep(int ind, float red, float grn, float blu);
// Line colour, width (for a colour) and dash pattern of the next path.
int gps_set_color(int color);
int gps_set_width(int color, float width);
int gps_set_type(int type);
// end stand-in declarations

// stand-in declarations (owner module not built yet)
int gps_get_colorPS();
// end stand-in declarations

// stand-in declarations (owner module not built yet)
int gps_set_color(int color);
int gps_set_width(int color, float width);
int gps_set_type(int type);
// Move and line in page units, as given.
int gps_move_abs(float x, float y);
int gps_line_abs(float x, float y);
// end stand-in declarations
