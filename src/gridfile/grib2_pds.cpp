// GRIB edition 2 product definition section (section 4): the parameter,
// model, forecast time or statistical period, level or layer, and the
// ensemble member, derived product or probability of a field, told in the
// package's edition 1 terms (variable numbers, level types with packed
// levels, packed time codes).  Parameters are named through the lookup file
// "grib2_var.lup".
//
// Follows the WMO Manual on Codes, FM 92 GRIB edition 2, product definition
// templates 4.0, 4.1, 4.2, 4.5, 4.8, 4.9, 4.11 and 4.12, code tables 4.5
// (fixed surfaces), 4.6, 4.7, 4.9 and 4.10, and the local template 50008 of
// the Japan Meteorological Agency.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "zevgrd.h"
#include "core/date.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/var_tool.h"
#include "gridfile/grd_io.h"
#include "gridfile/grib.h"
#include "gridfile/grib_intern.h"
#include "gridfile/grib_time.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x40000000;
constexpr int kMissing = -9999;
constexpr float kMissingF = -9999.0f;

// ---- Octets of section 4 common to the templates ----
constexpr int kTemplate = 8;         // 16 bits
constexpr int kCategory = 10;
constexpr int kNumber = 11;
constexpr int kGenProcess = 12;      // type of generating process
constexpr int kModel = 14;           // generating process identifier
constexpr int kTimeUnit = 18;
constexpr int kForecast = 19;        // 32 bits
constexpr int kSurface1 = 23;        // type, scale factor (24), scaled value (25-28)
constexpr int kSurface2 = 29;        // type, scale factor (30), scaled value (31-34)
// Ensemble and probability octets of 4.1, 4.2, 4.5, 4.9, 4.11, 4.12.
constexpr int kEnsKind = 35;         // type of ensemble forecast, or derived forecast
constexpr int kEnsMember = 36;
constexpr int kProbType = 37;
constexpr int kProbLower = 38;       // scale factor, scaled value (39-42)
constexpr int kProbUpper = 43;       // scale factor, scaled value (44-47)
// End of the overall time interval of 4.8: year (16 bits), month, day,
// hour, minute, second.
constexpr int kEndTime = 35;

constexpr int kStatMissing = 255;    // statistical process not given
constexpr int kProbVar = 191;        // the package's probability variable

enum class Ens { None, Member, Derived, Prob };
enum class Time { Forecast, Statistic, Zero };
enum class Levels { FixedTime, TimeRange, None };

// One product template: what it carries and the octets of its statistics
// (0 where none).
struct ProductTemplate {
    int number;
    const char *trace;
    Ens ens;
    Time time;
    Levels levels;
    int stat_process;       // statistical process
    int stat_length;        // length of the time range, 32 bits
    int length;             // octets read: a shorter section is refused
};
constexpr ProductTemplate kTemplates[] = {
    {0, "4.0: Analysis or forecast on horizontal level at a fixed time\n", Ens::None, Time::Forecast,
     Levels::FixedTime, 0, 0, 34},
    {1, "4.1: Individual ensemble member, horizontal level, fixed time\n", Ens::Member, Time::Forecast,
     Levels::FixedTime, 0, 0, 36},
    {2, "4.2: Derived forecast based on all ensemble members, horizontal level, fixed time\n", Ens::Derived,
     Time::Forecast, Levels::FixedTime, 0, 0, 35},
    {5, "4.5: Probability forecast, horizontal level, fixed time\n", Ens::Prob, Time::Forecast,
     Levels::FixedTime, 0, 0, 47},
    {8, "4.8: Average, accumulation or extreme value on horizontal level at a fixed time\n", Ens::None,
     Time::Statistic, Levels::TimeRange, 47, 50, 53},
    {9, "4.9: Probability forecast, horizontal level/layer, time range\n", Ens::Prob, Time::Statistic,
     Levels::FixedTime, 60, 63, 66},
    {11, "4.11: Individual ensemble member, horizontal level, time range\n", Ens::Member, Time::Statistic,
     Levels::TimeRange, 50, 53, 56},
    {12, "4.12: Derived forecast based on all ensemble members, horizontal level, time range\n", Ens::Derived,
     Time::Statistic, Levels::TimeRange, 49, 52, 55},
    {50008, "JMA local sect 50008\n", Ens::None, Time::Zero, Levels::None, 0, 0, kNumber},
};

const ProductTemplate *find_template(int number)
{
    for (const ProductTemplate &t : kTemplates)
        if (t.number == number) return &t;
    return nullptr;
}

unsigned char oct(int k) { return GRIB2_octet(k); }
unsigned long u32(int k) { return GRIB_be32(&GRIB2_st().data[static_cast<size_t>(k - 1)]); }

// An 8-bit sign-magnitude scale factor (129 to 255 are -1 to -127).
int scale_factor(int k)
{
    const int v = oct(k);
    return v & 0x80 ? -(v & 0x7F) : v;
}

// A scaled value: 32-bit sign-magnitude at octet k with its scale factor at
// k - 1; -9999 when the value (its first two octets all ones) or the factor
// (-127) is missing.
double scaled_value(int k)
{
    if (oct(k) == 0xFF && oct(k + 1) == 0xFF) return kMissing;
    const int f = scale_factor(k - 1);
    if (f == -127) return kMissing;
    const unsigned long raw = u32(k);
    double v = static_cast<double>(raw & 0x7FFFFFFFUL);
    if (raw & 0x80000000UL) v = -v;
    if (f > 0) v /= std::pow(10.0, f);
    else if (f < 0) v *= std::pow(10.0, -f);
    return v;
}

// Truncation toward zero; a value no int holds is missing.
long long trunc_ll(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return kMissing;
    return static_cast<long long>(v);
}

int to_int(long long v) { return v < INT32_MIN || v > INT32_MAX ? kMissing : static_cast<int>(v); }

// The level of an isobaric surface of `pa` Pa (-9999 when its value or
// scale factor is missing): the code of its pressure (VAR_pressure_level:
// whole mb, or minus the value in Pa).  A surface without a pressure the
// codes hold (missing, below 0, finer than 1 Pa, 9999 Pa, whose code would
// be the missing level) gives the field no level, named in a message: it
// is read, but never found, labelled or computed at another pressure.
long long isobaric_level(double pa)
{
    int level = kMissing;
    if (pa == kMissing) {
        MESS_print(kError, "GRIB_PDS: Pressure level missing: the field is read without a level\n");
    } else if (pa < 0) {
        MESS_print(kError, "GRIB_PDS: Pressure level of %.6g Pa is no pressure: the field is read without a level\n",
                   pa);
    } else if (!VAR_pressure_level(pa / 100, &level)) {
        level = kMissing;
        MESS_print(kError, "GRIB_PDS: Pressure level of %.6g Pa has no level code (whole Pa only): "
                           "the field is read without a level\n", pa);
    }
    return level;
}

// The level of a layer between two isobaric surfaces (tens of mb packed as
// top * 1000 + bottom); none when either pressure is missing or below 0.
long long isobaric_layer(double pa1, double pa2)
{
    if (pa1 == kMissing || pa2 == kMissing || pa1 < 0 || pa2 < 0) {
        MESS_print(kError, "GRIB_PDS: Pressure layer of %.6g to %.6g Pa has no level code: "
                           "the field is read without a level\n", pa1, pa2);
        return kMissing;
    }
    return trunc_ll(pa1 / 1000) * 1000 + trunc_ll(pa2 / 1000);
}

// Edition 2 fixed surfaces to the edition 1 level type and packed level.
void surfaces(const ProductTemplate &t, GRD_report *grd)
{
    const int t1 = oct(kSurface1), t2 = oct(kSurface2);
    // Each value with its own scale factor: a layer whose bounds are scaled
    // differently keeps both right.
    const double z1 = scaled_value(kSurface1 + 2);
    const double z2 = scaled_value(kSurface2 + 2);
    if (scale_factor(kSurface1 + 1) != 0) MESS_print(kTrace, "Scale: %d\n", scale_factor(kSurface1 + 1));
    MESS_print(kTrace, "LEV %d %d %f %f\n", t1, t2, z1, z2);
    const bool single = t2 == 255;
    auto pair = [](long long top, long long bottom) { return top * 1000 + bottom; };
    auto hundredths = [](double z) { return trunc_ll(z * 100 + 0.01); };
    int ltype = t1;
    long long level = trunc_ll(z1);
    switch (t1) {
    case 100:
        ltype = single ? 100 : 101;
        level = single ? isobaric_level(z1) : isobaric_layer(z1, z2);
        break;
    case 101:
        ltype = 102;
        level = 0;
        break;
    case 102:
    case 103:
        if (single) {
            ltype = t1 == 102 ? 103 : 105;
            const bool round = t1 == 103 && t.levels == Levels::FixedTime;
            level = round ? trunc_ll(z1 + 0.5) : trunc_ll(z1);
        } else {
            ltype = t1 == 102 ? 104 : 106;
            level = pair(trunc_ll(z1) / 100, trunc_ll(z2) / 100);
        }
        break;
    case 104:
        ltype = single ? 107 : 108;
        level = single ? trunc_ll(z1 * 10000 + 0.01) : pair(hundredths(z1), hundredths(z2));
        break;
    case 105:
        ltype = 109;
        break;
    case 106:
        ltype = single ? 111 : 112;
        level = single ? hundredths(z1) : pair(hundredths(z1), hundredths(z2));
        break;
    case 107:
        ltype = single ? 113 : 114;
        break;
    case 108:
        ltype = single ? 115 : 116;
        level = single ? trunc_ll(z1 / 100) : pair(trunc_ll(z1 / 100), trunc_ll(z2 / 100));
        break;
    case 109:
        ltype = 117;
        level = z1 > 0 ? trunc_ll(z1 * 1000000 + 0.01) : trunc_ll(z1 * 1000000 - 0.01);
        break;
    case 111:
        ltype = single ? 119 : 120;
        level = single ? trunc_ll(z1 * 10000 + 0.01) : pair(hundredths(z1), hundredths(z2));
        break;
    default:
        break;
    }
    grd->ltype = ltype;
    grd->level = to_int(level);
}

// The forecast time of a statistic as operation, start and end, the start
// in the unit of octet 18 and the length of the time range in the unit of
// the octet before it; *shift gets the seconds of the start that the time
// code cannot hold (carried in the reference date).
void statistic(const ProductTemplate &t, GRD_report *grd, long long *shift)
{
    *shift = 0;
    const long long start = static_cast<long long>(u32(kForecast));
    const int unit = oct(kTimeUnit);
    const int process = oct(t.stat_process);
    const int length_unit = oct(t.stat_length - 1);
    long long length = static_cast<long long>(u32(t.stat_length));
    GRIB_span from = GRIB_time_span(2, unit, start);
    GRIB_span span = GRIB_time_span(2, length_unit, length);
    if (t.number == 8 && process == kStatMissing) {
        Date end{};
        end.year = static_cast<int>(GRIB_be16(&GRIB2_st().data[kEndTime - 1]));
        end.month = oct(kEndTime + 2);
        end.day = oct(kEndTime + 3);
        end.hour = oct(kEndTime + 4);
        end.min = oct(kEndTime + 5);
        end.sec = oct(kEndTime + 6);
        // An implausible length in hours is taken from the end of the
        // overall time interval instead.
        if (length_unit == 1 && length > 250 && from.valid && !from.months) {
            Date base = grd->date;
            span.count = DATE_num_sec(&end) - DATE_num_sec(&base) - from.count;
            length = span.count / 3600;
        }
    }
    int op;
    switch (process) {
    case 0: op = 3; break;    // average
    case 1: op = 4; break;    // accumulation
    case 2: op = 6; break;    // maximum
    case 3: op = 7; break;    // minimum
    case 4: op = 5; break;    // difference
    default: op = 2; break;   // range
    }
    const int a = GRIB_span_code(from, shift);
    // The end, counted from the date the start's rest moves to; a part of
    // an hour that the end has beyond that is dropped.
    GRIB_span to = from;
    if (from.months == span.months && from.valid && span.valid) to.count = from.count + span.count - (from.months ? 0 : *shift);
    else to.valid = false;
    long long dropped = 0;
    const int b = GRIB_span_code(to, &dropped);
    if (a == kMissing || b == kMissing) {
        *shift = 0;
        grd->time = kMissing;
    } else {
        grd->time = to_int(op * 1000000LL + a * 1000LL + b);
    }
    MESS_print(kTrace, "TIM %d %d %d\n", process, to_int(start), to_int(length));
}

// A probability limit; -9999 when missing.
float limit(int scale_octet)
{
    const double v = scaled_value(scale_octet + 1);
    return v == kMissing ? kMissingF : static_cast<float>(v);
}

// The package's probability kind from the generating process and the
// probability type (code table 4.9).
int probability_kind(int number, int process, int type)
{
    if (type < 0 || type > 4) return 0;
    const bool ensemble = process == 2 || process == 4 || process == 5;
    if (number == 5 && ensemble && type <= 2) return type + 1;
    if (number == 9 && process == 4 && type <= 2) return type + 1;
    // Forecasts, and what no rule names, as plain probabilities.
    return type + 4;
}

void ensemble(const ProductTemplate &t, const GribParam &p)
{
    GRIB_decoder &d = GRIB_dec();
    switch (t.ens) {
    case Ens::None:
        break;
    case Ens::Member: {
        d.ens = 1;
        const int kind = oct(kEnsKind);
        // Control forecasts and members of unlisted kinds go by number.
        d.ens_type = kind == 2 ? 2 : kind == 3 ? 3 : 1;
        d.ens_id = oct(kEnsMember);
        d.ens_prod = 1;
        break;
    }
    case Ens::Derived: {
        d.ens = 1;
        const int kind = oct(kEnsKind);
        // Unweighted (0) and weighted (1) means; a standard deviation (2).
        if (kind == 0 || kind == 1) d.ens_prod = 2;
        else if (kind == 2) d.ens_prod = 11;
        else d.ens = 0;   // other products are named as plain fields
        if (t.number == 2) {
            d.ens_type = 5;
            d.ens_id = 0;
        }
        break;
    }
    case Ens::Prob:
        d.ens = 1;
        d.ens_type = 5;
        d.ens_id = 0;
        d.ens_prod = 0;
        d.ens_prob_var = p.ind;
        d.ens_prob_low = limit(kProbLower);
        d.ens_prob_up = limit(kProbUpper);
        d.ens_prob_type = probability_kind(t.number, oct(kGenProcess), oct(kProbType));
        break;
    }
}

// ---- Parameter table ----

constexpr char kTableName[] = "grib2_var.lup";
constexpr size_t kLineMax = 200;

// The parameter table held in memory, with what identifies the file it was
// read from: a file changed or removed since is seen at the next lookup.
struct ParamTable {
    std::string path;
    bool held = false;
    struct stat id {};
    std::vector<GribParam> rows;
    bool reported = false;   // the missing table has been reported
};
ParamTable table;

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           GRD_same_time(a.st_mtim, b.st_mtim);
}

// Reads the rows of an open table up to its end or its first empty line.
// Fields a short line does not give keep the line before's values.
void read_rows(FILE *f, std::vector<GribParam> &rows)
{
    rows.clear();
    GribParam scan{};
    GribParam_init(&scan);
    std::string line;
    for (;;) {
        line.clear();
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') line += static_cast<char>(c);
        if (line.empty()) break;
        if (line.size() > kLineMax) line.resize(kLineMax);
        if (line[0] != '#' && std::sscanf(line.c_str(), "%d %d %d %d %19s %29s %79[^\n]", &scan.src, &scan.disc,
                                          &scan.cat, &scan.param, scan.name, scan.units, scan.lname) >= 1)
            rows.push_back(scan);
        if (c == EOF) break;
    }
}

// Makes the held table that of file `path`; false when it cannot be read.
bool load_table(const char *path)
{
    char expanded[FILE_NAME_LEN];
    struct stat sb {};
    const bool known = FILE_add_user_path(path, expanded) == 0 && stat(expanded, &sb) == 0 && S_ISREG(sb.st_mode);
    if (known && table.held && table.path == path && same_file(table.id, sb)) return true;
    table.held = false;
    FILE_ptr f(FILE_open(path, "r"));
    if (!f) return false;
    read_rows(f.get(), table.rows);
    // A file that cannot be identified is read again at every lookup.
    table.held = known;
    table.path = path;
    table.id = sb;
    return true;
}

}  // namespace

int GribParam_init(GribParam *param)
{
    param->ind = kMissing;
    param->src = kMissing;
    param->disc = kMissing;
    param->cat = kMissing;
    param->param = kMissing;
    param->name[0] = '\0';
    param->units[0] = '\0';
    param->lname[0] = '\0';
    return 1;
}

GribParam GRIB_get_ver2_param(int src, int disc, int cat, int param)
{
    GribParam result{};
    GribParam_init(&result);
    char path[FILE_NAME_LEN];
    if (!FILE_add_path(RES_get("file_path"), kTableName, path) || !load_table(path)) {
        if (!table.reported) MESS_print(kError, "GRIB_get_ver2_param: Parameter table not found: %s\n", kTableName);
        table.reported = true;
        return result;
    }
    table.reported = false;
    MESS_print(kTrace, "get_ver2_param %d %d %d %d\n", src, disc, cat, param);
    for (const GribParam &row : table.rows) {
        if ((row.src == 0 || row.src == src) && row.disc == disc && row.cat == cat && row.param == param) {
            result = row;
            result.ind = VAR_search_var_num(row.name);
            break;
        }
    }
    if (result.ind == kMissing || result.ind == -1) {
        MESS_print(kTrace, "VER2: %d %d %d %d\n", src, disc, cat, param);
        result.ind = disc * 1000000 + cat * 1000 + param;
        // A number that the edition 1 numbering or the ensemble and
        // probability products also use is moved out of their way.
        constexpr int kEnsFirst = 19000000, kEnsLast = 19999999;
        if (result.ind < 1000 || (result.ind >= kEnsFirst && result.ind <= kEnsLast))
            result.ind += VAR_GRIB2_UNKNOWN;
    }
    MESS_print(kTrace, "GPARAM: %s %s %d\n", result.name, result.units, result.ind);
    return result;
}

int GRIB_PDS(int grd_fd, GRD_report *grd)
{
    GRIB2_state &st = GRIB2_st();
    if (!GRIB2_read_body(grd_fd)) return 0;
    if (st.slen < kTemplate + 1) {
        MESS_print(kError, "GRIB_PDS: Product section too short: %d\n", st.slen);
        return 0;
    }
    const int number = static_cast<int>(GRIB_be16(&st.data[kTemplate - 1]));
    const ProductTemplate *t = find_template(number);
    if (t && st.slen < t->length) {
        MESS_print(kError, "GRIB_PDS: Product section too short: %d\n", st.slen);
        return 0;
    }
    GRIB_decoder &d = GRIB_dec();
    grd->version = d.version;
    grd->source = st.source;
    grd->date = st.date;
    // A further field of a message is read without its grid section: its
    // grid is the message's.
    grd->domain = st.dv;
    grd->type = st.grid_type;
    d.ens = 0;
    d.unknown_num = -1;
    if (t) {
        MESS_print(kTrace, "%s", t->trace);
        const GribParam p = GRIB_get_ver2_param(grd->source, d.discipline, oct(kCategory), oct(kNumber));
        // A parameter the table has no row for is named by its own numbers,
        // never by the edition 1 parameter its variable number ends in.
        if (p.disc == kMissing && p.ind != kMissing) {
            d.unknown_edition = 2;
            d.unknown_disc = d.discipline;
            d.unknown_cat = oct(kCategory);
            d.unknown_num = oct(kNumber);
        }
        ensemble(*t, p);
        grd->var = t->ens == Ens::Prob ? kProbVar : p.ind;
        std::snprintf(grd->units, sizeof grd->units, "%.14s", p.units);
        if (t->number != 50008) grd->model = oct(kModel);
        long long shift = 0;
        switch (t->time) {
        case Time::Forecast: {
            const long long value = static_cast<int32_t>(static_cast<uint32_t>(u32(kForecast)));
            grd->time = GRIB_span_code(GRIB_time_span(2, oct(kTimeUnit), value), &shift);
            break;
        }
        case Time::Statistic: statistic(*t, grd, &shift); break;
        case Time::Zero: grd->time = 0; break;
        }
        // Minutes and seconds of a forecast time are carried in the date
        // it is counted from, so that its valid time is right.
        GRIB_shift_date(&grd->date, shift);
        if (t->levels == Levels::None) {
            grd->ltype = 1;
            grd->level = 0;
        } else {
            surfaces(*t, grd);
        }
    } else {
        // A template not read says nothing of the field: nothing of the
        // field before it is taken for it.
        grd->var = kMissing;
        grd->time = kMissing;
        grd->ltype = kMissing;
        grd->level = kMissing;
        grd->units[0] = '\0';
    }
    MESS_print(kTrace, "Source: %d\n", grd->source);
    MESS_print(kTrace, "Model: %d\n", grd->model);
    MESS_print(kTrace, "Init time: %d/%d/%d %2.2d:%2.2d\n", grd->date.year, grd->date.month, grd->date.day,
               grd->date.hour, grd->date.min);
    MESS_print(kTrace, "Grid type: %d\n", grd->type);
    MESS_print(kTrace, "Grid time: %d\n", grd->time);
    MESS_print(kTrace, "Level type: %d\n", grd->ltype);
    MESS_print(kTrace, "Level: %d\n", grd->level);
    MESS_print(kTrace, "Variable: %d %s\n", grd->var, grd->units);
    GRIB_set_var(grd);
    char label[256] = "";
    DATE_make_label_for_time(grd->time, grd->source * 1000 + grd->model, &grd->date, label);
    std::snprintf(grd->datim, sizeof grd->datim, "%.49s", label);
    return 1;
}
