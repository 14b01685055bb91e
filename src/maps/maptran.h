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
// projection is installed again afterwards; 0.
int MAP_domain_tran(Domain *domain1, Domain *domain2, float x1, float y1,
                    float *x2, float *y2);

// Plane point reached from (xi, yi) by going rad km towards dir (degrees
// clockwise from north); the result of the final MAP_tran.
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

// Test seam: puts the module back in its state at program load.
void MAP_reset_state();

// stand-in declarations (owner module not built yet)
// Plot-grid thinning limit (the plot parameter "plt_grid").
int MAP_set_plot_limit(int val);
// end stand-in declarations
