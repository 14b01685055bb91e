// core/files: module interface (filled in as the module lands).
#pragma once

#include <cstdio>
#include "zev.h"

// ==== file names: conventions, choosing input files, sequences ====
//
// One process-wide naming state: the current file name, a file-name
// convention selected from the "name_conv" table, the file date, the file
// period, the user time spec and the one-letter keys.  Name buffers handed
// to these functions hold FILE_NAME_LEN characters (terminator included); a
// name that would not fit is refused with a message, never cut.

// Size of every file-name buffer of this interface.
constexpr int FILE_NAME_LEN = 160;
// Size of the buffer FILE_get_name_conv writes.
constexpr int FILE_NAME_CONV_LEN = 2 * FILE_NAME_LEN + 16;

// ---- naming state accessors (0 unless stated) ----
// The current name becomes `str`, marked as given explicitly; -1 (name
// unchanged) when it does not fit.
int FILE_set_filename(const char *str);
// Copies the current name into `str` (FILE_NAME_LEN) when not NULL; returns
// the module's own buffer.
char *FILE_get_filename(char *str);
// Reads "%d %s %s" (period, convention, header convention) from `str`.
int FILE_set_name_conv(const char *str);
// Writes them the same way into `str` (FILE_NAME_CONV_LEN characters).
int FILE_get_name_conv(char *str);
// One save slot for period, convention, header convention, current name and
// its explicit mark; a second save overwrites the first.
int FILE_save_name_conv();
int FILE_restore_name_conv();
// The file period in seconds (3600 at start, -9999 when the convention has
// no day, hour or minute field).
int FILE_set_late_off(int val);
int FILE_get_late_off();
// The user minimum file size; FILE_get_min_size gives it when not 0, else
// the convention's own minimum.
int FILE_set_min_size(int val);
int FILE_get_min_size();
// The user time spec: fields -9999 not set, 0 or more pinned, negative for
// steps (day -N, hour / minute -(offset * 100 + step)).
int FILE_set_time(const Date *datim);
int FILE_get_time(Date *datim);
// Year, month, day, hour and minute of the spec become -9999.
int FILE_reset_time();
// Key `key` becomes the first 29 characters of `str` with blanks as '_'.
int FILE_set_key(char key, const char *str);
// Copies the key's text into `str` (30 characters).
int FILE_get_key(char key, char *str);
// Typed-name mode: 0 a '#' date after a typed name sets the user time
// spec, 1 an extra-info suffix is split off instead.
int FILE_set_type(int type);
char *FILE_get_ext_info();
int FILE_set_ext_info(const char *str);
// Stores a sharing mode that nothing reads.
int ZEV_share(int mode);

// ---- conventions and building names ----
// Selects the convention of file type `type` from the "name_conv" table
// (":c=text" parts set key c); 1 when a table line matched, else 0 (the
// convention is then the type text itself).  `type` is not changed.
int FILE_set_name(const char *type);
// Builds the name of `datim` (NULL: the file date) into `out_file`
// (FILE_NAME_LEN); it becomes the current name.  0 when built from the
// convention, 1 otherwise, -1 when the name does not fit (out_file empty).
int FILE_set_date(Date *datim, char *out_file);
// Builds the header-file name of `datim` (NULL: the file date); 1 when a
// non-empty name results, else 0.
int FILE_hdr_set_date(Date *datim, char *out_file);

// ---- choosing input files ----
// Chooses the input file (positional name, "current" resource, latest file
// in batch mode, or the prompt); the current name holds it and it is copied
// to `outfile` (FILE_NAME_LEN) when not NULL.  1 when the file exists, 0
// when a positional name does not.  Ends the process with 0 on "list" and
// "exit", with 10 when no file is found.
int FILE_get_file(const char *prompt, char *outfile);
// The same choice without retries and without ending the process (except
// on "exit"); 1 when the chosen file exists, else 0.
int FILE_get_file_only(const char *prompt, char *outfile);
// Completes typed name `file` against the convention into `out_file`
// (FILE_NAME_LEN), recording the date read and the file period.  0, or -1
// when the result does not fit (out_file empty).
int FILE_set_file(const char *file, char *out_file);
// Lists the candidate files of the convention ("ls -x " and a pattern).
int FILE_list_file();
// Resolves a current/latest specification (NULL: "la") into `filename`
// (FILE_NAME_LEN); returns the time in seconds since 1970 rounded toward
// zero to a multiple of the file period (unrounded when there is none).
long FILE_set_current(const char *cur, char *filename);
// Copies the date of the last name built or completed.  Returns 0.
int FILE_get_date(Date *date);
// Splits an extra-info suffix ('#', '-', '+' or ':' from the fourth
// character on) off `file` into the extra info.  Returns 0.
int FILE_extract_extra_info(char *file);

// ---- file sequences ----
// Starts the sequence at *datim.  Returns 0.
int FILE_first(const Date *datim);
// Writes the next name into `file` (FILE_NAME_LEN); 1 when written, 0 at
// the end.
int FILE_get_next(char *file);
// 0 for one file, the number of listed names minus 1, or the span.
int FILE_get_num_file();
// Builds the name `offset` seconds after *datim (repaired in place);
// returns offset divided by the period (100000 when there is none).
int FILE_set_date_off(Date *datim, int offset, char *out_file);
// The file period when positive, else 100000.
int FILE_get_offset();
// The span in seconds from "num_hour" (the default span when absent).
int FILE_num_hour();
// The skip in seconds from "num_hour" after its ','; else the file period.
int FILE_get_skip();
// Names one step after / before the first file of the sequence; return 1.
int FILE_next_file(char *file);
int FILE_prev_file(char *file);
// The default span becomes `hour` hours.  Returns 0.
int FILE_set_def_hours(int hour);
int FILE_get_nsecs();
int FILE_set_nsecs(int val);
int FILE_get_num_hour();
// Prints `str` and the base date at the debug level.  Returns 0.
int FILE_print_first_date(const char *str);

// ---- test seam ----
// Back to the start state: naming state, keys, save slot and sequence.
void FILE_reset_names();

// ==== end file names ====

// stand-in declarations (owner module not built yet)
// Opens `file` with the access text `access` ("r", "w", "a", ...); NULL when
// it cannot be opened.  The caller closes what it gets.
FILE *FILE_open(const char *file, const char *access);
// 1 for a name beginning with '/', '.' or '~', else 0.
int FILE_fullpath(const char *filename);
// 1 for the empty name, "-", "std" and "stdn" (any case), else 0.
int FILE_is_stdio(const char *file);
// 1 when `file` is a standard-stream name or exists, else 0.
int FILE_exist(const char *file);
// Size in bytes; -1 when the file does not exist.
long FILE_size(const char *file);
// end stand-in declarations
