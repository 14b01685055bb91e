// display/object: objective analysis of values at scattered points onto a
// regular grid: a distance-weighted mean with Gaussian weights
// exp(-r^2/filter) inside a radius of influence, optionally refined by
// further passes over the residuals with a shrinking filter.
//
// The analysis parameters are one process-wide set; they persist from run
// to run until set again.
#pragma once

#include "zev.h"

struct GRD_report;

// Most fields one analysis fills (z[0] .. z[19]).
constexpr int OBJ_MAX_FIELDS = 20;

// Filter 1, radius 1000 grid lengths, one pass, convergence 0.2, one
// station, no missing-value replacement; the grid factor stays.  0.
int OBJ_initialize();
// Plain settings, taken as given.  0.
int OBJ_set_filter(float val);
int OBJ_set_rad_inf(float val);
int OBJ_set_num_pass(int val);
int OBJ_set_converg(float val);
int OBJ_set_min_sta(int val);
int OBJ_set_miss_val(float val);

// Reads "plot_param" (items "miss=v" and "gridxN") and "object_param"
// (filter, radius, passes, convergence, least stations, each checked).  0.
int OBJ_decode_params();
// ':'-separated format items; "miss=v" sets the missing-value replacement.
// 0.
int OBJ_decode_format(const char *fmt);

// Analyses the numdata points at map-plane positions (x, y) of the current
// projection onto grid[k] for every field k below num_fields whose z[k] is
// not NULL.  grid[0]'s domain places the grid points; each grid[k] must
// hold nx*ny values.  The positions are turned into grid coordinates of
// grid[0] in place, and a missing value may become the replacement value,
// so a set of points is analysed once.  0 when the grids are filled; -1
// when there is no field to analyse or no usable grid (grids untouched),
// or when residual memory runs out (grids hold the first pass).
int OBJ_analyze(float *x, float *y, float **z, int numdata, int num_fields, GRD_report *grid);

// Test seam: every parameter, the grid factor included, back to its start.
void OBJ_reset();
