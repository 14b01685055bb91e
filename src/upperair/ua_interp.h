// upperair/ua_interp: the state of a sounding profile at any level of a
// vertical coordinate, default layer tops and bottoms, and the hydrostatic
// fills that give a merged profile its missing temperatures, heights and
// pressures.
//
// A vertical coordinate is a level type code: 1 (the analysis surface), 100,
// 101, 102, 115 and 116 count in pressure (mb), 103 to 106 in height (m),
// 113 and 114 in potential temperature (K).  The coordinate value of a level
// increases upward in every class (-ln p for pressure).  Profiles are given
// by decreasing pressure (temperature profiles) or increasing height (wind
// profiles); -9999 marks a missing value.
#pragma once

#include "zev.h"

// The classes of vertical coordinates.
enum UPA_coord : int {
    UPA_COORD_NONE = 0,   // a level type of no class
    UPA_COORD_PRES = 1,   // 1, 100, 101, 102, 115, 116
    UPA_COORD_HGHT = 2,   // 103, 104, 105, 106
    UPA_COORD_THETA = 3   // 113, 114
};

// The class of level type `coord`.
UPA_coord UPA_coord_class(int coord);
// The coordinate value of `level` in the class of `coord`: -ln p (missing
// when p is not above 0), h, or the potential temperature of t and p; -9999
// when it cannot be formed or coord is in no class.
float UPA_get_level(int coord, UPA_level *level);
// Top of a layer `thick` thick above `bottom` (pressure: bottom - thick,
// else bottom + thick); a missing thick takes the class default (10 mb,
// 50 m, 5 K).  -9999 when bottom is missing, or when thick is missing and
// coord is in no class.
float UPA_thick_top(int coord, float bottom, float thick);
// Bottom of a layer `thick` thick below `top`; defaults 20 mb, 200 m, 2 K.
// -9999 as UPA_thick_top.
float UPA_thick_bottom(int coord, float top, float thick);
// The profile's state at values[0 .. num_result-1] of coordinate `coord`
// into result[0 .. num_result-1], each field between its own nearest
// present neighbours, linear in the coordinate (directions the shorter way
// past north).  Coordinate 1 gives the analysis surface level in result[0]
// alone and returns the index of the profile level of exactly its pressure
// (else 0).  Otherwise returns, for the last target, the index of the first
// level from 1 upward whose coordinate is not below it (num_level above the
// top), 0 below the first level.  In potential temperature the profile's
// missing temperatures are filled in place first.
int UPA_interp_levels(UPA_level *levels, int num_level, int coord, float *values, UPA_level *result,
                      int num_result);
// UPA_interp_levels for one value.
int UPA_interp(UPA_level *levels, int num_level, int coord, UPA_level *result, float value);
// Fills missing temperatures in place, linear in pressure between the
// nearest levels with one below and above.  0.
int UPA_calc_temp(UPA_level *levels, int num);
// Fills missing heights of a temperature profile in place by the
// hypsometric equation, the heights between two known ones corrected to
// meet both.  Writes level[num] (p, h, t missing) when no known height lies
// above: the caller provides that room.  0, or -1 when no level after the
// first has a height.
int UPA_calc_height(UPA_level *level, int num);
// Fills missing pressures (and a missing first height) of a wind profile in
// place.  Writes level[num] (p, h missing) when no known pressure lies
// above.  0.
int UPA_calc_press(UPA_level *level, int num);
