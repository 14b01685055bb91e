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

// stand-in declarations (owner module not built yet)
int FILE_get_time(Date *datim);
int FILE_save_name_conv();
int FILE_restore_name_conv();
int FILE_set_name(const char *type);
int FILE_set_date(Date *datim, char *out_file);
int FILE_get_name_conv(char *str);
int FILE_set_time(Date *datim);
int FILE_get_file(const char *prompt, char *outfile);
int FILE_get_date(Date *date);
// end stand-in declarations
