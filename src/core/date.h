// core/date: module interface (filled in as the module lands).
#pragma once


#include "zev.h"

// stand-in declarations (owner module not built yet)
int DATE_julian_monday(int year, int julian, int *month, int *day);
int DATE_make_label(Date *date, char *str);
int DATE_make_seq(Date *date, char *str);
