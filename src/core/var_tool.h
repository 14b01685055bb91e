// core/var_tool: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
int VAR_set_type(int ind, int val);
