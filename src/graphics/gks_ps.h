// graphics/gks_ps: the PostScript device (workstation type 4): opening the
// device, the output stream, the prologue and page end, and the operators
// the primitives write through it (colours and greys, widths, dashes, moves,
// lines, raster images).  The page is in points with its origin a quarter
// inch in from the paper corner; one "dot" is 0.33 point.
#pragma once

#include "gks.h"

struct IMG_report;

// Device half of gopen_ws for PostScript; the connection items as split
// (item 0 the output name, later items option words).  0, or -1 with
// "gopen_ws: unable to open postscript file".
int gopen_ps(int num_items, char **items);

// Device start: grey level 0, no RGB colour written, line width 1.  0.
int gps_init();
// Paper size in inches.  0.
int gps_set_size(float x, float y);
// Opens the output: "|cmd" a pipe to a command, "+name" a file to append to,
// any other name a new file.  The environment variable "PSCOLOR" turns
// colour output on.  The stream, NULL on failure.
FILE *gps_open_file(const char *filename);
// Writes the prologue (or, when appending, the restart lines).  0.
int gps_init_file();
// Ends the page and closes the output.  0, or -1 when nothing is open.
int gps_close_file();

// Grey table: the grey level of colour `ind` (-1 the background) from its
// components, (0.9 r + g + 0.8 b) / 2.7, reversed with the reverse switch.  0.
int gps_set_color_rep(int ind, float red, float green, float blue);
// Grey level of colour `ind`: -1 the background, 500-502 black 0, 503-505
// white 1, 506-508 grey 0.7; an index outside the table is black.
float gps_get_gray(int ind);

// Line and text colour, fill colour: write "setgray"/"setrgbcolor" only when
// the colour differs from the last one written.  0.
int gps_set_color(int color);
int gps_set_fill_color(int color);
// Base factor of every line width.  0.
int gps_set_base_width(int width);
// Line width of `width` in colour `color` (the print colours 501/504/507
// draw twice, 502/505/508 four times as wide).  0.
int gps_set_width(int color, float width);
// Dash pattern of line type 1 to 5; other types write nothing.  0.
int gps_set_type(int type);

// Formatted text into the output while it is open.  0.
int gps_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "x y mv" / "x y ln" of a world point of the current transformation.  0.
int gps_move(float x, float y);
int gps_line(float x, float y);
// The same with page units as given.  0.
int gps_move_abs(float x, float y);
int gps_line_abs(float x, float y);

// Option switches; each returns 1.
int gps_set_EPS(int val);
int gps_set_orient(int val);  // 1 portrait, 0 landscape
int gps_set_scale(float val);
int gps_set_colorPS(int val);
int gps_set_reverse(int val);
// 1 in colour output, 0 in grey output.
int gps_get_colorPS();

// Writes `image` as hexadecimal samples filling the current viewport, the
// image shifted by `x`, `y` pixels (positive values skip the image's first
// columns/rows, negative ones put blank samples first).  0.
int gps_image(IMG_report *image, int x, int y);
