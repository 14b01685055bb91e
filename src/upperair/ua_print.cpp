// upperair/ua_print: printed sounding reports and level tables.
#include "zevupa.h"

#include <algorithm>

namespace {

// Formats sounding reports and single levels as fixed-width text through MESS_print. The report
// printers test for a null report, then combine shared helpers for the station line and the
// mandatory, significant and wind tables. The level and wind printers work a line at a time: a
// call with a null level prints the heading, and later calls add one row each. They interleave
// pieces at two message levels, so the same calls give a narrow table or a wide one. The only
// state kept between calls is the dash switch, which changes how later level rows show missing
// values.
struct Module {
    int miss_dash = 0;  // missing values of the level table as dashes
};
Module mod;

constexpr float KELVIN = 273.15f;
constexpr const char *DASH39 = "---------------------------------------";
constexpr const char *DASH40 = "----------------------------------------";
constexpr const char *DASH36 = "------------------------------------";
constexpr const char *DASH22 = "----------------------";
// Knots to m/s: the wind table shows its components in m/s.
constexpr float MS_PER_KT = 0.5144f;

// The marker is tested first because adding the offset to it would give an ordinary-looking number
// that later tests against MISSING_F would not catch.
float kelvin(float t) { return t == MISSING_F ? MISSING_F : t + KELVIN; }

void station_line(M_type mess, const UPA_report *r)
{
    // The precision stops reading the identifier after 10 characters, and shorter ones are padded
    // to 5. A WMO number of 1234 prints as 01234. Missing values are not filtered here, unlike in
    // UPA_print_locate.
    MESS_print(mess, "STA: %5.10s WMO: %05ld LAT: %7.2f LON: %7.2f\n", r->id, static_cast<long>(r->wmo),
               r->lat, r->lon);
}

void man_table(M_type mess, const UPA_report *r)
{
    MESS_print(mess, "     Press    Height   Temp    Dewpt     Dir    Spd\n");
    for (int s = 0; s < UPA_MAN_MAX; s++) {
        const UPA_level &l = r->man[s];
        // Pressure alone decides whether a slot is in use. Other missing fields of a used slot
        // still print, as their stored number.
        if (l.p == MISSING_F) continue;
        const char *label = s == UPA_SLOT_SFC ? "SFC  " : s == UPA_SLOT_TROP ? "TROP " : s == UPA_SLOT_MAXW ? "MWND " : "     ";
        MESS_print(mess, "%s%6.1f  %7.0f  %7.1f %7.1f  %6.0f %6.0f\n", label, l.p, l.h, l.t, l.td, l.dir, l.spd);
    }
}

// Prints n entries in two columns: the left runs down 0 .. k - 1, the right
// k .. n - 1, k = (n + 1) / 2.
template <typename Row>
void two_columns(int n, Row row)
{
    // With n = 5, k is 3: the loop prints the pairs 0 and 3, then 1 and 4, and entry 2 is left for
    // the odd case below. Rounding up puts the extra entry on the left.
    const int k = (n + 1) / 2;
    for (int j = 0; j < n / 2; j++) {
        row(j, false);
        row(j + k, true);
    }
    // The unpaired left entry is passed as last, since no right-hand entry follows to end its
    // line. With n = 1 this is entry 0; with n = 0 nothing prints.
    if (n % 2) row(k - 1, true);
}

void sig_table(M_type mess, const UPA_report *r)
{
    MESS_print(mess, "Press    Temp    Dewpt     Press    Temp    Dewpt\n");
    // The stored count is limited to the array bounds, so a negative count gives an empty table
    // and one that is too large cannot index past sig.
    const int n = std::clamp(r->numsig, 0, UPA_SIG_MAX);
    two_columns(n, [&](int i, bool last) {
        const UPA_sig_level &s = r->sig[i];
        MESS_print(mess, last ? "%6.1f  %7.1f %7.1f\n" : "%6.1f  %7.1f %7.1f    ", s.p, s.t, s.td);
    });
}

void wnd_table(M_type mess, const UPA_report *r)
{
    MESS_print(mess, "Height    Dir    Spd     Height    Dir    Spd\n");
    const int n = std::clamp(r->numwnd, 0, UPA_WND_MAX);
    two_columns(n, [&](int i, bool last) {
        const UPA_wind_level &w = r->wnd[i];
        MESS_print(mess, last ? "%6.0f  %6.0f %6.0f\n" : "%6.0f  %6.0f %6.0f    ", w.h, w.dir, w.spd);
    });
}

// One value of the wind table: `fmt`, or blanks of its width when missing.
void wind_column(M_type mess, float value, const char *fmt, const char *blank)
{
    // The blank string must be as wide as the formatted value, or the columns after it shift. The
    // dash switch has no effect here.
    if (value == MISSING_F)
        MESS_print(mess, "%s", blank);
    else
        MESS_print(mess, fmt, value);
}

// Converts knots while keeping the missing marker recognisable for wind_column. For example, 20
// knots become 10.288, shown as 10.3.
float to_ms(float v) { return v == MISSING_F ? MISSING_F : v * MS_PER_KT; }

// One column of the level table: the value in `fmt`, or its missing form.
void column(M_type mess, float value, const char *fmt, const char *dash, const char *blank)
{
    // All three forms of a column need the same width, because the choice between them is made
    // separately for each value.
    if (value == MISSING_F)
        MESS_print(mess, "%s", mod.miss_dash ? dash : blank);
    else
        MESS_print(mess, fmt, value);
}

// Gives the four-character label for a special level, or nullptr to make the caller print the
// number itself.
const char *row_label(int ind, float p)
{
    switch (ind) {
    // Index -1 counts as the surface only above 500 mb of pressure; otherwise the row shows -1 as
    // a plain number.
    case -1: return p > 500 ? "SFC " : nullptr;
    case -2: return "TRP ";
    case -3: return "WND ";
    case -4: return "PAR ";
    case -5: return "LCL ";
    case -6: return "LFC ";
    case -7: return " EL ";
    case -8: return "MPL ";
    case -9: return "WBZ ";
    case -10: return "FRZ ";
    default: return nullptr;
    }
}

}  // namespace

int UPA_print_locate(M_type mess, UPA_report *report)
{
    if (!report) return 0;
    // The date comes from UPA_get_datim, not from the report passed in.
    MESS_print(mess, "Date:%s\n", UPA_get_datim());
    MESS_print(mess, "Station: %.10s\n", report->id);
    if (report->wmo != MISSING) MESS_print(mess, "WMO ident: %6ld\n", static_cast<long>(report->wmo));
    if (report->lat != MISSING_F) MESS_print(mess, "Latitude:  %6.2f\n", report->lat);
    if (report->lon != MISSING_F) MESS_print(mess, "Longitude: %6.2f\n", report->lon);
    if (report->elev != MISSING_F) MESS_print(mess, "Elevation: %6.2f\n", report->elev);
    return 0;
}

int UPA_print_report(M_type mess, UPA_report *report)
{
    if (!report) return 0;
    man_table(mess, report);
    sig_table(mess, report);
    wnd_table(mess, report);
    MESS_print(mess, "\n");
    return 0;
}

int UPA_print_man(M_type mess, UPA_report *report)
{
    if (!report) return 0;
    station_line(mess, report);
    man_table(mess, report);
    return 0;
}

int UPA_print_sig(M_type mess, UPA_report *report)
{
    if (!report) return 0;
    station_line(mess, report);
    sig_table(mess, report);
    return 0;
}

int UPA_print_wnd(M_type mess, UPA_report *report)
{
    if (!report) return 0;
    station_line(mess, report);
    wnd_table(mess, report);
    MESS_print(mess, "\n");
    return 0;
}

int UPA_set_miss_dash()
{
    // Nothing here sets this back to 0, so the choice holds for all later level rows.
    mod.miss_dash = 1;
    return 0;
}

int UPA_print_level(M_type mess1, M_type mess2, int ind, UPA_level *level)
{
    if (!level) {
        // Heading pieces alternate between the levels in the same order as the row columns below.
        // Line ends go to mess1 alone, so the lines stay whole when only the narrow part is shown.
        MESS_print(mess1, "%s", DASH39);
        MESS_print(mess2, "%s", DASH40);
        MESS_print(mess1, "\n");
        MESS_print(mess1, "LEV PRES  HGHT  TEMP  DEWP  RH ");
        MESS_print(mess2, " DD   WETB ");
        MESS_print(mess1, "DIR SPD");
        MESS_print(mess2, " THETA THE-V THE-W THE-E   W");
        MESS_print(mess1, "\n");
        MESS_print(mess1, "     mb     m     C     C    %% ");
        MESS_print(mess2, "  C     C  ");
        MESS_print(mess1, "deg knt");
        MESS_print(mess2, "   K     K     K     K    g/kg");
        MESS_print(mess1, "\n");
        MESS_print(mess1, "%s", DASH39);
        MESS_print(mess2, "%s", DASH40);
        MESS_print(mess1, "\n");
        return 0;
    }
    const UPA_level &l = *level;
    const float p = l.p;
    const float t = kelvin(l.t), td = kelvin(l.td);
    // The derived columns need different inputs. A level with temperature and pressure but no
    // dewpoint still shows THETA, while the values that need moisture are left missing.
    const bool moist = t != MISSING_F && td != MISSING_F && p != MISSING_F;
    const bool dry = t != MISSING_F && p != MISSING_F;
    // A formula result of -9999 counts as missing.
    auto held = [](float v, float offset) { return v == MISSING_F ? MISSING_F : v + offset; };

    // Either form fills four characters; index 12, for example, prints as 12 right-aligned in
    // three, then a space.
    if (const char *label = row_label(ind, p))
        MESS_print(mess1, "%s", label);
    else
        MESS_print(mess1, "%3d ", ind);
    // Below 10 mb one decimal is kept, so 7 prints as 7.0. Both formats have the same width.
    column(mess1, p, p >= 10 ? "%4.0f " : "%4.1f ", "   - ", "     ");
    column(mess1, l.h, "%5.0f ", "    - ", "      ");
    column(mess1, l.t, "%5.1f ", "    - ", "      ");
    column(mess1, l.td, "%5.1f ", "    - ", "      ");
    column(mess1, t != MISSING_F && td != MISSING_F ? rel_hum(t, td) : MISSING_F, "%3.0f ", "  - ", "    ");
    column(mess2, l.t != MISSING_F && l.td != MISSING_F ? l.t - l.td : MISSING_F, "%4.1f ", "   - ", "     ");
    // The formula works in kelvin, so its result is shifted back to Celsius, with held passing a
    // missing result through unchanged.
    column(mess2, moist ? held(wet_bulb(t, td, p), -KELVIN) : MISSING_F, "%5.1f ", "    - ", "      ");
    column(mess1, l.dir, "%3.0f ", "  - ", "    ");
    column(mess1, l.spd, "%3.0f ", "  - ", "    ");
    column(mess2, dry ? pot_temp(t, p) : MISSING_F, "%5.1f ", "    - ", "      ");
    column(mess2, moist ? virt_pot_temp(t, td, p) : MISSING_F, "%5.1f ", "    - ", "      ");
    column(mess2, moist ? wet_bulb_pot_temp(t, td, p) : MISSING_F, "%5.1f ", "    - ", "      ");
    column(mess2, moist ? eq_pot_temp(t, td, p) : MISSING_F, "%5.1f ", "    - ", "      ");
    // As the final column it has no trailing space. The mess1 columns add up to 39 characters and
    // the mess2 columns to 40, the widths of the dashed rules.
    column(mess2, td != MISSING_F && p != MISSING_F ? mix_ratio(td, p) : MISSING_F, "%5.2f",
           "    -", "     ");
    MESS_print(mess1, "\n");
    return 0;
}

int UPA_print_wind(M_type mess1, M_type mess2, int ind, UPA_level *level, WIND *storm)
{
    // A line that goes on at mess2 ends at either level, so that the narrow
    // table keeps its line ends when mess2 is not enabled.
    const M_type either = mess1 | mess2;
    if (!level) {
        // Without a usable storm direction the heading stays narrow and its lines end at mess1
        // alone.
        const bool with_storm = storm && storm->dir != MISSING_F;
        MESS_print(mess1, "\nWind level data\n");
        if (with_storm) MESS_print(mess2, "   Storm motion: %3.0f at %3.0f knt\n", storm->dir, storm->spd);
        auto line = [&](const char *narrow, const char *storm_part) {
            MESS_print(mess1, "%s", narrow);
            if (with_storm) {
                MESS_print(mess2, "%s", storm_part);
                MESS_print(either, "\n");
            } else {
                MESS_print(mess1, "\n");
            }
        };
        line(DASH36, DASH22);
        line("                   TRUE/GROUND REL   ", "|     STORM REL");
        line(" LEV   P    H    DIR SPD   U     V   ", "| DIR SPD   U     V");
        line("       mb   m        knt     m/s     ", "|     knt     m/s");
        line(DASH36, DASH22);
        return 0;
    }
    const UPA_level &l = *level;
    // The storm components start as missing, so a null storm takes the same early exit below as
    // one whose components come out missing.
    float u, v, us = MISSING_F, vs = MISSING_F;
    wind2vect(l.dir, l.spd, &u, &v);
    if (storm) wind2vect(storm->dir, storm->spd, &us, &vs);

    MESS_print(mess1, "%3d  ", ind);
    wind_column(mess1, l.p, "%4.0f ", "     ");
    wind_column(mess1, l.h, "%5.0f  ", "       ");
    wind_column(mess1, l.dir, "%3.0f ", "    ");
    wind_column(mess1, l.spd, "%3.0f ", "    ");
    wind_column(mess1, to_ms(u), "%5.1f ", "      ");
    wind_column(mess1, to_ms(v), "%5.1f", "     ");
    // Nothing has gone to mess2 for this row yet, so the line ends at mess1 alone.
    if (u == MISSING_F || us == MISSING_F) {
        MESS_print(mess1, "\n");
        return 0;
    }
    // Direction and speed relative to the storm in knots, the components in
    // m/s like the true wind's.
    const float ru = u - us, rv = v - vs;
    float rdir, rspd;
    vect2wind(ru, rv, &rdir, &rspd);
    wind_column(mess2, rdir, " | %3.0f ", " |     ");
    wind_column(mess2, rspd, "%3.0f ", "    ");
    // ru and rv hold numbers even when vect2wind yields no direction, so the test on rdir blanks
    // the components together with it.
    wind_column(mess2, rdir != MISSING_F ? ru * MS_PER_KT : MISSING_F, "%5.1f ", "      ");
    wind_column(mess2, rdir != MISSING_F ? rv * MS_PER_KT : MISSING_F, "%5.1f ", "      ");
    MESS_print(either, "\n");
    return 0;
}
