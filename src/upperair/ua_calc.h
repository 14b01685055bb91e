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

float thickness(UPA_level *lev, int num, int coord, float bottom, float top);
float lapse_rate(UPA_level *lev, int num, int coord, float bottom, float top);
float theta_lapse_rate(UPA_level *lev, int num, int coord, float bottom, float top);
float theta_pres_lapse_rate(UPA_level *lev, int num, int coord, float bottom, float top);
float static_stability(UPA_level *lev, int num, int coord, float level);
float max_temperature(UPA_level *lev, int num, int coord, float bottom, float thick);
float precip_water(UPA_level *lev, int num);
float freezing_level(UPA_level *lev, int num);
float wet_bulb_zero(UPA_level *lev, int num);
int thetae_index(UPA_level *lev, int num, THETAE_params *params);

float energy_calc(UPA_level *par1, UPA_level *par2, UPA_level *env1, UPA_level *env2);
int parcel_calc(UPA_level *lev, int num, UPA_level *blev, int coord, float bottom, float thick,
                PARCEL_params *params);
float pr_ccl(UPA_level *lev, int num, int coord, float bottom, float thick, float *Wbar);
float cap_strength(UPA_level *lev, int num, int coord, float bottom, float thick);

float lifted_index(UPA_level *lev, int num, int coord, float bottom, float thick, float top);
float total_totals(UPA_level *lev, int num);
float vertical_totals(UPA_level *lev, int num);
float cross_totals(UPA_level *lev, int num);
float k_index(UPA_level *lev, int num);
float sweat_index(UPA_level *lev, int num);
float energy_index(UPA_level *lev, int num);

int helicity(UPA_level *lev, int num, int coord, float bottom, float top, WIND *storm, HELICITY_params *windp);
int shear_layer(UPA_level *lev, int num, int coord, float bottom, float top, WIND *storm, SHEAR_params *windp);
int bulk_richardson(UPA_level *lev, int num, int coord, float bottom, float cape, float *brn, float *shear);
float energy_helicity(UPA_level *lev, int num, int coord, float bottom, WIND *storm, float cape);
