// maps/plt_tool: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int PLT_get_view(Glim *view);
int PLT_get_work_type();
int PLT_mess(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The plot framework's view offset (0 until set).
float PLT_get_view_offset();
