// upperair/ua_text_read: finding a station in a text sounding file (forms 1
// to 5) and reading its whole report or one part of it.  The file is read as
// a stream of tokens and lines in the layouts that ua_text_write writes: the
// reader moves on from the station it read last, rewinds for an earlier one
// and goes back to the start of the last one when the same number is asked
// again (identifier first, then the whole report).
#include "zevupa.h"
#include "upperair/ua_read_intern.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ua_read_intern {

namespace {

// Widest tokens: the station field, a group, a significant-level pressure
// and a wind height of forms 3 to 5.
constexpr int FIELD_WIDTH = STATION_FIELD_WIDTH;
constexpr int GROUP_WIDTH = 5;
constexpr int PRES_WIDTH = 3;
constexpr int HEIGHT_WIDTH = 2;

// Lines of a station of forms 1, 2 and 3; forms 4 and 5 end at "$".
int station_lines(int type) { return type == UPA_OLD_SHORT ? 5 : type == UPA_OLD_LONG ? 7 : 12; }

bool is_plus(int type) { return type == UPA_TEXT_PLUS || type == UPA_TEXT_X; }

void skip_space(FILE *file)
{
    int c;
    while ((c = std::getc(file)) != EOF && std::isspace(c)) {
    }
    if (c != EOF) std::ungetc(c, file);
}

// One station read: the stream, its form and the report being filled.
struct Reader {
    FILE *file;
    int type;
    UPA_report *report;
    char tok[FIELD_WIDTH + 1] = {};

    // Reads the next token of at most `width` characters into tok; the
    // white space after it stays in the stream, so that a line end can
    // still be passed.  False (tok empty) at the end of the file.
    bool token(int width = GROUP_WIDTH)
    {
        skip_space(file);
        int n = 0;
        int c;
        while (n < width && (c = std::getc(file)) != EOF) {
            if (std::isspace(c)) {
                std::ungetc(c, file);
                break;
            }
            tok[n++] = static_cast<char>(c);
        }
        tok[n] = '\0';
        return n > 0;
    }
    void pass_tokens(int n)
    {
        for (int i = 0; i < n; i++) token();
    }
    // Passes the rest of the current line and `more` lines; every line end
    // also swallows the white space after it.
    void pass_lines(int more)
    {
        for (int i = 0; i <= more; i++) {
            pass_line(file);
            skip_space(file);
        }
    }
    // Passes everything up to the "$" that ends a station of forms 4 and 5,
    // and its line end.
    void pass_dollar()
    {
        while (token(FIELD_WIDTH) && tok[0] != '$') {
        }
        pass_lines(0);
    }
    bool at_end()
    {
        skip_space(file);
        const int c = std::getc(file);
        if (c == EOF) return true;
        std::ungetc(c, file);
        return false;
    }

    bool station_field();
    void level(UPA_level *lev, bool exchange);
    UPA_level *target(int want, int slot) const;
    void mandatory(int want);
    void upper(int want);
    float sig_pressure() const;
    void significant();
    void winds();
};

// The station field: form 5 "wmo:id:lat:lon" as far as present, the other
// forms the identifier.  False when the file ended.
bool Reader::station_field()
{
    if (!token(FIELD_WIDTH)) return false;
    if (type == UPA_TEXT_X) {
        float lat = MISSING_F, lon = MISSING_F;
        int wmo = MISSING;
        char id[sizeof report->id] = {};
        const int n = std::sscanf(tok, "%d:%10[^:]:%f:%f", &wmo, id, &lat, &lon);
        if (n >= 1) report->wmo = wmo;
        if (n >= 2) std::memcpy(report->id, id, sizeof id);
        // A position that is no number ("nan", "inf") stays missing.
        if (n >= 3 && std::isfinite(lat)) report->lat = lat;
        if (n >= 4 && std::isfinite(lon)) report->lon = lon;
        // An empty identifier: the position follows two colons.
        if (n == 1 && std::sscanf(tok, "%*d::%f:%f", &lat, &lon) == 2 && std::isfinite(lat) && std::isfinite(lon)) {
            report->lat = lat;
            report->lon = lon;
        }
    } else if (std::strcmp(tok, empty_id_marker(type)) == 0) {
        report->id[0] = '\0';
    } else {
        const size_t n = strnlen(tok, sizeof report->id - 1);
        std::memcpy(report->id, tok, n);
        report->id[n] = '\0';
    }
    return true;
}

// Reads PPhhh (tok, already read), TTTdd and dddff into `lev`, or passes the
// two groups after tok when `lev` is null.  `exchange` reads the 88PPP
// group of the tropopause: PPP is the pressure, no height.
void Reader::level(UPA_level *lev, bool exchange)
{
    if (!lev) {
        pass_tokens(2);
        return;
    }
    if (exchange) {
        decd_ph(tok, &lev->h, &lev->p);
        lev->h = MISSING_F;
    } else {
        decd_ph(tok, &lev->p, &lev->h);
    }
    token();
    decd_td(tok, &lev->t, &lev->td);
    token();
    decd_wd(tok, &lev->dir, &lev->spd);
}

// Where a level of `slot` goes: its own slot when the whole report is read
// (`want` 30), man[0] when it is the one level wanted, else nowhere.
UPA_level *Reader::target(int want, int slot) const
{
    if (want == UPA_REP_ALL) return &report->man[slot];
    return slot == want ? &report->man[0] : nullptr;
}

// The mandatory part: the form's slots, then (forms 3 to 5) the levels above
// 10 mb, tropopause and maximum wind.  `want` 30 reads every level into its
// slot (and sets numman), any other value only the slot `want` into man[0].
void Reader::mandatory(int want)
{
    const SlotList &slots = text_slots(type);
    for (int i = 0; i < slots.count; i++) {
        int slot = slots.slot[i];
        token();
        if (type == UPA_TEXT && slot == UPA_SLOT_925) {
            // Form 3 leaves a missing 925-mb level out: a group of 850 mb or
            // a missing one here belongs to 850 mb.
            float p, h;
            decd_ph(tok, &p, &h);
            if (p == 850 || p == MISSING_F) {
                slot = UPA_SLOT_850;
                p = 850;
                i++;
            }
            UPA_level *lev = target(want, slot);
            if (!lev) {
                pass_tokens(2);
                continue;
            }
            level(lev, false);
            lev->p = p;
            lev->h = h;
            continue;
        }
        level(target(want, slot), false);
    }
    if (type >= UPA_TEXT) upper(want);
}

// Forms 3 to 5 after 10 mb: up to five levels above 10 mb (groups beginning
// with "-"), the tropopause (88PPP TTTdd dddff) and the maximum wind (77PPP
// dddff).
void Reader::upper(int want)
{
    const bool all = want == UPA_REP_ALL;
    if (all) report->numman = 19;
    token();
    for (int k = 0; k < ABOVE_10_MAX && tok[0] == '-'; k++) {
        level(all ? &report->man[ABOVE_10_FIRST + k] : nullptr, false);
        if (all) report->numman++;
        token();
    }
    level(target(want, UPA_SLOT_TROP), true);
    token();
    UPA_level *maxw = target(want, UPA_SLOT_MAXW);
    if (maxw) {
        decd_ph(tok, &maxw->h, &maxw->p);
        maxw->h = maxw->t = maxw->td = MISSING_F;
        token();
        decd_wd(tok, &maxw->dir, &maxw->spd);
    } else {
        pass_tokens(1);
    }
}

// Pressure of the significant-level token in tok.  Pressures from 1000 mb
// are written without their thousand ("013"); a pressure below 1 mb is
// written with a decimal point ("0.5") and keeps its value.
float Reader::sig_pressure() const
{
    float p = std::strtof(tok, nullptr);
    if (!std::isfinite(p)) return MISSING_F;  // "nan", "inf"
    if (p < 100 && tok[0] == '0' && !std::strchr(tok, '.')) p += 1000;
    return p;
}

// The significant levels; the first above 500 mb is also the surface.  The
// record keeps 200 levels: further entries, and counts of any size in forms
// 1 and 2, are read and discarded.
void Reader::significant()
{
    long count = type == UPA_OLD_SHORT  ? SIG_SLOTS_SHORT
                 : type == UPA_OLD_LONG ? SIG_SLOTS_LONG
                 : type == UPA_TEXT     ? LIST_SLOTS_TEXT
                                        : UPA_SIG_MAX;
    if (type <= UPA_OLD_LONG) {
        token();
        count = std::max(0L, std::strtol(tok, nullptr, 10));
    }
    long i = 0;
    bool closed = false;  // the list ended at its "X"
    for (; i < count; i++) {
        if (!token(PRES_WIDTH)) break;
        if (tok[0] == 'X') {
            closed = true;
            break;
        }
        const float p = sig_pressure();
        token();
        if (i >= UPA_SIG_MAX) continue;
        UPA_sig_level &lev = report->sig[i];
        lev.p = p;
        decd_td(tok, &lev.t, &lev.td);
        if (i == 0 && p > 500) {
            UPA_level &sfc = report->man[UPA_SLOT_SFC];
            sfc.p = p;
            sfc.t = lev.t;
            sfc.td = lev.td;
        }
    }
    report->numsig = static_cast<int>(std::min<long>(i, UPA_SIG_MAX));

    if (type == UPA_TEXT) {
        for (long k = i + (closed ? 1 : 0); k < LIST_SLOTS_TEXT; k++) token();
    } else if (type <= UPA_OLD_LONG) {
        const int slots = type == UPA_OLD_SHORT ? SIG_SLOTS_SHORT : SIG_SLOTS_LONG;
        for (long k = i; k < slots; k++) pass_tokens(2);
    } else if (!closed) {
        // More levels than the record holds: on to the closing "X".
        while (token(PRES_WIDTH) && tok[0] != 'X') token();
    }
}

// The wind levels; a first level at 0 ft is also the surface wind.  Forms 1
// and 2 hold their winds at fixed heights.
void Reader::winds()
{
    const bool old = type <= UPA_OLD_LONG;
    int count = type == UPA_OLD_SHORT ? WIND_SLOTS_SHORT
                : type == UPA_OLD_LONG ? WIND_SLOTS_LONG
                : type == UPA_TEXT     ? LIST_SLOTS_TEXT
                                       : UPA_WND_MAX;
    for (int k = 0; old && k < count; k++)
        report->wnd[k].h = static_cast<float>(type == UPA_OLD_SHORT ? WIND_FT_SHORT[k] : WIND_FT_LONG[k]);
    int i = 0;
    char end = 0;  // the token that ended the list
    for (; i < count; i++) {
        if (!old) {
            if (!token(HEIGHT_WIDTH)) break;
            if (tok[0] == 'X' || tok[0] == '$') {
                end = tok[0];
                break;
            }
            report->wnd[i].h = 1000.0f * static_cast<float>(std::atoi(tok));
        }
        if (!token()) break;
        UPA_wind_level &lev = report->wnd[i];
        decd_wd(tok, &lev.dir, &lev.spd);
        if (i == 0 && lev.h == 0) {
            report->man[UPA_SLOT_SFC].dir = lev.dir;
            report->man[UPA_SLOT_SFC].spd = lev.spd;
        }
    }
    report->numwnd = i;
    if (type == UPA_TEXT) {
        for (int k = i + (end ? 1 : 0); k < LIST_SLOTS_TEXT; k++) token();
    } else if (is_plus(type) && end != '$') {
        // A full list leaves its "$" to be read.
        pass_dollar();
    }
}

// Code 30: the whole report.
int read_all(Reader &rd)
{
    UPA_report *report = rd.report;
    report->numman = rd.type == UPA_OLD_SHORT ? 5 : rd.type == UPA_OLD_LONG ? 11 : 17;
    if (!rd.station_field()) return -1;
    rd.mandatory(UPA_REP_ALL);
    rd.significant();
    rd.winds();
    if (report->numsig == 0) {
        // Without significant levels the surface is the lowest mandatory
        // level that has no temperature.
        const UPA_level *man = report->man;
        if (man[UPA_SLOT_1000].t == MISSING_F)
            report->man[UPA_SLOT_SFC].p = man[UPA_SLOT_1000].p;
        else if (man[UPA_SLOT_925].t == MISSING_F)
            report->man[UPA_SLOT_SFC].p = man[UPA_SLOT_925].p;
    }
    skip_space(rd.file);
    return 0;
}

// Code 31: the station field; the rest of the station is passed.
int read_id(Reader &rd)
{
    if (!rd.station_field()) return -1;
    if (is_plus(rd.type))
        rd.pass_dollar();
    else
        rd.pass_lines(station_lines(rd.type) - 1);
    return 0;
}

// Code 0: the surface only, from the first significant level (500 mb or
// more) and the first wind level (at 0 ft).
int read_surface(Reader &rd)
{
    if (!rd.station_field()) return -1;
    const int type = rd.type;
    UPA_level &sfc = rd.report->man[UPA_SLOT_SFC];
    // Past the mandatory part.  Forms 4 and 5 put the levels above 10 mb on
    // a line of their own when there are any: their groups are walked.
    if (is_plus(type)) {
        rd.pass_lines(3);
        rd.upper(-1);
    } else {
        rd.pass_lines(type == UPA_OLD_SHORT ? 0 : type == UPA_OLD_LONG ? 1 : 3);
    }

    long count = 1;
    if (type <= UPA_OLD_LONG) {
        rd.token();
        count = std::strtol(rd.tok, nullptr, 10);
    }
    rd.token(PRES_WIDTH);
    const bool empty = rd.tok[0] == 'X' || rd.tok[0] == '\0';
    if (!empty) {
        const float p = rd.sig_pressure();
        rd.token();
        if (count > 0 && p >= 500) {
            sfc.p = p;
            decd_td(rd.tok, &sfc.t, &sfc.td);
        }
    }
    // Past the significant part; forms 4 and 5 walk their entries to the
    // closing "X", so that a missing temperature ("X") cannot end it early.
    if (is_plus(type)) {
        while (!empty && rd.token(PRES_WIDTH) && rd.tok[0] != 'X') rd.token();
    } else {
        rd.pass_lines(type == UPA_OLD_SHORT ? 1 : type == UPA_OLD_LONG ? 2 : 3);
    }

    bool dollar = false;
    if (type <= UPA_OLD_LONG) {
        rd.token();
        decd_wd(rd.tok, &sfc.dir, &sfc.spd);
    } else {
        rd.token(HEIGHT_WIDTH);
        dollar = rd.tok[0] == '$';
        if (std::strlen(rd.tok) == 2 && std::atoi(rd.tok) == 0) {
            rd.token();
            decd_wd(rd.tok, &sfc.dir, &sfc.spd);
        }
    }
    if (is_plus(type)) {
        if (dollar)
            rd.pass_lines(0);
        else
            rd.pass_dollar();
    } else {
        rd.pass_lines(type == UPA_TEXT ? 3 : 1);
    }
    return 0;
}

// Codes 1 to 16, 22, 23 and every other code: one level into man[0].
int read_level(Reader &rd, int rep_type)
{
    if (!rd.station_field()) return -1;
    rd.mandatory(rep_type);
    if (is_plus(rd.type))
        rd.pass_dollar();
    else
        rd.pass_lines(rd.type == UPA_OLD_SHORT ? 4 : rd.type == UPA_OLD_LONG ? 5 : 8);
    rd.report->numman = 1;
    return 0;
}

// Moves to the start of station `statnum`.  False when the file ends first.
bool find_station(int statnum)
{
    State &st = state();
    FILE *file = st.stream;
    // Nothing read since the file was opened or rewound (the counter then
    // names the station the position is at, not the one it follows), an
    // earlier station, or station 0: from the top.
    if (statnum == 0 || statnum < st.station || st.station_pos < 0) {
        UPA_rewind(-1);
    } else if (statnum == st.station) {
        std::fseek(file, st.station_pos, SEEK_SET);
    } else {
        st.station++;
    }
    Reader skip{file, st.type, nullptr};
    while (st.station < statnum && !skip.at_end()) {
        if (is_plus(st.type))
            skip.pass_dollar();
        else
            skip.pass_lines(station_lines(st.type) - 1);
        st.station++;
    }
    if (skip.at_end()) {
        // Asking for this number again must not find the station read last.
        st.station_pos = -1;
        return false;
    }
    return true;
}

}  // namespace

int text_read(UPA_report *report, int rep_type, int *statnum)
{
    State &st = state();
    if (*statnum < 0 || !find_station(*statnum)) return -1;
    UPA_initialize(report);
    st.station_pos = std::ftell(st.stream);
    Reader rd{st.stream, st.type, report};
    switch (rep_type) {
    case UPA_REP_ALL: return read_all(rd);
    case UPA_REP_ID: return read_id(rd);
    case UPA_REP_SFC: return read_surface(rd);
    default: return read_level(rd, rep_type);
    }
}

}  // namespace ua_read_intern
