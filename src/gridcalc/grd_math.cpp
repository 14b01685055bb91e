// Grid functions: the vocabulary of function names with their argument
// rules, output units and labels, the set-up shared by every function
// (argument checks, output records and value arrays), and GRD_math, which
// runs one function text over an argument list.  The functions themselves
// live in one file per family (grd_func_*.cpp).
#include "gridcalc/grd_tool.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/mess.h"
#include "core/string.h"
#include "core/unittool.h"
#include "core/var_tool.h"
#include "gridfile/cf_units.h"
#include "gridcalc/grd_intern.h"

namespace {

// How a function sets its output's units.
enum class Units {
    kept,    // left as the set-up found them
    of_a1,   // the first argument's units, written by the set-up
    text,    // the fixed text `unit`, written by the set-up
    scaled   // UNIT_scale of argument `unit_arg`'s units by `scale` and the suffix `unit`
};

// How a function labels its output after computing it.
enum class Label {
    none,      // the label is left alone
    datatype,  // rebuilt from the output's own time, level, variable and units
    devtype,   // without an abbreviation: variable of argument `label_arg` and `word`
    both       // datatype, then devtype
};

// One row of the vocabulary.  Argument kinds: 'G' a loaded grid, 'C' a grid
// or a constant; the last kind repeats for further arguments.
struct MathFunc {
    const char *name;
    int type;             // what GRD_is_math_func answers
    int outputs;          // 1, or 2 for a vector function
    int args;             // fixed argument count, or the least count of a counted function
    bool counted;         // takes as many arguments as GRD_find_num_data counts
    const char *kinds;
    const char *lookup;   // name whose variable number the output gets; NULL: the name
    Units units;
    const char *unit;
    float scale;
    int unit_arg;
    Label label;
    const char *word;
    int label_arg;        // argument named by the label; it falls back to a1 when not given
    GRD_math_family family;  // NULL: the function is not built in this library yet
    int op;
    GRD_math_check check;
};

constexpr Units KEPT = Units::kept, OF_A1 = Units::of_a1, TEXT = Units::text, SCALED = Units::scaled;
// The unit of a Q-vector: a difference of the geostrophic wind (m/s) and
// one of the temperature (K), each over 100 km, times R / p (m^3/(kg K)).
constexpr const char *Q_UNITS = "1e-10 m^2/kg/s";
constexpr Label NONE = Label::none, DATA = Label::datatype, DEV = Label::devtype, BOTH = Label::both;

// clang-format off
constexpr MathFunc funcs[] = {
    // name      type out args counted kinds   lookup  units  unit    scale  ua label word           la  family      op
    {"copy",     10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_COPY, nullptr},
    {"max",      10, 1, 1, true,  "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_MAX, nullptr},
    {"min",      10, 1, 1, true,  "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_MIN, nullptr},
    {"add",      10, 1, 2, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_ADD, nullptr},
    {"sum",      10, 1, 1, true,  "GC",   nullptr, OF_A1, "",     1,     1, DATA, nullptr,        1, grd_arith, ARITH_SUM, nullptr},
    {"avg",      10, 1, 1, true,  "GC",   nullptr, OF_A1, "",     1,     1, DATA, nullptr,        1, grd_arith, ARITH_AVG, nullptr},
    {"interp",   10, 1, 3, false, "GC",   nullptr, OF_A1, "",     1,     1, DATA, nullptr,        1, grd_arith, ARITH_INTERP, nullptr},
    {"sub",      10, 1, 2, false, "GC",   nullptr, OF_A1, "",     1,     1, DATA, nullptr,        1, grd_arith, ARITH_SUB, nullptr},
    {"thick",    10, 1, 2, false, "GC",   nullptr, OF_A1, "",     1,     1, DATA, nullptr,        1, grd_arith, ARITH_SUB, nullptr},
    {"mul",      10, 1, 2, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_MUL, nullptr},
    {"mod",      10, 1, 2, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_MOD, nullptr},
    {"pow",      10, 1, 2, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_POW, nullptr},
    {"div",      10, 1, 2, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_DIV, nullptr},
    {"atan2",    10, 1, 2, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_ATAN2, nullptr},
    {"sqrt",     10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_SQRT, nullptr},
    {"exp",      10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_EXP, nullptr},
    {"log",      10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_LOG, nullptr},
    {"log10",    10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_LOG10, nullptr},
    {"abs",      10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_ABS, nullptr},
    {"sin",      10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_SIN, nullptr},
    {"cos",      10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_COS, nullptr},
    {"tan",      10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_TAN, nullptr},
    {"asin",     10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_ASIN, nullptr},
    {"acos",     10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_ACOS, nullptr},
    {"atan",     10, 1, 1, false, "C",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_ATAN, nullptr},
    {"smooth",    0, 1, 2, false, "GC",   nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_arith, ARITH_SMOOTH, nullptr},
    {"vdiff",     0, 2, 4, false, "G",    nullptr, KEPT,  "",     1,     1, DEV,  "Vector Diff",  1, grd_arith, ARITH_VDIFF, nullptr},
    // Derivatives, grid geometry, kinematic fields and wind functions.
    {"dx",       10, 1, 1, false, "G",    nullptr, SCALED, "/m",  1e-5f, 1, NONE, nullptr,        1, grd_deriv, DERIV_DX, nullptr},
    {"dy",       10, 1, 1, false, "G",    nullptr, SCALED, "/m",  1e-5f, 1, NONE, nullptr,        1, grd_deriv, DERIV_DY, nullptr},
    {"grad",      0, 2, 1, false, "G",    nullptr, SCALED, "/m",  1e-5f, 1, DEV,  "Gradient",     1, grd_deriv, DERIV_GRAD, nullptr},
    {"lapl",     10, 1, 1, false, "G",    nullptr, SCALED, "/m^2", 1e-10f, 1, DEV, "Laplacian",   1, grd_deriv, DERIV_LAPL, nullptr},
    {"lat",       0, 1, 1, false, "G",    nullptr, TEXT,  "deg",  1,     1, NONE, nullptr,        1, grd_deriv, DERIV_LAT, nullptr},
    {"lon",       0, 1, 1, false, "G",    nullptr, TEXT,  "deg",  1,     1, NONE, nullptr,        1, grd_deriv, DERIV_LON, nullptr},
    {"projx",     0, 1, 1, false, "G",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_deriv, DERIV_PROJX, nullptr},
    {"projy",     0, 1, 1, false, "G",    nullptr, KEPT,  "",     1,     1, NONE, nullptr,        1, grd_deriv, DERIV_PROJY, nullptr},
    {"conv",     10, 1, 2, true,  "G",    nullptr, SCALED, "/s",  1e-5f, 3, DEV,  "Convergence",  3, grd_kinem, KINEM_CONV, nullptr},
    {"diverg",   10, 1, 2, true,  "G",    nullptr, SCALED, "/s",  1e-5f, 3, DEV,  "Divergence",   3, grd_kinem, KINEM_DIVERG, nullptr},
    {"vconv",    10, 1, 3, false, "G",    nullptr, SCALED, "/s",  1e-5f, 3, DATA, nullptr,        1, grd_kinem, KINEM_VCONV, nullptr},
    {"rvort",    10, 1, 2, false, "G",    nullptr, SCALED, "/m",  1e-5f, 1, DATA, nullptr,        1, grd_kinem, KINEM_RVORT, nullptr},
    {"avort",    10, 1, 2, false, "G",    nullptr, SCALED, "/m",  1e-5f, 1, DATA, nullptr,        1, grd_kinem, KINEM_AVORT, nullptr},
    {"def1",     10, 1, 2, false, "G",    nullptr, SCALED, "/m",  1e-5f, 1, DATA, nullptr,        1, grd_kinem, KINEM_DEF1, nullptr},
    {"def2",     10, 1, 2, false, "G",    nullptr, SCALED, "/m",  1e-5f, 1, DATA, nullptr,        1, grd_kinem, KINEM_DEF2, nullptr},
    {"adv",      10, 1, 3, false, "G",    nullptr, SCALED, "/s",  1e-5f, 3, DEV,  "Advection",    3, grd_kinem, KINEM_ADV, nullptr},
    {"ugeos",    10, 1, 1, false, "G",    nullptr, TEXT,  "m/s",  1,     1, DATA, nullptr,        1, grd_kinem, KINEM_UGEOS, nullptr},
    {"vgeos",    10, 1, 1, false, "G",    nullptr, TEXT,  "m/s",  1,     1, DATA, nullptr,        1, grd_kinem, KINEM_VGEOS, nullptr},
    {"uq",       10, 1, 2, false, "G",    nullptr, TEXT,  Q_UNITS, 1,    1, NONE, nullptr,        1, grd_kinem, KINEM_UQ, nullptr},
    {"vq",       10, 1, 2, false, "G",    nullptr, TEXT,  Q_UNITS, 1,    1, NONE, nullptr,        1, grd_kinem, KINEM_VQ, nullptr},
    {"wspd",     10, 1, 2, false, "G",    nullptr, TEXT,  "m/s",  1,     1, DATA, nullptr,        1, grd_wind, WIND_SPEED, nullptr},
    {"spd",      10, 1, 2, false, "G",    nullptr, TEXT,  "m/s",  1,     1, BOTH, "Speed",        1, grd_wind, WIND_SPEED, nullptr},
    {"mag",      10, 1, 2, false, "G",    nullptr, TEXT,  "m/s",  1,     1, DATA, nullptr,        1, grd_wind, WIND_SPEED, nullptr},
    {"wdir",     10, 1, 2, false, "G",    nullptr, TEXT,  "deg",  1,     1, DATA, nullptr,        1, grd_wind, WIND_DIR, nullptr},
    {"dir",      10, 1, 2, false, "G",    "wdir",  TEXT,  "deg",  1,     1, DATA, nullptr,        1, grd_wind, WIND_DIR, nullptr},
    {"ewdir",     0, 1, 2, false, "G",    "wdir",  TEXT,  "deg",  1,     1, DATA, nullptr,        1, grd_wind, WIND_EWDIR, nullptr},
    {"uwnd",      0, 1, 2, false, "G",    nullptr, TEXT,  "m/s",  1,     1, DATA, nullptr,        1, grd_wind, WIND_U, nullptr},
    {"vwnd",      0, 1, 2, false, "G",    nullptr, TEXT,  "m/s",  1,     1, DATA, nullptr,        1, grd_wind, WIND_V, nullptr},
    {"uwndg",     0, 1, 2, false, "G",    nullptr, TEXT,  "m/s",  1,     1, DATA, nullptr,        1, grd_wind, WIND_UG, nullptr},
    {"vwndg",     0, 1, 2, false, "G",    nullptr, TEXT,  "m/s",  1,     1, DATA, nullptr,        1, grd_wind, WIND_VG, nullptr},
    {"dot",      10, 1, 4, false, "G",    nullptr, KEPT,  "",     1,     1, DATA, nullptr,        1, grd_wind, WIND_DOT, nullptr},
    {"cross",    10, 1, 4, false, "G",    nullptr, KEPT,  "",     1,     1, DATA, nullptr,        1, grd_wind, WIND_CROSS, nullptr},
    // Thermodynamics.
    {"dewp",     10, 1, 2, false, "G",    nullptr, TEXT,  "K",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_DEWP, nullptr},
    {"rhum",     10, 1, 2, false, "G",    nullptr, TEXT,  "%",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_RHUM, nullptr},
    {"wetblb",   10, 1, 2, true,  "G",    nullptr, TEXT,  "K",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_WETBLB, nullptr},
    {"show",     10, 1, 3, false, "G",    nullptr, TEXT,  "dC",   1,     1, DATA, nullptr,        1, grd_thermo, THERMO_SHOW, nullptr},
    {"wchill",   10, 1, 2, true,  "G",    nullptr, TEXT,  "K",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_WCHILL, grd_thermo_check},
    {"wchill2",  10, 1, 2, true,  "G",    nullptr, TEXT,  "K",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_WCHILL2, grd_thermo_check},
    {"heat",     10, 1, 2, true,  "G",    nullptr, TEXT,  "K",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_HEAT, nullptr},
    {"theta",    10, 1, 1, true,  "G",    nullptr, TEXT,  "K",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_THETA, nullptr},
    {"thetae",   10, 1, 2, true,  "G",    nullptr, TEXT,  "K",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_THETAE, nullptr},
    {"vtemp",    10, 1, 2, true,  "G",    nullptr, TEXT,  "K",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_VTEMP, nullptr},
    {"thetav",   10, 1, 2, true,  "G",    nullptr, TEXT,  "K",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_THETAV, nullptr},
    {"vapor",    10, 1, 1, true,  "G",    nullptr, TEXT,  "mb",   1,     1, DATA, nullptr,        1, grd_thermo, THERMO_VAPOR, grd_thermo_check},
    {"pr_alt",    0, 1, 1, false, "G",    nullptr, TEXT,  "m",    1,     1, DATA, nullptr,        1, grd_thermo, THERMO_PR_ALT, nullptr},
    {"shum",     10, 1, 1, true,  "G",    nullptr, TEXT,  "gm/kg", 1,    1, DATA, nullptr,        1, grd_thermo, THERMO_SHUM, grd_thermo_check},
    {"mixrat",   10, 1, 1, true,  "G",    nullptr, TEXT,  "gm/kg", 1,    1, DATA, nullptr,        1, grd_thermo, THERMO_MIXRAT, grd_thermo_check},
};
// clang-format on

// Names that only the wind, vector and streamline plots draw.
struct PlotFunc {
    const char *name;
    int type;
};
constexpr PlotFunc plot_funcs[] = {{"wind", 20}, {"vect", 21}, {"stream", 23}, {"strm", 23}};

constexpr size_t NAME_MAX_LEN = 9;

constexpr int count_type(int type)
{
    int n = 0;
    for (const MathFunc &f : funcs) n += f.type == type;
    return n;
}
static_assert(count_type(10) == 61 && count_type(0) == 13, "the vocabulary has 61 grid and 13 other names");

// The text of `str` before its first '-'.
std::string_view head_of(const char *str)
{
    if (!str) return {};
    const char *dash = std::strchr(str, '-');
    return dash ? std::string_view(str, static_cast<size_t>(dash - str)) : std::string_view(str);
}

const MathFunc *find_func(std::string_view name)
{
    for (const MathFunc &f : funcs)
        if (name == f.name) return &f;
    return nullptr;
}

const PlotFunc *find_plot(std::string_view name)
{
    for (const PlotFunc &f : plot_funcs)
        if (name == f.name) return &f;
    return nullptr;
}

// Splits a function text into name and abbreviation (after the first '-',
// up to the first blank).  False when either is longer than the call's
// fields hold.
bool split_text(const char *str, GRD_math_call &call)
{
    const std::string_view name = head_of(str);
    std::string_view abbr;
    if (name.size() < std::strlen(str)) {
        abbr = std::string_view(str + name.size() + 1);
        abbr = abbr.substr(0, abbr.find(' '));
    }
    if (name.size() > NAME_MAX_LEN || abbr.size() > NAME_MAX_LEN) return false;
    name.copy(call.name, name.size());
    call.name[name.size()] = '\0';
    abbr.copy(call.abbr, abbr.size());
    call.abbr[abbr.size()] = '\0';
    return true;
}

char kind_of(const char *kinds, int k)
{
    const size_t n = std::strlen(kinds);
    return kinds[static_cast<size_t>(k - 1) < n ? k - 1 : n - 1];
}

bool same_size(const GRD_report *grid, int nx, int ny) { return grid->domain.nx == nx && grid->domain.ny == ny; }

// The set-up of GRD_math_setup with argument kinds ("C" takes any
// argument).  The outputs are changed only when every argument passed.
int math_setup(float **ptr, int *nx, int *ny, int num, GRD_report **grids, float *values, const char *func,
               const char *type, const char *units, const char *kinds)
{
    if (!ptr || !grids || num < 0) return 0;
    const bool vect = GRD_is_vect_func(func) == 1;
    const int first = vect ? 2 : 1;
    const int last = first + num - 1;
    if (last >= GRD_MATH_ARGS) return 0;
    GRD_report *out0 = grids[0];
    GRD_report *out1 = vect ? grids[1] : nullptr;
    if (!out0 || (vect && !out1)) return 0;

    bool valid = true;
    for (int k = first; k <= last; ++k) {
        GRD_report *g = grids[k];
        ptr[k] = grd_loaded(g) ? g->grid : nullptr;
        if (ptr[k]) continue;
        const bool constant = values && values[k] != MISSING_F;
        if (!constant || kind_of(kinds, k - first + 1) == 'G') valid = false;
    }

    // The size every grid of the call has: the output's, or the first
    // argument's when the output has none yet.
    const GRD_report *a1 = num > 0 ? grids[first] : nullptr;
    const bool take_a1 = !out0->grid && out0->domain.nx <= 0;
    const GRD_report *sizer = take_a1 ? (ptr[first] ? a1 : nullptr) : out0;
    if (!sizer || sizer->domain.nx < 1 || sizer->domain.ny < 1) return 0;
    const int gx = sizer->domain.nx, gy = sizer->domain.ny;
    // Every argument is read at the output's index: one of another size
    // would be read past its end.
    for (int k = first; k <= last; ++k)
        if (ptr[k] && !same_size(grids[k], gx, gy)) valid = false;
    if (vect && out1->grid && !same_size(out1, gx, gy)) valid = false;
    if (!valid) return 0;

    if (take_a1) {
        GRD_copy_info(out0, a1);
        if (vect) GRD_copy_info(out1, a1);
    }
    bool made1 = false;
    if (vect && !out1->grid) {
        if (!same_size(out1, gx, gy)) GRD_copy_info(out1, out0);
        if (!GRD_alloc(out1)) return 0;
        made1 = true;
    }
    if (!out0->grid && !GRD_alloc(out0)) {
        if (made1) {
            std::free(out1->grid);
            out1->grid = nullptr;
        }
        return 0;
    }

    ptr[0] = out0->grid;
    if (vect) ptr[1] = out1->grid;
    *nx = gx;
    *ny = gy;
    out0->var = VAR_search_var_num(type && *type ? type : func);
    if (units && *units) {
        strntcpy(out0->units, units, sizeof out0->units - 1);
        GRD_make_datatype(out0, nullptr);
        if (vect) {
            strntcpy(out1->units, units, sizeof out1->units - 1);
            GRD_make_datatype(out1, nullptr);
        }
    }
    return 1;
}

// The argument a scaled unit is made from: `unit_arg`, or a1 for a counted
// function given fewer arguments (conv and diverg of the winds alone).
const GRD_report *scaled_source(const GRD_math_call &call, const MathFunc &f)
{
    return call.grid(f.unit_arg <= call.num ? f.unit_arg : 1);
}

// Writes the scaled unit into the outputs' units and returns it whole.  A
// record's units hold 14 characters; a scaled unit longer than that (the
// advection of a temperature in "fahrenheit" is in "1e-05 fahrenheit/s")
// cut to them would name another unit, or none, as if it were the
// result's, so such a result has no units and its label carries the whole
// unit (label_whole_unit).
std::string set_scaled_units(GRD_math_call &call, const MathFunc &f)
{
    char text[UNIT_LABEL_LEN] = "";
    const GRD_report *in = scaled_source(call, f);
    // A derivative of a field of no known unit has none either.  Without
    // the scalar a convergence multiplies, it is in the winds' unit per
    // metre; with it, in the scalar's per second, as an advection.
    const char *suffix = f.unit_arg <= call.num ? f.unit : "/m";
    if (in && in->units[0]) UNIT_scale(in->units, f.scale, suffix, text);
    const bool fits = std::strlen(text) < sizeof call.out()->units;
    for (int o = 0; o < f.outputs; ++o) strntcpy(call.out(o)->units, fits ? text : "", sizeof call.out(o)->units - 1);
    return text;
}

// Ends output o's label with the unit `unit` in parentheses, whole: the
// label's own text is cut to make room for it.
void label_whole_unit(GRD_report *out, const std::string &unit)
{
    std::string label(out->info, strnlen(out->info, sizeof out->info));
    const std::string tail = " (" + unit + ")";
    const size_t room = sizeof out->info - 1;
    if (label.size() + tail.size() > room) label.resize(room > tail.size() ? room - tail.size() : 0);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    strntcpy(out->info, (label + tail).c_str(), sizeof out->info - 1);
}

// The value that the label of an input on output o's model level gives
// beside the level's number ("0.5 Pa" of "3 lev (0.5 Pa)"): the level's
// pressure, which the output's label keeps for the functions that need it.
std::string level_note(const GRD_math_call &call, int o)
{
    const GRD_report *out = call.out(o);
    if (!out || out->ltype != 109) return "";
    std::string note = CF_level_note(out);
    for (int k = 1; note.empty() && k <= call.num; ++k) {
        const GRD_report *in = call.grid(k);
        if (in && in->ltype == out->ltype && in->level == out->level) note = CF_level_note(in);
    }
    return note;
}

// Puts `note` back beside the model level of output o's new label.
void keep_level_note(GRD_math_call &call, int o, const std::string &note)
{
    GRD_report *out = call.out(o);
    if (note.empty() || !out || out->ltype != 109 || !CF_level_note(out).empty()) return;
    char lev[64] = "";
    VAR_make_datalevel(0, out->ltype, out->level, lev);
    const std::string l = lev;
    std::string info(out->info, strnlen(out->info, sizeof out->info));
    const size_t at = info.find(l);
    const bool shown = at != std::string::npos && (at == 0 || info[at - 1] == ' ') &&
                       (at + l.size() == info.size() || info[at + l.size()] == ' ');
    if (shown) info.insert(at + l.size(), " (" + note + ")");
    else info = l + " (" + note + ") " + info;
    strntcpy(out->info, info.c_str(), sizeof out->info - 1);
}

// Rebuilds output 0's label as the function's row says; true when it did.
bool make_label(GRD_math_call &call, const MathFunc &f)
{
    bool made = false;
    if (f.label == Label::datatype || f.label == Label::both) {
        GRD_make_datatype(call.out(), nullptr);
        made = true;
    }
    if ((f.label == Label::devtype || f.label == Label::both) && !call.abbr[0]) {
        const int k = f.label_arg <= call.num ? f.label_arg : 1;
        GRD_make_devtype(call.out(), call.grid(k), f.word);
        made = true;
    }
    return made;
}

}  // namespace

int GRD_math(const char *str, GRD_report **grids, float *values)
{
    GRD_math_call call;
    const char *text = str ? str : "";
    if (find_plot(head_of(text))) return 1;
    const MathFunc *f = split_text(text, call) ? find_func(call.name) : nullptr;
    if (!f || !f->family) {
        const std::string_view name = head_of(text);
        MESS_print(GRD_WARN, "GRD_math: Math function not available: %.*s\n", static_cast<int>(name.size()),
                   name.data());
        return 0;
    }
    if (!grids) {
        MESS_print(GRD_WARN, "GRD_math: Invalid grids\n");
        return 0;
    }
    call.grids = grids;
    call.values = values;
    call.first = f->outputs == 2 ? 2 : 1;
    call.num = f->counted ? GRD_find_num_data(grids, values) : f->args;

    const char *units = nullptr;
    if (f->units == Units::text) units = f->unit;
    if (f->units == Units::of_a1 && grd_loaded(call.grid(1))) units = call.grid(1)->units;
    char lookup[NAME_MAX_LEN + 1];
    strntcpy(lookup, f->lookup ? f->lookup : call.name, NAME_MAX_LEN);
    // The set-up may overwrite a1's units text when a1 is also the output.
    char unit_text[UNIT_TEXT_LEN] = "";
    if (units) strntcpy(unit_text, units, UNIT_TEXT_LEN - 1);

    const bool enough = call.num >= f->args;
    if (!enough || (f->check && !f->check(call, f->op)) ||
        !math_setup(call.ptr, &call.nx, &call.ny, call.num, grids, values, lookup, call.abbr, unit_text,
                    f->kinds)) {
        MESS_print(GRD_WARN, "GRD_math: Invalid grids\n");
        return 0;
    }
    // The scaled unit is written before the function runs and again after
    // it, from the argument's unit as the function converted it (winds in
    // knots are differentiated in m/s).
    const GRD_report *scaled_from = f->units == Units::scaled ? scaled_source(call, *f) : nullptr;
    char from_units[sizeof grids[0]->units] = "";
    if (scaled_from) strntcpy(from_units, scaled_from->units, sizeof from_units - 1);
    std::string scaled;
    if (f->units == Units::scaled) scaled = set_scaled_units(call, *f);
    std::string notes[2];
    for (int o = 0; o < f->outputs && o < 2; ++o) notes[o] = level_note(call, o);
    if (!f->family(call, f->op)) return 0;
    const bool is_output = scaled_from == call.out(0) || (f->outputs == 2 && scaled_from == call.out(1));
    if (scaled_from && !is_output && std::strcmp(from_units, scaled_from->units) != 0)
        scaled = set_scaled_units(call, *f);
    // Only a unit too long for the record is carried by the label: a
    // family may leave its result without units (winds of none).
    const bool cut = scaled.size() > sizeof call.out()->units - 1 && !call.out()->units[0];
    const bool labelled = make_label(call, *f);
    if (cut) {
        MESS_print(GRD_WARN, "GRD_math: %s: The unit %s is longer than a grid's units hold (%d characters): "
                   "the result has no units%s\n",
                   call.name, string_printable(scaled).c_str(), static_cast<int>(sizeof call.out()->units) - 1,
                   labelled ? "; its label gives the unit" : "");
        if (labelled) label_whole_unit(call.out(), scaled);
    }
    for (int o = 0; o < f->outputs && o < 2; ++o) keep_level_note(call, o, notes[o]);
    return 1;
}

int grd_out_pressure(const GRD_math_call &c, double *mb)
{
    const GRD_report *out = c.out();
    std::string level;
    int held = CF_level_pressure(out, mb, &level);
    // A model level whose pressure the output's label does not give: the
    // label of an input on that level does.
    for (int k = 1; held == 0 && out->ltype == 109 && k <= c.num; ++k) {
        const GRD_report *in = c.grid(k);
        if (in && in->ltype == out->ltype && in->level == out->level) held = CF_level_pressure(in, mb, &level);
    }
    if (held < 0) MESS_print(GRD_ERROR, "GRD_math: %s: Isobaric level without a pressure: %s\n", c.name, level.c_str());
    return held;
}

bool grd_arg_units(const GRD_math_call &c, int k, const char *units)
{
    GRD_report *g = c.grid(k);
    if (!g || !c.ptr[c.first + k - 1]) return true;   // a constant stands in any unit
    if (!grd_arg_has_units(c, k)) return false;
    char was[UNIT_TEXT_LEN] = "";
    strntcpy(was, g->units, UNIT_TEXT_LEN - 1);
    if (GRD_units(g, units) == 0) return true;
    MESS_print(GRD_ERROR, "GRD_math: %s: a%d in %s cannot be converted to %s: nothing is computed\n", c.name, k,
               string_printable(was).c_str(), units);
    return false;
}

bool grd_arg_read_in(GRD_math_call &c, int k, int ref, std::vector<float> &held)
{
    const int pos = c.first + k - 1;
    const GRD_report *g = c.grid(k), *r = c.grid(ref);
    const bool unit_of_g = g && c.ptr[pos] && g->units[0];
    const bool unit_of_r = r && c.ptr[c.first + ref - 1] && r->units[0];
    // Fields of one unit, constants and fields of no known unit are read
    // as they stand, as they always were.
    if (!unit_of_g || !unit_of_r || stricmp(g->units, r->units) == 0) return true;
    // Asked without a message first, so that a pair that does not convert
    // is said once, with both units, before any value is copied.
    if (GRD_unit_value(1.0f, g->units, r->units) == MISSING_F) {
        MESS_print(GRD_ERROR, "GRD_math: %s: a%d in %s does not convert to a%d in %s: nothing is computed\n", c.name, k,
                   string_printable(g->units).c_str(), ref, string_printable(r->units).c_str());
        return false;
    }
    held.assign(c.ptr[pos], c.ptr[pos] + c.points());
    // A copy of the record over the held values: GRD_units converts them
    // by the same rule as every function's inputs, and the argument's own
    // record, values, units and label stay as its file gave them.
    GRD_report copy = *g;
    copy.grid = held.data();
    if (GRD_units(&copy, r->units) != 0) {
        MESS_print(GRD_ERROR, "GRD_math: %s: a%d in %s does not convert to a%d in %s: nothing is computed\n", c.name, k,
                   string_printable(g->units).c_str(), ref, string_printable(r->units).c_str());
        return false;
    }
    c.ptr[pos] = held.data();
    return true;
}

bool grd_arg_has_units(const GRD_math_call &c, int k)
{
    const GRD_report *g = c.grid(k);
    if (!g || !c.ptr[c.first + k - 1] || g->units[0]) return true;
    MESS_print(GRD_ERROR, "GRD_math: %s: a%d has no units: nothing is computed: %.*s\n", c.name, k,
               static_cast<int>(strnlen(g->info, sizeof g->info)), g->info);
    return false;
}

int GRD_math_setup(float **ptr, int *nx, int *ny, int num, GRD_report **grids, float *values, const char *func,
                   const char *type, const char *units)
{
    int gx = 0, gy = 0;
    if (!math_setup(ptr, &gx, &gy, num, grids, values, func ? func : "", type, units, "C")) return 0;
    if (nx) *nx = gx;
    if (ny) *ny = gy;
    return 1;
}

float GRD_get_math_val(int ind, float **ptr, float *values)
{
    if (ind < 0 || ind >= GRD_MATH_ARGS) return MISSING_F;
    if (ptr && ptr[ind]) return *ptr[ind];
    return values ? values[ind] : MISSING_F;
}

int GRD_find_num_data(GRD_report **grids, float *values)
{
    if (!grids) return 0;
    int n = 0;
    // The list ends at its last position whatever it holds.
    for (int k = 1; k < GRD_MATH_ARGS; ++k, ++n)
        if (!grids[k] && (!values || values[k] == MISSING_F)) break;
    return n;
}

int GRD_is_plot_func(const char *str) { return find_plot(head_of(str)) ? 1 : 0; }

int GRD_is_vect_func(const char *str)
{
    const MathFunc *f = find_func(head_of(str));
    return f && f->outputs == 2 ? 1 : 0;
}

int GRD_is_math_func(const char *str)
{
    const std::string_view h = head_of(str);
    if (const PlotFunc *p = find_plot(h)) return p->type;
    const MathFunc *f = find_func(h);
    return f ? f->type : 0;
}
