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
// end stand-in declarations

struct IMG_report;

// stand-in declarations (owner module not built yet)
int gps_get_colorPS();
// Writes an image into the PostScript output at (x, y) pixels of the viewport.
int gps_image(IMG_report *image, int x, int y);
// end stand-in declarations
