// core/date: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// Writes the current UTC time as "YY MON DD  hh:mm:ssZ" into `str` (room for
// 24 bytes).  Returns 0.
int DATE_get_current_str(char *str);
// end stand-in declarations
