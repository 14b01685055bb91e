// upperair/thm_tool: the thermodynamic analysis of one station.  A single
// process-wide state holds the merged temperature sounding (by decreasing
// pressure), the merged wind sounding (by increasing height), the surface,
// tropopause, maximum-wind and parcel levels, the storm motion and the
// results record.  A report becomes the merged soundings through
// UPA_merge_report (or a saved table through THERM_read_raw), both ending in
// THERM_set_data; THERM_calc fills the results; the printers and
// THERM_out_raw read them.
//
// Message levels of the printed pages: indices 0x4000 / 0x8000, parcel
// 0x10000 / 0x20000, wind parameters 0x40000 / 0x80000, level table 0x1000 /
// 0x2000, wind and storm tables 0x100000 / 0x200000 / 0x400000.
#pragma once

#include "zev.h"

struct WIND;          // upperair/ua_calc.h
struct THERM_values;  // upperair/ua_calc.h

// Levels of each merged-sounding buffer of the state.
constexpr int THERM_MAX_LEVELS = 300;

// ---- state accessors ----

// The station identifier becomes `str` (at most 19 characters), the WMO
// number of the results `val`, and the file-name key 'i' the identifier.  0.
int THERM_set_id(char *str, int val);
char *THERM_get_id();
int THERM_get_wmo();
// The date of the analysed sounding: *date, or for NULL the date of the
// current file (FILE_get_date).  0.
int THERM_set_date(Date *date);
int THERM_set_storm(WIND *wind);
WIND THERM_get_storm();
UPA_level *THERM_get_SM();
int THERM_get_SM_num();
UPA_level *THERM_get_WM();
int THERM_get_WM_num();
// Addresses of the surface, tropopause, maximum-wind and parcel levels
// (all six fields missing until an analysis sets them).  Coordinate 1 of
// the interpolation reads the surface.
UPA_level *THERM_get_sfc();
UPA_level *THERM_get_trop();
UPA_level *THERM_get_mwnd();
UPA_level *THERM_get_parcel();
// Copy *lev into the tropopause / maximum-wind level.  0.
int THERM_set_trop(UPA_level *lev);
int THERM_set_mwnd(UPA_level *lev);
// The surface in the coordinate of level type `ltype`: its height for 103
// and 104, its potential temperature for 113 and 114, its pressure for
// every other type.
float THERM_get_sfc_level(int ltype);
// UPA_interp_levels on the merged temperature / wind sounding.
int UPA_sm_interp(int coord, float *values, UPA_level *result, int num_result);
int UPA_wm_interp(int coord, float *values, UPA_level *result, int num_result);
// Sets wmo and lat, lon, elev, plcl, precip, thick, li, si, tt, k and sweat
// missing; every other field is left as it is.  0.
int THERM_init_values(THERM_values *values);
THERM_values *THERM_get_values();

// ---- driver ----

// Merges the report into the temperature and wind soundings of the state
// (a missing elevation is looked up in the station file "upa.cty"), fills
// heights, pressures and the winds of the temperature levels, copies the
// filled surface, tropopause and maximum-wind heights back into the report
// and ends in THERM_set_data.  1 done; 0 when no temperature level results
// (the rest of the previous state stays).
int UPA_merge_report(UPA_report *report);
// Each level of sm without a wind direction takes the wind of the wind
// sounding interpolated in pressure at its pressure (missing where the
// wind sounding does not reach).  0.
int UPA_calc_wind(UPA_level *sm, int sm_num, UPA_level *wm, int wm_num);
// Installs the caller's arrays as the merged soundings (they must hold
// THERM_MAX_LEVELS levels for the next merge), reads the options, resets
// the results (THERM_init_values), takes the surface from the temperature
// sounding at pressure `pr` and computes the 0-6000 m mean wind and the
// storm motion (mean + 30 degrees, 0.75 x speed).  0.
int THERM_set_data(float pr, UPA_level *smi, int smi_num, UPA_level *wmi, int wmi_num);
// The mean wind and storm motion again.  0.
int THERM_calc_storm();
// The analysis words of the resource "plot_param": "page", "nopage" and
// the parcel choice "par[=sfc|=maxt|=layer:N|=P[:T[:TD]]]".  0.
int THERM_param();

// ---- indices ----

// Every index, level and parcel quantity of the analysed sounding into the
// results record, and the parcel's starting level into the parcel level.  0.
int THERM_calc();
// Prints the sounding variables and indices with their risk texts and the
// parcel indices, in three pages.  0.
int THERM_indices();

// ---- tables ----

// The level table of the temperature sounding with the tropopause and
// maximum-wind rows.  0.
int THERM_sig_table();
// The wind table of the wind sounding with storm-relative columns.  0.
int THERM_wind_table();
// Mean wind, storm motion, shear, helicity, vorticity, energy-helicity
// index and bulk Richardson number.  0.
int THERM_wind();
// Mean wind, inflow, shear, helicity and vorticity for depths from 500 to
// 6000 m above the surface.  0.
int THERM_storm_table();

// ---- point-data tables ----

// Writes the analysed sounding as a point-data table named by the "out_file"
// words (convention "upa_snd" by default) and the analysis date.  1
// written; 0 when the file does not open (reported).
int THERM_out_raw();
// Reads a sounding table into the state and ends in THERM_set_data.  0;
// -1 (reported) when the table holds no temperature level.  Ends the
// program with status 10 when the file does not open.
int THERM_read_raw(char *filename);

// Test seam: back to the start state (no soundings, every level and result
// missing, parcel choice 2 over 100 mb, empty identifier, missing date).
void THERM_reset();
