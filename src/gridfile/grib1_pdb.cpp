// GRIB editions 0 and 1: the product definition section (WMO Manual on
// Codes, FM 92 GRIB edition 1, section 1; NCEP's ensemble extension in
// octets 41 onward, NCEP Office Note 388).
//
// The section is read into the decoder's section buffer behind the
// indicator and decoded into the header of a grid report: centre, model,
// grid, variable, level, reference date and forecast time, the decimal
// scale of the values and the predefined domain of the grid number.  What
// the grid description, bitmap and data readers need of it is kept in the
// edition 0/1 state (grib_intern.h).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zevgrd.h"
#include "core/date.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/var_tool.h"
#include "gridfile/grib.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"
#include "gridfile/grib_time.h"

namespace {

constexpr M_type kTrace = 0x80000000;
constexpr M_type kDebug = 0x40000000;
constexpr int kMissing = -9999;

// ---- Buffer layout ----
constexpr int kFirstRead = 20;        // octets read before the length is known
constexpr int kEd0Head = 24;          // octets of an edition 0 section held after that read
constexpr int kEd1Head = 20;
constexpr int kMaxRest = 450;         // further octets kept at most
constexpr int kEnd = GRIB_IND_POS + 8 + 4 + kMaxRest + kEd0Head;  // first position past the section

// ---- Product definition octets (from 1) ----
constexpr int kOctTable = 4;          // parameter table version
constexpr int kOctCentre = 5;
constexpr int kOctModel = 6;
constexpr int kOctGrid = 7;
constexpr int kOctFlag = 8;           // 0x80 grid description, 0x40 bitmap present
constexpr int kOctParam = 9;
constexpr int kOctLevelType = 10;
constexpr int kOctLevel1 = 11;
constexpr int kOctLevel2 = 12;
constexpr int kOctYear = 13;          // year of the century
constexpr int kOctMonth = 14;
constexpr int kOctDay = 15;
constexpr int kOctHour = 16;
constexpr int kOctMinute = 17;
constexpr int kOctTimeUnit = 18;
constexpr int kOctP1 = 19;
constexpr int kOctP2 = 20;
constexpr int kOctRange = 21;         // time range indicator
constexpr int kOctAverage = 22;       // 22-23: number in an average
constexpr int kOctSubCentre = 26;
constexpr int kOctDecimal = 27;       // 27-28: decimal scale factor D, sign and magnitude
constexpr int kOctEnsType = 42;       // 42-45: ensemble type, id, product, smoothing
constexpr int kOctProbVar = 46;       // 46-55: probability parameter, type, limits
constexpr int kOctProbLow = 48;
constexpr int kOctProbUp = 52;
constexpr int kOctProbEnd = 55;


// ECMWF's local extension (centre 98), which JMA (centre 34) lays out
// alike: the local definition number, then the MARS labelling (class,
// type, stream, experiment version in octets 42-49); the definitions below
// carry the member number and the size of its ensemble next: 1 (MARS
// labelling or ensemble forecast data), and for ECMWF 30 (forecasting
// systems with variable resolution) and 36 (MARS labelling of the
// long-window 4D-Var system, ERA5's ensemble).  A product of an ensemble
// of none (0, a deterministic field) is no member.
constexpr int kOctEcmwfLocalDef = 41;
constexpr int kOctMarsType = 43;
constexpr int kOctEcmwfMember = 50;
constexpr int kOctEcmwfEnsembleSize = 51;
constexpr int kEcmwfMemberDefs[] = {1, 30, 36};
constexpr int kJmaMemberDefs[] = {1};
constexpr int kCentreJma = 34;

// MARS types (octet 43) of products made from the whole ensemble: its
// mean, its spread (standard deviation), plain, weighted or of time
// averages; and the others that are no single member's forecast (cluster
// means and deviations, probabilities, distributions, indices), whatever
// the ensemble size beside them says.
constexpr int kMarsMeans[] = {17, 43, 47};       // em, wem, taem
constexpr int kMarsSpreads[] = {18, 44, 48};     // es, wes, taes
constexpr int kMarsNoMember[] = {14, 15, 16, 23, 24, 27, 28, 29, 30, 32, 36, 37, 38, 46};

constexpr int kCentreNcep = 7;
constexpr int kSubCentreEnsemble = 2;
constexpr M_type kWarn = 64;

// ---- Parameter tables named by the package ----
constexpr int kWmoTableFirst = 1;     // WMO code table 2, versions 1 to 3:
constexpr int kWmoTableLast = 3;
constexpr int kWmoLocal = 128;        // parameters from here on are the centre's own
constexpr int kNwsFirst = 7;          // US NWS centres (NCEP, NWSTG, other offices),
constexpr int kNwsLast = 9;           // whose own entries "variable.lup" holds
constexpr int kCentreEcmwf = 98;
constexpr int kEcmwfTable = 128;      // ECMWF's local table 128

// True when the package names parameter `param` of table version `table`
// of centre `centre`: the WMO part of table 2 for every centre, the rest
// of table 2 and table 129 parameter 212 for the NWS centres, and the
// ECMWF table-128 parameters of GRIB_units.
bool held(int centre, int table, int param)
{
    const bool nws = centre >= kNwsFirst && centre <= kNwsLast;
    if (table >= kWmoTableFirst && table <= kWmoTableLast) return param < kWmoLocal || nws;
    if (table == 129) return nws && param == 212;
    if (table == kEcmwfTable) return centre == kCentreEcmwf && param > kWmoLocal && GRIB_ecmwf_known(param);
    return false;
}

// Level types whose level is 0, one 16-bit value, or a layer's top and
// bottom (top * 1000 + bottom).
constexpr int kLevelNone[] = {1, 4, 6, 7, 102, 200};
constexpr int kLevelValue[] = {5, 100, 103, 105, 107, 111, 113, 117, 119};
constexpr int kLevelLayer[] = {101, 104, 106, 108, 109, 112, 114, 116, 120};

template <size_t N>
bool listed(const int (&list)[N], int v)
{
    for (int x : list)
        if (x == v) return true;
    return false;
}

// The forecast time code of octets 18-23 (octet 19 is P1, 20 is P2, both
// counted in the unit of octet 18); *shift gets the seconds of a forecast
// time that no time code holds (a part of an hour), which are carried in
// the reference date.
int time_code(const unsigned char *o, long long *shift)
{
    *shift = 0;
    const int unit = o[kOctTimeUnit];
    const int range = o[kOctRange];
    const long long n = o[kOctAverage] << 8 | o[kOctAverage + 1];
    auto span = [&](long long v) { return GRIB_time_span(1, unit, v); };
    // One forecast time: its whole hours (days, months) in the code, the
    // rest in the date.
    auto single = [&](long long v) { return GRIB_span_code(span(v), shift); };
    // A period from start to end: the start as a single time, the end
    // counted from the same shifted date.
    auto period = [&](long long op, long long start, long long end) -> int {
        const GRIB_span s = span(start), e = span(end);
        const int a = GRIB_span_code(s, shift);
        GRIB_span rest = e;
        if (!e.months) rest.count -= *shift;
        long long dropped = 0;
        const int b = GRIB_span_code(rest, &dropped);
        if (a == kMissing || b == kMissing) {
            *shift = 0;
            return kMissing;
        }
        return static_cast<int>(op * 1000000 + a * 1000LL + b);
    };
    const int p1 = o[kOctP1], p2 = o[kOctP2];
    switch (range) {
    case 0: return single(p1);
    case 1: return 0;
    case 2: case 3: case 4: case 5: return period(range, p1, p2);
    case 10: return single(p1 * 256 + p2);
    case 113: return period(13, p1, n * p2);
    case 118: return period(18, p1, n * p2);
    case 123: {
        const int e = single(n * p2);
        return e == kMissing ? kMissing : 23000000 + e;
    }
    // A time range this decoder does not read has no forecast time.
    default: return kMissing;
    }
}

int level_code(int ltype, int a, int b)
{
    if (listed(kLevelNone, ltype)) return 0;
    if (listed(kLevelValue, ltype)) return a * 256 + b;
    if (listed(kLevelLayer, ltype)) return a * 1000 + b;
    // A level type this decoder does not read has no level.
    return kMissing;
}

void trace_bytes(const unsigned char *p, int n)
{
    if (!MESS_check(kTrace)) return;
    for (int i = 0; i < n; ++i) {
        MESS_print(kTrace, "[%2.2X]", p[i]);
        if (i % 8 == 7) MESS_print(kTrace, "\n");
    }
}

// Reads and drops `n` bytes; false when the stream ends first.
bool skip_bytes(FILE *f, long n)
{
    unsigned char scratch[512];
    while (n > 0) {
        const size_t want = n < long(sizeof scratch) ? static_cast<size_t>(n) : sizeof scratch;
        if (std::fread(scratch, 1, want, f) != want) return false;
        n -= static_cast<long>(want);
    }
    return true;
}

// The NCEP ensemble extension, read only as far as the section holds it.
void ensemble(const unsigned char *o, int length, GRD_report *grd)
{
    GRIB_decoder &d = GRIB_dec();
    auto octet = [&](int k) { return k <= length ? int(o[k]) : kMissing; };
    d.ens = 1;
    d.ens_type = octet(kOctEnsType);
    d.ens_id = octet(kOctEnsType + 1);
    d.ens_prod = octet(kOctEnsType + 2);
    GRIB_ed1().ens_smooth = octet(kOctEnsType + 3);
    MESS_print(kDebug, "Ens: %d %d %d %d\n", d.ens_type, d.ens_id, d.ens_prod, GRIB_ed1().ens_smooth);
    if (grd->var != 191 && grd->var != 192) return;
    d.ens_prob_var = octet(kOctProbVar);
    d.ens_prob_type = octet(kOctProbVar + 1);
    const bool limits = length >= kOctProbEnd;
    d.ens_prob_low = limits ? GRIB_flt_conv(o + kOctProbLow) : GRIB_MISSING;
    d.ens_prob_up = limits ? GRIB_flt_conv(o + kOctProbUp) : GRIB_MISSING;
    // The units are those of the parameter the probability is about.
    const int var = grd->var;
    grd->var = d.ens_prob_var;
    GRIB_units(grd);
    grd->var = var;
    MESS_print(kDebug, "%d %d %f %f\n", d.ens_prob_var, d.ens_prob_type, d.ens_prob_low, d.ens_prob_up);
}

// A product of an ECMWF or JMA ensemble, read where its local definition
// holds it: the ensemble mean or spread by the MARS type, as the same
// field in edition 2 (template 4.2) is named, whatever the ensemble size;
// else, where the ensemble has members, an individual member of the first
// kind, as in edition 2 (template 4.1, perturbationNumber).  Products of
// other types stay plain fields.
void mars_ensemble(const unsigned char *o)
{
    GRIB_decoder &d = GRIB_dec();
    const int type = o[kOctMarsType];
    const bool mean = listed(kMarsMeans, type), spread = listed(kMarsSpreads, type);
    if (!mean && !spread && (listed(kMarsNoMember, type) || o[kOctEcmwfEnsembleSize] == 0)) return;
    d.ens = 1;
    GRIB_ed1().ens_smooth = 0;
    if (mean || spread) {
        d.ens_type = 5;
        d.ens_id = 0;
        d.ens_prod = mean ? 2 : 11;
        MESS_print(kDebug, "Ens: local definition %d type %d: %s\n", o[kOctEcmwfLocalDef], type,
                   mean ? "mean" : "spread");
        return;
    }
    d.ens_type = 1;
    d.ens_id = o[kOctEcmwfMember];
    d.ens_prod = 1;
    MESS_print(kDebug, "Ens: local definition %d member %d of %d\n", o[kOctEcmwfLocalDef], d.ens_id,
               o[kOctEcmwfEnsembleSize]);
}

// Whether the product carries the MARS labelling and member octets of a
// local definition read here.
bool mars_local(const unsigned char *o, int length, int centre)
{
    if (length < kOctEcmwfEnsembleSize) return false;
    const int def = o[kOctEcmwfLocalDef];
    if (centre == kCentreEcmwf) return listed(kEcmwfMemberDefs, def);
    return centre == kCentreJma && listed(kJmaMemberDefs, def);
}

GRIB_ed1_state fresh_state()
{
    GRIB_ed1_state s;
    s.pds_ptr = GRIB_IND_POS;
    s.grid_id = 0;
    s.ydir = 1;
    s.xalt = 0;
    s.pole = 0;
    s.lat = 0.0f;
    s.thin = 0;
    s.ens_smooth = 0;
    return s;
}

GRIB_ed1_state ed1 = fresh_state();

}  // namespace

GRIB_ed1_state &GRIB_ed1() { return ed1; }

void GRIB_ed1_reset() { ed1 = fresh_state(); }

int GRIB_PDB(int grd_fd, GRD_report *grd, int)
{
    GRD_file *gf = GRD_get_gfile(grd_fd);
    FILE *f = gf ? gf->file : nullptr;
    if (!f || !grd) return -1;
    GRIB_decoder &dec = GRIB_dec();
    unsigned char *buf = dec.data;
    // The octets after the indicator: edition 1 section octets 1-20, or
    // edition 0 octets 5-24 (its octets 1-4 were read as indicator octets
    // 5-8).  Octets past the section's length read 0.
    const int start = GRIB_IND_POS + 8;
    std::memset(buf + start, 0, static_cast<size_t>(kEnd - start));
    if (std::fread(buf + start, 1, kFirstRead, f) != kFirstRead) return -1;
    const int edition = GRIB_ind_octet(8);
    grd->version = edition;
    const int ptr = edition == 1 ? start - 1 : GRIB_IND_POS + 4 - 1;
    dec.data_ptr = ed1.pds_ptr = ptr;
    const unsigned char *o = buf + ptr;

    const int head = edition == 1 ? kEd1Head : kEd0Head;
    const long length = o[2] << 8 | o[3];
    long rest = length - head;
    long extra = 0;
    if (rest > kMaxRest) {
        // The octets beyond those kept are passed over, so that the grid
        // description is read from where it begins.
        extra = rest - kMaxRest;
        rest = kMaxRest;
    }
    if (rest > 0 && std::fread(buf + ptr + head + 1, 1, static_cast<size_t>(rest), f) != size_t(rest))
        return -1;
    if (extra > 0 && !skip_bytes(f, extra)) return -1;
    trace_bytes(o, 32);

    GRIB_decode_PDB(o, grd);
    GRIB_set_var(grd);
    char label[256] = "";
    DATE_make_label_for_time(grd->time, grd->source * 1000 + grd->model, &grd->date, label);
    std::snprintf(grd->datim, sizeof grd->datim, "%.49s", label);
    return 1;
}

int GRIB_decode_PDB(const unsigned char *o, GRD_report *grd)
{
    if (!o || !grd) return 1;
    const int length = o[2] << 8 | o[3];
    grd->source = o[kOctCentre];
    grd->model = o[kOctModel];
    grd->type = ed1.grid_id = o[kOctGrid];
    long long shift = 0;
    grd->time = time_code(o, &shift);

    int year = o[kOctYear];
    if (year <= 49) year += 2000;
    if (year <= 199) year += 1900;
    grd->date.year = year;
    grd->date.month = o[kOctMonth];
    grd->date.day = o[kOctDay];
    grd->date.hour = o[kOctHour];
    grd->date.min = o[kOctMinute];
    if (shift) GRIB_shift_date(&grd->date, shift);

    grd->ltype = o[kOctLevelType];
    grd->level = level_code(grd->ltype, o[kOctLevel1], o[kOctLevel2]);

    MESS_print(kDebug, "Source: %d\n", grd->source);
    MESS_print(kDebug, "Model: %d\n", grd->model);
    MESS_print(kDebug, "Init time: %d/%d/%d %2.2d:%2.2d\n", o[kOctYear], o[kOctMonth], o[kOctDay],
               o[kOctHour], o[kOctMinute]);
    MESS_print(kDebug, "Grid type: %d\n", grd->type);
    MESS_print(kDebug, "Grid time: %d\n", grd->time);
    if (o[kOctRange] != 0) {
        MESS_print(kDebug, "Time range: %d\n", o[kOctRange]);
        MESS_print(kDebug, "Time units: %d\n", o[kOctTimeUnit]);
        MESS_print(kDebug, "P1,P2: %d,%d\n", o[kOctP1], o[kOctP2]);
    }
    MESS_print(kDebug, "Level type: %d\n", grd->ltype);
    MESS_print(kDebug, "Flag: %X\n", o[kOctFlag]);

    const int param = o[kOctParam];
    const int table = o[kOctTable];
    GRIB_decoder &dec = GRIB_dec();
    dec.unknown_num = -1;
    // A parameter number means something only in its own table: one of a
    // table the package does not hold, or whose row in that table has no
    // name, gets a number and a neutral name of its own, never those of the
    // same number in another table.
    const auto unknown = [&] {
        MESS_print(kWarn, "Invalid GRIB variable: %d\n", param);
        grd->var = VAR_GRIB1_UNKNOWN + grd->source * 1000000 + table * 1000 + param;
        grd->units[0] = '\0';
        dec.unknown_edition = 1;
        dec.unknown_disc = grd->source;
        dec.unknown_cat = table;
        dec.unknown_num = param;
    };
    if (grd->version == 1 && !held(grd->source, table, param)) {
        unknown();
    } else {
        // Table 129 is a local table: of its parameters only 212 has a
        // variable number here.
        if (table == 129) grd->var = param == 212 ? 491 : kMissing;
        else grd->var = param == 177 && table < kEcmwfTable ? 571 : param;
        GRIB_units(grd);
        if (grd->version == 1 && VAR_has_row(grd->var) == 0) unknown();
    }

    GRIB_scale().dscale = 1.0;
    dec.ens = 0;
    if (grd->source == kCentreNcep && length >= kOctSubCentre && o[kOctSubCentre] == kSubCentreEnsemble)
        ensemble(o, length, grd);
    else if (grd->version == 1 && mars_local(o, length, grd->source))
        mars_ensemble(o);

    if (grd->version == 1) {
        if (grd->ltype == 1 && grd->model == 44 && grd->var == 7) grd->var = 161;
        if (length >= kOctDecimal + 1) {
            int d = (o[kOctDecimal] & 0x7F) << 8 | o[kOctDecimal + 1];
            if (o[kOctDecimal] & 0x80) d = -d;
            GRIB_scale().dscale = std::pow(10.0, -d);
        }
    }

    DOM_init(&grd->domain);
    MESS_print(kDebug, "Level: [%d %d %d] %d\n", o[kOctLevelType], o[kOctLevel1], o[kOctLevel2], grd->level);
    MESS_print(kDebug, "Variable: [%d] %d %s\n", param, grd->var, grd->units);

    ed1.ydir = 1;
    ed1.xalt = 0;
    ed1.pole = 0;
    GRIB_set_domain(ed1.grid_id, &grd->domain);
    const int g = ed1.grid_id;
    if ((g >= 21 && g <= 26) || (g >= 61 && g <= 64)) {
        ed1.pole = 1;
        ed1.lat = (g == 23 || g == 24 || g == 26 || g == 63 || g == 64) ? -90.0f : 0.0f;
    }
    return 1;
}
