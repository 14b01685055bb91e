// Point formulas of meteorology: saturation vapour pressure (Goff-Gratch)
// and its inverse, humidity measures, potential, virtual and equivalent
// temperatures, the dry and saturated adiabats, the lifting condensation
// level, wet-bulb quantities, comfort indices, pressure altitude in the
// standard atmosphere, interpolation in log pressure and great-circle
// distance.
//
// Arguments and results are floats and every intermediate is double; where
// one formula is built on another it goes through the other's float result,
// so that a composed value equals the one the caller would get step by step.
// The grid calculator and the sounding analysis call these once per point:
// nothing here allocates, prints or keeps state.
#include "core/calc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kappa = 0.286;          // potential-temperature exponent
constexpr double p_ref = 1000;           // its reference pressure, hPa
constexpr double eps_gkg = 622;          // mixing-ratio factor, g/kg
constexpr double t_zero = 273.15;        // 0 Celsius in kelvin
constexpr double satad = -2.6518986;     // saturated-adiabat factor
constexpr double deg2rad = 0.017453292519943334;
constexpr double earth_radius = 63.713;  // map-plane units of 100 km
constexpr double ln10 = 2.302585092994046;

// The humidity rule: 100 or less is a vapour pressure (or mixing ratio)
// already, above 100 a temperature.
constexpr float humidity_limit = 100;

double pow10(double x) { return std::exp(x * ln10); }

double fahrenheit(double k) { return 32 + 9 * (k - t_zero) / 5; }
double kelvin(double f) { return t_zero + 5 * (f - 32) / 9; }

// Temperature of saturation vapour pressure e > 0.
double inverse_vapor(double e)
{
    const double d = std::pow(e, 0.0915) - 1.2035;
    return pow10(0.0498646455 * std::log10(e) + 2.4082965) - 7.08475 + 38.9114 * d * d;
}

// (1000 / pr)^0.286 for pr > 0.
double exner_inv(double pr) { return std::pow(p_ref / pr, kappa); }

// Vapour pressure of a humidity argument by the humidity rule.
double humidity_vapor(float h) { return h <= humidity_limit ? h : vapor_pr(h); }

}  // namespace

float vapor_pr(float t)
{
    if (t < 0) return MISSING_F;
    if (t < 100) return 0;
    const double x = t;
    const double l = 23.832241 - 5.02808 * std::log10(x) - 1.3816e-7 * pow10(11.344 - 0.0303998 * x) +
                     8.132801e-3 * pow10(3.49149 - 1302.8844 / x) - 2949.076 / x;
    return static_cast<float>(pow10(l));
}

float temp_vapor_pr(float e)
{
    if (e <= 0) return 0;
    return static_cast<float>(inverse_vapor(e));
}

float temp_on_mixrat(float w, float pr)
{
    if (w <= 0 || pr <= 0) return 0;
    return static_cast<float>(inverse_vapor(static_cast<double>(w) * pr / (eps_gkg + w)));
}

float mix_ratio(float temp, float pr)
{
    if (temp == MISSING_F || pr == MISSING_F) return MISSING_F;
    if (temp <= 0 || pr <= 0) return 0;
    const double e = humidity_vapor(temp);
    // Vapour at or above the total pressure has no mixing ratio.
    if (e >= pr) return MISSING_F;
    return static_cast<float>(eps_gkg * e / (pr - e));
}

float spec_hum(float temp, float pr)
{
    if (temp == MISSING_F || pr == MISSING_F) return MISSING_F;
    if (temp <= 0 || pr <= 0) return 0;
    return static_cast<float>(eps_gkg * humidity_vapor(temp) / pr);
}

float rel_hum(float t, float td)
{
    if (t <= 0 || td <= 0) return MISSING_F;
    const double et = humidity_vapor(t);
    if (et == 0) return MISSING_F;
    return static_cast<float>(100 * humidity_vapor(td) / et);
}

float dew_temp(float temp, float rh)
{
    if (rh == MISSING_F || temp <= 0) return MISSING_F;
    const double r = std::clamp(static_cast<double>(rh), 2.0, 100.0);
    return temp_vapor_pr(static_cast<float>(vapor_pr(temp) * r / 100));
}

float pot_temp(float temp, float pr)
{
    if (pr <= 0 || temp <= 0) return MISSING_F;
    return static_cast<float>(temp * exner_inv(pr));
}

float temp_on_dryad(float pot, float pr)
{
    if (pot <= 0 || pr <= 0) return 0;
    return static_cast<float>(pot * std::pow(pr / p_ref, kappa));
}

float virt_temp(float temp, float dewp, float pr)
{
    if (temp <= 0 || dewp < 0 || pr < 0) return MISSING_F;
    if (dewp == 0) return temp;
    const float w = dewp <= humidity_limit ? dewp : mix_ratio(dewp, pr);
    if (w == MISSING_F) return MISSING_F;
    return static_cast<float>(temp * (1 + 0.609 * w / 1000));
}

float virt_pot_temp(float temp, float dewp, float pr)
{
    if (temp <= 0 || dewp < 0 || pr < 0) return MISSING_F;
    if (dewp == 0) return pot_temp(temp, pr);
    // No potential temperature at zero pressure (pot_temp says the same).
    if (pr == 0) return MISSING_F;
    const float tv = virt_temp(temp, dewp, pr);
    if (tv == MISSING_F) return MISSING_F;
    return static_cast<float>(tv * exner_inv(pr));
}

float thetae_on_satad(float temp, float pr)
{
    if (temp <= 0 || pr <= 0) return 0;
    const float w = mix_ratio(temp, pr);
    if (w == MISSING_F) return 0;
    return static_cast<float>(temp * exner_inv(pr) / std::exp(satad * w / temp));
}

float temp_on_satad(float pot, float pr)
{
    if (pot <= 0 || pr <= 0 || pr > 2000) return MISSING_F;
    // pot_temp(t, pr) is t times this factor; computed once for the search.
    const double k = exner_inv(pr);
    float t = 253.16f;
    double step = 120;
    for (int round = 0; round < 12; round++) {
        const float w = mix_ratio(t, pr);
        step /= 2;
        // Vapour beyond the total pressure: far too warm, go down.
        bool up = false;
        if (w != MISSING_F) {
            const float theta = static_cast<float>(t * k);
            const double r = pot * std::exp(satad * w / t) - theta;
            if (r * r < 2e-5) return t;
            up = r > 0;
        }
        t = static_cast<float>(up ? t + step : t - step);
    }
    return t;
}

float lcl_pres(float ts, float tds, float ps)
{
    if (ts <= 100 || tds <= 100 || ps <= 0 || ps > 1100) return MISSING_F;
    const float w = mix_ratio(tds, ps);
    // A dew point whose vapour pressure reaches the pressure: no parcel.
    if (w == MISSING_F) return MISSING_F;
    const float theta = pot_temp(ts, ps);
    float p = ps;
    for (int corrections = 0;; corrections++) {
        const double d = static_cast<double>(temp_on_mixrat(w, p)) - temp_on_dryad(theta, p);
        if (d * d <= 1e-4 || corrections == 8) return p;
        p = static_cast<float>(p * std::exp2(0.02 * d));
    }
}

float lcl_temp(float ts, float ps, float pl) { return temp_on_dryad(pot_temp(ts, ps), pl); }

float conv_temp(float wbar, float pc, float pr)
{
    return temp_on_dryad(pot_temp(temp_on_mixrat(wbar, pc), pc), pr);
}

float eq_pot_temp(float temp, float dewp, float pr)
{
    if (temp <= 0 || dewp < 0 || pr < 0) return MISSING_F;
    if (dewp == 0) return pot_temp(temp, pr);
    const float pl = lcl_pres(temp, dewp, pr);
    return thetae_on_satad(lcl_temp(temp, pr, pl), pl);
}

namespace {

// Wet-bulb temperature of the parcel brought down its saturated adiabat to
// `pr_end`.
float wet_bulb_at(float temp, float dewp, float pr, float pr_end)
{
    if (temp <= 0 || dewp < 0 || pr < 0) return MISSING_F;
    if (dewp == 0) return 0;
    const float pl = lcl_pres(temp, dewp, pr);
    return temp_on_satad(thetae_on_satad(lcl_temp(temp, pr, pl), pl), pr_end);
}

}  // namespace

float wet_bulb(float temp, float dewp, float pr) { return wet_bulb_at(temp, dewp, pr, pr); }

float wet_bulb_pot_temp(float temp, float dewp, float pr)
{
    return wet_bulb_at(temp, dewp, pr, static_cast<float>(p_ref));
}

float interp_temp(float t1, float t2, float p1, float p2, float pr)
{
    if (p1 <= 0 || p2 <= 0) return MISSING_F;
    if (t1 == MISSING_F && t2 == MISSING_F) return MISSING_F;
    if (t1 == MISSING_F) return t2;
    if (t2 == MISSING_F) return t1;
    if (p1 == p2) return t1;
    if (pr <= 0) return MISSING_F;
    return static_cast<float>(t1 + (static_cast<double>(t2) - t1) * std::log(static_cast<double>(pr) / p1) /
                                       std::log(static_cast<double>(p2) / p1));
}

float pres_alt(float pres)
{
    if (pres <= 0) return MISSING_F;
    if (pres < 226.32f) return static_cast<float>(11000 + 6341.62 * std::log(226.32 / pres));
    return static_cast<float>((288.15 - 288.15 * std::pow(pres / 1013.25, 0.190263)) / 0.0065);
}

float sfc_pr_alt(float alt, float el)
{
    if (alt <= 0 || el == MISSING_F) return MISSING_F;
    const double ratio = (288.15 - 0.0065 * el) / 288.15;
    // Above the top of the standard atmosphere (44 km) there is no pressure.
    if (ratio <= 0) return MISSING_F;
    return static_cast<float>(alt * std::pow(ratio, 5.2558));
}

namespace {

// Calm (below 2 m/s) or warm (above 33 C) air has no wind chill.
bool no_chill(float temp, float ws) { return ws < 2 || temp > 306.15f; }

}  // namespace

float wind_chill_temp(float temp, float ws)
{
    if (temp < 0 || ws < 0) return MISSING_F;
    if (no_chill(temp, ws)) return temp;
    const double w = std::min(ws, 26.0f);
    return static_cast<float>(306.15 - (0.474266 + 0.453843 * std::sqrt(w) - 0.0453843 * w) * (306.15 - temp));
}

float wind_chill_temp2(float temp, float ws)
{
    if (temp < 0 || ws < 0) return MISSING_F;
    const double t = temp;
    const double chill = 0.6215 * t + 116.514 + std::pow(static_cast<double>(ws), 0.16) * (0.4863 * t - 146.774);
    return static_cast<float>(std::min(t, chill));
}

float wind_chill(float temp, float ws)
{
    if (temp < 0 || ws < 0) return MISSING_F;
    if (no_chill(temp, ws)) return temp;
    const double w = std::min(ws, 26.0f);
    return static_cast<float>(1.1627 * (10.45 + 10 * std::sqrt(w) - w) * (306.15 - temp));
}

float heat_index(float temp, float dewp)
{
    if (temp < 0 || dewp < 0 || dewp > temp) return MISSING_F;
    const double et = vapor_pr(temp);
    // Below 100 K there is no vapour pressure to relate to.
    if (et == 0) return MISSING_F;
    const double t = fahrenheit(temp);
    const double rh = 100 * vapor_pr(dewp) / et;
    const double simple = 60.8 + 1.2 * (t - 68) + 0.0936 * rh;
    if (simple < 77) return static_cast<float>(kelvin(simple));
    const double t2 = t * t, t3 = t2 * t, r2 = rh * rh, r3 = r2 * rh;
    const double h = 16 + 0.185212 * t + 5.37941 * rh - 0.100254 * t * rh + 0.00941695 * t2 + 0.00728898 * r2 +
                     0.000345372 * t2 * rh - 0.000814971 * t * r2 + 1.02102e-5 * t2 * r2 - 3.8646e-5 * t3 +
                     2.91583e-5 * r3 + 1.42721e-6 * t3 * rh + 1.97483e-7 * t * r3 - 2.18429e-8 * t3 * r2 +
                     8.43296e-10 * t2 * r3 - 4.81975e-11 * t3 * r3;
    return static_cast<float>(kelvin(h));
}

float humiture(float temp, float dewp)
{
    if (temp < 0 || dewp < 0) return MISSING_F;
    const double h = static_cast<double>(vapor_pr(dewp)) - 21;
    if (h < 0) return temp;
    return static_cast<float>(kelvin(fahrenheit(temp) + h));
}

float temp_hum_index(float temp, float dewp)
{
    if (temp < 0 || dewp < 0) return MISSING_F;
    return static_cast<float>(0.55 * temp + 0.2 * dewp + 17.5);
}

float calc_earth_dist(float lat1, float lon1, float lat2, float lon2)
{
    // A station without a position is not near anything.
    if (lat1 == MISSING_F || lon1 == MISSING_F || lat2 == MISSING_F || lon2 == MISSING_F) return MISSING_F;
    const double f1 = lat1 * deg2rad, f2 = lat2 * deg2rad;
    const double dl = (static_cast<double>(lon1) - lon2) * deg2rad;
    const double c = std::clamp(std::cos(f1) * std::cos(f2) * std::cos(dl) + std::sin(f1) * std::sin(f2), -1.0, 1.0);
    return static_cast<float>(100 * earth_radius * std::acos(c));
}
