// upperair/ua_text_write: the station layouts of the five text sounding
// forms, written group by group with the groups of ua_group.  Forms 1 and 2
// are the older fixed-slot layouts (1000 to 500 mb and 1000 to 100 mb, a
// fixed number of lines a station); form 3 adds 925 mb, the levels to 10 mb
// and above, tropopause and maximum wind, with lists of 28 entries; forms 4
// and 5 end their lists with "X" and "$" instead of padding, and form 5
// carries the WMO number and position in the station field.
#include "zevupa.h"
#include "core/mess.h"
#include "upperair/ua_read_intern.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ua_read_intern {

void appendf(std::string &out, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, fmt, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

std::string report_id(const UPA_report &report)
{
    return std::string(report.id, strnlen(report.id, sizeof report.id - 1));
}

namespace {

// Pressures (mb) of the mandatory slots 1 to 16.
constexpr float MAN_PRES[] = {1000, 925, 850, 700, 500, 400, 300, 250,
                              200,  150, 100, 70,  50,  30,  20,  10};

// The pressure (mb) a PPhhh group of pressure `pres` reads back as (the
// tens of millibars, 00 for 1000, 92 for 925, "-p" below 10 mb), or
// missing when it holds none.
float group_pressure(float pres)
{
    const int p = trunc_int(pres);
    if (p < 1 || !(pres < 1100)) return MISSING_F;
    if (p < 10) return static_cast<float>(p);
    const int pp = (p % 1000) / 10;
    if (pp == 99) return MISSING_F;
    return pp == 0 ? 1000.0f : pp == 92 ? 925.0f : static_cast<float>(pp * 10);
}

// Mandatory slot (1 to 16) of exactly `pres`, else 0.
int man_slot(float pres)
{
    for (int i = 0; i < static_cast<int>(std::size(MAN_PRES)); i++)
        if (pres == MAN_PRES[i]) return i + 1;
    return 0;
}

bool present(float v) { return v != MISSING_F; }

constexpr M_type WARN = 0xC0;

// A pressure (mb) a PPP field of the 88PPP and 77PPP groups holds: whole
// millibars from 1 to 999.
bool ppp_fits(float p) { return trunc_int(p) >= 1 && p < 1000; }

void put_group(std::string &out, char sep)
{
    out += state().group;
    out += sep;
}

// One mandatory level as PPhhh TTTdd dddff; `line_end` ends the layout line.
void put_level(std::string &out, const UPA_level &lev, bool line_end)
{
    encd_ph(lev.p, lev.h);
    put_group(out, ' ');
    encd_td(lev.t, lev.td);
    put_group(out, ' ');
    encd_wd(lev.dir, lev.spd);
    put_group(out, line_end ? '\n' : ' ');
}

constexpr M_type REFUSE = 64;

// Why identifier `id` would not read back as itself from a station field of
// form `type`, or NULL when it does: tokens end at white space, form 5
// splits its field at ':', form 4 finds the end of a station it passes at
// a token beginning with '$', and the form's missing marker reads back as
// no identifier.
const char *id_unreadable(int type, const std::string &id)
{
    if (std::any_of(id.begin(), id.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
        return "it holds white space";
    if (type == UPA_TEXT_X && id.find(':') != std::string::npos) return "it holds a ':'";
    if (type == UPA_TEXT_PLUS && id[0] == '$') return "it begins with '$'";
    if (type != UPA_TEXT_X && id == empty_id_marker(type)) return "it is the form's missing marker";
    return nullptr;
}

// The station field of `report`; false after a message when it would not
// read back as written, so that the fields after it would shift.
bool put_station(std::string &out, int type, const UPA_report &report)
{
    const std::string id = report_id(report);
    if (const char *why = id.empty() ? nullptr : id_unreadable(type, id)) {
        MESS_print(REFUSE, "UPA_write: Identifier \"%s\" cannot be read back, %s: station not written\n", id.c_str(),
                   why);
        return false;
    }
    if (type == UPA_TEXT_X) {
        // The reader takes a position that is no number as missing.
        if (present(report.lat) && !(std::isfinite(report.lat) && std::isfinite(report.lon))) {
            MESS_print(REFUSE, "UPA_write: Position %g %g of \"%s\" cannot be read back: station not written\n",
                       report.lat, report.lon, id.c_str());
            return false;
        }
        appendf(out, "%5.5d:%s", report.wmo, id.c_str());
        if (present(report.lat)) appendf(out, ":%.2f:%.2f", report.lat, report.lon);
        if (out.size() > STATION_FIELD_WIDTH) {
            MESS_print(REFUSE, "UPA_write: Station field \"%s\" longer than %d characters: station not written\n",
                       out.c_str(), STATION_FIELD_WIDTH);
            return false;
        }
        out += ' ';
    } else if (id.empty()) {
        // A bare space would make the first group the identifier: an empty
        // identifier is written as the form's missing marker.
        appendf(out, "%s ", empty_id_marker(type));
    } else {
        appendf(out, "%s ", id.c_str());
    }
    return true;
}

// Mandatory slot `slot` (1 to 16) as it is written.  The reader knows a
// level by the pressure its group gives (form 3 tells the 925 mb level
// from the 850 mb one by it), so a pressure whose group would read as
// another level's, or as none, is written missing, and the writer says so.
UPA_level man_level(const UPA_report &report, int slot)
{
    UPA_level lev = report.man[slot];
    if (present(lev.p) && group_pressure(lev.p) != MAN_PRES[slot - 1]) {
        MESS_print(WARN, "UPA_write: Pressure (mb) %g of the %g mb level cannot be written in its group: written "
                         "missing\n",
                   lev.p, MAN_PRES[slot - 1]);
        lev.p = MISSING_F;
    }
    return lev;
}

// The mandatory part of forms 1 and 2: four levels a line.
void put_mandatory_old(std::string &out, int type, const UPA_report &report)
{
    const SlotList &slots = text_slots(type);
    for (int i = 0; i < slots.count; i++)
        put_level(out, man_level(report, slots.slot[i]), i % 4 == 3);
}

// Tropopause (88PPP TTTdd dddff) and maximum wind (77PPP dddff), ended by a
// line break.
void put_trop_maxw(std::string &out, const UPA_report &report)
{
    const UPA_level &trop = report.man[UPA_SLOT_TROP];
    const UPA_level &maxw = report.man[UPA_SLOT_MAXW];
    for (const UPA_level *l : {&trop, &maxw})
        if (present(l->p) && !ppp_fits(l->p))
            MESS_print(WARN, "UPA_write: %s pressure (mb) %g cannot be written in its group: written missing\n",
                       l == &trop ? "Tropopause" : "Maximum wind", l->p);
    if (present(trop.p) && ppp_fits(trop.p)) {
        encd_ph(880, trop.p);
        put_group(out, ' ');
        encd_td(trop.t, trop.td);
        put_group(out, ' ');
        encd_wd(trop.dir, trop.spd);
        put_group(out, ' ');
    } else {
        out += "X X X ";
    }
    if (present(maxw.p) && ppp_fits(maxw.p)) {
        encd_ph(770, maxw.p);
        put_group(out, ' ');
        encd_wd(maxw.dir, maxw.spd);
        put_group(out, '\n');
    } else {
        out += "X X\n";
    }
}

// Levels above 10 mb in order until the first without a pressure; the
// number written.  The reader knows them by the "-" of their pressure from
// 1 to 9 mb: a level outside that range ends the list (written as missing
// it would be taken for the tropopause).
int put_above_10(std::string &out, const UPA_report &report)
{
    int n = 0;
    for (; n < ABOVE_10_MAX && present(report.man[ABOVE_10_FIRST + n].p); n++) {
        const float p = report.man[ABOVE_10_FIRST + n].p;
        if (trunc_int(p) < 1 || p >= 10) {
            MESS_print(WARN, "UPA_write: Pressure (mb) %g above 10 mb cannot be written in its group: the levels "
                             "from it up are left out\n",
                       p);
            break;
        }
        put_level(out, report.man[ABOVE_10_FIRST + n], false);
    }
    return n;
}

// The mandatory part of form 3: 1000 to 500 mb (925 mb left out when it is
// missing), 400 to 200, 150 to 50, then 30 to 10 mb, the levels above 10 mb,
// tropopause and maximum wind.  The levels above 10 mb stay on the fourth
// line so that every station keeps its twelve lines, which the reader counts
// to pass a station.
void put_mandatory_text(std::string &out, const UPA_report &report)
{
    for (int slot = UPA_SLOT_1000; slot <= UPA_SLOT_500; slot++) {
        const UPA_level lev = man_level(report, slot);
        if (slot == UPA_SLOT_925 && !present(lev.p)) continue;
        put_level(out, lev, slot == UPA_SLOT_500);
    }
    for (int slot = UPA_SLOT_400; slot <= UPA_SLOT_10; slot++)
        put_level(out, man_level(report, slot), slot == UPA_SLOT_200 || slot == UPA_SLOT_50);
    put_above_10(out, report);
    put_trop_maxw(out, report);
}

// The mandatory part of forms 4 and 5: four levels a line from 1000 mb
// (925 mb always written), the levels above 10 mb on a line of their own
// when there are any, then tropopause and maximum wind.
void put_mandatory_plus(std::string &out, const UPA_report &report)
{
    for (int slot = UPA_SLOT_1000; slot <= UPA_SLOT_10; slot++)
        put_level(out, man_level(report, slot), slot % 4 == 0);
    if (put_above_10(out, report) > 0) out.back() = '\n';
    put_trop_maxw(out, report);
}

// The significant levels to write.  A level after the first at a mandatory
// pressure whose slot has a height repeats that slot and is left out (forms
// 1 and 2 also mark it missing in the report); forms 1 and 2 keep only the
// levels down to their top pressure.  Forms 3 to 5 leave out levels without
// a positive pressure (a missing one among them): their pressure field would
// grow past three characters and shift every later token of the station.  With nothing left the
// surface stands in (forms 1 and 2), or with an empty list (forms 3 to 5).
std::vector<int> kept_sig(int type, UPA_report &report)
{
    const bool old = type == UPA_OLD_SHORT || type == UPA_OLD_LONG;
    const float top = type == UPA_OLD_SHORT ? 500.0f : 100.0f;
    const int numsig = std::clamp(report.numsig, 0, UPA_SIG_MAX);
    std::vector<int> kept;
    for (int i = 0; i < numsig; i++) {
        UPA_sig_level &lev = report.sig[i];
        const int slot = i > 0 ? man_slot(lev.p) : 0;
        if (slot > 0 && present(report.man[slot].h)) {
            if (old) lev.p = MISSING_F;
            continue;
        }
        if (old ? lev.p < top : !(lev.p > 0)) continue;
        if (!old && lev.p < 0.05f) {
            // "%3.1f" would write 0.0.
            MESS_print(WARN, "UPA_write: Pressure (mb) %g cannot be written in its field: level left out\n", lev.p);
            continue;
        }
        kept.push_back(i);
    }
    const UPA_level &sfc = report.man[UPA_SLOT_SFC];
    if (present(sfc.p) && (old ? kept.empty() : numsig == 0)) {
        report.sig[0] = {sfc.p, sfc.t, sfc.td};
        report.numsig = 1;
        kept.clear();
        // The older forms count only what they write: a surface above their
        // top pressure would leave a count without its entry.
        if (!old || sfc.p >= top) kept.push_back(0);
    }
    return kept;
}

// The pressure field of a significant level.
void put_sig_pres(std::string &out, int type, float pres)
{
    const int whole = trunc_int(pres);
    if (type <= UPA_OLD_LONG || pres >= 1000)
        appendf(out, "%3.3d ", whole % 1000);
    else if (pres >= 9.95f)  // 9.95 in tenths would take four characters
        appendf(out, "%3d ", std::max(whole, 10));
    else
        appendf(out, "%3.1f ", pres);
}

char entry_sep(int i) { return (i + 1) % ENTRIES_PER_LINE == 0 ? '\n' : ' '; }

void put_sig(std::string &out, int type, UPA_report &report)
{
    const std::vector<int> kept = kept_sig(type, report);
    const int slots = type == UPA_OLD_SHORT ? SIG_SLOTS_SHORT
                      : type == UPA_OLD_LONG ? SIG_SLOTS_LONG
                      : type == UPA_TEXT ? LIST_SLOTS_TEXT
                                         : static_cast<int>(kept.size());
    const int n = std::min(static_cast<int>(kept.size()), slots);
    if (type <= UPA_OLD_LONG) appendf(out, "%2d ", n);
    for (int i = 0; i < n; i++) {
        const UPA_sig_level &lev = report.sig[kept[i]];
        put_sig_pres(out, type, lev.p);
        encd_td(lev.t, lev.td);
        // Forms 4 and 5 keep their closing "X" on the line of the last level.
        const bool last = type >= UPA_TEXT_PLUS && i == report.numsig - 1;
        put_group(out, last ? ' ' : entry_sep(i));
    }
    for (int i = n; i < slots; i++) {
        out += type == UPA_TEXT ? "X" : "000 00000";
        out += entry_sep(i);
    }
    if (type >= UPA_TEXT_PLUS) out += "X\n";
}

// The surface wind as the one wind level of an empty list.
void surface_wind(UPA_report &report)
{
    const UPA_level &sfc = report.man[UPA_SLOT_SFC];
    if (report.numwnd > 0 || !present(sfc.p)) return;
    report.wnd[0] = {0.0f, sfc.dir, sfc.spd};
    report.numwnd = 1;
}

// Thousands of feet of a wind height as written by forms 3 to 5.
int wind_kft(float h) { return static_cast<int>((static_cast<double>(h) + 1) / 1000); }

// Winds of forms 3 to 5: height in thousands of feet and dddff.  A height
// whose field would not fit its two digits (from 99999 ft, below -1000 ft,
// a missing height) is left out: it would shift every later token of the
// station.
void put_winds_text(std::string &out, int type, UPA_report &report)
{
    surface_wind(report);
    const int numwnd = std::clamp(report.numwnd, 0, UPA_WND_MAX);
    std::vector<int> kept;
    for (int i = 0; i < numwnd; i++) {
        const double kft = (static_cast<double>(report.wnd[i].h) + 1) / 1000;
        if (kft > -1 && kft < 100) kept.push_back(i);
    }
    int n = static_cast<int>(kept.size());
    if (type == UPA_TEXT) n = std::min(n, LIST_SLOTS_TEXT);
    for (int i = 0; i < n; i++) {
        const UPA_wind_level &lev = report.wnd[kept[i]];
        appendf(out, "%2.2d ", wind_kft(lev.h));
        encd_wd(lev.dir, lev.spd);
        put_group(out, type != UPA_TEXT && i == n - 1 ? ' ' : entry_sep(i));
    }
    if (type == UPA_TEXT) {
        for (int i = n; i < LIST_SLOTS_TEXT; i++) {
            out += 'X';
            out += entry_sep(i);
        }
    } else {
        out += "$\n";
    }
}

// Fixed wind slot of forms 1 and 2 for a height (ft), -1 when the layout
// has none: every height to 10000 ft is cut to its thousand, above that
// only the layout's own heights are placed.
int wind_slot(int type, float h)
{
    if (!present(h) || h <= -1000) return -1;
    if (h <= 10000) return static_cast<int>(h / 1000);
    const int *heights = type == UPA_OLD_SHORT ? WIND_FT_SHORT : WIND_FT_LONG;
    const int slots = type == UPA_OLD_SHORT ? WIND_SLOTS_SHORT : WIND_SLOTS_LONG;
    for (int i = 11; i < slots; i++)
        if (h == static_cast<float>(heights[i])) return i;
    return -1;
}

void put_winds_old(std::string &out, int type, UPA_report &report)
{
    surface_wind(report);
    const int slots = type == UPA_OLD_SHORT ? WIND_SLOTS_SHORT : WIND_SLOTS_LONG;
    int placed[WIND_SLOTS_LONG];
    std::fill(placed, placed + slots, -1);
    const int numwnd = std::clamp(report.numwnd, 0, UPA_WND_MAX);
    for (int i = 0; i < numwnd; i++) {
        const int slot = wind_slot(type, report.wnd[i].h);
        if (slot >= 0) placed[slot] = i;
    }
    for (int s = 0; s < slots; s++) {
        if (placed[s] >= 0)
            encd_wd(report.wnd[placed[s]].dir, report.wnd[placed[s]].spd);
        else
            std::snprintf(state().group, GROUP_LEN, "99999");
        put_group(out, s == 10 || s == slots - 1 ? '\n' : ' ');
    }
}

}  // namespace

int text_write(UPA_report *report, int /*rep_type*/, int *statnum)
{
    const int type = state().type;
    std::string out;
    if (!put_station(out, type, *report)) return -1;
    if (type <= UPA_OLD_LONG)
        put_mandatory_old(out, type, *report);
    else if (type == UPA_TEXT)
        put_mandatory_text(out, *report);
    else
        put_mandatory_plus(out, *report);
    put_sig(out, type, *report);
    if (type <= UPA_OLD_LONG)
        put_winds_old(out, type, *report);
    else
        put_winds_text(out, type, *report);
    if (std::fwrite(out.data(), 1, out.size(), state().stream) != out.size()) return -1;
    (*statnum)++;
    return 0;
}

}  // namespace ua_read_intern
