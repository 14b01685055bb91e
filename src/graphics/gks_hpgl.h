// graphics/gks_hpgl: the HP-GL/2 device (workstation type 5), optionally
// wrapped in the PCL sequences that switch a printer into HP-GL/2 and back.
// Device units are 1015 per inch.  Lines draw in black, white or light grey
// through screened vectors; fills use the PostScript grey table.
#pragma once

#include "gks.h"

// Device half of gopen_ws for HP-GL; the connection items as split (item 0
// the output name, later items option words).  0, or -1 with
// "gopen_ws: unable to open HPGL file".
int gopen_hpgl(int num_items, char **items);

// Device start: PCL wrapper on, black, line width 1, solid lines.  0.
int ghpgl_init();
// Opens the output like the PostScript device ('|' command, '+' append).
// The stream, NULL on failure.
FILE *ghpgl_open_file(const char *filename);
// Writes the start of the plot.  0.
int ghpgl_init_file();
// Ends the plot and closes the output.  0, or -1 when nothing is open.
int ghpgl_close_file();

// 0 plain HP-GL/2, 1 wrapped in PCL, 2 wrapped in PCL and turned 90 degrees.
int ghpgl_set_pcl(int value);
// Extra rotation in degrees: 0, 90, 180 or 270.
int ghpgl_set_rotate(int value);
int ghpgl_set_scale(float value);
int ghpgl_set_color_rep(int ind, float red, float green, float blue);
// Line colour: black, white (503-505) or grey (506-508) screening.  0.
int ghpgl_set_color(int color);
// Fill shading from the PostScript grey level of `color`.  0.
int ghpgl_set_fill_color(int color);
// Pen width of width 1, in millimetres.  0.
int ghpgl_set_base_width(float width);
int ghpgl_set_width(int color, float width);
int ghpgl_set_type(int type);

// Formatted text into the output while it is open.  0.
int ghpgl_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "PUx,y;" / "PDx,y;" of a world point of the current transformation (no
// newline).  0.
int ghpgl_move(float x, float y);
int ghpgl_line(float x, float y);
// The same with device units as given.  0.
int ghpgl_move_abs(float x, float y);
int ghpgl_line_abs(float x, float y);

int ghpgl_set_colorPS(int val);
int ghpgl_set_reverse(int val);
int ghpgl_get_colorPS();
