// satellite/sat_tran: satellite navigation (image pixels to latitude and
// longitude and back) and the date, time and angle conversions it uses.
#pragma once

#include "mcidas.h"

// ---- navigation ----

// Installs the navigation of `area` by its navigation type text: "GOES"
// installs the spin-scan navigation from `area->navg`, "GVAR" the GVAR
// navigation from `area->navgv`; any other type only sets the image grid
// (lcor, ecor, lres, eres) from the directory and keeps the installed
// navigation.  Returns 0; -1 (with a message) when `area` has no directory
// or its "GOES" or "GVAR" block is missing or cannot be navigated, and then
// no navigation is installed.
int AREA_init(MC_area *area);

// One transform with the installed navigation.  type 1: satellite line and
// element (*lin, *ele) to *lat, *lon; type 2: *lat, *lon to satellite *lin,
// *ele; type 3: the sub-satellite point into *lat, *lon (spin-scan also
// gives the nadir's line and element in *lin, *ele).  Latitudes in degrees,
// longitudes in degrees east.  Spin-scan returns 0 done; -1 when a type-1
// line of sight misses the earth or a type-2 point is not visible (-9999 in
// both outputs); a visible type-2 point outside the scan gets -9999 in both
// outputs and 0.  GVAR returns 0 in every case: only -9999 in both outputs
// tells a point off the earth or not visible.  With no navigation installed
// nothing is written and the result is 0.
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

// ---- package projections ----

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

// ---- GVAR navigation ----
// Instrument coordinates are lines and pixels of the imager (index 0) or
// the sounder (index 1); angles in radians unless the name says degrees.

// Restores the instrument table to its defaults and, when all four nadir
// values are non-zero, sets the elevation and scan bounds of instrument
// `instr` from the north-south and east-west nadir cycle and increment.
// An `instr` other than 0 or 1 only restores the table.  Returns 0.
int set_gvar_con(int instr, int nadnsc, int nadnsi, int nadewc, int nadewi);

// Evaluates the installed orbit and attitude set at its image time: the
// satellite position, the instrument-to-earth rotation and the
// misalignments every pixel of the image uses.  Returns 0.
int GVAR_init();

// One attitude angle of a series at orbit angle `wa` and `te` minutes after
// the start of the exponential terms.  Series counts outside 0..15 and
// 0..4 are taken as their nearest bound.
double gatt(ang_wds parms, double wa, double te);

// Fills `words` from the 55 block words of one series (angles radians x
// 10000000, the time constant minutes x 100).  Counts outside 0..15 and
// 0..4 are clamped.  Returns 0.
int gatt_init(ang_wds *words, int *data);

// at = a x (the attitude matrix of roll, pitch and yaw).  Returns 0.
int inst2e(double roll, double pitch, double yaw, double a[3][3], double at[3][3]);

// Elevation and scan angles to geodetic latitude and longitude (radians).
// Returns 0 on the earth, 1 off it (lat, lon -9999).
int lpoint(float elev, float scan, float *lat, float *lon);

// Geodetic latitude and longitude (radians) to elevation and scan angles.
// Returns 0 when visible, 1 when not (elev, scan -9999).
int gpoint(float lat, float lon, float *elev, float *scan);

// Elevation angle of a line and scan angle of a pixel of instrument
// `instr`; -9999 for an unknown instrument.
double elev_line(int instr, double line);
double scan_angle(int instr, double pixel);

// Instrument line and pixel of an elevation and scan angle, for the
// installed instrument.  Returns 0.
int elev_scan2line_pix(float elev, float scan, float *line, float *elem);

// AREA satellite line and element to latitude and longitude in degrees
// (the sounder's AREA counts ten per instrument line and pixel).  Returns
// 0, or -1 off the earth with -9999 in both outputs.
int sat2earth(float line, float elem, float *lat, float *lon);

// Latitude and longitude in degrees to AREA satellite line and element.
// Returns 0, or -1 for a latitude beyond the poles or a point the
// satellite cannot see, with -9999 in both outputs.
int earth2sat(float lat, float lon, float *line, float *elem);

// Elevation angle of one line and scan angle of one pixel of the installed
// instrument (radians per line and per pixel).
double elev_delta();
double scan_delta();

// ---- GVAR orbit and attitude records ----

// Reads a 1712-byte orbit and attitude record (big-endian Gould floating
// point) from the position of `ifile` and installs it as the GVAR
// navigation of the imager, the series applied, evaluated at the record's
// image time.  The environment variable "GVARCON" ("N,E") replaces the
// north-south and east-west nadir increments.  Returns 1, or 0 when the
// record is not all there; then the navigation is left as it was.  Selects
// big-endian reading for the process.
int GVAR_read(FILE *ifile);

// Reads one 220-byte attitude series.  Returns 0, or -1 (and `words`
// unchanged) when the file ends first.
int GVAR_gatt_read(ang_wds *words, FILE *ifile);

// Reads one word with fread_long_swap and stores its Gould value.  Returns
// 0, or -1 at the end of the file (*f unchanged).
int fread_gould_float(float *f, FILE *ifile);

// The value of a Gould floating-point word (base 16, excess-64 exponent,
// 24-bit fraction; negative numbers are two's complements of the word).
float gould_float(int i);
