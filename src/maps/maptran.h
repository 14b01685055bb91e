// maps/maptran: the one current map projection of the process, its plane
// window, and conversions between the earth and the map plane.
//
// Plane units are 100 km for the map projections (ids 1 to 9) and the
// diagram's own axis units for the diagrams.  Missing values are -9999.
#pragma once

#include "zev.h"

// Installs a copy of *dom as the current projection, derives its cached
// constants and its plane window.  NULL sets only the projection id to -9999
// and returns -1; else 0.
int MAP_domain(Domain *dom);

// With dom given copies the current domain into it and returns dom; with
// NULL returns the module's own domain (read only).
Domain *MAP_get_domain(Domain *dom);

// Prints the current domain at message level 15; 0.
int MAP_print_domain();

// Sets only the projection id (caches invalidated, window kept); 0.
int MAP_proj(int proj);

// The projection id of a projection keyword.
int MAP_proj_str(const char *proj);

// The current projection id (-9999: none).
int MAP_get_proj();
float MAP_get_clat();
float MAP_get_clon();

// Lambert conformal only: sets the two true latitudes from value[0] and
// value[1] without invalidating the cached constants; 0.
int MAP_proj_coord(float *value);

// Sets the projection pole / tangent point (caches invalidated, window
// kept); 0.
int MAP_coord(float rlat, float rlon);

// Plane point of the domain centre; the result of MAP_tran.
int MAP_tran_center(float *x, float *y);

// Recomputes the plane window of the current domain; 0.
int MAP_set_limits();
int MAP_get_limits(MAP_limits *lim);

// Sets the view rectangle used by the skew-T and tephigram transforms; 0.
int MAP_set_view(MAP_limits *vp);

// Upper-left corner of the plane window; 0.
int MAP_get_up_left(float *x, float *y);

// 1 when (x, y) is inside the plane window (edges included) or when there
// is no projection; else 0.
int MAP_in_domain(float x, float y);

// As MAP_in_domain with the window widened by three grid spacings per side.
int MAP_in_grid_domain(float x, float y);

// Grid indices (row 0 at the top) to plane point and back; 0, or -1 with
// both outputs -9999 when gx (x) is missing.
int MAP_grid_tran(float gx, float gy, float *x, float *y);
int MAP_grid_untran(float x, float y, float *gx, float *gy);

// Plane point (x1, y1) of domain1 to plane point of domain2; the current
// projection is installed again afterwards; 0.  A point that either domain
// cannot place gives -9999 in both outputs.
int MAP_domain_tran(Domain *domain1, Domain *domain2, float x1, float y1,
                    float *x2, float *y2);

// Plane point reached from (xi, yi) by going rad km towards dir (degrees
// clockwise from north); the result of the final MAP_tran, or 0 with both
// outputs -9999 when (xi, yi) has no earth position.
int MAP_offset(float xi, float yi, float dir, float rad, float *xf, float *yf);

// Map factor used to scale plotted symbols at (lat, lon).
float MAP_factor(float lat, float lon);

// Earth point (degrees) to plane point: 1 when written, 0 when the point
// cannot be shown (both outputs -9999).  Without a projection the inputs
// are copied; an id without a formula writes nothing and returns 1.
// Neither direction allocates or prints.
int MAP_tran(float lat, float lon, float *x, float *y);

// Plane point to earth point: 1 when written, 0 when the plane point has no
// earth position (both outputs -9999).  An id without an inverse writes
// nothing and returns 1.
int MAP_untran(float x, float y, float *lat, float *lon);

int MAP_tran_ep(EarthPoint ept, Point *pt);
int MAP_tran_pe(Point pt, EarthPoint *ept);

// MAP_tran (MAP_tran_point) and MAP_untran (MAP_untran_point) for callers
// that need to know whether they got a point: true when the transform wrote
// two finite numbers, else false with -9999 in both outputs.  The result of
// MAP_tran alone does not tell, since an id without a formula (gnomonic)
// returns 1 without writing.
bool MAP_tran_point(float lat, float lon, float *x, float *y);
bool MAP_untran_point(float x, float y, float *lat, float *lon);

// Test seam: puts the module back in its state at program load.
void MAP_reset_state();

// ---- Directions on the map plane (maptran_dir.cpp) ----
// Directions are degrees clockwise: earth directions from true north, plane
// directions from the plane's +y axis.  A missing direction (-9999) stays
// missing.

// Plane direction at plane point (x, y) of the earth direction dir under
// the current projection: turned on polar stereographic and Lambert
// conformal maps; on the satellite view measured over a one-kilometre step
// (-9999 when (x, y) has no earth position or the step leaves the disc);
// unchanged on every other projection.
float MAP_dir_adj(float dir, float x, float y);
// Earth direction at (x, y) of the plane direction dir: the inverse of
// MAP_dir_adj on polar stereographic and Lambert conformal maps; unchanged
// on every other projection, the satellite view included.
float MAP_undir_adj(float dir, float x, float y);
// The turn MAP_dir_adj applies at (x, y) on a polar stereographic map
// (u and v are not used); 0 on every other projection.
float MAP_uvdir_adj(float u, float v, float x, float y);
// Direction from plane point 1 to plane point 2: earth-relative at point 1
// on a polar stereographic map, plane-relative otherwise.
float MAP_dir(float x1, float y1, float x2, float y2);

// ---- Plot-grid thinning (maptran_grid.cpp) ----
// The thinning limit (the plot parameter "plt_grid"): 0 off, 1 one cell per
// grid interval of the current domain, L > 1 L by L cells per interval, -1
// no thinning but items off the grid dropped, -L one cell per L by L
// intervals.  0.
int MAP_set_plot_limit(int val);
// The thinning limit set last.
int MAP_get_plot_limit();
// Prepares the cell counters for the current domain and limit (a grid too
// large for counters turns thinning off with a message); 0.
int MAP_plot_grid_init();
// 1 when an item at plane point (x, y) is to be drawn: thinning off, the
// first item of its cell, or a cell the counters do not cover; 0 when it is
// dropped (off the grid, or its cell already has an item).
int MAP_plot_grid(float x, float y);
// Test seam: thinning off and no counters, as at program load.
void MAP_reset_plot_grid();
