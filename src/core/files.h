// core/files: opening files under the package's naming rules, joining
// directories and names, tests on files, the existing-output-file decision
// and the recognition of the package's data files by their first bytes.
//
// Naming rules: the empty name, "-", "std" and "stdn" (any case) are the
// standard streams; a name beginning with '|' is a shell command read from
// or written to; a leading '~' or "~user" is a home directory; missing
// parent directories of an output file are made with mode 0755.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include "zev.h"

// Size of the file-name buffers callers hand to this module (the name and
// its terminating NUL).
constexpr int FILE_NAME_LEN = 160;

// What to do with an existing output file.
enum FILE_param_code {
    FILE_PARAM_UNKNOWN = 0,  // the caller's prompt variant is unknown
    FILE_OVERWRITE = 1,      // overwrite (or create)
    FILE_APPEND = 2,
    FILE_USE = 3             // use the existing file unchanged
};

// The package's data files, told by their first bytes (FILE_type).
enum FILE_data_type {
    FILE_TYPE_UNKNOWN = -1,  // anything else, or no file
    FILE_TYPE_RAW = 5,       // "ZEVRAW" point-data text
    FILE_TYPE_GRID = 6,      // "VEDOZAV" grid
    FILE_TYPE_META = 8,      // "ZEVMETA" text metafile
    FILE_TYPE_IMAGE = 9,     // "ZEVIMG" package image
    FILE_TYPE_SFC = 11,      // "ZEVSFC"
    FILE_TYPE_UPA = 12       // "ZEVUPA"
};

// Opens `file` with the access text `access` ("r", "w", "a", ...): standard
// input for a standard-stream name read, standard output otherwise; a
// '|' name through popen (close it with pclose); else the '~'-expanded
// name, after creating its missing directories when `access` begins with
// 'w' or 'a'.  NULL when it cannot be opened.  The caller closes what it
// gets.
FILE *FILE_open(const char *file, const char *access);
// Closes a stream of FILE_open: a command's stream with pclose, another file
// with fclose; the standard streams are only flushed.  0, or -1 when the
// close failed (a write error, for one).
int FILE_close(FILE *file);
// Owner of a stream of FILE_open that closes it with FILE_close.
struct FILE_closer {
    void operator()(FILE *file) const { FILE_close(file); }
};
using FILE_ptr = std::unique_ptr<FILE, FILE_closer>;
// Joins the directory `path` (NULL for none) and `file` into `filename`
// (FILE_NAME_LEN bytes): a standard-stream name or a full path is copied
// unchanged; otherwise path, a '/' when path is not empty and does not end
// in one, and file.  Returns `filename`; NULL (and `filename` emptied) when
// `file` is NULL or the name does not fit, which is reported.
char *FILE_add_path(const char *path, const char *file, char *filename);
// Appends '/' to a non-empty `path` that does not end in '/' (the buffer
// needs room for one more character).  Returns 0.
int FILE_add_path_delim(char *path);
// 1 when `filename` begins with '/', '.' or '~', else 0.
int FILE_fullpath(const char *filename);
// Expands a leading '~' or "~user" of `file` into `filename` (FILE_NAME_LEN
// bytes); other names, and an unknown user, are copied unchanged.  0, or -1
// (reported, `filename` emptied) when the result does not fit.
int FILE_add_user_path(const char *file, char *filename);
// 1 for a standard-stream name, else 0.
int FILE_is_stdio(const char *file);
// 1 when `file` (after '~' expansion) is a standard-stream name or exists.
int FILE_exist(const char *file);
// 1 when `file` (after '~' expansion) exists and is a directory, a regular
// file, a FIFO, or a character or block device; else 0.
int FILE_is_dir(const char *file);
int FILE_is_file(const char *file);
int FILE_is_fifo(const char *file);
int FILE_is_device(const char *file);
// Reads the regular file `file` (after '~' expansion) into `text`, when it
// holds at most `limit` bytes ("it is larger than N bytes" otherwise).  It is opened without
// waiting (a FIFO without a writer would block the open) and read only
// when it is a regular file, so that a folder, a FIFO or a device such as
// /dev/zero is never read from.  0 on success; -1 with `why` empty when
// the file cannot be opened (not there, no permission), or with `why`
// saying why it is not read ("it is a folder", "it is no regular file",
// or the read's error).
int FILE_read_regular(const char *file, size_t limit, std::string *text, std::string *why);
// Size in bytes / modification time; -1 when `file` does not exist.
long FILE_size(const char *file);
time_t FILE_modtime(const char *file);
// Removes `file` (after '~' expansion); nothing is reported.  Returns 0.
int FILE_delete(const char *file);
// Creates the missing directories of `dir` (mode 0755), leaving out its
// last `flag` components; every '\' of `dir` becomes '/' first.  1 when the
// directory part already existed, else 0.
int FILE_make_dir(char *dir, int flag);
// The FILE_param_code for writing `filename`: 1 for a standard stream or a
// new file; else the "file_param" flag when set, 3 in batch mode, or the
// user's answer (flag 1: overwrite or use; flag 2: also append); 0 for any
// other flag.
int FILE_overwrite(const char *filename, int flag);
// The FILE_data_type of a file; a name whose last component carries a
// "-field" suffix that is no file is looked up without it.  Standard
// streams give -1 (they are not read).
int FILE_type(const char *filename);

// ==== file names: conventions, choosing input files, sequences ====
//
// One process-wide naming state: the current file name, a file-name
// convention selected from the "name_conv" table, the file date, the file
// period, the user time spec and the one-letter keys.  Name buffers handed
// to these functions hold FILE_NAME_LEN characters (terminator included); a
// name that would not fit is refused with a message, never cut.

// Size of every file-name buffer of this interface.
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
// Clears the user time: its year, month, day, hour and minute become -9999.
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
// Records `date` as the file date, as a completed name would: names built
// later from the file date (FILE_set_date with NULL) carry it.  A reader
// that learns a file's date from its contents (a file named by its path)
// gives it here.  Returns 0.
int FILE_set_file_date(const Date *date);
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

