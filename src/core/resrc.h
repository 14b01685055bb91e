// core/resrc: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// Value text of resource `name`; "" when present without a value, NULL when
// absent.
char *RES_get(const char *name);
// Splits the value of `name` at newlines (when it holds one) or ','; the
// count, 0 when absent.  Free the list with free_parsed_array.
int RES_getvals(const char *name, int *paramc, char ***paramv);
// Stores `value` (NULL: present without a value) under `name`.  Returns 0.
int RES_put(const char *name, const char *value);
// end stand-in declarations
