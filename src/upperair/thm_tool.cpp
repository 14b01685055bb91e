// upperair/thm_tool: the analysis state, its accessors, the driver that
// turns a report into merged soundings, the surface and storm motion, and
// the analysis options of "plot_param".
#include "upperair/thm_intern.h"
#include "zevcty.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/mess.h"
#include "core/string.h"

using namespace thm_intern;

namespace {

constexpr M_type TRACE_REPORT = 0x10000000u;  // position and tables of the merged report
constexpr M_type TRACE_SFC = 0x80000000u;     // the surface taken from the sounding
// Depth of the mean wind the storm motion comes from (m above the surface).
constexpr float MEAN_WIND_DEPTH = 6000;
// The storm moves 30 degrees to the right of the mean wind at 3/4 of its
// speed.
constexpr float STORM_TURN = 30;
constexpr float STORM_FRACTION = 0.75f;
// A report's merged profiles fit the state's buffers with the one level the
// fills may add above them: slots 1 to 21, the significant levels, surface,
// tropopause and maximum wind for temperatures; slots 0 to 21, the wind
// levels, tropopause and maximum wind for winds.
static_assert(21 + UPA_SIG_MAX + 2 + 1 <= THERM_MAX_LEVELS);
static_assert(22 + UPA_WND_MAX + 2 + 1 <= THERM_MAX_LEVELS);
// Station file of sounding stations without an elevation.
constexpr const char *UPA_CITY_FILE = "upa.cty";

UPA_level missing_level()
{
    UPA_level l;
    UPA_level_init(&l);
    return l;
}

// A par word: the parcel choice and its level.
// Bounds of the numbers of a par item: temperatures in Celsius, pressures
// and layer depths in mb.  Beyond them the parcel has no meaning, and
// infinite ones never finish its ascent.
constexpr float PARCEL_T_MIN = -150, PARCEL_T_MAX = 100;
constexpr float PARCEL_P_MAX = 1100;

bool within(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

void bad_parcel(const char *word) { MESS_print(192, "THERM_param: Invalid value: %s\n", word); }

void parcel_word(State &s, const char *word)
{
    s.par_type = 5;
    // The parcel starts at the surface pressure of the sounding being
    // analysed.  Its temperature and dewpoint are only those the item
    // gives: the rest of sfc still holds the previous sounding's surface
    // here, and a parcel without them takes the sounding's own values at
    // its pressure.
    s.par = missing_level();
    s.par.p = s.sfc.p;
    const char *text = std::strlen(word) > 4 ? word + 4 : "";
    char item[20] = "";
    float t = s.par.t, td = s.par.td;
    const int n = std::sscanf(text, "%19[^:]:%f:%f", item, &t, &td);
    const bool layer = n >= 1 && stricmp(item, "layer") == 0;
    // A number out of range is reported and leaves its setting as it was.
    if (n >= 2 && !(layer ? within(t, 0, PARCEL_P_MAX) && t > 0 : within(t, PARCEL_T_MIN, PARCEL_T_MAX))) {
        bad_parcel(word);
        t = layer ? s.par_thick : s.par.t;
    }
    if (n >= 3 && !within(td, PARCEL_T_MIN, PARCEL_T_MAX)) {
        bad_parcel(word);
        td = s.par.td;
    }
    if (n >= 2) s.par.t = t;
    if (n >= 3) s.par.td = td;
    if (n < 1 || stricmp(item, "sfc") == 0) {
        s.par_type = 1;
    } else if (stricmp(item, "maxt") == 0) {
        s.par_type = 3;
    } else if (layer) {
        s.par_type = 2;
        // par=layer alone keeps the depth it had.
        if (n >= 2) s.par_thick = t;
    } else {
        float p = 0;
        if (number_in_range(item, 0, PARCEL_P_MAX, &p) && p > 0)
            s.par.p = p;
        else
            bad_parcel(word);
    }
    // The request outlives this analysis's starting level (par).
    s.par_given = s.par;
}

}  // namespace

namespace thm_intern {

State::State()
    : sfc(missing_level()), trop(missing_level()), mwnd(missing_level()), par(missing_level()),
      par_given(missing_level()),
      file_date{MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING},
      mean6{MISSING_F, MISSING_F}, storm{MISSING_F, MISSING_F}
{
    // Every result missing until an analysis sets it.
    THERM_values &v = values;
    for (float *f : {&v.lat, &v.lon, &v.elev, &v.plcl, &v.tlcl, &v.frz, &v.wb0, &v.lapse57, &v.max_t, &v.precip,
                     &v.mean_rh, &v.thick, &v.ccl, &v.wbar, &v.ct, &v.li, &v.cap, &v.si, &v.tt, &v.k, &v.sweat,
                     &v.ei})
        *f = MISSING_F;
    v.thetae = {MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    v.wmo = MISSING;
    v.par_lev = missing_level();
    v.parcel = {MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F,
                MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    v.helicity = {MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    values.shear = {MISSING_F, MISSING_F};
    values.brn = values.bshear = values.ehi = MISSING_F;
}

State &state()
{
    static State s;
    return s;
}

void own_buffers()
{
    State &s = state();
    if (s.sm_buf.empty()) s.sm_buf.resize(THERM_MAX_LEVELS);
    if (s.wm_buf.empty()) s.wm_buf.resize(THERM_MAX_LEVELS);
    if (!s.sm) s.sm = s.sm_buf.data();
    if (!s.wm || s.wm == s.sm) s.wm = s.sm == s.wm_buf.data() ? s.sm_buf.data() : s.wm_buf.data();
}

float height_at(float p)
{
    State &s = state();
    if (!present(p) || !s.sm || s.sm_num <= 0) return MISSING_F;
    UPA_level r;
    UPA_interp(s.sm, s.sm_num, 100, &r, p);
    return r.h;
}

}  // namespace thm_intern

// ---- state accessors ----

int THERM_set_id(char *str, int val)
{
    State &s = state();
    strntcpy(s.id, str, static_cast<int>(sizeof s.id) - 1);
    s.values.wmo = val;
    FILE_set_key('i', s.id);
    return 0;
}

char *THERM_get_id() { return state().id; }
int THERM_get_wmo() { return state().values.wmo; }

int THERM_set_date(Date *date)
{
    if (date)
        state().file_date = *date;
    else
        FILE_get_date(&state().file_date);
    return 0;
}

int THERM_set_storm(WIND *wind)
{
    if (wind) state().storm = *wind;
    return 0;
}

WIND THERM_get_storm() { return state().storm; }
UPA_level *THERM_get_SM() { return state().sm; }
int THERM_get_SM_num() { return state().sm_num; }
UPA_level *THERM_get_WM() { return state().wm; }
int THERM_get_WM_num() { return state().wm_num; }
UPA_level *THERM_get_sfc() { return &state().sfc; }
UPA_level *THERM_get_trop() { return &state().trop; }
UPA_level *THERM_get_mwnd() { return &state().mwnd; }
UPA_level *THERM_get_parcel() { return &state().par; }

int THERM_set_trop(UPA_level *lev)
{
    if (lev) state().trop = *lev;
    return 0;
}

int THERM_set_mwnd(UPA_level *lev)
{
    if (lev) state().mwnd = *lev;
    return 0;
}

float THERM_get_sfc_level(int ltype)
{
    const UPA_level &sfc = state().sfc;
    switch (ltype) {
    case 103: case 104: return sfc.h;
    case 113: case 114:
        return present(sfc.t) && present(sfc.p) ? pot_temp(sfc.t + KELVIN, sfc.p) : MISSING_F;
    default: return sfc.p;
    }
}

int UPA_sm_interp(int coord, float *values, UPA_level *result, int num_result)
{
    State &s = state();
    return UPA_interp_levels(s.sm, s.sm ? s.sm_num : 0, coord, values, result, num_result);
}

int UPA_wm_interp(int coord, float *values, UPA_level *result, int num_result)
{
    State &s = state();
    return UPA_interp_levels(s.wm, s.wm ? s.wm_num : 0, coord, values, result, num_result);
}

int THERM_init_values(THERM_values *values)
{
    if (!values) return 0;
    values->wmo = MISSING;
    for (float *f : {&values->lat, &values->lon, &values->elev, &values->plcl, &values->precip, &values->thick,
                     &values->li, &values->si, &values->tt, &values->k, &values->sweat})
        *f = MISSING_F;
    return 0;
}

THERM_values *THERM_get_values() { return &state().values; }

// ---- driver ----

int UPA_merge_report(UPA_report *report)
{
    if (!report) return 0;
    State &s = state();
    own_buffers();

    if (report->elev == MISSING_F) {
        CTY_data city;
        CTY_data_init(&city);
        if (CTY_get(UPA_CITY_FILE, report->id, &city) == 1) {
            report->elev = city.el;
            report->wmo = city.wmo;
            report->lat = city.lat;
            report->lon = city.lon;
        }
    }
    UPA_print_locate(TRACE_REPORT, report);
    report->man[UPA_SLOT_SFC].h = report->elev;

    // One index list per profile: the surface pressure is read through the
    // temperature profile's list.
    int sm_index[UPA_MAN_INDEX + 1], wm_index[UPA_MAN_INDEX + 1];
    for (int i = 0; i <= UPA_MAN_INDEX; i++) sm_index[i] = wm_index[i] = MISSING;
    s.sm_num = UPA_sm_merge(report, s.sm, sm_index);
    if (s.sm_num <= 0) {
        s.sm_num = 0;
        return 0;
    }
    UPA_calc_height(s.sm, s.sm_num);

    if (sm_index[UPA_SLOT_SFC] != MISSING) report->man[UPA_SLOT_SFC].h = s.sm[sm_index[UPA_SLOT_SFC]].h;
    if (sm_index[UPA_SLOT_TROP] != MISSING) report->man[UPA_SLOT_TROP].h = s.sm[sm_index[UPA_SLOT_TROP]].h;
    if (const int k = sm_index[UPA_SLOT_MAXW]; k != MISSING) {
        report->man[UPA_SLOT_MAXW].h = s.sm[k].h;
        report->man[UPA_SLOT_MAXW].t = s.sm[k].t;
        report->man[UPA_SLOT_MAXW].td = s.sm[k].td;
    }

    s.wm_num = UPA_wm_merge(report, s.wm, wm_index);
    UPA_calc_press(s.wm, s.wm_num);
    UPA_calc_wind(s.sm, s.sm_num, s.wm, s.wm_num);
    UPA_print_report(TRACE_REPORT, report);

    s.trop = report->man[UPA_SLOT_TROP];
    s.mwnd = report->man[UPA_SLOT_MAXW];
    THERM_set_data(UPA_sfc_pres(s.sm, sm_index), s.sm, s.sm_num, s.wm, s.wm_num);
    return 1;
}

int UPA_calc_wind(UPA_level *sm, int sm_num, UPA_level *wm, int wm_num)
{
    if (!sm) return 0;
    for (int i = 0; i < sm_num; i++) {
        if (sm[i].dir != MISSING_F) continue;
        UPA_level r;
        UPA_interp(wm, wm ? wm_num : 0, 100, &r, sm[i].p);
        sm[i].dir = r.dir;
        sm[i].spd = r.spd;
    }
    return 0;
}

int THERM_set_data(float pr, UPA_level *smi, int smi_num, UPA_level *wmi, int wmi_num)
{
    State &s = state();
    s.sfc.p = pr;
    s.sm = smi;
    s.sm_num = smi ? smi_num : 0;
    s.wm = wmi;
    s.wm_num = wmi ? wmi_num : 0;
    THERM_param();
    THERM_init_values(&s.values);
    UPA_interp(s.sm, s.sm_num, 100, &s.sfc, pr);
    if (MESS_check(TRACE_SFC)) {
        MESS_print(TRACE_SFC, "SFCP: %f\n", s.sfc.p);
        UPA_print_level(TRACE_SFC, TRACE_SFC, -1, &s.sfc);
    }
    THERM_calc_storm();
    return 0;
}

int THERM_calc_storm()
{
    State &s = state();
    const float bottom = s.sfc.h;
    const float top = present(bottom) ? bottom + MEAN_WIND_DEPTH : MISSING_F;
    s.mean6 = {MISSING_F, MISSING_F};
    layer_wind_mean(s.wm, s.wm ? s.wm_num : 0, 103, bottom, top, &s.mean6);
    if (present(s.mean6.dir)) {
        float dir = s.mean6.dir + STORM_TURN;
        if (dir > 360) dir -= 360;
        s.storm = {dir, scaled(s.mean6.spd, STORM_FRACTION)};
    } else {
        s.storm = {MISSING_F, MISSING_F};
    }
    return 0;
}

int THERM_param()
{
    State &s = state();
    RES_each_value("plot_param", [&s](const char *word) {
        if (stricmp(word, "page") == 0)
            MESS_set_page(1);
        else if (stricmp(word, "nopage") == 0)
            MESS_set_page(0);
        else if (strnicmp(word, "par", 3) == 0)
            parcel_word(s, word);
    });
    return 0;
}

void THERM_reset()
{
    State &s = state();
    std::vector<UPA_level> sm_buf = std::move(s.sm_buf), wm_buf = std::move(s.wm_buf);
    s = State();
    // The buffers stay allocated, as they do for the life of a process.
    s.sm_buf = std::move(sm_buf);
    s.wm_buf = std::move(wm_buf);
}
