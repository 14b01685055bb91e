// upperair/ua_calc: the records of the sounding analysis, the sounding
// variables and their value at one level, and the layer means.
//
// Soundings are arrays of UPA_level in record units (mb, m, C, degrees,
// knots): temperature soundings by decreasing pressure, wind soundings by
// increasing height.  -9999 is missing, compared exactly.  Temperatures are
// handed to the formulas in kelvin (a missing one stays -9999); wind
// arithmetic goes through wind2vect and vect2wind.  `coord` is a vertical
// coordinate of ua_interp (1 the analysis surface, pressure, height or
// potential temperature); `bottom` and `top` are values of it.  The
// operations read the soundings only and fill caller-owned records.
#pragma once

#include "zev.h"

// One wind: direction it blows from (degrees), speed (knots).
struct WIND {
    float dir;
    float spd;
};

// A lifted-parcel ascent.
struct PARCEL_params {
    float Satad;   // K: equivalent potential temperature of the saturated adiabat above the LCL
    float plcl;    // mb: lifting condensation level
    float tlcl;    // K: temperature at the LCL
    float cap;     // C: largest environment-minus-parcel temperature below 500 mb
    float lfc;     // mb: level of free convection; -1 none
    float el;      // mb: equilibrium level
    float mpl;     // mb: maximum parcel level
    float Bel;     // J/kg: net energy at the EL
    float Bmpl;    // J/kg: net energy at the MPL
    float Bplus;   // J/kg: positive buoyant energy (CAPE)
    float Bminus;  // J/kg: negative energy below the LFC (CIN), positive
    float wmax;    // m/s: maximum updraft sqrt(2 Bplus)
};

// Storm-relative helicity of a layer.
struct HELICITY_params {
    float dir_shr;   // degrees: turning of the storm-relative wind, -180..180
    float pos_hel;   // m2/s2: positive contributions
    float neg_hel;   // m2/s2: negative and zero contributions
    float tot_hel;   // m2/s2: pos_hel + neg_hel
    float ave_hel;   // m/s2: tot_hel per metre of counted depth
    float rel_hel;   // ratio: streamwise over total shear vorticity
    float hor_vort;  // 1/s: mean shear vorticity per step
    float stm_vort;  // 1/s: mean streamwise part per step
};

// Wind shear of a layer.
struct SHEAR_params {
    float pos_shr;  // 1/s: veering steps
    float neg_shr;  // 1/s: the other steps
};

// The equivalent potential temperature index.
struct THETAE_params {
    float index;  // K: largest decrease within one layer based at 700 mb or below
    float base;   // mb
    float top;    // mb
    float max;    // K
    float maxp;   // mb
    float min;    // K
    float minp;   // mb
};

// All results of one station's analysis.
struct THERM_values {
    int wmo;                   // WMO station number
    float lat, lon;            // degrees
    float elev;                // m
    float plcl;                // mb
    float tlcl;                // K
    float frz;                 // mb: freezing level
    float wb0;                 // mb: wet-bulb zero
    float lapse57;             // C/km: 700 to 500 mb
    float max_t;               // C
    float precip;              // inches: precipitable water
    float mean_rh;             // %: surface to 500 mb
    float thick;               // m: 1000 to 500 mb
    THETAE_params thetae;
    float ccl;                 // mb: convective condensation level
    float wbar;                // g/kg: its mixing ratio
    float ct;                  // K: convective temperature
    float li;                  // C: lifted index
    float cap;                 // C
    float si;                  // C: Showalter index
    float tt;                  // C: total totals
    float k;                   // C: K index
    float sweat;
    float ei;                  // energy index
    UPA_level par_lev;         // starting level of the parcel
    PARCEL_params parcel;
    HELICITY_params helicity;  // surface to 3000 m above it
    SHEAR_params shear;        // surface to 3000 m above it
    float brn;                 // bulk Richardson number
    float bshear;              // m/s: bulk shear
    float ehi;                 // energy-helicity index
};

// Sounding variable codes (variable_calc) and, by name, mean_value's
// variables.
enum UPA_var_type : int {
    UPA_VAR_TEMP = 1,     // "temp": t, C
    UPA_VAR_DEWP = 2,     // "dewp": td, C
    UPA_VAR_RHUM = 3,     // "rhum": relative humidity, %
    UPA_VAR_THETA = 4,    // "theta": potential temperature, K
    UPA_VAR_DEWD = 5,     // "dewd": dew-point depression, C
    UPA_VAR_MRAT = 6,     // "mrat": mixing ratio, g/kg
    UPA_VAR_SHUM = 7,     // "shum": specific humidity, g/kg
    UPA_VAR_VPRES = 8,    // "vpres": vapour pressure, mb
    UPA_VAR_WETBLB = 9,   // "wetblb": wet-bulb temperature, K
    UPA_VAR_THETAW = 10,  // "thetaw": wet-bulb potential temperature, K
    UPA_VAR_THETAE = 11,  // "thetae": equivalent potential temperature, K
    UPA_VAR_THETAV = 12,  // "thetav": virtual potential temperature, K
    UPA_VAR_VTEMP = 14,   // "vtemp": virtual temperature, K
    UPA_VAR_HGHT = 15,    // "hght" and "hag": the stored height, m
    UPA_VAR_PRES = 16     // "pres": p, mb
};

// Value of variable `type` (UPA_var_type) at *lev; -9999 for any other code
// or when an input it needs is missing.  Reads the level only.
float variable_calc(int type, UPA_level *lev);

// Mean of the variable named `val` over the temperature sounding from
// `bottom` to `top`, weighted by ln p over the levels with a temperature;
// without a distinct top the value at the bottom.  -9999 for an unknown
// name, no levels, a sounding starting above 500 mb, a missing bottom or
// nothing averaged.
float mean_value(char *val, UPA_level *lev, int num, int coord, float bottom, float top);
// Mean mixing ratio (g/kg) into *Wbar and potential temperature (K) into
// *Obar of the layer, each divided by the whole layer's ln p depth (missing
// stretches count as 0).  The top counts in pressure when coord is 1.  0.
int layer_parcel_mean(UPA_level *lev, int num, int coord, float bottom, float top, float *Wbar, float *Obar);
// Mean wind of the layer into *wind: direction of the mean vector, speed
// the mean scalar speed.  1 when the mean reaches the top, 0 when it does
// not or nothing was averaged (wind missing), -1 for a top below the bottom
// or no levels (wind missing).
int layer_wind_mean(UPA_level *lev, int num, int coord, float bottom, float top, WIND *wind);

// ---- Layer quantities, parcel analysis, stability indices, wind shear ----
// All read the sounding only; -9999 where an input they need is missing.

// |h(top) - h(bottom)| (m) of the ends interpolated with coord.
float thickness(UPA_level *lev, int num, int coord, float bottom, float top);
// -(t_top - t_bottom) / (h_top - h_bottom), C per m; -9999 without both
// temperatures and heights or for equal heights.
float lapse_rate(UPA_level *lev, int num, int coord, float bottom, float top);
// (theta_top - theta_bottom) / (h_top - h_bottom), K per m.
float theta_lapse_rate(UPA_level *lev, int num, int coord, float bottom, float top);
// (theta_top - theta_bottom) / (p_bottom - p_top), K per mb.
float theta_pres_lapse_rate(UPA_level *lev, int num, int coord, float bottom, float top);
// Static stability at `level` over the coordinate's default layer about it
// (20 mb below, 10 mb above in pressure).
float static_stability(UPA_level *lev, int num, int coord, float level);
// Temperature (K) at the bottom of the level `thick` above it brought down
// its dry adiabat.
float max_temperature(UPA_level *lev, int num, int coord, float bottom, float thick);
// Precipitable water (inches) of the levels with a dew point; -9999 for
// three levels or fewer, a first level above 500 mb or no dew point among
// the three lowest.
float precip_water(UPA_level *lev, int num);
// Pressure (mb) of the first 0 C crossing of the temperature; -1 when the
// lowest temperature below 500 mb is already below 0.
float freezing_level(UPA_level *lev, int num);
// Pressure (mb) of the first 0 C crossing of the wet-bulb temperature; -1
// when the lowest level with temperature and dew point is below 0.
float wet_bulb_zero(UPA_level *lev, int num);
// Largest theta-e decrease of a layer based at 700 mb or below into
// *params; 0, or -1 when there is none (params then holds the extremes, or
// all -9999 without a level with temperature and dew point).
int thetae_index(UPA_level *lev, int num, THETAE_params *params);

// Buoyant energy (J/kg) of one layer of an ascent, parcel par1 to par2 in
// environment env1 to env2; 0 when a temperature or environment height is
// missing.
float energy_calc(UPA_level *par1, UPA_level *par2, UPA_level *env1, UPA_level *env2);
// Lifts a parcel from `bottom` (the level *blev when its p is present, the
// mean of `thick` above the bottom when thick > 0, else the sounding at the
// bottom) into *params; a non-null blev without pressure receives the
// starting parcel.  1, or 0 for no levels or a missing bottom.
int parcel_calc(UPA_level *lev, int num, UPA_level *blev, int coord, float bottom, float thick,
                PARCEL_params *params);
// Convective condensation level (mb) of the bottom's (or the layer's mean)
// mixing ratio, written to *Wbar; 0 for one level, -1 when the line never
// meets the sounding, -9999 when unusable.
float pr_ccl(UPA_level *lev, int num, int coord, float bottom, float thick, float *Wbar);
// Largest environment-minus-parcel temperature (C) from the LCL up to
// 500 mb of the bottom's (or the layer's mean) parcel.
float cap_strength(UPA_level *lev, int num, int coord, float bottom, float thick);

// Environment minus parcel temperature (C) at `top` of a parcel from the
// bottom (the layer's mean when thick > 0); -9999 for a first level above
// 500 mb or an end without temperature.
float lifted_index(UPA_level *lev, int num, int coord, float bottom, float thick, float top);
// T850 + Td850 - 2 T500.
float total_totals(UPA_level *lev, int num);
// T850 - T500.
float vertical_totals(UPA_level *lev, int num);
// Td850 - T500.
float cross_totals(UPA_level *lev, int num);
// (T850 - T500) + Td850 - (T700 - Td700).
float k_index(UPA_level *lev, int num);
// Severe weather threat index of the 850 and 500 mb temperatures, dew
// point and winds.
float sweat_index(UPA_level *lev, int num);
// Static energy at 500 mb minus that at 850 mb (negative unstable).
float energy_index(UPA_level *lev, int num);

// Storm-relative helicity of the wind sounding from bottom to top in 100 m
// steps into *windp.  1; 0 with the top taken from the last wind level or
// from bottom + (top - bottom) in height, or nothing done (fewer than two
// levels, a first level above 5000 m, no storm motion: all fields -9999);
// -1 without a bottom height (or a top height outside the height class).
int helicity(UPA_level *lev, int num, int coord, float bottom, float top, WIND *storm, HELICITY_params *windp);
// Veering and backing shear (1/s) of the layer in 500 m steps into *windp;
// storm may be NULL.  Results as helicity.
int shear_layer(UPA_level *lev, int num, int coord, float bottom, float top, WIND *storm, SHEAR_params *windp);
// Bulk shear (m/s) of the 0-6000 m over the 0-500 m mean wind into *shear
// and cape / (shear^2 / 2) into *brn (-9999 without CAPE); 0, -1 when the
// means cannot be formed.
int bulk_richardson(UPA_level *lev, int num, int coord, float bottom, float cape, float *brn, float *shear);
// Positive 0-2000 m helicity times cape over 160000.
float energy_helicity(UPA_level *lev, int num, int coord, float bottom, WIND *storm, float cape);
