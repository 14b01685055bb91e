// maps/plt_tool: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int PLT_get_view(Glim *view);
int PLT_get_work_type();
// Shows a progress text as the workstation's message.
int PLT_mess(const char *format, ...) __attribute__((format(printf, 1, 2)));
// 1 draws a border around the viewport (the start value).
int PLT_border(int val);
int PLT_get_border();
// 1: full-page plot with the labels inside the viewport ("fullab").
int PLT_set_full_lab(int val);
int PLT_get_full_lab();
// Requests a window dump of `type` (PLT_dump_type) named `filename`
// (NULL or empty: the type's default name).
int PLT_set_dump(int type, const char *filename);
// end stand-in declarations
