// upperair/ua_merge: merging a report's level lists into temperature and
// wind profiles.  The slot layout and units are those of UPA_report; wind
// level heights are converted from feet here.
#include "zevupa.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float KELVIN = 273.15f;
constexpr float FOOT = 0.3048f;             // metres per foot
constexpr M_type TRACE = 0x80000000u;       // the merges' debug bit
constexpr int LAST_SLOT = UPA_SLOT_1;       // slots 1 .. 21 carry levels

bool present(float v) { return v != MISSING_F; }

// Potential temperature of a level, -9999 without a temperature.
float theta(const UPA_level &l)
{
    return present(l.t) ? pot_temp(l.t + KELVIN, l.p) : MISSING_F;
}

// Height (m) of pressure p in the standard atmosphere.
float std_height(float p)
{
    return static_cast<float>((288.15 - 288.15 * std::pow(p / 1013.25, 0.190263)) / 0.0065);
}

float wind_height(const UPA_wind_level &w) { return present(w.h) ? w.h * FOOT : MISSING_F; }

int sig_count(const UPA_report *r) { return r->numsig < 0 ? 0 : (r->numsig > UPA_SIG_MAX ? UPA_SIG_MAX : r->numsig); }
int wnd_count(const UPA_report *r) { return r->numwnd < 0 ? 0 : (r->numwnd > UPA_WND_MAX ? UPA_WND_MAX : r->numwnd); }

UPA_level sig_level(const UPA_sig_level &s) { return {s.p, MISSING_F, s.t, s.td, MISSING_F, MISSING_F}; }

UPA_level wind_level(const UPA_wind_level &w)
{
    return {MISSING_F, wind_height(w), MISSING_F, MISSING_F, w.dir, w.spd};
}

// Opens place `at` of a profile of `count` levels: the levels from `at` up
// move one place up and the mandatory indices at or above `at` follow.
void open_place(UPA_level *merge, int &count, int at, int *man_index)
{
    std::memmove(merge + at + 1, merge + at, sizeof(UPA_level) * static_cast<size_t>(count - at));
    for (int k = 0; k < UPA_MAN_INDEX; k++)
        if (man_index[k] >= at) man_index[k]++;
    count++;
}

// Removes place `at`: a mandatory index pointing at it becomes missing, the
// ones above move down.
void close_place(UPA_level *merge, int &count, int at, int *man_index)
{
    std::memmove(merge + at, merge + at + 1, sizeof(UPA_level) * static_cast<size_t>(count - at - 1));
    for (int k = 0; k < UPA_MAN_INDEX; k++) {
        if (man_index[k] == at)
            man_index[k] = MISSING;
        else if (man_index[k] > at)
            man_index[k]--;
    }
    count--;
}

// The one neighbour's value where the other lies outside the profile.
float neighbour_temp(const UPA_level *lo, const UPA_level *hi, float lo_t, float hi_t, float p)
{
    if (!lo && !hi) return MISSING_F;
    if (!lo) return hi_t;
    if (!hi) return lo_t;
    return interp_temp(lo_t, hi_t, lo->p, hi->p, p);
}

// The tropopause (slot 22) or maximum wind (slot 23) placed in a temperature
// profile by pressure: an existing level of that pressure takes its values,
// else the slot goes in before the first level of lower pressure.  Not
// placed above the top.  The maximum wind's temperature and dew point come
// from the levels next to it, linear in ln p.
void place_by_pressure(const UPA_level &slot, int k, UPA_level *merge, int &count, int *man_index)
{
    int at = -1;
    for (int i = 0; i < count && at < 0; i++)
        if (merge[i].p == slot.p) at = i;
    if (at < 0) {
        for (int i = 0; i < count && at < 0; i++)
            if (merge[i].p < slot.p) at = i;
        if (at < 0) return;
        open_place(merge, count, at, man_index);
        merge[at] = {slot.p, MISSING_F, slot.t, slot.td, slot.dir, slot.spd};
    } else {
        merge[at].t = slot.t;
        merge[at].td = slot.td;
        merge[at].dir = slot.dir;
        merge[at].spd = slot.spd;
    }
    if (k == UPA_SLOT_MAXW) {
        const UPA_level *lo = at > 0 ? &merge[at - 1] : nullptr;
        const UPA_level *hi = at + 1 < count ? &merge[at + 1] : nullptr;
        merge[at].t = neighbour_temp(lo, hi, lo ? lo->t : MISSING_F, hi ? hi->t : MISSING_F, slot.p);
        merge[at].td = neighbour_temp(lo, hi, lo ? lo->td : MISSING_F, hi ? hi->td : MISSING_F, slot.p);
    }
    man_index[k] = at;
}

// The tropopause or maximum wind placed in a wind profile by height: an
// existing level of that height is replaced by the whole slot, else the
// slot goes in before the first higher level.  Not placed above the top; a
// missing height lies below every level.
void place_by_height(const UPA_level &slot, int k, UPA_level *merge, int &count, int *man_index)
{
    int at = -1;
    for (int i = 0; i < count && at < 0; i++)
        if (merge[i].h == slot.h) at = i;
    if (at < 0) {
        for (int i = 0; i < count && at < 0; i++)
            if (merge[i].h > slot.h) at = i;
        if (at < 0) return;
        open_place(merge, count, at, man_index);
    }
    merge[at] = slot;
    man_index[k] = at;
}

// The superadiabatic filter: a level more than 3 K colder in potential
// temperature than the last level kept is removed.  A missing temperature
// gives -9999, so levels without one above a level with one go too.
void drop_superadiabatic(UPA_level *merge, int &count, int *man_index)
{
    if (count == 0) return;
    float ref = theta(merge[0]);
    for (int i = 0; i < count;) {
        const float th = theta(merge[i]);
        if (th - ref < -3) {
            MESS_print(TRACE, "BAD: %d = %1.0f\n", i, merge[i].p);
            close_place(merge, count, i, man_index);
        } else {
            ref = th;
            i++;
        }
    }
}

// Surface pressure under the wind merges: slot 0's pressure when the
// significant levels start at 500 mb or below (wind merge: also when they
// are missing, and 1000 without a surface pressure), else the first of
// slots 0 to 16 with a temperature (slot 17 when none has).
float wind_surface(const UPA_report *r, bool standard)
{
    const float first = sig_count(r) > 0 ? r->sig[0].p : MISSING_F;
    if (standard && (!present(first) || first >= 500))
        return present(r->man[UPA_SLOT_SFC].p) ? r->man[UPA_SLOT_SFC].p : 1000.0f;
    if (!standard && present(first) && first >= 500) return r->man[UPA_SLOT_SFC].p;
    for (int k = UPA_SLOT_SFC; k <= UPA_SLOT_10; k++)
        if (present(r->man[k].t)) return r->man[k].p;
    return r->man[UPA_SLOT_7].p;
}

// The wind merges; `standard` selects the full wind merge (standard
// heights, tropopause and maximum wind) over the plain one.
int wind_merge(UPA_report *r, UPA_level *merge, int *man_index, bool standard)
{
    if (!r || !merge || !man_index) return 0;
    const int numwnd = wnd_count(r);
    const UPA_level &sfc = r->man[UPA_SLOT_SFC];
    if (r->numman == 0) {
        for (int w = 0; w < numwnd; w++) merge[w] = wind_level(r->wnd[w]);
        if (numwnd > 0 && (merge[0].h < 300) && present(sfc.h)) merge[0].h = sfc.h;
        return numwnd;
    }

    const float ps = wind_surface(r, standard);
    MESS_print(TRACE, "SFC: %1.0f\n", ps);
    int w = 0, n = 0;
    // Wind level w to place n; kept when it has a direction and lies above
    // the station.
    auto take_wind = [&](bool above_station) {
        merge[n] = wind_level(r->wnd[w]);
        if (present(merge[n].dir) && (!above_station || merge[n].h > sfc.h)) {
            if (standard)
                MESS_print(TRACE, above_station ? "HW: %d = %.0f %.0f %.0f\n" : "HW+ %d = %1.0f %.0f %.0f\n", n,
                           merge[n].h, merge[n].dir, merge[n].spd);
            else
                MESS_print(TRACE, "HW: %d = %1.0f\n", n, merge[n].h);
            n++;
        }
        w++;
    };
    for (int k = UPA_SLOT_SFC; k <= LAST_SLOT; k++) {
        const UPA_level &slot = r->man[k];
        if (!present(slot.p) || !present(slot.dir) || slot.p > ps) {
            man_index[k] = MISSING;
            continue;
        }
        const float h = present(slot.h) || !standard ? slot.h : std_height(slot.p);
        // A missing height (plain merge) takes no wind level before the slot.
        while (w < numwnd && present(h) && wind_height(r->wnd[w]) < h) take_wind(true);
        // The surface wind (0 ft) stands in slot 0.
        if (w == 0 && numwnd > 0 && r->wnd[0].h == 0 && present(sfc.p)) w = 1;
        if (w < numwnd && present(slot.h) && wind_height(r->wnd[w]) == slot.h) w++;
        merge[n] = slot;
        merge[n].h = h;
        man_index[k] = n;
        if (standard)
            MESS_print(TRACE, "HM: %d = %1.0f %.0f %.0f\n", n, merge[n].h, merge[n].dir, merge[n].spd);
        else
            MESS_print(TRACE, "HM: %d = %1.0f\n", n, merge[n].h);
        n++;
    }
    while (w < numwnd) take_wind(false);
    if (!standard) return n;

    man_index[UPA_SLOT_TROP] = man_index[UPA_SLOT_MAXW] = MISSING;
    for (int k : {UPA_SLOT_TROP, UPA_SLOT_MAXW})
        if (present(r->man[k].p)) place_by_height(r->man[k], k, merge, n, man_index);
    return n;
}

// Field by field: a's value unless missing there, else b's.
UPA_level combine(const UPA_level &a, const UPA_level &b)
{
    auto pick = [](float x, float y) { return present(x) ? x : y; };
    return {pick(a.p, b.p), pick(a.h, b.h), pick(a.t, b.t), pick(a.td, b.td), pick(a.dir, b.dir), pick(a.spd, b.spd)};
}

}  // namespace

int UPA_sm_merge(UPA_report *report, UPA_level *merge, int *man_index)
{
    if (!report || !merge || !man_index) return 0;
    UPA_report *r = report;
    const int numsig = sig_count(r);
    const UPA_level &sfc = r->man[UPA_SLOT_SFC];
    if (r->numman == 0) {
        for (int s = 0; s < numsig; s++) merge[s] = sig_level(r->sig[s]);
        if (numsig > 0 && merge[0].p > 500 && present(sfc.h)) merge[0].h = sfc.h;
        return numsig;
    }

    MESS_print(TRACE, "SFC: %1.0f\n", sfc.p);
    man_index[UPA_SLOT_SFC] = MISSING;
    bool sfc_placed = false;
    int s = 0, n = 0;
    for (int k = UPA_SLOT_1000; k <= LAST_SLOT; k++) {
        const UPA_level &slot = r->man[k];
        if (!present(slot.p)) {
            MESS_print(TRACE, "bad mand: %d = %1.0f\n", k, slot.p);
            man_index[k] = MISSING;
            continue;
        }
        UPA_level_init(&merge[n]);
        // The surface shares place n with a slot of exactly its pressure.
        bool shared = false;
        if (!sfc_placed && s == 0 && slot.p <= sfc.p) {
            merge[n] = sfc;
            man_index[UPA_SLOT_SFC] = n;
            sfc_placed = true;
            MESS_print(TRACE, "P-: %d = %1.0f\n", n, sfc.p);
            if (numsig > 0 && r->sig[0].p == sfc.p) s = 1;
            if (slot.p != sfc.p)
                n++;
            else
                shared = true;
        }
        for (; s < numsig && r->sig[s].p > slot.p; s++, n++) {
            // A significant level below a surface that shares its slot's
            // place (inconsistent pressures) must not overwrite the surface.
            if (shared) {
                n++;
                shared = false;
            }
            merge[n] = sig_level(r->sig[s]);
            if (s == 0 && merge[n].p > 700) merge[n].h = sfc.h;
            MESS_print(TRACE, "PS: %d = %1.0f\n", n, merge[n].p);
        }
        if (s < numsig && r->sig[s].p == slot.p) s++;
        if (!shared) merge[n] = slot;
        man_index[k] = n;
        MESS_print(TRACE, "PM: %d = %1.0f\n", n, merge[n].p);
        n++;
    }
    for (; s < numsig; s++, n++) {
        merge[n] = sig_level(r->sig[s]);
        if (s == 0 && merge[n].p > 600) {
            merge[n].h = sfc.h;
            man_index[UPA_SLOT_SFC] = n;
        }
        MESS_print(TRACE, "PS: %d = %1.0f\n", n, merge[n].p);
    }

    man_index[UPA_SLOT_TROP] = man_index[UPA_SLOT_MAXW] = MISSING;
    for (int k : {UPA_SLOT_TROP, UPA_SLOT_MAXW})
        if (present(r->man[k].p)) place_by_pressure(r->man[k], k, merge, n, man_index);
    drop_superadiabatic(merge, n, man_index);
    return n;
}

int UPA_wm_merge(UPA_report *report, UPA_level *merge, int *man_index)
{
    return wind_merge(report, merge, man_index, true);
}

int UPA_sw_merge(UPA_report *report, UPA_level *merge, int *man_index)
{
    return wind_merge(report, merge, man_index, false);
}

int UPA_merge_array(UPA_level *in1, int in1_num, UPA_level *in2, int in2_num, UPA_level *out)
{
    if (!in1 || !out) return 0;
    if (!in2) in2_num = 0;
    int j = 0, n = 0;
    for (int i = 0; i < in1_num; i++) {
        while (j < in2_num && in2[j].p > in1[i].p) out[n++] = in2[j++];
        if (j < in2_num && in2[j].p == in1[i].p)
            out[n++] = combine(in1[i], in2[j++]);
        else
            out[n++] = in1[i];
    }
    return n;
}

int UPA_wnd_merge_array(UPA_level *in1, int in1_num, UPA_level *in2, int in2_num, UPA_level *out)
{
    if (!in1 || !out) return 0;
    if (!in2) in2_num = 0;
    int j = 0, n = 0;
    for (int i = 0; i < in1_num; i++) {
        for (; j < in2_num && in2[j].h < in1[i].h; j++) {
            if (!present(in2[j].dir)) continue;
            out[n] = in2[j];
            UPA_print_level(TRACE, TRACE, 200 + j, &out[n++]);
        }
        if (!present(in1[i].dir)) continue;
        if (j < in2_num && in2[j].h == in1[i].h) {
            if (present(in2[j].dir)) {
                out[n] = combine(in1[i], in2[j]);
                UPA_print_level(TRACE, TRACE, 300 + n, &out[n]);
                n++;
            }
            j++;
            continue;
        }
        out[n] = in1[i];
        UPA_print_level(TRACE, TRACE, 100 + i, &out[n++]);
    }
    return n;
}

float UPA_sfc_pres(UPA_level *lev, int *ind)
{
    return !lev || !ind || ind[0] == MISSING ? 1000.0f : lev[ind[0]].p;
}
