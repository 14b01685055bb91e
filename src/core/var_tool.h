// core/var_tool: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// Name of model number `rmod` into `str`; NULL when the model list cannot
// be read.
char *VAR_model(char *str, int rmod);
int VAR_set_type(int ind, int val);
