// core/vecttool: wind as direction and speed or as components, and the dot
// and cross products of three-component vectors.
//
// Components: u toward the east, v toward the north, in the caller's speed
// unit.  Directions are degrees clockwise from north: a wind direction is
// where the wind blows from, a polar direction where the vector points to.
// Every function carries the missing value -9999 through.
#pragma once

#include "zev.h"

// Components of the wind from `dir` at `spd`: u = -spd sin(dir),
// v = -spd cos(dir).  0; -1 with u = v = -9999 when dir or spd is -9999.
int wind2vect(float dir, float spd, float *u, float *v);
// Wind direction (0 <= dir < 360, 0 below a speed of 0.01) and speed of the
// components u, v.  0; -1 with dir = spd = -9999 when u or v is -9999.
int vect2wind(float u, float v, float *dir, float *spd);
// Components of the vector pointing to `dir` with length `spd`:
// u = spd sin(dir), v = spd cos(dir).  Missing input as wind2vect.
int polar2vect(float dir, float spd, float *u, float *v);
// Direction the components point to, from -180 to 180 (not wrapped; 0 below
// a length of 0.01), and the length.  Missing input as vect2wind.
int vect2polar(float u, float v, float *dir, float *spd);
// u . v, or -9999 when either vector is missing.
float dot_product(VECT u, VECT v);
// w = u x v, 0; when either vector is missing all of w is -9999, -1.
int cross_product(VECT u, VECT v, VECT *w);
