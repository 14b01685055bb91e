// core/resrc: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// Value text of resource `name`; NULL when absent.
char *RES_get(const char *name);
