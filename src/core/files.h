// core/files: module interface (filled in as the module lands).
#pragma once

#include <cstdio>
#include "zev.h"

// stand-in declarations (owner module not built yet)
// Opens `file` with the access text `access` ("r", "w", "a", ...); NULL when
// it cannot be opened.  The caller closes what it gets.
FILE *FILE_open(const char *file, const char *access);
// Copies the user's time specification into `datim`.
int FILE_get_time(Date *datim);
int FILE_save_name_conv();
int FILE_restore_name_conv();
int FILE_set_name(const char *type);
int FILE_set_date(Date *datim, char *out_file);
// end stand-in declarations
int FILE_is_dir(const char *file);
int FILE_get_name_conv(char *str);
int FILE_set_time(Date *datim);
int FILE_get_file(const char *prompt, char *outfile);
int FILE_get_date(Date *date);
