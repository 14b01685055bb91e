// core/region: module interface (filled in as the module lands).
#pragma once

#include "zev.h"

// stand-in declarations (owner module not built yet)
// 1 when the two domains are the same, else 0.
int DOM_comp(Domain *dom1, Domain *dom2);
// Prints the domain as one line at message level mess; 0.
int DOM_print(M_type mess, Domain *domain);
// Projection keyword to projection id; -1 unknown, -9999 "miss".
int DOM_proj_str(const char *proj);
