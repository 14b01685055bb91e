// core/resrc: module interface (filled in as the module lands).
#pragma once

#include "zev.h"

// stand-in declarations (owner module not built yet)
// Value text of resource `name`; NULL when absent.
const char *RES_get(const char *name);
int RES_put(const char *name, const char *value);
// end stand-in declarations
