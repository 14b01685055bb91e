// maps/plt_labl: module interface (filled in as the module lands).
#pragma once


// stand-in declarations (owner module not built yet)
int PLT_label_up_left(const char *str);
int PLT_label_up_right(const char *str);
char *PLT_get_label(int lab, int over);
