// core/calc: point formulas of meteorology.
//
// Temperatures in kelvin, pressures in hPa, mixing ratios and specific
// humidities in g/kg, wind speeds in m/s, heights in metres, distances in
// kilometres.  Arguments and results are floats; the arithmetic inside is
// double.  No function keeps state or prints.
//
// Humidity arguments: where a function derives a vapour pressure or mixing
// ratio from a temperature (mix_ratio, spec_hum, rel_hum, virt_temp), a
// value of 100 or less is taken as that vapour pressure (hPa) or mixing
// ratio (g/kg) already, and only a value above 100 as a temperature.
//
// Invalid input gives -9999 unless stated otherwise; the inverse and
// adiabat formulas (temp_vapor_pr, temp_on_mixrat, temp_on_dryad,
// thetae_on_satad) give 0.
#pragma once

#include "zev.h"

// Saturation vapour pressure over water (Goff-Gratch); 0 below 100 K.
float vapor_pr(float t);
// Temperature at which `e` is the saturation vapour pressure; 0 for e <= 0.
float temp_vapor_pr(float e);
// Temperature at which `w` is the saturation mixing ratio at `pr`; 0 when
// either is not positive.
float temp_on_mixrat(float w, float pr);
// Mixing ratio of `temp` (humidity rule) at `pr`.  0 for a non-positive
// argument that is not -9999; -9999 when the vapour pressure reaches `pr`.
float mix_ratio(float temp, float pr);
// Specific humidity of `temp` (humidity rule) at `pr`; tests as mix_ratio.
float spec_hum(float temp, float pr);
// Relative humidity (percent) of temperature `t` and dew point `td`, each
// taken by the humidity rule.
float rel_hum(float t, float td);
// Dew point of `temp` at relative humidity `rh`, clipped to 2..100 percent.
float dew_temp(float temp, float rh);
// Potential temperature of `temp` at `pr`.
float pot_temp(float temp, float pr);
// Temperature on the dry adiabat `pot` at `pr`; 0 for invalid input.
float temp_on_dryad(float pot, float pr);
// Virtual temperature; `dewp` by the humidity rule, 0 meaning dry air.
float virt_temp(float temp, float dewp, float pr);
// Virtual potential temperature; arguments as virt_temp.
float virt_pot_temp(float temp, float dewp, float pr);
// Equivalent potential temperature of saturated air at `temp`, `pr`; 0 for
// invalid input.
float thetae_on_satad(float temp, float pr);
// Temperature on the saturated adiabat of equivalent potential temperature
// `pot` at `pr` (a bisection of 12 rounds).
float temp_on_satad(float pot, float pr);
// Pressure of the lifting condensation level of a parcel with temperature
// `ts` and dew point `tds` (both kelvin) at `ps`.
float lcl_pres(float ts, float tds, float ps);
// Temperature at the condensation level `pl` of a parcel `ts` at `ps`.
float lcl_temp(float ts, float ps, float pl);
// Convective temperature at `pr` of the mean mixing ratio `wbar` with the
// convective condensation level `pc`.
float conv_temp(float wbar, float pc, float pr);
// Equivalent potential temperature; `dewp` 0 means dry air.
float eq_pot_temp(float temp, float dewp, float pr);
// Wet-bulb temperature at `pr`; `dewp` 0 gives 0.
float wet_bulb(float temp, float dewp, float pr);
// Wet-bulb potential temperature (the wet-bulb temperature brought to
// 1000 hPa along the saturated adiabat).
float wet_bulb_pot_temp(float temp, float dewp, float pr);
// Temperature at `pr`, linear in the logarithm of pressure between (t1, p1)
// and (t2, p2); one missing temperature gives the other, equal pressures t1.
float interp_temp(float t1, float t2, float p1, float p2, float pr);
// Pressure altitude (m) of `pres` in the standard atmosphere.
float pres_alt(float pres);
// Station pressure from the altimeter setting `alt` and elevation `el` (m).
float sfc_pr_alt(float alt, float el);
// Wind-chill temperature of `temp` in wind `ws`; calm or warm air gives temp.
float wind_chill_temp(float temp, float ws);
// Wind-chill temperature of the later formula, at most `temp`.
float wind_chill_temp2(float temp, float ws);
// Wind-chill index (heat loss, W/m2); calm or warm air gives `temp` itself.
float wind_chill(float temp, float ws);
// Heat index of `temp` and dew point `dewp`.
float heat_index(float temp, float dewp);
// Humiture of `temp` and dew point `dewp`.
float humiture(float temp, float dewp);
// Temperature-humidity index, 0.55 temp + 0.2 dewp + 17.5, of the arguments
// as given (no unit conversion).
float temp_hum_index(float temp, float dewp);
// Great-circle distance (km) between two points given in degrees.
float calc_earth_dist(float lat1, float lon1, float lat2, float lon2);
