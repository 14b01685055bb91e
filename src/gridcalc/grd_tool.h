// gridcalc/grd_tool: the grid calculator: the process-wide table of 60
// grids, grid requests, value read-out and editing, and the name lookups
// used while variable specifications are parsed.
//
// Grid coordinates are fractional column gx and row gy of a grid's domain,
// counted from 0 at the first column and the top row; point (i, j) is value
// j*nx + i.  Results are 0 for success and -1 for failure unless said
// otherwise; -9999 marks a missing value.
#pragma once

#include "zev.h"

struct GRD_report;

// ---- Grid table (60 entries, indices 0 to 59) ----
//
// An index outside 0 to 59 is refused with "<function>: Invalid grid index:
// %d\n" (error level): NULL, "" or -1 as the result, nothing changed.

// GRD_init on all 60 entries; values held before are not released (see
// GRD_clear_grids).  Returns 0.
int GRD_init_grids();
// Releases the values of every entry (an array shared by two entries once)
// and clears all 60 entries.  Returns 0.
int GRD_clear_grids();
// The table (its first entry), initialised on the first call.
GRD_report *GRD_get_grids();
// Entry `ind`, the table initialised on the first call.
GRD_report *GRD_get_grid(int ind);
// Copies the whole record, values pointer included, into entry `ind`: the
// entry takes over the values.  Returns 0.
int GRD_set_grid(int ind, const GRD_report *grd);
// A new value array of nx*ny of the entry's domain (an array held before is
// not released).  0, or -1 when it cannot be allocated.
int GRD_alloc_grid(int ind);
// Sets the entry's description (at most 69 characters).  Returns 0.
int GRD_set_grid_info(int ind, const char *str);
// The entry's description.
const char *GRD_get_grid_info(int ind);
// Copies `date` (when given) and the date label `str` (at most 49
// characters, when given) into the entry.  Returns 0.
int GRD_set_grid_date(int ind, const Date *date, const char *str);
// Sets the entry's domain (source and version 0), refined by the grid
// factor f: nx = (nx-1)*f+1, ny = (ny-1)*f+1, dx/f, dy/f.  Returns 0.
int GRD_set_grid_domain(int ind, const Domain *dom);
// Copies the entry's domain into *dom.  Returns 0.
int GRD_get_grid_domain(int ind, Domain *dom);
// Sets the refinement factor (1 at start) when fact > 0.  Returns 0.
int GRD_set_grid_factor(int fact);
int GRD_get_grid_factor();
// Copies the request of variable-table entry `ind` into grid entry `ind`:
// var = var[0], time, ltype, level and the output units.  Returns 0.
int GRD_set_var(int ind);
// The date of the current grid file; NULL takes the file module's date.
// Returns 0.
int GRD_set_date(const Date *datim);
int GRD_get_date(Date *datim);

// ---- Record operations ----

// Copies datim, units, date, domain, source, version, model and type from
// grid1 into grid2 and gives grid2 no values; grid2's info, time, ltype,
// level and var stay.  Returns 0.
int GRD_copy_info(GRD_report *grid2, const GRD_report *grid1);
// Copies the whole record: both then point at the same values and the
// caller decides which one owns them.  Returns 0.
int GRD_copy(GRD_report *grid2, const GRD_report *grid1);
// Copies the whole record, then GRD_init on grid1: the values now belong to
// grid2.  Returns 0.
int GRD_move(GRD_report *grid2, GRD_report *grid1);
// Converts every value into `unit_out` (UNIT_cvt), makes it the grid's units
// when not empty and rewrites the units part of the description.  -1 and
// nothing changed when the grid has no values, else 0.
int GRD_units(GRD_report *grid, const char *unit_out);
// Multiplies / offsets every non-missing value.  Returns 0.
int GRD_scale(GRD_report *grid, float scale);
int GRD_offset(GRD_report *grid, float offset);

// ---- Grid requests ----

// Parses a request text into params and *type: "#n[:units]" (record n),
// ":units", "-TTLLVV[:units]" or "+time:level:var[:units[:gridtype]]" (a
// search, -1).  Returns the record number, -9999 for no selection.
int GRD_parse_params(const char *str, VAR_data *params, int *type);
// A request for one variable at a time and level; var[1..4] become 0.
// Returns 0.
int GRD_set_params(VAR_data *params, int time, int ltype, int level, int var);
// 1 when the grid header matches the request and grid type (-9999 any),
// else 0.
int GRD_test(const GRD_report *grid, const VAR_data *params, int type);
// The description of the grid from its own fields.  `oper` is not used.
// Returns 0.
int GRD_make_datatype(GRD_report *grid, const char *oper);
// The description of the derived grid ogrid from the variable of igrid (or
// the name part of str when igrid's var is 0) followed by str.  Returns 0.
int GRD_make_devtype(GRD_report *ogrid, const GRD_report *igrid, const char *str);
// Prints one description of the grid at message level `level`: type 0 date
// label and description, -1 and -2 the same with the model alone or without
// a base date, 1 the header numbers, 2 the domain numbers, 3 the
// description remade.  Returns 0.
int GRD_print_info(M_type level, GRD_report *grid, int type);
// Prints the header, the domain numbers and "Domain: " with the domain;
// -1 when the level is not enabled, else 0.
int GRD_print(M_type level, GRD_report *grid);

// ---- Read-out and editing ----

// Bilinear value at grid coordinates (gx, gy), or -9999 outside the grid
// (gx beyond nx - 0.9999 or below 0, likewise gy), without values or when a
// corner is missing.
float GRD_get_value(const GRD_report *grid, float gx, float gy);
// Value at map-plane point (*x, *y) of `domain` (NULL or a missing
// projection: the current projection); *x and *y become the point's grid
// coordinates.  The current projection is installed again afterwards.
float GRD_get_value_domain(const GRD_report *grid, const Domain *domain, float *x, float *y);
// Prints the grid coordinates and value under map-plane point (x, y) of the
// current map (level 15).  Returns 0.
int GRD_print_value(float x, float y, const GRD_report *grid);
// The same for the two components of a vector.  Returns 0.
int GRD_print_value2(float x, float y, const GRD_report *grid1, const GRD_report *grid2);
// Asks "New value: " for the grid point nearest to map-plane point (x, y)
// and stores the answer.  0, or -1 after "Off grid" when the point is off
// the grid or the grid has no values.  `str` is not used.
int GRD_edit_value(const char *str, float x, float y, GRD_report *grid);
// Largest and smallest non-missing value (-9999 both when there are none).
// -1 without values, else 0.
int GRD_maxmin(const GRD_report *grid, float *max, float *min);
// Largest wind speed of a u/v pair, counting only points where both
// components are present and not 0.  -1 when either grid has no values,
// else 0.
int GRD_UVmax(const GRD_report *ugrid, const GRD_report *vgrid, float *max);
// One statistic into values[0] and values[1] (both -9999 first): "max",
// "min", "maxmin", "avg", "avgnum", any case.  1 when oper is known, else
// 0; "avg" and "avgnum" give 0 also when the grid has no values.
int GRD_stats(const char *oper, const GRD_report *grid, float *values);
// The map-plane position in `domain` (NULL: the current projection) of every
// grid point, in the grid's storage order: arrays of nx*ny floats made with
// malloc (released with free; earlier arrays in *grdx and *grdy are released
// first).  -1 after a message when they cannot be allocated, else 0.
int GRD_proj_XY(const GRD_report *grid, const Domain *domain, float **grdx, float **grdy);

// ---- Grid function names ----

// 1 when the text before the first '-' names a function with two outputs
// ("grad", "vdiff"), else 0.
int GRD_is_vect_func(const char *str);

// The plot type of the grid function named by the text before the first '-'
// (20 wind, 21 vector, 23 streamline, 10 grid), 0 for any other text.
int GRD_is_math_func(const char *str);

// ---- Test seam ----

// Releases every entry's values and restores the start state of the table
// and its settings.
void GRD_table_reset();

// stand-in declarations (owner module not built yet)
// The GRIB bad-record limit.
int GRIB_set_max_bad(int val);
// The argument grids of nesting level `level` from variable entry `start`
// on (at most `num`, below 0 all) into grds, ended by a null; constants into
// values when given.  The index of the entry where the collection stopped.
int GRD_find_param_grids(int start, int num, int level, GRD_report **grds, float *values);
// end stand-in declarations
