// core/date: module interface (filled in as the module lands).
#pragma once

struct Date;

// stand-in declarations (owner module not built yet)
// Sets all eight fields of `date` missing; 0.
int DATE_init(Date *date);
// Reads a date label into `date`; 0.
int DATE_decode_label(const char *str, Date *date);
// end stand-in declarations
