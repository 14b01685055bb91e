// graphics/gks_line: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_line();
int ginit_line(Gint type);
int gget_line_gc_func();
int gset_line_gc_func(int func);
// end stand-in declarations
