// core/date: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
int DATE_set_TZ(const char *str);
