// display/raw_tool: writing point-data files (header, field list, records
// whole or in pieces), the per-date writer of station plots, the
// point-data calculator, which combines files station by station, and the
// point store of the objective analysis.
#pragma once

#include <cstddef>

#include "zevraw.h"

struct CTY_locate;
struct GRD_report;

// ---- writing ----
// Writes the header of `info` (the field list from the fourth entry on,
// blanks of its texts stored and written as '_').  0; -1 for a headerless
// file; 0 and nothing written for no file.
int RAW_putinfo(int raw_fd, RAW_info *info);
// Writes `text`, " $" and a newline: a writer's own field-list line.  -1
// for a headerless file, else 0.
int RAW_putheader(int raw_fd, const char *text);
// Writes `report` as a whole line or a piece of one (RAW_write_mode); the
// value form comes from resource "plot_format", else the report's type.
// 1 when a value was written, 0 otherwise.  `num` is not used.
int RAW_write(int raw_fd, RAW_report *report, int mode, int num);

// ---- the per-date writer (one output file per process) ----
// Room a value string of RAW_set_var_string needs.
constexpr size_t RAW_VAR_STRING_LEN = 256;

// Opens the point-data file of `date` for the first station-plot variable
// of the variable table (file-name key 'v' its name, the current naming
// convention, resource "raw_path"), declares one field per plain variable
// and writes the header.  The number of fields declared; 0 when the file
// may not be replaced or cannot be created.  While a file is open it is
// kept, and nothing more is written into it.
int RAW_date_open(Date *date);
// Starts the record of a station: its id and its position as latitude and
// longitude.  -1 when no file is open, else 0.
int RAW_save_station(const CTY_locate *loc);
// Writes one value of the record (type, both values and text).  -1 when no
// file is open, else 0.
int RAW_save_data(const RAW_data *data);
// Ends the record line.  -1 when no file is open, else 0.
int RAW_save_end();
// Closes the output file; the next RAW_date_open opens a new one.  -1 when
// no file is open, else 0.
int RAW_close_file();
// Adds "name=value " of `var` to the station text in `str` (`size` bytes):
// a text beginning with the variable's name starts again; a text of 110
// characters or more, or a variable of flag above 4, becomes the value's
// text alone (the latter only into an empty text).  0.
int RAW_set_var_string(const VAR_data *var, const RAW_data *data, char *str, size_t size = RAW_VAR_STRING_LEN);

// ---- the analysis point store ----
// Starts the store: OBJ_initialize, room for 800 points, no fields.  0.
int RAW_init_oa_data();
// A value array (all missing) for field `ind`, 0 to 19; other indices are
// ignored.  0.
int RAW_add_oa_field(int ind);
// Position (map-plane units) of point `ind`; the store grows by 400 points
// at a time until it holds the index ("Increasing arrays to %d\n").  A
// negative index is ignored.  0.
int RAW_add_oa_loc(int ind, float xx, float yy);
// 1 when field `ind` has a value array, else 0.
int RAW_chk_oa_data(int ind);
// Value of point `num` in field `ind` (ignored for a field without array
// or a negative point); the point count covers num.  0.
int RAW_add_oa_data(int ind, int num, float val);
// Releases the store.  0.
int RAW_free_oa_data();
// OBJ_analyze of the stored points and fields onto `grids`; its result.
int RAW_run_oa(GRD_report *grids);
// The missing value of the calculator operations (as "parameter" "miss").
// 0.
int RAW_set_miss_val(float val);
// Test seam: the writer back to no file, its record cleared.
void RAW_writer_reset();

// ---- the calculator ----
// One station of the calculator's station table.
struct stat_data {
    char id[11];   // the table key
    float lat, lon;
    float value;   // running result
    int flag;      // combining pass that last changed it (0 entered)
};

// Runs one command of `argc` words: sum|max|min|copy|merge f1 f2 ... = out
// [description [date label]], ext in = out, series f1 f2 ... = out ..., or
// a op b = out ... with op add, sub, mul, div, mod, ge or le and a or b a
// '#' constant.  1; 0 when a table or file was not made or the operation
// is invalid.
int RAW_math_command(int argc, const char *const *words);
// Reads resource "parameter": miss=N, outmiss, noattr.  0.
int RAW_parameter();
// Makes the station table (800 buckets) from file word `file`.  1, or 0.
// The caller releases the table with TAB_clear.
int RAW_make_table(TAB_table *tab, const char *file);
// Combines file word `file` into the table by `op`.  1, or 0 when the file
// cannot be opened.
int RAW_math_table(TAB_table *tab, const char *op, const char *file);
// Writes the table to file word `file`; stations whose flag is below
// `flag` are left out unless a miss value is set.  1, or 0.
int RAW_save_table(TAB_table *tab, const char *file, int flag);
// Applies `op` with constant text `cnst` to every value of `ifile` into
// `ofile`.  1, or 0.
int RAW_math(const char *op, const char *ifile, const char *cnst, const char *ofile);
// Copies the selected field of `ifile` into `ofile`.  1, or 0.
int RAW_extract(const char *ifile, const char *ofile);
// The series command.  1, or 0.
int RAW_series(const char *const *words, int argc);
// Sets the output description from words[ind] and the date label from
// words[ind + 1] when present, not empty and not "-".  0.
int RAW_set_info(const char *const *words, int argc, int ind);
// Puts the calculator's options, output header and pass counters back to
// their state at start.
void RAW_math_reset();
