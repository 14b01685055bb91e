// satellite/sat_tran: satellite navigation (image pixels to latitude and
// longitude and back) and the date, time and angle conversions it uses.
#pragma once

#include "mcidas.h"

// ---- navigation ----

// Installs the navigation of `area` by its navigation type text: "GOES"
// installs the spin-scan navigation from `area->navg`; any other type only
// sets the image grid (lcor, ecor, lres, eres) from the directory and keeps
// the installed navigation.  Returns 0; -1 (with a message) when `area` has
// no directory or its "GOES" block cannot be navigated, and then no
// navigation is installed.
int AREA_init(MC_area *area);

// One transform with the installed navigation.  type 1: satellite line and
// element (*lin, *ele) to *lat, *lon; type 2: *lat, *lon to satellite *lin,
// *ele; type 3: the sub-satellite point into *lat, *lon (and the nadir's
// line and element into *lin, *ele).  Latitudes in degrees, longitudes in
// degrees east.  Returns 0 done; -1 when a type-1 line of sight misses the
// earth or a type-2 point is not visible (-9999 in both outputs).  A visible
// type-2 point outside the scan gets -9999 in both outputs and 0.  With no
// navigation installed nothing is written and the result is 0.
int AREA_tran(int type, float *lat, float *lon, float *lin, float *ele);

// Image to satellite coordinates (type 1) or satellite to image coordinates
// (any other type); both from 1, image line 1 being satellite line lcor.
// The two directions are exact inverses.  A -9999 input, or a zero
// resolution for the image direction, gives -9999 in both outputs.
// Returns 0.
int AREA_line_elem(int type, float ilin, float iele, float *olin, float *oele);

// Replaces the image grid (first satellite line and element, satellite
// lines and elements per image pixel); the navigation is untouched.
// Returns 0.
int AREA_set_res(float ilcor, float iecor, float ilres, float ieres);

// Satellite position in km at *sattim: earth-fixed when coord is 0, in the
// celestial frame otherwise.  With no spin-scan navigation installed the
// position is the zero vector.  Returns 0.
int AREA_pos(datim *sattim, int coord, pt *sat);

// Test seam: drops the installed navigation and the image grid, as at
// program start.
void AREA_reset();

// ---- date, time and angle conversions ----

// Days in the two-digit year `year` (50..99 are 1950..1999, below 50 2000..).
int numyr(int year);
// Days from date1 to date2 (YYDDD; years 100..199 also read as 2000..2099).
int numdy(int date1, int date2);
// Minutes from (date1, time1 hours) to (date2, time2 hours).
double timdif(int date1, double time1, int date2, double time2);
// Minutes since 1950-01-01 0 h of a BCD time code (two words, host order).
double time50(const unsigned int epoch[2]);
// Minutes since 1950-01-01 0 h of a four-digit year, day of year and time.
double timex(int year, int day, int hour, int min, float sec);
// type 1: YYMMDD to YYDDD; any other type: YYDDD to YYMMDD.
int mdcon(int type, int date);
// Packed +-DDDMMSS (or HHMMSS) to degrees (or hours).
double int2deg(int ang);
// Degrees (or hours) to the packed form, rounded to the nearest second.
int deg2int(double ang);
// type 1: geodetic to geocentric latitude; other: geocentric to geodetic.
double geolat(int type, double lat);
// type 1: cartesian to spherical; other types do nothing.  Returns 0.
int sphere_cvt(int type, pt *pnt, sp_pt *sph_pnt);
// Nearest integer, halves away from zero.
int rnd(double x);

// stand-in declarations (owner module not built yet)
// Elevation angle per instrument line and scan angle per instrument pixel
// of the installed GVAR instrument, radians.
double elev_delta();
double scan_delta();
