// upperair/ua_print: sounding reports and single levels as fixed-column
// text through MESS_print, each line or column group at a message level of
// the caller's choosing.
#pragma once

#include "zev.h"

struct WIND;  // upperair/ua_calc.h

// Date label of the open sounding file, identifier, and the WMO number,
// latitude, longitude and elevation of the station that are not missing.
// 0.
int UPA_print_locate(M_type mess, UPA_report *report);
// Station line (not for UPA_print_report) and tables of a report: the
// mandatory slots with a pressure, the significant levels and the wind
// levels, the last two in two columns.  Values print as stored.  0.
int UPA_print_report(M_type mess, UPA_report *report);
int UPA_print_man(M_type mess, UPA_report *report);
int UPA_print_sig(M_type mess, UPA_report *report);
int UPA_print_wnd(M_type mess, UPA_report *report);
// From now on missing values of UPA_print_level print as dashes instead of
// blanks.  0.
int UPA_set_miss_dash();
// The header of the level table when `level` is NULL, else one row labelled
// by `ind`: the narrow columns at mess1, the derived ones at mess2.  0.
int UPA_print_level(M_type mess1, M_type mess2, int ind, UPA_level *level);
// The header of the wind table when `level` is NULL (with the storm-relative
// columns at mess2 when `storm` is given and its direction is present), else
// one row labelled by `ind`: pressure, height, direction and speed (knots)
// and the components in m/s at mess1, and at mess2 the wind relative to
// `storm` when both winds are present.  0.
int UPA_print_wind(M_type mess1, M_type mess2, int ind, UPA_level *level, WIND *storm);
