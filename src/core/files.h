// core/files: module interface (filled in as the module lands).
#pragma once


#include <cstdio>

// stand-in declarations (owner module not built yet)
// Opens `file` with the standard access text; NULL when it cannot be opened.
FILE *FILE_open(const char *file, const char *access);
// end stand-in declarations
