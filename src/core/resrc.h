// core/resrc: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// Stores `value` under the resource `name` (a free resource).  Returns 0.
int RES_put(const char *name, const char *value);
// Prints every resource in list order at level 8: "name: value" lines.
// Returns 0.
int RES_list();
// end stand-in declarations
