// upperair/ua_cdf: the netCDF sounding forms 11 and 12, one record per
// station along an unlimited dimension.  Form 11 names the record dimension
// "station", its level variables in lower case and holds knots and feet;
// form 12 names it "report", uses upper-case prefixes and holds m/s and
// metres.  Everything goes through the access layer of gridfile/cdf.
#include "zevupa.h"
#include "zevcdf.h"
#include "upperair/ua_read_intern.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace ua_read_intern;

namespace {

// Reads and writes soundings as netCDF records, one station per record, in two layouts that differ
// in names and units. cdf_putinfo defines the variables of a new file and cdf_getinfo looks them
// up in an existing one; both leave the ids in the shared `mod.var`, so one of them must run
// before cdf_read or cdf_write. The ids belong to the file handled last, and cdf_read selects no
// file itself. state().type must be set first, since it picks the layout. In memory, winds are in
// knots and wind-level heights in feet; the metric form is converted on the way in and out.
constexpr float KT_PER_MS = 1.944f;
constexpr float FT_PER_M = 3.2808f;
// The factor pairs are only approximate inverses: 20 knots are stored as 10.288 m/s and read back
// as about 19.9999, so values that went through form 12 should not be compared exactly.
constexpr float MS_PER_KT = 0.5144f;
constexpr float M_PER_FT = 0.3048f;

constexpr const char *DEFAULT_HISTORY = "Upper air converted file from ZEV decoders";

// The variables of a file, in definition order.
enum Var : int {
    // The enumerators index both VARS and Module::var, so a new variable needs its table row at
    // the same position.
    V_ID, V_REGION, V_TYPE, V_IDN, V_LAT, V_LON, V_NUM_MANT, V_NUM_SIGT, V_NUM_SIGW,
    V_P_MAN, V_Z_MAN, V_T_MAN, V_TD_MAN, V_DIR_MAN, V_SPD_MAN,
    V_P_SIGT, V_T_SIGT, V_TD_SIGT, V_Z_SIGW, V_DIR_SIGW, V_SPD_SIGW,
    V_COUNT
};

// The kind decides the type, dimensions and attributes a variable gets in cdf_putinfo. K_COUNT_ID
// is defined like K_COUNT but gets no range or fill attribute.
enum Kind { K_STR, K_COUNT_ID, K_POS, K_COUNT, K_LEVEL };

struct VarDef {
    const char *name11;  // form 11
    const char *name12;  // form 12
    Kind kind;
    // One-based, so that 1 to 3 select dims[0] to dims[2] in cdf_putinfo.
    int level_dim;       // for K_LEVEL: 1 mant, 2 sigt, 3 sigw
    const char *long_name;
    const char *units11;
    const char *units12;
    // Written as the range attribute only; neither reading nor writing here checks values against
    // it. Both forms share the numbers even where their units differ.
    float lo, hi;
};

// The rows follow the order of Var. The array size is fixed by V_COUNT, so a forgotten row still
// compiles and leaves null names at the end.
constexpr VarDef VARS[V_COUNT] = {
    {"id", "id", K_STR, 0, "Station ID", nullptr, nullptr, 0, 0},
    {"region", "region", K_STR, 0, "Region ID", nullptr, nullptr, 0, 0},
    {"type", "type", K_STR, 0, "Report Origination", nullptr, nullptr, 0, 0},
    {"idn", "idn", K_COUNT_ID, 0, "WMO Numeric Station ID", nullptr, nullptr, 0, 0},
    {"lat", "lat", K_POS, 0, "Latitude", "degrees_N", "degrees_N", -90, 90},
    {"lon", "lon", K_POS, 0, "Longitude", "degrees_E", "degrees_E", -180, 180},
    {"num_mant", "num_mant", K_COUNT, 0, "Number of Mandatory Levels", nullptr, nullptr, 0, 20},
    {"num_sigt", "num_sigt", K_COUNT, 0, "Number of Significant Levels wrt T", nullptr, nullptr, 0, 50},
    {"num_sigw", "num_sigw", K_COUNT, 0, "Number of Significant Levels wrt W", nullptr, nullptr, 0, 50},
    {"p_man", "P_man", K_LEVEL, 1, "Pressure - Mandatory Levels", "hectopascals", "hectopascals", 0, 1500},
    {"z_man", "Z_man", K_LEVEL, 1, "Geopotential - Mandatory Levels", "meters", "meters", -150, 100000},
    {"t_man", "T_man", K_LEVEL, 1, "Temperature - Mandatory Levels", "celsius", "celsius", -100, 100},
    {"td_man", "TD_man", K_LEVEL, 1, "Dew Point - Mandatory Levels", "celsius", "celsius", -100, 100},
    {"dir_man", "DIR_man", K_LEVEL, 1, "Wind Direction - Mandatory Levels", "degrees", "degrees", 0, 360},
    {"spd_man", "SPD_man", K_LEVEL, 1, "Wind Speed - Mandatory Levels", "knots", "meters/second", 0, 300},
    {"p_sigt", "P_sigt", K_LEVEL, 2, "Pressure - Significant Levels wrt T", "hectopascals", "hectopascals", 0, 1500},
    {"t_sigt", "T_sigt", K_LEVEL, 2, "Temperature - Significant Levels wrt T", "celsius", "celsius", -100, 100},
    {"td_sigt", "TD_sigt", K_LEVEL, 2, "Dew Point - Significant Levels wrt T", "celsius", "celsius", -100, 100},
    {"z_sigw", "Z_sigw", K_LEVEL, 3, "Altitude - Significant Levels wrt W", "feet", "meters", -150, 100000},
    {"dir_sigw", "DIR_sigw", K_LEVEL, 3, "Wind Direction - Significant Levels wrt W", "degrees", "degrees", 0, 360},
    {"spd_sigw", "SPD_sigw", K_LEVEL, 3, "Wind Speed - Significant Levels wrt W", "knots", "meters/second", 0, 300},
};

// Variable ids of the open file, looked up by the header read.
struct Module {
    // An id of -1 marks a variable that is not there; read_header tests for it to supply a default
    // region.
    int var[V_COUNT];
    Module() { std::fill(std::begin(var), std::end(var), -1); }
};
Module mod;

bool metric() { return state().type == UPA_CDF_REPORT; }

const char *var_name(int v) { return metric() ? VARS[v].name12 : VARS[v].name11; }

// Converts a present value by `factor`; missing stays missing.
float conv(float x, float factor) { return x == MISSING_F ? x : x * factor; }

// Reads `n` levels of variable `v` of `station` into `out` (filled missing
// first, so that a missing variable reads as missing).
void get_levels(int v, int station, int n, float *out, int size)
{
    // The whole array is filled, not just the first n elements, so the entries above the count are
    // defined too.
    std::fill(out, out + size, MISSING_F);
    if (n <= 0) return;
    // The range is one record by levels 0 to n-1, in the order of the dimensions given when the
    // variable was defined.
    CDF_set_range(2, station, 1, 0, n);
    CDF_get_float_array(mod.var[v], out);
}

void put_levels(int v, int station, int n, const float *in)
{
    // Nothing is written for an empty group, and with n below the capacity the levels from n on
    // are left untouched in the record.
    if (n <= 0) return;
    CDF_set_range(2, station, 1, 0, n);
    CDF_put_float_array(mod.var[v], in);
}

// A level count from the file, held in 0 .. max.
int count(int v, int max)
{
    // Clamped while still a long, so a huge value cannot wrap when narrowed to int. With max 50, a
    // stored 70 gives 50 and -3 gives 0.
    const long n = CDF_get_long(mod.var[v]);
    return static_cast<int>(std::clamp<long>(n, 0, max));
}

void read_header(UPA_report *report, int station)
{
    // One index is enough for the station scalars; the level variables need the second index set
    // further down.
    CDF_set_pos(1, station);
    CDF_get_str(mod.var[V_ID], 10, report->id);
    if (mod.var[V_REGION] == -1)
        std::snprintf(report->area, sizeof report->area, "UN");
    else
        CDF_get_str(mod.var[V_REGION], 10, report->area);
    report->wmo = static_cast<int>(CDF_get_long(mod.var[V_IDN]));
    report->lat = CDF_get_float(mod.var[V_LAT]);
    const float lon = CDF_get_float(mod.var[V_LON]);
    // In a file without a version attribute the longitude has the opposite sign: 97.5 becomes
    // -97.5. Going through conv keeps a missing longitude missing instead of negating the marker.
    report->lon = state().old_version ? conv(lon, -1) : lon;
    CDF_set_pos(2, station, 0);
    // The station elevation has no variable of its own; it is the height of the first mandatory
    // level.
    report->elev = CDF_get_float(mod.var[V_Z_MAN]);
}

// Reads one mandatory level at file index `index` into `lev`.
void read_level(UPA_level *lev, int station, int index)
{
    // `index` counts levels as stored in the file. In a file without 925 mb that differs from the
    // slot in the report, and the caller has to allow for it.
    CDF_set_pos(2, station, index);
    lev->p = CDF_get_float(mod.var[V_P_MAN]);
    lev->h = CDF_get_float(mod.var[V_Z_MAN]);
    lev->t = CDF_get_float(mod.var[V_T_MAN]);
    lev->td = CDF_get_float(mod.var[V_TD_MAN]);
    lev->dir = CDF_get_float(mod.var[V_DIR_MAN]);
    const float spd = CDF_get_float(mod.var[V_SPD_MAN]);
    lev->spd = metric() ? conv(spd, KT_PER_MS) : spd;
}

void read_all(UPA_report *report, int station)
{
    CDF_set_pos(1, station);
    // A count the record cannot hold is cut to its capacity; a negative one
    // means no levels.
    const int numman = count(V_NUM_MANT, UPA_MAN_MAX);
    const int numsig = count(V_NUM_SIGT, UPA_SIG_MAX);
    const int numwnd = count(V_NUM_SIGW, UPA_WND_MAX);
    report->numman = numman;
    report->numsig = numsig;
    report->numwnd = numwnd;

    float p[UPA_MAN_MAX], h[UPA_MAN_MAX], t[UPA_MAN_MAX], td[UPA_MAN_MAX], dir[UPA_MAN_MAX],
        spd[UPA_MAN_MAX];
    get_levels(V_P_MAN, station, numman, p, UPA_MAN_MAX);
    get_levels(V_Z_MAN, station, numman, h, UPA_MAN_MAX);
    get_levels(V_T_MAN, station, numman, t, UPA_MAN_MAX);
    get_levels(V_TD_MAN, station, numman, td, UPA_MAN_MAX);
    get_levels(V_DIR_MAN, station, numman, dir, UPA_MAN_MAX);
    get_levels(V_SPD_MAN, station, numman, spd, UPA_MAN_MAX);
    // A file without 925 mb has 850 mb at index 2: its levels from there on
    // go one slot up, and the last slot bounds the copy.
    for (int i = 0, j = 0; i < numman && j < UPA_MAN_MAX; i++, j++) {
        // For stored pressures surface, 1000, 850, 700 the 850 arrives when j is at the 925 slot:
        // that slot is set missing, and 850 and 700 land one slot higher. From then on j stays one
        // ahead of i.
        if (j == UPA_SLOT_925 && p[i] == 850) {
            UPA_level_init(&report->man[j]);
            if (++j >= UPA_MAN_MAX) break;
        }
        report->man[j] = {p[i], h[i], t[i], td[i], dir[i], metric() ? conv(spd[i], KT_PER_MS) : spd[i]};
    }

    float a[UPA_SIG_MAX], b[UPA_SIG_MAX], c[UPA_SIG_MAX];
    get_levels(V_P_SIGT, station, numsig, a, UPA_SIG_MAX);
    get_levels(V_T_SIGT, station, numsig, b, UPA_SIG_MAX);
    get_levels(V_TD_SIGT, station, numsig, c, UPA_SIG_MAX);
    for (int i = 0; i < numsig; i++) report->sig[i] = {a[i], b[i], c[i]};

    // The three buffers are used again for the wind levels, so UPA_WND_MAX must not exceed
    // UPA_SIG_MAX.
    get_levels(V_Z_SIGW, station, numwnd, a, UPA_WND_MAX);
    get_levels(V_DIR_SIGW, station, numwnd, b, UPA_WND_MAX);
    get_levels(V_SPD_SIGW, station, numwnd, c, UPA_WND_MAX);
    for (int i = 0; i < numwnd; i++)
        report->wnd[i] = metric() ? UPA_wind_level{conv(a[i], FT_PER_M), b[i], conv(c[i], KT_PER_MS)}
                                  : UPA_wind_level{a[i], b[i], c[i]};
}

// A text field of the record, bounded by its array even when unterminated.
template <size_t N>
std::string field(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

}  // namespace

namespace ua_read_intern {

int cdf_putinfo(int cvt_fd, UPA_info *info)
{
    CDF_set_fd(cvt_fd);
    const int rec = CDF_def_dim(metric() ? "report" : "station", 0);
    // The order matters: level_dim picks among the first three, and the text variables take the
    // fourth. Its length of 11 leaves room for the 10 characters asked for on reading and a
    // terminator.
    const int dims[4] = {CDF_def_dim("mant_level", UPA_MAN_MAX), CDF_def_dim("sigt_level", UPA_SIG_MAX),
                         CDF_def_dim("sigw_level", UPA_WND_MAX), CDF_def_dim("string_len", 11)};
    for (int v = 0; v < V_COUNT; v++) {
        const VarDef &d = VARS[v];
        int id = -1;
        switch (d.kind) {
        case K_STR: id = CDF_def_var(var_name(v), CDF_CHAR, 2, rec, dims[3]); break;
        case K_COUNT_ID:
        case K_COUNT: id = CDF_def_var(var_name(v), CDF_LONG, 1, rec); break;
        case K_POS: id = CDF_def_var(var_name(v), CDF_FLOAT, 1, rec); break;
        case K_LEVEL: id = CDF_def_var(var_name(v), CDF_FLOAT, 2, rec, dims[d.level_dim - 1]); break;
        }
        // Kept so that cdf_write can use the ids directly, without a lookup by name.
        mod.var[v] = id;
        CDF_put_base_att(id, d.long_name, metric() ? d.units12 : d.units11);
        if (d.kind == K_COUNT) {
            CDF_put_long_range_att(id, static_cast<long>(d.lo), static_cast<long>(d.hi));
            // A fill of 0 makes an unset count read as no levels.
            CDF_put_long_fill_att(id, 0);
        } else if (d.kind == K_POS || d.kind == K_LEVEL) {
            CDF_put_float_range_att(id, d.lo, d.hi);
            CDF_put_fill_att(id);
        }
    }
    // From here on the caller's info points at a string constant, which must not be freed.
    if (!info->cmdline) info->cmdline = DEFAULT_HISTORY;
    CDF_put_glob_att("title", "Upper Air Observations");
    CDF_put_glob_att("version", "2.0");
    CDF_put_glob_att("history", info->cmdline);
    CDF_put_glob_att("filetime", field(info->datim).c_str());
    CDF_put_glob_att("yymmddhh", field(info->file).c_str());
    // netCDF takes data only after define mode has ended, so every dimension, variable and
    // attribute has to come before this call.
    CDF_end_def();
    state().num_stations = 0;
    // The new file carries a version attribute, so its longitudes are to be read back without a
    // change of sign.
    state().old_version = 0;
    return 0;
}

int cdf_getinfo(int cvt_fd, UPA_info *info)
{
    State &s = state();
    CDF_set_fd(cvt_fd);
    const int n = CDF_get_dim_size(-1);
    // A failed size query counts as an empty file, for which cdf_read then refuses every station.
    s.num_stations = n < 0 ? 0 : n;
    // The lookup goes by the names of the current form, so a wrong state().type would search for
    // the other form's spellings.
    for (int v = 0; v < V_COUNT; v++) mod.var[v] = CDF_get_var(var_name(v));

    CDF_print_errors(0);
    char label[sizeof info->datim] = {};
    // The second name is tried only when the first is absent. With neither, the caller's datim and
    // date stay as they were.
    if (CDF_get_glob_att("filetime", label, sizeof label) != -1 ||
        CDF_get_glob_att("datetime", label, sizeof label) != -1) {
        std::memcpy(info->datim, label, sizeof label);
        DATE_decode_label(info->datim, &info->date);
    }
    char version[16];
    // Only the presence of the attribute counts; its text is not examined.
    s.old_version = CDF_get_glob_att("version", version, sizeof version) == -1 ? 1 : 0;
    CDF_print_errors(1);
    return 0;
}

int cdf_read(UPA_report *report, int rep_type, int *statnum)
{
    // Station numbers start at 0, and the caller's number is not advanced here. A request type
    // that matches no branch below returns 0 with the report untouched.
    const int station = *statnum;
    if (station < 0 || station >= state().num_stations) return -1;
    if ((rep_type >= 0 && rep_type <= 16) || rep_type == UPA_REP_TROP || rep_type == UPA_REP_MAXW) {
        read_header(report, station);
        CDF_set_pos(2, station, 2);
        // Index 2 holding 850 mb shows that the file was written without a 925 mb level.
        const bool no_925 = CDF_get_float(mod.var[V_P_MAN]) == 850;
        if (rep_type == UPA_SLOT_925 && no_925)
            UPA_level_init(&report->man[0]);
        else
            read_level(&report->man[0], station, rep_type > 1 && no_925 ? rep_type - 1 : rep_type);
    } else if (rep_type == UPA_REP_ALL) {
        read_header(report, station);
        read_all(report, station);
    } else if (rep_type == UPA_REP_ID) {
        CDF_set_pos(1, station);
        CDF_get_str(mod.var[V_ID], 10, report->id);
        report->wmo = static_cast<int>(CDF_get_long(mod.var[V_IDN]));
    } else if (rep_type == UPA_REP_HEADER) {
        read_header(report, station);
    }
    return 0;
}

int cdf_write(int cvt_fd, UPA_report *report, int /*rep_type*/, int *statnum)
{
    const int station = *statnum;
    // There is no upper limit, because the record dimension is unlimited and a new station number
    // extends the file.
    if (station < 0) return -1;
    CDF_set_fd(cvt_fd);
    CDF_set_pos(1, station);
    CDF_put_str(mod.var[V_ID], field(report->id).c_str());
    CDF_put_str(mod.var[V_REGION], field(report->area).c_str());
    CDF_put_str(mod.var[V_TYPE], "LAND");
    CDF_put_long(mod.var[V_IDN], report->wmo);
    CDF_put_float(mod.var[V_LAT], report->lat);
    CDF_put_float(mod.var[V_LON], report->lon);
    // The mandatory levels are stored by slot, so the count is all or none: any nonzero numman
    // becomes the full capacity, and gaps are carried as missing values.
    CDF_put_long(mod.var[V_NUM_MANT], report->numman == 0 ? 0 : UPA_MAN_MAX);
    // The clamped counts also bound the copies into the local arrays below, so the file never
    // announces more levels than are written.
    const int numsig = std::clamp(report->numsig, 0, UPA_SIG_MAX);
    const int numwnd = std::clamp(report->numwnd, 0, UPA_WND_MAX);
    CDF_put_long(mod.var[V_NUM_SIGT], numsig);
    CDF_put_long(mod.var[V_NUM_SIGW], numwnd);

    float a[UPA_MAN_MAX], b[UPA_MAN_MAX], c[UPA_MAN_MAX], d[UPA_MAN_MAX], e[UPA_MAN_MAX],
        f[UPA_MAN_MAX];
    for (int i = 0; i < UPA_MAN_MAX; i++) {
        const UPA_level &l = report->man[i];
        a[i] = l.p, b[i] = l.h, c[i] = l.t, d[i] = l.td, e[i] = l.dir;
        f[i] = metric() ? conv(l.spd, MS_PER_KT) : l.spd;
    }
    // All slots are written even when the stored count is 0; read_all then skips them, but a
    // request for a single level does not look at the count.
    put_levels(V_P_MAN, station, UPA_MAN_MAX, a);
    put_levels(V_Z_MAN, station, UPA_MAN_MAX, b);
    put_levels(V_T_MAN, station, UPA_MAN_MAX, c);
    put_levels(V_TD_MAN, station, UPA_MAN_MAX, d);
    put_levels(V_DIR_MAN, station, UPA_MAN_MAX, e);
    put_levels(V_SPD_MAN, station, UPA_MAN_MAX, f);

    float x[UPA_SIG_MAX], y[UPA_SIG_MAX], z[UPA_SIG_MAX];
    for (int i = 0; i < numsig; i++) x[i] = report->sig[i].p, y[i] = report->sig[i].t, z[i] = report->sig[i].td;
    put_levels(V_P_SIGT, station, numsig, x);
    put_levels(V_T_SIGT, station, numsig, y);
    put_levels(V_TD_SIGT, station, numsig, z);

    for (int i = 0; i < numwnd; i++) {
        const UPA_wind_level &w = report->wnd[i];
        // Inverse of the conversion in read_all: 1000 feet are stored as 304.8 metres. Missing
        // values pass through conv unchanged.
        x[i] = metric() ? conv(w.h, M_PER_FT) : w.h;
        y[i] = w.dir;
        z[i] = metric() ? conv(w.spd, MS_PER_KT) : w.spd;
    }
    put_levels(V_Z_SIGW, station, numwnd, x);
    put_levels(V_DIR_SIGW, station, numwnd, y);
    put_levels(V_SPD_SIGW, station, numwnd, z);
    return 0;
}

}  // namespace ua_read_intern
