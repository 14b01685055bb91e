// Test hooks of the plot driver stand-in (owner module not built yet).
#pragma once

#include <string>
#include <vector>
#include "gks.h"

// The viewport PLT_get_view reports (start: x 0.05 to 0.95, y 0.1 to 0.7).
void STANDIN_set_plot_view(Glim view);
// The work type PLT_get_work_type reports (start: 1, the X window).
void STANDIN_set_work_type(int type);
// The texts PLT_mess posted, in order (the caller may clear it).
std::vector<std::string> &STANDIN_plot_messages();
// The view offset PLT_get_view_offset reports (start: 0).
void STANDIN_set_view_offset(float val);
