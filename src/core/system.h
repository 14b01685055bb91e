// core/system: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// Sleeps `secs` seconds; 0, or -1 without sleeping when `secs` is not above 0.
int ZEV_sleep(float secs);
// end stand-in declarations
