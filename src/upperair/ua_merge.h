// upperair/ua_merge: a report's mandatory, significant and wind levels
// merged into a temperature profile (by decreasing pressure) and a wind
// profile (by increasing height), and two general merges of profiles.
//
// The mandatory index list `man_index` has one entry per mandatory slot 0
// to 23 (UPA_slot): the index of that slot's level in the merged profile, or
// -9999 when the slot is not in it.  The entries follow every insertion and
// deletion.  The merges write only the levels they return; the caller's
// array must hold them (at most 21 + 200 + 2 temperature levels, 22 + 100 + 2
// wind levels).  Nothing is printed but the debug traces (bit 31).
#pragma once

#include "zev.h"

// Entries of a mandatory index list.
constexpr int UPA_MAN_INDEX = 24;

// Temperature profile: slots 1 to 21 and the significant levels by
// decreasing pressure, with the surface, the tropopause and the maximum wind
// in their places and superadiabatic levels (more than 3 K colder in
// potential temperature than the level kept below) removed.  A report
// without mandatory data gives its significant levels as they are and
// leaves `man_index` alone.  Returns the level count.
int UPA_sm_merge(UPA_report *report, UPA_level *merge, int *man_index);
// Wind profile: slots 0 to 21 with a direction above the ground (heights
// from the standard atmosphere where not reported) and the wind levels with
// a direction above the station, by increasing height, with the tropopause
// and the maximum wind placed by height.  Returns the level count.
int UPA_wm_merge(UPA_report *report, UPA_level *merge, int *man_index);
// The wind profile without standard heights, tropopause or maximum wind
// (man_index[22] and [23] left alone).  Returns the level count.
int UPA_sw_merge(UPA_report *report, UPA_level *merge, int *man_index);
// Two profiles by decreasing pressure into `out`, in1 leading: in2 levels
// below each in1 level first, a level of equal pressure combined field by
// field (in1 unless missing there).  In2 levels above the last in1 level are
// not taken.  Returns the count.
int UPA_merge_array(UPA_level *in1, int in1_num, UPA_level *in2, int in2_num, UPA_level *out);
// Two wind profiles by increasing height into `out`, in1 leading; levels
// without a direction are dropped, and so is an in1 level whose equal-height
// in2 partner has none.  Returns the count.
int UPA_wnd_merge_array(UPA_level *in1, int in1_num, UPA_level *in2, int in2_num, UPA_level *out);
// Surface pressure of a merged profile: lev[ind[0]].p, or 1000 when the
// surface slot is not in it.
float UPA_sfc_pres(UPA_level *lev, int *ind);
