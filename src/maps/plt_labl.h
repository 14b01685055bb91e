// maps/plt_labl: plot labels and the plot label type.
#pragma once

// The plot label type: -2 minimal, -1 simple, 0 normal (at start),
// 1 complete.
int PLT_get_label_type();
// Stores `val` as the plot label type (not checked).  Returns 0.
int PLT_set_label_type(int val);

// stand-in declarations (owner module not built yet)
int PLT_label_up_left(const char *str);
int PLT_label_up_right(const char *str);
char *PLT_get_label(int lab, int over);
int PLT_init_labels();
int PLT_labels();
