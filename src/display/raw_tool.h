// display/raw_tool: writing point-data files (header, field list, records
// whole or in pieces) and the point-data calculator, which combines files
// station by station.
#pragma once

#include "zevraw.h"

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
