// graphics/gks_hpgl: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
// Device half of gopen_ws for HP-GL; the connection items as split.
int gopen_hpgl(int num_items, char **items);
int ghpgl_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int ghpgl_close_file();
// end stand-in declarations
