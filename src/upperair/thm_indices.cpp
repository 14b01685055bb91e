// upperair/thm_tool: the index calculation of the analysed sounding and the
// printed sounding variables, indices and parcel indices with the risk
// texts of the classic indices.
#include "upperair/thm_intern.h"

using namespace thm_intern;

namespace {

// One separate bit for each class, so they can be combined in a mask without overlapping.
constexpr M_type IND1 = 0x4000, IND2 = 0x8000;     // indices: main lines, the rest
constexpr M_type PAR1 = 0x10000, PAR2 = 0x20000;   // parcel indices
constexpr M_type TITLE = 0xF0000;
constexpr float FEET_PER_M = 3.2808f;
constexpr const char *HOLD = "Press return to continue\n";
// Layer of the lowest-100-mb parcel of the lifted index, CCL and cap.
constexpr float LOW_LAYER = 100;
// The lowest 3000 m of shear and helicity.
constexpr float LOW_WIND_DEPTH = 3000;

// 1000 m gives 3280.8 ft; a missing height stays missing instead of becoming a scaled marker.
float feet(float h) { return scaled(h, FEET_PER_M); }
// Only a is checked, so b must be a real number, such as the -KELVIN and LOW_WIND_DEPTH passed in
// this code.
float plus(float a, float b) { return present(a) ? a + b : MISSING_F; }

// The sounding at pressure p.
UPA_level level_at(float p)
{
    State &s = state();
    UPA_level r;
    UPA_interp(s.sm, s.sm ? s.sm_num : 0, 100, &r, p);
    return r;
}

// ---- risk texts: the first row whose condition holds ----

struct Risk {
    // Since the first match wins, limits must fall from row to row in tables for risk_above and
    // rise in those for risk_below; a row out of order could never be chosen.
    float limit;       // the last row's limit is not read
    const char *text;
};
// Rows "index > limit" (Lifted, Showalter, Energy) or "index < limit" (Total
// Totals, K, Sweat).
constexpr Risk LIFTED_RISK[] = {{2, "None\n"},
                                {0, "Showers probable\n"},
                                {-2, "Thunderstorms probable\n"},
                                {-4, "Severe thunderstorms possible\n"},
                                {0, "Severe thunderstorms probable\n"}};
// An index of -3 fails the limits 3, 1 and -2 but is above -6, giving "Severe thunderstorms
// possible". Exactly -6 is not above the limit and drops to the last row.
constexpr Risk SHOWALTER_RISK[] = {{3, "None\n"},
                                   {1, "Showers probable\n"},
                                   {-2, "Thunderstorms probable\n"},
                                   {-6, "Severe thunderstorms possible\n"},
                                   {0, "Severe thunderstorms probable\n"}};
constexpr Risk TOTALS_RISK[] = {{44, "None\n"},
                                {49, "Scattered moderate thunderstorms\n"},
                                {55, "Scattered heavy thunderstorms\n"},
                                {0, "Severe Thunderstorms probable\n"}};
// The comparison is strict, so a K index of exactly 30 is not below 30 and takes the next text,
// "60-80 %".
constexpr Risk K_RISK[] = {{15, "None\n"},
                           {20, "< 20 % chance of thunderstorms\n"},
                           {25, "20-40 % chance of thunderstorms\n"},
                           {30, "40-60 % chance of thunderstorms\n"},
                           {35, "60-80 % chance of thunderstorms\n"},
                           {0, "> 80 % chance of thunderstorms\n"}};
constexpr Risk SWEAT_RISK[] = {{300, "None\n"},
                               {400, "Showers and thunderstorms possible\n"},
                               {0, "Severe Thunderstorms possible\n"}};
constexpr Risk ENERGY_RISK[] = {{0, "None\n"},
                                {-2, "Scattered severe thunderstorms\n"},
                                {0, "Severe Thunderstorms probable\n"}};

// The row count comes from the array type, so a table can grow without a change here. Callers
// check present() first, because the missing marker would be compared like a real index and still
// get a text.
template <size_t N>
const char *risk_above(const Risk (&rows)[N], float v)
{
    // Stops one row short: the last row is the fallback, and its limit is only a placeholder.
    for (size_t i = 0; i + 1 < N; i++)
        if (v > rows[i].limit) return rows[i].text;
    return rows[N - 1].text;
}

template <size_t N>
const char *risk_below(const Risk (&rows)[N], float v)
{
    for (size_t i = 0; i + 1 < N; i++)
        if (v < rows[i].limit) return rows[i].text;
    return rows[N - 1].text;
}

// The index line and its risk text at one level.
void index_line(M_type mess, const char *fmt, float v, const char *risk)
{
    // The risk text goes through "%s" and not as a format itself, because the K index texts
    // contain percent signs that would be read as conversions.
    MESS_print(mess, fmt, v);
    MESS_print(mess, "%s", risk);
}

// "%7.2f mb = %8.2f m = %8.2f ft" lines: pressure, height and feet of p.
void pressure_line(M_type mess, const char *fmt, float p)
{
    // The format must take exactly three floats in this order. A height that cannot be
    // interpolated makes the feet missing too, while the pressure is still printed.
    const float h = height_at(p);
    MESS_print(mess, fmt, p, h, feet(h));
}

// Every crossing of 0 C between consecutive levels with a temperature,
// linear in pressure.
void freezing_lines()
{
    State &s = state();
    // The last level that had a temperature, which need not be the one directly below in the
    // array: levels without one are bridged.
    const UPA_level *prev = nullptr;
    for (int i = 0; s.sm && i < s.sm_num; i++) {
        const UPA_level &l = s.sm[i];
        if (!present(l.t)) continue;
        // Zero counts as the warm side, so 1 to 0 is no crossing but 0 to -1 is. The two
        // temperatures therefore differ, which keeps the interpolation from dividing by zero.
        if (prev && (prev->t >= 0) != (l.t >= 0)) {
            // With 2 C at 800 mb and -2 C at 780 mb the crossing lies at 790 mb.
            const float p = linear_interp(0, prev->t, l.t, prev->p, l.p);
            const float h = present(prev->h) && present(l.h) ? linear_interp(p, prev->p, l.p, prev->h, l.h)
                                                              : MISSING_F;
            MESS_print(IND2, "Freezing level:         %7.2f mb = %8.2f m = %8.2f ft\n", p, h, feet(h));
        }
        prev = &l;
    }
}

void sounding_page()
{
    State &s = state();
    const THERM_values &v = s.values;
    MESS_print(TITLE, "\nSounding variables and indices\n");
    if (present(v.thick)) MESS_print(IND1, "1000-500 mb thick:      %7.2f m\n", v.thick);
    // Taken from the sounding at the surface pressure. A cold surface does not end the search,
    // since a warm layer aloft can still add crossings.
    const float t_sfc = level_at(s.sfc.p).t;
    if (present(t_sfc) && t_sfc < 0) MESS_print(IND2, "Freezing level:      Surface below freezing\n");
    freezing_lines();
    // -1 is a result of its own, below ground, and is tested first because it would otherwise be
    // printed as a pressure.
    if (v.wb0 == -1)
        MESS_print(IND2, "Wetbulb zero:        Below ground\n");
    else if (present(v.wb0))
        pressure_line(IND2, "Wetbulb zero:           %7.2f mb = %8.2f m = %8.2f ft\n", v.wb0);
    if (present(v.precip)) MESS_print(IND2, "Precipitable water:     %7.2f inches\n", v.precip);
    if (present(v.mean_rh)) MESS_print(IND2, "Sfc-500 mean rel hum:   %7.2f %%\n", v.mean_rh);
    if (present(v.max_t))
        MESS_print(IND2, "Est. max temperature:   %7.2f C = %7.2f F\n", v.max_t, v.max_t * 9 / 5 + 32);
    // Height and temperature are those of the sounding at this pressure; the parcel's own
    // temperature there, v.tlcl, is not shown.
    if (v.plcl > 0) {
        const UPA_level l = level_at(v.plcl);
        MESS_print(IND2, "Sfc-Lift cond lev (LCL): %6.2f mb = %8.2f m = %8.2f ft T: %7.2f C\n", v.plcl, l.h,
                   feet(l.h), l.t);
    }
    if (present(v.lapse57)) MESS_print(IND2, "700-500 lapse rate:      %6.2f C/km\n", v.lapse57);
    if (present(v.thetae.index))
        MESS_print(IND2, "ThetaE index:            %6.2f C Layer %6.1f-%6.1f mb\n", v.thetae.index, v.thetae.base,
                   v.thetae.top);
    // A positive value is a pressure and -1 means no such level; anything else prints nothing.
    if (v.ccl > 0) {
        pressure_line(IND2, "Conv cond level (CCL):  %7.2f mb = %8.2f m = %8.2f ft\n", v.ccl);
        MESS_print(IND2, "  Mean mixing ratio:    %7.2f g/kg\n", v.wbar);
        // v.ct is in kelvin, so 303.15 prints as 30 C and 86 F. The Fahrenheit form needs its own
        // check, as arithmetic on the marker would yield an ordinary-looking number.
        const float ct = plus(v.ct, -KELVIN);
        MESS_print(IND2, "  Conv temperature:     %7.2f C = %7.2f F\n", ct, present(ct) ? ct * 9 / 5 + 32 : MISSING_F);
    } else if (v.ccl == -1) {
        MESS_print(IND2, "Conv cond level (CCL): None\n");
    }
    MESS_hold(IND2, HOLD);
}

void index_page()
{
    State &s = state();
    const THERM_values &v = s.values;
    UPA_level *sm = s.sm;
    const int n = sm ? s.sm_num : 0;
    if (present(v.cap)) MESS_print(IND2, "Cap Strength:            %6.2f C\n", v.cap);
    if (present(v.li)) index_line(IND1, "Lifted Index:            %6.2f C Risk: ", v.li, risk_above(LIFTED_RISK, v.li));
    // These two are computed while printing and not kept in the values, so the sounding and
    // surface pressure must still be those THERM_calc used.
    const float li3 = lifted_index(sm, n, 100, s.sfc.p, LOW_LAYER, 300);
    const float li7 = lifted_index(sm, n, 100, s.sfc.p, LOW_LAYER, 700);
    if (present(li3)) MESS_print(IND2, "Lifted Index @300 mb:    %6.2f C\n", li3);
    if (present(li7)) MESS_print(IND2, "Lifted Index @700 mb:    %6.2f C\n", li7);
    if (present(v.si))
        index_line(IND1, "Showalter Index:         %6.2f C Risk: ", v.si, risk_above(SHOWALTER_RISK, v.si));
    if (present(v.tt)) {
        index_line(IND1, "Total Totals Index:      %6.2f C Risk: ", v.tt, risk_below(TOTALS_RISK, v.tt));
        // The two component indices appear only when the total itself is present.
        const float vt = vertical_totals(sm, n), ct = cross_totals(sm, n);
        if (present(vt)) MESS_print(IND2, "  Vertical Totals Index: %6.2f C\n", vt);
        if (present(ct)) MESS_print(IND2, "  Cross Totals Index:    %6.2f C\n", ct);
    }
    if (present(v.k)) index_line(IND1, "K Index:                 %6.2f   Risk: ", v.k, risk_below(K_RISK, v.k));
    if (present(v.sweat))
        index_line(IND2, "Sweat Index:             %6.2f   Risk: ", v.sweat, risk_below(SWEAT_RISK, v.sweat));
    if (present(v.ei)) index_line(IND2, "Energy Index:            %6.2f   Risk: ", v.ei, risk_above(ENERGY_RISK, v.ei));
    MESS_hold(IND1, HOLD);
}

void parcel_page()
{
    State &s = state();
    const PARCEL_params &pc = s.values.parcel;
    MESS_print(PAR1, "\nParcel Indices\n");
    // The type is read from the current state, so it must not change between THERM_calc and
    // printing, or the heading would describe another parcel. Type 5 shows the starting level
    // actually used, not the bare request.
    switch (s.par_type) {
    case 1: MESS_print(PAR1, "Parcel: using surface\n"); break;
    case 2: MESS_print(PAR1, "Parcel: using %1.0f mb layer\n", s.par_thick); break;
    case 3: MESS_print(PAR1, "Parcel: using max temp\n"); break;
    case 5: MESS_print(PAR1, "Parcel: using P: %1.0f T: %2.1f TD: %2.1f\n", s.par.p, s.par.t, s.par.td); break;
    default: break;
    }
    if (present(pc.Bplus)) MESS_print(PAR1, "CAPE (B+):             %8.2f J/kg\n", pc.Bplus);
    if (present(pc.wmax)) MESS_print(PAR2, "Max Up Vert Vel:       %8.2f m/s\n", pc.wmax);
    if (present(pc.Bminus)) MESS_print(PAR1, "Conv Inhibition (B-):  %8.2f J/kg\n", pc.Bminus);
    if (present(pc.cap)) MESS_print(PAR1, "Cap Strength:          %8.2f C\n", pc.cap);
    if (present(pc.plcl)) pressure_line(PAR2, "Lift Cond Lev (LCL):   %8.2f mb = %8.2f m = %8.2f ft\n", pc.plcl);
    // -1 stands for no such level and must be caught before the present() test.
    if (pc.lfc == -1)
        MESS_print(PAR2, "Lev Free Conv (LFC):     none\n");
    else if (present(pc.lfc))
        pressure_line(PAR2, "Lev Free Conv (LFC):   %8.2f mb = %8.2f m = %8.2f ft\n", pc.lfc);
    if (present(pc.el)) pressure_line(PAR2, "Equ Level (EL):        %8.2f mb = %8.2f m = %8.2f ft\n", pc.el);
    if (present(pc.Bel)) MESS_print(PAR2, "B at Equ Level:        %8.2f J/kg\n", pc.Bel);
    if (present(pc.mpl)) pressure_line(PAR2, "Max Parcel Lev (MPL):  %8.2f mb = %8.2f m = %8.2f ft\n", pc.mpl);
    MESS_hold(PAR1, HOLD);
}

}  // namespace

// Refills the stored values from the current soundings and surface level. Order matters: the
// maximum temperature and the parcel results feed later steps. It returns 0 even when quantities
// are missing.
int THERM_calc()
{
    State &s = state();
    THERM_values &v = s.values;
    UPA_level *sm = s.sm, *wm = s.wm;
    // Without an array the count is forced to 0, so a stale count is never passed with a null
    // pointer.
    const int n = sm ? s.sm_num : 0, m = wm ? s.wm_num : 0;
    const float ps = s.sfc.p;

    v.thick = thickness(sm, n, 100, 1000, 500);
    v.frz = freezing_level(sm, n);
    v.wb0 = wet_bulb_zero(sm, n);
    v.precip = precip_water(sm, n);
    char rhum[] = "rhum";
    v.mean_rh = mean_value(rhum, sm, n, 100, ps, 500);
    // Converted from kelvin once here; printing and parcel type 3 both rely on Celsius.
    v.max_t = plus(max_temperature(sm, n, 100, ps, 150), -KELVIN);

    const UPA_level b = level_at(ps);
    // The pressure has to come first, as the temperature on the next line is calculated from it.
    // Levels hold Celsius, hence the conversions.
    v.plcl = lcl_pres(kelvin(b.t), kelvin(b.td), b.p);
    v.tlcl = lcl_temp(kelvin(b.t), b.p, v.plcl);
    // From degrees per metre to degrees per kilometre: 0.0065 becomes 6.5.
    v.lapse57 = scaled(lapse_rate(sm, n, 100, 700, 500), 1000);
    thetae_index(sm, n, &v.thetae);
    v.ccl = pr_ccl(sm, n, 100, ps, LOW_LAYER, &v.wbar);
    // Uses the mixing ratio written by the call above, and only with a real pressure, so the -1
    // for no level never enters the formula.
    v.ct = v.ccl > 0 ? conv_temp(v.wbar, v.ccl, ps) : MISSING_F;
    v.li = lifted_index(sm, n, 100, ps, LOW_LAYER, 500);
    v.cap = cap_strength(sm, n, 100, ps, LOW_LAYER);
    // The Showalter index is the lifted index calculation started at 850 mb with a layer depth of
    // 0, instead of at the surface with the lowest 100 mb.
    v.si = lifted_index(sm, n, 100, 850, 0, 500);
    v.tt = total_totals(sm, n);
    v.k = k_index(sm, n);
    v.sweat = sweat_index(sm, n);
    v.ei = energy_index(sm, n);

    UPA_level start;
    // Types 1 and 2 hand this level over without setting any field, so it must not hold leftover
    // values.
    UPA_level_init(&start);
    switch (s.par_type) {
    case 1: parcel_calc(sm, n, &start, 100, ps, 0, &v.parcel); break;
    case 3:
        start = s.sfc;
        // Keeps the surface level's other fields, such as dewpoint, and replaces only the
        // temperature. A missing maximum makes the starting temperature missing as well.
        start.t = v.max_t;
        parcel_calc(sm, n, &start, 100, ps, s.par_thick, &v.parcel);
        break;
    case 5:
        // The sounding at the requested pressure supplies whatever the request leaves out: with
        // only a temperature given, the dewpoint is the sounding's.
        start = level_at(s.par_given.p);
        if (present(s.par_given.t)) start.t = s.par_given.t;
        if (present(s.par_given.td)) start.td = s.par_given.td;
        parcel_calc(sm, n, &start, 100, ps, s.par_thick, &v.parcel);
        break;
    default: parcel_calc(sm, n, &start, 100, ps, s.par_thick, &v.parcel); break;
    }
    // Overwrites the previous starting level, while par_given stays untouched so that the next
    // analysis starts from the same request.
    s.par = start;

    const float bottom = s.sfc.h;
    // Heights here share the datum of the surface height: a surface at 250 m gives a layer of 250
    // to 3250 m. A missing surface height makes both bounds missing.
    const float top = plus(bottom, LOW_WIND_DEPTH);
    shear_layer(wm, m, 103, bottom, top, nullptr, &v.shear);
    helicity(wm, m, 103, bottom, top, &s.storm, &v.helicity);
    // Needs the CAPE from parcel_calc, so this and the energy helicity below must stay after the
    // switch.
    bulk_richardson(wm, m, 100, ps, v.parcel.Bplus, &v.brn, &v.bshear);
    v.ehi = energy_helicity(wm, m, 100, ps, &s.storm, v.parcel.Bplus);
    return 0;
}

// Prints stored results without recalculating them, so THERM_calc has to run first after any
// change of sounding or parcel.
int THERM_indices()
{
    sounding_page();
    index_page();
    parcel_page();
    return 0;
}
