// core/resrc: module interface (filled in as the module lands).
#pragma once


// stand-in declarations (owner module not built yet)
// The value text of a resource; "" when present without a value, NULL when
// absent.
char *RES_get(const char *name);
// end stand-in declarations
