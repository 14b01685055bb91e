// gridcalc/grd_tool: the grid calculator: the process-wide table of 60
// grids, grid requests, value read-out and editing, the grid functions and
// the evaluation of function variables.
//
// Grid coordinates are fractional column gx and row gy of a grid's domain,
// counted from 0 at the first column and the top row; point (i, j) is value
// j*nx + i.  Results are 0 for success and -1 for failure unless said
// otherwise; -9999 marks a missing value.
#pragma once

#include "zev.h"

struct GRD_report;
struct GRD_info;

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
// Converts every value into `unit_out` (UNIT_cvt, or udunits2 for a pair
// the unit table has no row for: CF_unit_conversion), makes it the grid's units
// when not empty and rewrites the units part of the description.  -1 and
// nothing changed when the grid has no values, when its units cannot be
// converted into `unit_out` (UNIT_cvt says why), when `unit_out` is longer
// than the grid's units hold (said here), or when it has no units
// and `unit_out` names some (said here: a grid of no known unit is never
// taken to be in the unit asked for), or when its units name a mass ratio
// (CF_mass_ratio_units: kg/kg, g kg-1 ...) and `unit_out` is "%" or
// "percent" (said here: a specific humidity or mixing ratio is no relative
// humidity, though udunits2 counts both plain numbers); else 0.
int GRD_units(GRD_report *grid, const char *unit_out);
// `value` in unit text `from` converted into `to` as GRD_units converts a
// grid: by the unit table, else by udunits2.  -9999 for -9999, and without
// a message when either text is empty or the pair does not convert (a
// length into a speed, a mass ratio into "%").
float GRD_unit_value(float value, const char *from, const char *to);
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
// the name part of str when igrid's var is 0) followed by str and ogrid's
// units in parentheses (none when it has no units).  Returns 0.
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
// 1 when the columns of a grid on `domain` go once round the earth: a
// latitude/longitude grid whose nx columns, dx degrees apart, span 360
// degrees, so that its last column is followed again by its first (the
// cell between them closes the circle); else 0.
int GRD_wraps(const Domain *domain);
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

// ---- Grid pieces, remapping and cut-off ----

// Makes grid the whole grid of nx by ny pieces of the size of piece igrid
// (header copied from igrid, every value -9999, the top-left corner that
// of the piece); with igrid NULL only grid's own domain is widened.  0, or
// -1 after a message when the whole grid's values cannot be allocated or
// its size does not fit.
int GRD_piece_setup(GRD_report *grid, int nx, int ny, GRD_report *igrid);
// Copies piece igrid into the whole grid at piece column x and row y (row
// 0 the top row of pieces); neighbours share an edge, which keeps the
// value of the piece copied last.  -1 when either holds no values; -1
// after a message when the piece does not fit, or is of another size than
// the pieces the whole grid is made of; else 0.
int GRD_piece_grid(GRD_report *grid, int x, int y, GRD_report *igrid);
// ogrid becomes igrid interpolated bilinearly onto `domain` (-9999 outside
// igrid).  igrid's domain is the current projection afterwards.  0, or -1
// (ogrid without values) when igrid has no values or the new values cannot
// be allocated.
int GRD_remap(GRD_report *ogrid, Domain *domain, GRD_report *igrid);
// ogrid becomes a copy of igrid whose non-missing values below ("lower")
// or above ("higher", any case) cutoff are nval; another word copies the
// values unchanged.  0, or -1 (ogrid without values) when igrid has no
// values or the copy cannot be allocated.
int GRD_cutoff(GRD_report *ogrid, const char *cmd, float cutoff, float nval, GRD_report *igrid);

// ---- Input grid files and model choice ----

// Chooses from the resources "model", "in_file", "input", "grid_type" and
// "grid_num" and the lookup file "model.lup" the input file-name
// convention, the model text, the grid model flag, the grid file format
// flag and the piece layout of a tiled model.  Returns 0.
int GRD_in_file();

// ---- Grid search and reading ----

// Reads into grids[i] the first record of the open file that matches
// request params[i] and grid type `type` (-9999 any), for every request
// whose record holds no grid yet.  num < 0: a free list of -num requests;
// num >= 0: variable-table entries 0..num-1, of which only plain grid
// variables are searched.  1 when every request was found, else 0.
int GRD_search(int grd_fd, GRD_report *grids, VAR_data *params, int type, int num);
// The same for piece `ind` of the tiled model: each matching record is
// copied into the whole grid of its request at the piece's position.  1
// when every request was found in this file, else 0.
int GRD_search_piece(int grd_fd, int ind, GRD_report *grids, VAR_data *params, int num);
// Reads one grid from the file `filename` (below "grid_path") selected by
// the text after its name ("#n", "-TTLLVV", "+t:l:v", ":units").  1 read, 0
// not found, -1 file not opened.  *type: the file type, 0 to detect.
int GRD_read_file(const char *filename, GRD_report *grid, GRD_info *info, int *type);
// The same for the file the current convention names for `date`, with the
// request text `extra`.  1, 0 or -1.
int GRD_read_file_date(const Date *date, const char *extra, GRD_report *grid, GRD_info *info, int *type);
// The domain of the first grid of the "grid_type" resource's type (any
// type when unset) of a named file.  1, or -1 when the file cannot be
// opened or holds no record (the domain then all missing).
int GRD_get_file_domain(const char *filename, Domain *domain);
// The same for the date-coded file of the current model (NULL: the grid
// file date); for a tiled model the whole grid's domain.  1 or -1.
int GRD_get_file_date_domain(const Date *date, Domain *domain);
// Drivers of the grid programs: fill the grid table for the variable table
// from a named file or the date-coded file (files, for a tiled model) of
// the current model, compute the function variables and write every grid
// variable to the output "out_file" selects.  1, or -1 when the (untiled)
// file cannot be opened.
int GRD_search_file(const char *filename);
int GRD_search_file_date(const Date *date);

// ---- Grid output ----

// The output file type that "out_file" selects (`type` when no word sets
// one, 0 for none) and its file-name convention; a type other than 0 is
// also stored in flag 17.
int GRD_out_file(int type);
// Writes grid as the file `filename` below "grid_path", created or
// appended to as flag 15 or the user's answer decides; a file the user may
// not write is refused.  A file created or replaced takes its name only
// once it is complete: whatever stops the write, the name holds either
// what it held or the new grid.  Where the folder takes no new file the
// file is written in place, its old content kept under a name in the
// temporary folder until the new grid is whole: put back when the write
// fails or a signal that may be caught ends it, left there (and named by
// the next read or write) when the writer is killed.  1 written, 0 not
// (type 0, refused, not opened or not written).
int GRD_save_file(const char *filename, GRD_report *grid, GRD_info *info, int type);
// Opens the output file as GRD_save_file does.  The slot number, or -1 when
// type is 0 or the file cannot be opened or may not be replaced.  A slot
// closed otherwise than by GRD_save_grid drops the write: the name keeps
// what it held.
int GRD_open_out_file(const char *filename, int type);
// Writes the header from info and grid as the first record of a file of
// GRD_open_out_file, then closes it.  0, or -1 when it cannot be written.
int GRD_save_grid(int grd_fd, GRD_report *grid, GRD_info *info);
// 1 when the existing file `filename` holds a grid on `domain`, read into
// grid and info (its file type in *type); 0 when the grid must be computed
// (grid then holds no values).
int GRD_read_check(const char *filename, GRD_report *grid, GRD_info *info, int *type, const Domain *domain);

// ---- Grid functions ----
//
// A function text is a name, optionally followed by '-' and the
// abbreviation of the output variable (each at most 9 characters).  An
// argument list is two parallel arrays of GRD_MATH_ARGS (20) positions:
// grid records and constants.  Position 0 is the output (0 and 1 for a
// function with two outputs), the arguments a1, a2, ... follow.  An
// argument is its record when that holds a loaded grid, else the constant
// at the same position; the list ends at the first position without a
// record whose constant is -9999.

// Computes the function named by `str` over the argument list: the
// outputs get nx*ny values, their variable number, units and label.  1 when
// computed, and at once for the plot names "wind", "vect", "stream" and
// "strm" (nothing touched); 0 after "GRD_math: Math function not available:
// %s\n" for an unknown name (or a name or abbreviation over 9 characters),
// or after "GRD_math: Invalid grids\n" when an argument is missing, a
// constant stands where a grid is needed, or a grid's size differs from the
// output's (the outputs then untouched).  Inputs that a function converts
// to other units stay converted.
int GRD_math(const char *str, GRD_report **grids, float *values);
// Checks `num` arguments (from position 1, from 2 when `func` has two
// outputs) and prepares the outputs: an output without values and without
// a size takes the first argument's header, then gets a value array; its
// var becomes the number of the abbreviation `type` (empty: of `func`);
// non-empty `units` become its units and rebuild its label.  ptr[0] (and
// ptr[1]) get the output values, ptr[k] argument k's values or NULL for a
// constant; *nx, *ny the size.  1 when ready; 0, outputs untouched, when an
// argument is neither a loaded grid nor a constant other than -9999, a grid
// differs in size from the output, or no size is known.
int GRD_math_setup(float **ptr, int *nx, int *ny, int num, GRD_report **grids, float *values, const char *func,
                   const char *type, const char *units);
// Argument `ind`'s value: *ptr[ind] when set, else values[ind].
float GRD_get_math_val(int ind, float **ptr, float *values);
// The number of arguments: positions from 1 before the first without a
// record whose constant is -9999 (at most 19, the list's positions).
int GRD_find_num_data(GRD_report **grids, float *values);
// 1 when the text before the first '-' names a function with two outputs
// ("grad", "vdiff"), else 0.
int GRD_is_vect_func(const char *str);
// The plot type of the grid function named by the text before the first '-'
// (20 wind, 21 vector, 23 streamline, 10 grid), 0 for any other text,
// including the functions that GRD_math computes but plots do not name.
int GRD_is_math_func(const char *str);
// 1 for the names only plots draw: "wind", "vect", "stream", "strm".
int GRD_is_plot_func(const char *str);

// ---- Function variables ----

// Collects the arguments at nesting level `level` of the variable table
// from entry `start` on: the grid-table entries of plain entries,
// functions and second outputs (the first member of a vector group takes
// the group's var), and with `values` given, constants as values[j] with
// grds[j] NULL.  At most `num` (below 0: all); grds ends with NULL.
// Returns the entry where the collection stopped: the last one taken when
// `num` was reached, else the first one of a lower level or the table size.
int GRD_find_param_grids(int start, int num, int level, GRD_report **grds, float *values);
// Computes every function variable whose grid entry holds nothing yet,
// deepest level first, into the grid table, converting each result to the
// variable's units.  A function that fails, or has more inputs than an
// argument list holds (a message at level 64), is left without a grid.
// Returns 1.
int GRD_calc_var();

// ---- Derivatives, grid geometry, kinematic fields ----

// ogrid = d(grid)/dx and d(grid)/dy; bgrid = Laplacian of agrid.
int GRD_dx(GRD_report *grid, GRD_report *ogrid);
int GRD_dy(GRD_report *grid, GRD_report *ogrid);
int GRD_laplacian(GRD_report *agrid, GRD_report *bgrid);
// Replaces every present value by "lat", "lon", "projx" or "projy" of its
// point.  0.
int GRD_point_locate(GRD_report *grid, char *oper);
// Combines every present value with the Coriolis parameter at its point
// ("add", "sub", "sub-", "mul", "div", "div-").  0.
int GRD_coriolis(GRD_report *grid, char *oper);
int GRD_converge(GRD_report *ugrid, GRD_report *vgrid, GRD_report *zgrid, GRD_report *ogrid);
int GRD_vorticity(GRD_report *ugrid, GRD_report *vgrid, GRD_report *ogrid);
int GRD_deformation1(GRD_report *ugrid, GRD_report *vgrid, GRD_report *ogrid);
int GRD_deformation2(GRD_report *ugrid, GRD_report *vgrid, GRD_report *ogrid);
int GRD_advection(GRD_report *ugrid, GRD_report *vgrid, GRD_report *zgrid, GRD_report *agrid);
// Turns earth-frame wind components into the frame of ugrid's domain in
// place; points without both components are left alone.  0, or -1 after
// a message when the grids have no values or differ in size.
int GRD_correct_UV(GRD_report *ugrid, GRD_report *vgrid);

// ---- Test seam ----

// Releases every entry's values and restores the start state of the table
// and its settings.
void GRD_table_reset();

// ---- Calculator command words, multi-file accumulation, model soundings ----
//
// A file word is a file-name convention or a file name, optionally followed
// by '+' and a selection +time:level:var[:units[:gridtype]]; with the
// resource "current" set it names that convention's current file.  Grid
// entries 0 to 3 are the commands' working records: their values are
// released before each read.

// Interprets one command of `num` words (arithmetic, pieces, units, remap,
// cut-off, report, point values, location, accumulation or a grid
// function) and writes a result grid through GRD_out_file(2) and
// GRD_save_file.  1 when carried out, 0 when not (too few words, a missing
// following word, a file that cannot be read, a bad number, point or
// domain, a function that fails).
int GRD_math_command(int num, char **cmd);
// Label words: cmd[ind] ("v=abbr" sets var, key 'v' and the description;
// any other word is the description) and cmd[ind+1] (the date label); an
// absent, empty or "-" word leaves its label as it was.  Returns 0.
int GRD_set_math_info(GRD_report *grid, char **cmd, int num, int ind);
// Combines entry 0 point by point with the same grid of each file word of
// files[0..num-1] up to the first word beginning with '=': "max", "min",
// "sum" or "avg" (lower case, optionally '-' and the abbreviation of the
// result's variable).  A file that cannot be read, or whose grid has
// another size, is passed over but counted; "avg" divides by the grids
// actually combined.  -1 when str names no accumulation, 0 when entry 0
// holds no grid, else the number of file words used.
int GRD_math_file(char *str, char **files, int num);

// Each word "dpres=N" (any case) of "plot_param" passes N to
// GRD_set_sound_dp.  Returns 0.
int GRD_snd_param();
// The pressure step of model soundings becomes 25 mb when dp is 25; any
// other value leaves it as it is (50 mb at start).  Returns 0.
int GRD_set_sound_dp(float dp);
// The sounding at (lat, lon) from the isobaric, surface, 2 m and 10 m
// grids of forecast hour flag 6 of open grid file grd_fd: levels every
// step from 1000 mb (20 or 40), the surface inserted by its pressure,
// empty levels removed, t and td in C, wind in degrees and knots, heights
// filled.  Each grid is taken from the unit its file gives, converted as
// the grid functions convert theirs (the unit table, then udunits2); a grid
// of no unit, or of one that is not of its kind, is left out with a
// message.  sm holds the ladder plus two levels (22 or 42).  *num the levels
// made, *sfcp the surface pressure (1000 without one).  1, or 0 after a
// message when fewer than ten grid values were found.
int GRD_get_sound(int grd_fd, float lat, float lon, UPA_level *sm, int *num, float *sfcp);
