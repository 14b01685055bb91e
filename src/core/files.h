// core/files: module interface (filled in as the module lands).
#pragma once


#include <cstdio>
#include "zev.h"

// stand-in declarations (owner module not built yet)
FILE *FILE_open(const char *file, const char *access);
int FILE_save_name_conv();
int FILE_restore_name_conv();
int FILE_set_name(const char *type);
int FILE_set_date(Date *datim, char *out_file);
