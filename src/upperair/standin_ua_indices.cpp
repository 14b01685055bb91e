// Stand-in for the layer quantities, parcel analysis, stability indices and
// wind shear of the sounding analysis until they are built: every quantity
// missing, every record filled with missing values.
#include "zevupa.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
// A record of floats, every field missing.
template <class T>
void fill(T *p)
{
    // The copy below moves sizeof(T) bytes out of v, so a size that is not a whole number of
    // floats would make it read past the array. The check covers size only: a member of another
    // type would receive the bit pattern of a float.
    static_assert(sizeof(T) % sizeof(float) == 0);
    float v[sizeof(T) / sizeof(float)];
    std::fill(std::begin(v), std::end(v), MISSING_F);
    // A null record is skipped. Copying bytes avoids access through a float pointer, but T has to
    // stay trivially copyable.
    if (p) std::memcpy(p, v, sizeof(T));
}
}  // namespace

// The sounding pointer is not read in these functions, so the null pointer with count 0 that
// THERM_calc passes without a sounding is harmless here.
float thickness(UPA_level *, int, int, float, float) { return MISSING_F; }
float lapse_rate(UPA_level *, int, int, float, float) { return MISSING_F; }
float theta_lapse_rate(UPA_level *, int, int, float, float) { return MISSING_F; }
float theta_pres_lapse_rate(UPA_level *, int, int, float, float) { return MISSING_F; }
float static_stability(UPA_level *, int, int, float) { return MISSING_F; }
float max_temperature(UPA_level *, int, int, float, float) { return MISSING_F; }
float precip_water(UPA_level *, int) { return MISSING_F; }
float freezing_level(UPA_level *, int) { return MISSING_F; }
float wet_bulb_zero(UPA_level *, int) { return MISSING_F; }
int thetae_index(UPA_level *, int, THETAE_params *params)
{
    fill(params);
    return 0;
}
float energy_calc(UPA_level *, UPA_level *, UPA_level *, UPA_level *) { return MISSING_F; }
// The starting level, third argument, is left as the caller prepared it; THERM_calc stores that
// level in the state afterwards.
int parcel_calc(UPA_level *, int, UPA_level *, int, float, float, PARCEL_params *params)
{
    fill(params);
    return 0;
}
float pr_ccl(UPA_level *, int, int, float, float, float *Wbar)
{
    // Written before returning, because THERM_calc keeps this value in its results whatever
    // pressure comes back.
    if (Wbar) *Wbar = MISSING_F;
    return MISSING_F;
}
float cap_strength(UPA_level *, int, int, float, float) { return MISSING_F; }
float lifted_index(UPA_level *, int, int, float, float, float) { return MISSING_F; }
float total_totals(UPA_level *, int) { return MISSING_F; }
float vertical_totals(UPA_level *, int) { return MISSING_F; }
float cross_totals(UPA_level *, int) { return MISSING_F; }
float k_index(UPA_level *, int) { return MISSING_F; }
float sweat_index(UPA_level *, int) { return MISSING_F; }
float energy_index(UPA_level *, int) { return MISSING_F; }
int helicity(UPA_level *, int, int, float, float, WIND *, HELICITY_params *windp)
{
    fill(windp);
    return 0;
}
int shear_layer(UPA_level *, int, int, float, float, WIND *, SHEAR_params *windp)
{
    fill(windp);
    return 0;
}
int bulk_richardson(UPA_level *, int, int, float, float, float *brn, float *shear)
{
    // Each output is checked on its own, so a caller may ask for one and pass null for the other.
    if (brn) *brn = MISSING_F;
    if (shear) *shear = MISSING_F;
    return 0;
}
float energy_helicity(UPA_level *, int, int, float, WIND *, float) { return MISSING_F; }
