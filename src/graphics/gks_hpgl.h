// graphics/gks_hpgl: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
// Device half of gopen_ws for HP-GL; the connection items as split.
int gopen_hpgl(int num_items, char **items);
int ghpgl_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int ghpgl_close_file();
// Pen colour, width (for a colour), line type and fill shading; pen-up
// move and pen-down line to a world point.
int ghpgl_set_color(int color);
int ghpgl_set_width(int color, float width);
int ghpgl_set_type(int type);
int ghpgl_set_fill_color(int color);
int ghpgl_move(float x, float y);
int ghpgl_line(float x, float y);
// end stand-in declarations

// stand-in declarations (owner module not built yet)
int ghpgl_set_color(int color);
int ghpgl_set_width(int color, float width);
int ghpgl_set_type(int type);
// Pen-up move and pen-down line to a world point.
int ghpgl_move(float x, float y);
int ghpgl_line(float x, float y);
// The same in device units, as given.
int ghpgl_move_abs(float x, float y);
int ghpgl_line_abs(float x, float y);
// end stand-in declarations
