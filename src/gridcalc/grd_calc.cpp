// Evaluation of function variables: the arguments of a function entry of
// the variable table collected from the grid table, and every function
// variable computed into the grid table, deepest nesting level first, so
// that each function finds its arguments loaded or computed already.
//
// A variable entry's flag is its nesting level times 10 plus its kind; a
// function at level L is followed by its arguments at level L+1 (a function
// with two outputs first by its second output).  Constants are entries of
// plot type 40 named '#' and the number.
#include "gridcalc/grd_tool.h"

#include <algorithm>
#include <cstdlib>

#include "core/date.h"
#include "core/mess.h"
#include "core/string.h"
#include "core/var_tool.h"
#include "gridcalc/grd_intern.h"

namespace {

constexpr M_type CALC_TRACE = 0x40000000;
constexpr M_type PROGRESS = 0xF00;
constexpr int CONSTANT_TYPE = 40;
// The most arguments collected when the caller sets no count.
constexpr int ALL_ARGS = 1000;
// Room of a date label before it is cut to the record's field.
constexpr size_t LABEL_ROOM = 512;

// 1 when a variable entry of kind `kind` is an argument: plain entries,
// functions, sub-functions and second outputs; groups, vector groups and
// keywords are passed over and their members taken.
bool is_arg_kind(int kind)
{
    return kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 8 || kind == 9;
}

// Collects the arguments at nesting level `level` from variable entry
// `start` on (GRD_find_param_grids); *count is the number collected.
int collect(int start, int num, int level, GRD_report **grds, float *values, int &count)
{
    const int limit = num < 0 ? ALL_ARGS : num;
    const int n = VAR_get_num();
    int j = 0;
    int stop = n;
    for (int i = std::max(start, 0); i < n; ++i) {
        const int flag = VAR_get_flag(i);
        if (j > 0 && flag < level * 10) {
            stop = i;
            break;
        }
        const int kind = flag - level * 10;
        if (kind < 0 || kind > 9 || !is_arg_kind(kind)) continue;
        if (values && VAR_get_type(i) == CONSTANT_TYPE) {
            values[j] = std::strtof(VAR_get_name(i) + 1, nullptr);
            grds[j] = nullptr;
        } else {
            grds[j] = GRD_get_grid(i);
            // The first member of a vector group is labelled as the group.
            if (i > 0 && VAR_is_VECT(i - 1)) grds[j]->var = GRD_get_grid(i - 1)->var;
        }
        if (++j == limit) {
            stop = i;
            break;
        }
    }
    grds[j] = nullptr;
    count = j;
    return stop;
}

// After a function has computed grid entry `ind`: its output units and
// its date label.
void finish(GRD_report *grid, const char *units)
{
    if (units && *units) GRD_units(grid, units);
    char label[LABEL_ROOM] = "";
    DATE_make_label_for_time(grid->time, grid->source * 1000 + grid->model, &grid->date, label);
    strntcpy(grid->datim, label, sizeof grid->datim - 1);
}

// Computes function entry j at level `level`.  Returns the number of
// table entries the function takes (2 for two outputs).
int compute(int j, int level)
{
    const int n = VAR_get_num();
    const char *name = VAR_get_name(j);
    MESS_print(CALC_TRACE, "GRIDMATH: %d %d %s\n", j, VAR_get_flag(j), name);
    GRD_report *out = GRD_get_grid(j);
    GRD_report *next = GRD_get_grid(j + 1);
    GRD_copy_info(out, next);
    GRD_make_datatype(out, nullptr);

    const int next_kind = j + 1 < n ? VAR_get_flag(j + 1) % 10 : -1;
    const bool vect = next_kind == 8 || next_kind == 9;
    const int first = vect ? 2 : 1;
    // The argument list holds GRD_MATH_ARGS positions with its end: one
    // position more is collected here to see a function that has too many.
    GRD_report *grds[GRD_MATH_ARGS + 2] = {};
    float vals[GRD_MATH_ARGS + 2];
    std::fill(std::begin(vals), std::end(vals), MISSING_F);
    grds[0] = out;
    if (vect) grds[1] = next;
    const int max_inputs = GRD_MATH_ARGS - 1 - first;
    int count = 0;
    collect(j + first, max_inputs + 1, level + 1, grds + first, vals + first, count);
    const int taken = vect ? 2 : 1;
    if (count > max_inputs) {
        MESS_print(GRD_WARN, "GRD_calc_var: Too many inputs for %s: at most %d\n", name, max_inputs);
        out->source = 0;
        return taken;
    }

    MESS_print(PROGRESS, "Performing grid math: %s\n", name);
    if (!GRD_math(name, grds, vals)) {
        // Left without a grid: functions that use it fail in turn.
        out->source = 0;
        return taken;
    }
    const char *units = VAR_get_units(j);
    finish(out, units);
    if (vect) finish(next, units);
    return taken;
}

}  // namespace

int GRD_find_param_grids(int start, int num, int level, GRD_report **grds, float *values)
{
    if (!grds) return start;
    int count = 0;
    return collect(start, num, level, grds, values, count);
}

int GRD_calc_var()
{
    const int n = std::min(VAR_get_num(), GRD_MAX_GRIDS);
    int max_flag = 0;
    for (int i = 0; i < n; ++i) max_flag = std::max(max_flag, VAR_get_flag(i));
    const int depth = max_flag / 10;
    for (int level = depth - 1; level >= 0; --level) {
        for (int j = 0; j < n; ++j) {
            // The last table entry has no entry after it to take a header from.
            if (j + 1 >= GRD_MAX_GRIDS) break;
            if (GRD_get_grid(j)->source != 0 || !VAR_is_calc_GRID(j) || VAR_get_flag(j) / 10 != level) continue;
            j += compute(j, level) - 1;
        }
    }
    return 1;
}
