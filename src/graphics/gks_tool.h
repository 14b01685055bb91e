// graphics/gks_tool: module interface (filled in as the module lands).
#pragma once


// stand-in declarations (owner module not built yet)
// 1 while a workstation is open, else 0.
int gchk_graphics();
