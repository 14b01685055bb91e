// maps/windbarb: wind barbs, wind vectors and track arrows, drawn with the
// kernel's current line and fill attributes in world units of the selected
// transformation.
//
// Barb sizes are in world y units and their x offsets are stretched by
// WIND_square_ratio, so that a barb keeps its form on the device whatever
// the scales of the window's two axes; arrows and tracks are measured in
// world units.  Directions are meteorological: where the wind comes from, in degrees
// clockwise from the plane's +y axis (the map variants take them from true
// north).  -9999 is missing for direction and speed.  Every function
// returns 0 when it drew, -1 when it drew nothing.
#pragma once

// World x units of the selected transformation that have on the device the
// length of one world y unit (1 on a map of equal scales); 1 when the
// transformation cannot be read.
float WIND_square_ratio();
// A barb at (x, y): a staff from `offset` to `size` towards the source,
// pennants (50 knots), full barbs (10) and a half barb (5) on its clockwise
// side; `spd` in knots, above 300 drawn as 300.  -1 for a missing value, a
// calm (0: the caller draws the calm circle) or a negative speed.
int WIND_barb(float x, float y, float dir, float spd, float size, float offset);
// WIND_barb with `dir` turned from true north into the plane at (x, y).
int WIND_barb_map(float x, float y, float dir, float spd, float size, float offset);
// An arrow from (x, y) downwind of length size x spd, with a head whose
// strokes grow with `arrow` when `arrow` > 0.  -1 for a missing value or a
// speed of 0.
int WIND_vect(float x, float y, float dir, float spd, float size, float arrow);
// WIND_vect with `dir` turned from true north into the plane at (x, y).
int WIND_vect_map(float x, float y, float dir, float spd, float size, float arrow);
// A track of length `spd` downwind from (x, y) with `maj` cross ticks from
// the start on and, when `arrow` > 0, a head; `min` is not used.  -1 for a
// missing value or a length of 0.
int WIND_track(float x, float y, float dir, float spd, float arrow, int maj, int min);
