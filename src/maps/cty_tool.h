// maps/cty_tool: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// Station id type: 0 call sign, 1 WMO number text, 2 coded WMO number.
int CTY_set_id_type(int type);
// end stand-in declarations
