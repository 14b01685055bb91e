// core/files: module interface (filled in as the module lands).
#pragma once

#include <cstdio>
#include "zev.h"

// stand-in declarations (owner module not built yet)
FILE *FILE_open(const char *file, const char *access);
int FILE_is_dir(const char *file);
int FILE_set_name(const char *type);
int FILE_get_name_conv(char *str);
int FILE_set_time(Date *datim);
int FILE_get_time(Date *datim);
int FILE_get_file(const char *prompt, char *outfile);
int FILE_get_date(Date *date);
