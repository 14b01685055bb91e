// upperair/thm_tool: the printed pages of the analysed soundings: the level
// table, the wind table, the wind parameters of the lowest 3000 m and the
// storm parameters by depth.  Page breaks hold the terminal (MESS_hold),
// which only waits when paging is on.
#include "upperair/thm_intern.h"

using namespace thm_intern;

namespace {

constexpr M_type SIG1 = 0x1000, SIG2 = 0x2000;                   // level table
constexpr M_type WND1 = 0x100000, WND2 = 0x200000, WND3 = 0x400000;  // wind and storm tables
constexpr M_type PAR1 = 0x40000, PAR2 = 0x80000;                 // wind parameters
constexpr const char *HOLD = "Press return to continue\n";
constexpr const char *DASH79 =
    "-------------------------------------------------------------------------------\n";
// Depths of the storm table (m above the surface); from 4000 m on the
// vorticity columns are narrower.
constexpr float STORM_DEPTHS[] = {500, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000};
constexpr float WIDE_DEPTH_MAX = 3000;

// Whether a table row of index i is the last of a page of L lines (three
// lines of the page go to the hold and the header).
bool page_end(int i, int lines) { return lines > 0 && i % lines == lines - 4; }

float sum(float a, float b) { return present(a) && present(b) ? a + b : MISSING_F; }

// The storm-table inflow: the mean wind less the storm motion (us, vs in
// m/s), in degrees and knots; false when it cannot be formed.
bool inflow(const WIND &mean, float us, float vs, float &dir, float &spd)
{
    if (!present(us) || !present(vs)) return false;
    float u, v;
    wind2vect(mean.dir, scaled(mean.spd, MS_PER_KT), &u, &v);
    if (!present(u) || !present(v)) return false;
    vect2wind(u - us, v - vs, &dir, &spd);
    spd = scaled(spd, KT_PER_MS);
    return present(dir) && present(spd);
}

void storm_row(float depth, float us, float vs)
{
    State &s = state();
    UPA_level *wm = s.wm;
    const int m = wm ? s.wm_num : 0;
    const float bottom = s.sfc.h;
    const float top = present(bottom) ? bottom + depth : MISSING_F;

    MESS_print(WND3, "%4.0f  ", depth);
    WIND mean{MISSING_F, MISSING_F};
    if (layer_wind_mean(wm, m, 103, bottom, top, &mean) == 1) {
        MESS_print(WND3, "%3.0f %3.0f ", mean.dir, mean.spd);
        float dir, spd;
        // Without a storm motion the inflow is blank rather than a wind
        // relative to a vector of missing values.
        if (inflow(mean, us, vs, dir, spd))
            MESS_print(WND3, "%3.0f %3.0f| ", dir, spd);
        else
            MESS_print(WND3, "       | ");
    } else {
        MESS_print(WND3, " NO DATA       | ");
    }

    SHEAR_params sh{MISSING_F, MISSING_F};
    if (shear_layer(wm, m, 103, bottom, top, nullptr, &sh) == 1 && present(sh.pos_shr))
        MESS_print(WND3, "%4.1f %4.1f %4.1f|", 1000 * sh.pos_shr, scaled(sh.neg_shr, 1000),
                   scaled(sum(sh.pos_shr, sh.neg_shr), 1000));
    else
        MESS_print(WND3, "              |");

    HELICITY_params hel;
    if (helicity(wm, m, 103, bottom, top, &s.storm, &hel) == 1) {
        MESS_print(WND3, "%5.1f%6.1f%6.1f ", hel.pos_hel, hel.neg_hel, hel.tot_hel);
        const bool wide = depth <= WIDE_DEPTH_MAX;
        MESS_print(WND3, wide ? "%6.1f %5.2f|" : "%6.1f %5.2f| ", scaled(hel.ave_hel, 1000), hel.rel_hel);
        MESS_print(WND3, wide ? "%5.1f%5.1f\n" : "%4.1f %4.1f\n", scaled(hel.hor_vort, 1000),
                   scaled(hel.stm_vort, 1000));
    } else {
        MESS_print(WND3, "                              |\n");
    }
}

}  // namespace

int THERM_sig_table()
{
    State &s = state();
    const int lines = MESS_get_max_lines();
    const int n = s.sm ? s.sm_num : 0;
    UPA_print_level(SIG1, SIG2, 0, nullptr);
    for (int i = 0; i < n; i++) {
        UPA_print_level(SIG1, SIG2, s.sm[i].p == s.sfc.p ? -1 : i, &s.sm[i]);
        if (page_end(i, lines)) MESS_hold(SIG1, HOLD);
    }
    UPA_print_level(SIG1, SIG2, -2, &s.trop);
    if (page_end(n + 1, lines)) MESS_hold(SIG1, HOLD);
    UPA_print_level(SIG1, SIG2, -3, &s.mwnd);
    MESS_hold(SIG1, HOLD);
    return 0;
}

int THERM_wind_table()
{
    State &s = state();
    const int lines = MESS_get_max_lines();
    const int m = s.wm ? s.wm_num : 0;
    UPA_print_wind(WND1, WND2, 0, nullptr, &s.storm);
    for (int i = 0; i < m; i++) {
        UPA_print_wind(WND1, WND2, i, &s.wm[i], &s.storm);
        if (page_end(i, lines)) MESS_hold(WND3, HOLD);
    }
    // The last row's own hold, if it had one, ends the table.
    if (m == 0 || !page_end(m - 1, lines)) MESS_hold(WND3, HOLD);
    return 0;
}

int THERM_wind()
{
    State &s = state();
    const THERM_values &v = s.values;
    const HELICITY_params &hel = v.helicity;
    MESS_print(PAR1, "\nWind Parameters\n");
    if (present(s.mean6.dir))
        MESS_print(PAR1, "Mean winds (0-6000m):           %6.1f at %6.1f knts\n", s.mean6.dir, s.mean6.spd);
    if (present(s.storm.dir))
        MESS_print(PAR1, "Storm direction:                %6.1f at %6.1f knts\n", s.storm.dir, s.storm.spd);
    if (present(v.shear.pos_shr))
        MESS_print(PAR2, "Shear (0-3000m)              pos: %6.1f neg: %6.1f tot: %6.1f 10-3/s\n",
                   1000 * v.shear.pos_shr, scaled(v.shear.neg_shr, 1000),
                   scaled(sum(v.shear.pos_shr, v.shear.neg_shr), 1000));
    if (present(hel.dir_shr)) MESS_print(PAR2, "Storm rel Dir Shear (0-3000m):    %6.1f deg\n", hel.dir_shr);
    if (present(hel.pos_hel))
        MESS_print(PAR1, "Storm rel helicity (0-3000m) pos: %6.1f neg: %6.1f tot: %6.1f m^2/s^2\n", hel.pos_hel,
                   hel.neg_hel, hel.tot_hel);
    if (present(hel.ave_hel))
        MESS_print(PAR2, "                             ave: %6.1f 10^-3 m/s^2 rel: %6.2f\n", 1000 * hel.ave_hel,
                   hel.rel_hel);
    if (present(hel.hor_vort))
        MESS_print(PAR2, "Storm rel vorticity (0-3000m) horiz: %6.1f stream: %6.1f 10^-3/s\n", 1000 * hel.hor_vort,
                   scaled(hel.stm_vort, 1000));
    if (present(v.ehi)) MESS_print(PAR1, "Energy-Hel index:       %7.2f\n", v.ehi);
    if (present(v.brn)) MESS_print(PAR2, "Bulk Rich Number:       %7.2f\n", v.brn);
    if (present(v.bshear)) MESS_print(PAR2, "Bulk Shear:             %7.2f m/s\n", v.bshear);
    MESS_hold(PAR1, HOLD);
    return 0;
}

int THERM_storm_table()
{
    const WIND storm = state().storm;
    float us = MISSING_F, vs = MISSING_F;
    wind2vect(storm.dir, scaled(storm.spd, MS_PER_KT), &us, &vs);

    MESS_print(WND3, "\nStorm Parameters\n");
    MESS_print(WND3, "%s", DASH79);
    MESS_print(WND3, "Depth  Mean    Inflow|    Shear      |           Helicity           | Vorticity\n");
    MESS_print(WND3, " AGL  Dir Spd Dir Spd|  Pos  Neg  Tot|  Pos   Neg   Tot   Ave   Rel |  Hor Strm\n");
    MESS_print(WND3, "  m       knt     knt|     10^-3/s   |       m^2/s^2     m/s^2      | 10^-3/s\n");
    MESS_print(WND3, "%s", DASH79);
    for (float depth : STORM_DEPTHS) storm_row(depth, us, vs);
    return 0;
}
