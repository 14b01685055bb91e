// graphics/gks_tool: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

struct Gattribs;

// stand-in declarations (owner module not built yet)
void GPH_trans(int trans);
int GPH_get_view_size(Glim *limit);
int GPH_line_attr(Gattribs *attrib);
int GPH_line(float x1, float y1, float x2, float y2);
int GPH_border(Glim *limit);

// stand-in declarations (owner module not built yet)
// 1 while a workstation is open, else 0.
int gchk_graphics();
