// Model soundings from grids: the height, temperature, humidity and wind
// grids of one forecast hour, taken bilinearly at a point on a fixed
// pressure ladder, with the surface level from the surface pressure, 2 m
// and 10 m grids inserted by its pressure, in the units of sounding
// records; heights the model does not give are filled hydrostatically.
#include "gridcalc/grd_tool.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/calc.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/var_tool.h"
#include "core/vecttool.h"
#include "gridcalc/grd_intern.h"
#include "maps/maptran.h"
#include "upperair/ua_interp.h"
#include "upperair/ua_tool.h"

namespace {

// Variable numbers of the grids a sounding takes.
constexpr int V_PRES = 1, V_HGT = 7, V_TEMP = 11, V_RH = 52, V_U = 33, V_V = 34;

// The ten requests: level type, level (-9999 any) and variable.  The first
// five are isobaric and fill the ladder, the others the surface level.
struct SoundRequest {
    int ltype, level, var;
};
constexpr SoundRequest requests[] = {
    {100, MISSING, V_HGT}, {100, MISSING, V_TEMP}, {100, MISSING, V_RH}, {100, MISSING, V_U}, {100, MISSING, V_V},
    {1, MISSING, V_PRES},  {105, 2, V_TEMP},       {105, 2, V_RH},       {105, 10, V_U},      {105, 10, V_V}};
constexpr int NREQ = sizeof requests / sizeof requests[0];
constexpr int ISOBARIC = 5;
// Grid values a sounding needs at the least.
constexpr int MIN_VALUES = 10;
// The surface is looked for among the first ten ladder levels.
constexpr int SURFACE_SEARCH = 10;
constexpr float TOP_LEVEL = 50.0f, BOTTOM_LEVEL = 1000.0f;
constexpr float KELVIN = 273.15f;
constexpr float KNOTS_PER_MS = 1.944f;

// The bilinear value of the grid at (lat, lon), its domain installed
// meanwhile.
float value_at(const GRD_report &grid, float lat, float lon)
{
    GRD_map_guard guard(grid.domain);
    float x = MISSING_F, y = MISSING_F;
    if (!MAP_tran_point(lat, lon, &x, &y)) return MISSING_F;
    return GRD_get_value_domain(&grid, nullptr, &x, &y);
}

// The ladder slot of the isobaric level of a grid, -1 when it is not on
// the ladder (no pressure, outside 50 to 1000 mb or not a whole multiple
// of the step).
int ladder_slot(const GRD_report &grid, float step)
{
    double mb = MISSING;
    if (VAR_level_pressure(grid.ltype, grid.level, &mb) != 1 || mb != std::trunc(mb)) return -1;
    const int s = static_cast<int>(step);
    const int level = static_cast<int>(mb);
    if (level < TOP_LEVEL || level > BOTTOM_LEVEL || level % s != 0) return -1;
    return (static_cast<int>(BOTTOM_LEVEL) - level) / s;
}

// The unit each grid but the humidity is taken in, and what a unit that
// does not convert to it is no unit of.
struct Taken {
    int var;
    const char *unit;
    const char *name, *kind;
};
constexpr Taken taken[] = {{V_PRES, "Pa", "Pressure", "pressure"},
                           {V_HGT, "m", "Height", "length"},
                           {V_TEMP, "K", "Temperature", "temperature"},
                           {V_U, "m/s", "Wind", "speed"},
                           {V_V, "m/s", "Wind", "speed"}};

const Taken *taken_of(int var)
{
    for (const Taken &t : taken)
        if (t.var == var) return &t;
    return nullptr;
}

// Stores a value in its level by the grid's variable, in the units of the
// ladder before its last conversion: the pressure in mb, heights in m,
// temperatures in K, wind components in m/s.  Every unit converts as the
// grid functions convert theirs (GRD_unit_value: the unit table, then
// udunits2); the caller has left out the grids whose unit does not.
void store(UPA_level &lev, const GRD_report &grid, float v)
{
    const Taken *t = taken_of(grid.var);
    const float in = t ? GRD_unit_value(v, grid.units, t->unit) : v;
    switch (grid.var) {
    case V_PRES: lev.p = in / 100; break;
    case V_HGT: lev.h = in; break;
    case V_TEMP: lev.t = in; break;
    case V_RH: lev.td = in; break;
    case V_U: lev.dir = in; break;
    case V_V: lev.spd = in; break;
    default: break;
    }
}

// Linear in pressure between the level below (higher pressure) and the
// level above.
void interpolate(float &v, float p, const UPA_level &below, float vb, const UPA_level &above, float va)
{
    if (v != MISSING_F || vb == MISSING_F || va == MISSING_F || below.p == above.p) return;
    v = (p - above.p) * (vb - va) / (below.p - above.p) + va;
}

// Inserts the surface level (slot n+1) at the first of the first ten
// ladder levels above it, fills its missing values from its neighbours and
// blanks the levels below ground.
void insert_surface(UPA_level *sm, int n, float sfcp)
{
    int i = -1;
    for (int k = 0; k < SURFACE_SEARCH && k < n; ++k)
        if (sm[k].p < sfcp) {
            i = k;
            break;
        }
    if (i >= 0) {
        for (int k = n; k > i; --k) sm[k] = sm[k - 1];
        sm[i] = sm[n + 1];
        if (i > 0) {
            UPA_level &s = sm[i];
            const UPA_level &b = sm[i - 1], &a = sm[i + 1];
            interpolate(s.t, s.p, b, b.t, a, a.t);
            interpolate(s.td, s.p, b, b.td, a, a.td);
            interpolate(s.dir, s.p, b, b.dir, a, a.dir);
            interpolate(s.spd, s.p, b, b.spd, a, a.spd);
        }
    }
    for (int k = 0; k < SURFACE_SEARCH && k < n; ++k)
        if (sm[k].p > sfcp) sm[k].t = sm[k].td = sm[k].dir = sm[k].spd = MISSING_F;
}

bool empty_level(const UPA_level &l)
{
    return l.h == MISSING_F && l.t == MISSING_F && l.dir == MISSING_F && l.spd == MISSING_F;
}

}  // namespace

int GRD_snd_param()
{
    RES_each_value("plot_param", [](const char *w) {
        if (strnicmp(w, "dpres", 5) == 0 && std::strlen(w) > 6) GRD_set_sound_dp(std::strtof(w + 6, nullptr));
    });
    return 0;
}

int GRD_set_sound_dp(float dp)
{
    if (dp == 25.0f) grd_state().sound_dp = dp;
    return 0;
}

int GRD_get_sound(int grd_fd, float lat, float lon, UPA_level *sm, int *num, float *sfcp)
{
    if (!sm || !num || !sfcp) return 0;
    MESS_print(GRD_PROGRESS, "Searching file for grids...\n");
    const float step = grd_state().sound_dp;
    const int n = step == 25.0f ? 40 : 20;
    *num = n;
    for (int k = 0; k < n + 2; ++k) {
        UPA_level_init(&sm[k]);
        if (k < n) sm[k].p = BOTTOM_LEVEL - static_cast<float>(k) * step;
    }

    VAR_data params[NREQ];
    const int time = FLAG_get(FLAG_FCST_TIME);
    for (int k = 0; k < NREQ; ++k) {
        VAR_data_init(&params[k]);
        GRD_set_params(&params[k], time, requests[k].ltype, requests[k].level, requests[k].var);
    }
    const int gtype = grd_type_resource();

    int count = 0;
    WorkGrid head;
    for (int rec = 0;; ++rec) {
        int d = rec;
        if (GRD_read(grd_fd, &head.r, 1, &d) != 0) break;
        for (int k = 0; k < NREQ; ++k) {
            if (!GRD_test(&head.r, &params[k], gtype)) continue;
            WorkGrid grid;
            int r = rec;
            if (GRD_read(grd_fd, &grid.r, 0, &r) != 0 || !grid.r.grid) continue;
            // Every value of a sounding is taken in a unit: a grid of no
            // known unit gives none.
            if (!grid.r.units[0]) {
                MESS_print(GRD_ERROR, "GRD_get_sound: Grid without units is not used: %.*s\n",
                           static_cast<int>(strnlen(grid.r.info, sizeof grid.r.info)), grid.r.info);
                continue;
            }
            // A relative humidity is taken in percent, the unit of the dew
            // point's formula, from the unit its grid gives (a fraction of
            // unit "1" is a hundredth of it); one that does not convert is
            // left out (GRD_units says why).
            if (grid.r.var == V_RH && GRD_units(&grid.r, "%") != 0) {
                MESS_print(GRD_ERROR, "GRD_get_sound: Relative humidity in %s is not used: %.*s\n",
                           string_printable(grid.r.units).c_str(),
                           static_cast<int>(strnlen(grid.r.info, sizeof grid.r.info)), grid.r.info);
                continue;
            }
            // The pressure, heights, temperatures and winds are taken from
            // any unit of their kind (a wind in m/s, then knots); one in a
            // unit that is not of its kind is left out.
            const Taken *t = taken_of(grid.r.var);
            if (t && GRD_unit_value(1.0f, grid.r.units, t->unit) == MISSING_F) {
                MESS_print(GRD_ERROR, "GRD_get_sound: %s grid in %s, which is no %s, is not used: %.*s\n", t->name,
                           string_printable(grid.r.units).c_str(), t->kind,
                           static_cast<int>(strnlen(grid.r.info, sizeof grid.r.info)), grid.r.info);
                continue;
            }
            const float v = value_at(grid.r, lat, lon);
            if (v == MISSING_F) continue;
            int slot = n + 1;
            if (k < ISOBARIC) {
                slot = ladder_slot(grid.r, step);
                if (slot < 0) continue;
            }
            store(sm[slot], grid.r, v);
            if (count == 0) UPA_set_datim(grid.r.datim);
            ++count;
        }
    }
    if (count < MIN_VALUES) {
        MESS_print(GRD_REFUSE, "GRD_get_sound: Too few grids to make sounding: %d\n", count);
        return 0;
    }

    *sfcp = BOTTOM_LEVEL;
    if (sm[n + 1].p != MISSING_F) {
        *sfcp = sm[n + 1].p;
        insert_surface(sm, n, *sfcp);
        *num = n + 1;
    }

    int kept = 0;
    for (int k = 0; k < *num; ++k)
        if (!empty_level(sm[k])) sm[kept++] = sm[k];
    *num = kept;

    for (int k = 0; k < *num; ++k) {
        UPA_level &l = sm[k];
        const float rh = l.td;
        l.td = l.t != MISSING_F && rh != MISSING_F ? dew_temp(l.t, rh) : MISSING_F;
        vect2wind(l.dir, l.spd, &l.dir, &l.spd);
        if (l.t != MISSING_F) l.t -= KELVIN;
        if (l.td != MISSING_F) l.td -= KELVIN;
        if (l.spd != MISSING_F) l.spd *= KNOTS_PER_MS;
    }
    UPA_calc_height(sm, *num);
    return 1;
}
