// gridcalc internals shared by the files of the grid calculator (the grid
// table, requests, read-out and the later operations).  Not for other
// modules; tests reach the state through the public calls and
// GRD_table_reset, and read the piece layout of the model choice here.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "zevgrd.h"
#include "core/region.h"
#include "maps/maptran.h"

// Size of the grid table; entry i belongs to entry i of the variable table.
constexpr int GRD_MAX_GRIDS = 60;
// Tiles of a tiled model.
constexpr int GRD_MAX_SPEC = 12;

// One tile of a tiled model: its offset in the whole grid, its grid type
// and name.
struct GRD_spec {
    int x, y, type;
    char name[20];
};

struct GRD_state {
    GRD_report grids[GRD_MAX_GRIDS];
    // Set by the first GRD_init_grids; GRD_get_grid and GRD_get_grids
    // initialise the table while it is clear.
    bool initialised = false;
    int grid_factor = 1;    // refinement applied by GRD_set_grid_domain
    float sound_dp = 50.0f; // pressure step of model soundings (mb)
    Date file_date;         // date of the current grid file
    GRD_info info;          // file information of the last grid file opened
    // Tile layout of the selected model; nspec 0: untiled.
    int nspec = 0, nx = 0, ny = 0;
    GRD_spec grid_spec[GRD_MAX_SPEC];
    GRD_state();
};

// The module state (one per process).
GRD_state &grd_state();

// Number of values of a grid with values and a valid size, else 0.
size_t grd_points(const GRD_report *grid);

// Message levels of the grid calculator.
constexpr M_type GRD_PRINT = 15;
constexpr M_type GRD_ERROR = 192;
constexpr M_type GRD_REFUSE = 64;     // refusals to write
constexpr M_type GRD_PROGRESS = 0xF00;

// GRD_parse_params, and *refused (when given) set after a message when the
// text is a record word ('#') that holds no record number: digits that fit
// an int, then nothing or ':' and units.  GRD_parse_params gives -9999 for
// such a word; the readers read nothing.
int grd_parse_request(const char *str, VAR_data *params, int *type, bool *refused);

// The integer value of the resource "grid_type", -9999 when it is absent or
// holds no number.
int grd_type_resource();
// The file type handed to GRD_open for input files: GRIB when flag 17 says
// so, else detected.
int grd_input_type();

// ---- Grid functions (grd_math.cpp and the function families) ----

// Positions of an argument list: the outputs, the arguments and the end.
constexpr int GRD_MATH_ARGS = 20;
// Message level of the grid functions' refusals.
constexpr M_type GRD_WARN = 64;

// One argument read point by point: a grid's values (step 1) or a constant
// standing for every point (step 0).
struct GRD_arg {
    const float *p;
    size_t step;
    float operator[](size_t i) const { return p[i * step]; }
    bool is_grid() const { return step != 0; }
};

// The working state of one GRD_math call.
struct GRD_math_call {
    char name[10] = "";          // function name
    char abbr[10] = "";          // abbreviation of the output variable
    GRD_report **grids = nullptr;
    float *values = nullptr;
    float *ptr[GRD_MATH_ARGS] = {};  // output values, then argument values (NULL: constant)
    int nx = 0, ny = 0;          // size of the output
    int num = 0;                 // number of arguments
    int first = 1;               // position of a1 (2 for two outputs)

    size_t points() const { return static_cast<size_t>(nx) * static_cast<size_t>(ny); }
    // Output o (0 or 1) and its values.
    GRD_report *out(int o = 0) const { return grids[o]; }
    float *out_values(int o = 0) const { return ptr[o]; }
    // The record of argument k (1 for a1); NULL when none was given.
    GRD_report *grid(int k) const { return grids[first + k - 1]; }
    // Argument k read point by point.
    GRD_arg arg(int k) const
    {
        const int pos = first + k - 1;
        if (ptr[pos]) return {ptr[pos], 1};
        return {&values[pos], 0};
    }
};

// The pressure of the output's level, as CF_level_pressure reads it: 1
// with *mb on an isobaric level or a model level whose label gives its
// pressure (that of a netCDF level no level code holds), 0 on another
// level (*mb untouched); -1, reported for the call's function, on a level
// given as a pressure that holds none, which a function that needs one
// refuses.
int grd_out_pressure(const GRD_math_call &c, double *mb);

// Argument k of the call converted in place into `units` (GRD_units).
// False, said for the call's function, when it cannot be: a grid of no
// known unit, or of one that does not convert, is never computed with.
bool grd_arg_units(const GRD_math_call &c, int k, const char *units);
// Argument k of the call read in the unit of argument `ref`, the record of
// k left as it is: when both are grids that name a unit and the two
// differ, k's values are converted (GRD_units: the unit table, then
// udunits2) into `held`, which the call then reads in their place.  False,
// said for the call's function with both units, when the two do not
// convert; true and nothing done for a constant or a grid of no known unit.
bool grd_arg_read_in(GRD_math_call &c, int k, int ref, std::vector<float> &held);
// True when argument k gives its unit, for one a function takes as it
// stands (a relative humidity in percent); false, said for the call's
// function, for a grid without units.
bool grd_arg_has_units(const GRD_math_call &c, int k);

// Operations of the function families, one code per function name.
enum GRD_arith_op {
    ARITH_COPY, ARITH_MAX, ARITH_MIN, ARITH_ADD, ARITH_SUM, ARITH_AVG, ARITH_INTERP, ARITH_SUB,
    ARITH_MUL, ARITH_MOD, ARITH_DIV, ARITH_POW, ARITH_SQRT, ARITH_EXP, ARITH_LOG, ARITH_LOG10,
    ARITH_ABS, ARITH_SIN, ARITH_COS, ARITH_TAN, ARITH_ASIN, ARITH_ACOS, ARITH_ATAN, ARITH_ATAN2,
    ARITH_SMOOTH, ARITH_VDIFF
};
enum GRD_thermo_op {
    THERMO_DEWP, THERMO_RHUM, THERMO_WETBLB, THERMO_SHOW, THERMO_WCHILL, THERMO_WCHILL2, THERMO_HEAT,
    THERMO_THETA, THERMO_THETAE, THERMO_VTEMP, THERMO_THETAV, THERMO_VAPOR, THERMO_PR_ALT, THERMO_SHUM,
    THERMO_MIXRAT
};

// A family computes operation `op` over a call whose set-up is done; 1
// when computed.  A check refuses, before the set-up, argument lists the
// table's counts and kinds let through but the operation cannot use (0).
using GRD_math_family = int (*)(GRD_math_call &call, int op);
using GRD_math_check = int (*)(const GRD_math_call &call, int op);

enum GRD_deriv_op { DERIV_DX, DERIV_DY, DERIV_GRAD, DERIV_LAPL, DERIV_LAT, DERIV_LON, DERIV_PROJX, DERIV_PROJY };
enum GRD_kinem_op {
    KINEM_CONV, KINEM_DIVERG, KINEM_VCONV, KINEM_RVORT, KINEM_AVORT, KINEM_DEF1, KINEM_DEF2, KINEM_ADV,
    KINEM_UGEOS, KINEM_VGEOS, KINEM_UQ, KINEM_VQ
};
enum GRD_wind_op {
    WIND_SPEED, WIND_DIR, WIND_EWDIR, WIND_U, WIND_V, WIND_UG, WIND_VG, WIND_DOT, WIND_CROSS
};

int grd_arith(GRD_math_call &call, int op);
int grd_deriv(GRD_math_call &call, int op);
int grd_kinem(GRD_math_call &call, int op);
int grd_wind(GRD_math_call &call, int op);
int grd_thermo(GRD_math_call &call, int op);
int grd_thermo_check(const GRD_math_call &call, int op);

// 1 when the grid is loaded: it has a source and values.
inline bool grd_loaded(const GRD_report *grid) { return grid && grid->source != 0 && grid->grid; }

// Installs a grid's domain as the map module's projection for the life of
// the object and the projection found before afterwards.
class GRD_map_guard {
public:
    explicit GRD_map_guard(const Domain &dom)
    {
        MAP_get_domain(&saved_);
        Domain d = dom;
        MAP_domain(&d);
    }
    ~GRD_map_guard() { MAP_domain(&saved_); }
    GRD_map_guard(const GRD_map_guard &) = delete;
    GRD_map_guard &operator=(const GRD_map_guard &) = delete;

private:
    Domain saved_;
};

// A work record whose values, if any, are released with it.
struct WorkGrid {
    GRD_report r;
    WorkGrid()
    {
        std::memset(&r, 0, sizeof r);
        GRD_init(&r);
        DOM_init(&r.domain);
    }
    ~WorkGrid() { GRD_free(&r); }
    WorkGrid(const WorkGrid &) = delete;
    WorkGrid &operator=(const WorkGrid &) = delete;
};
