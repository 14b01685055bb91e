// core/string: small text utilities used by every module.
#pragma once

#include "zev.h"

// Case-insensitive comparison of whole texts / of at most n characters.
int stricmp(const char *s1, const char *s2);
int strnicmp(const char *s1, const char *s2, int n);

// Splits `str` at `delim` into a heap list of heap texts (*list); returns the
// number of fields, -1 for an empty or NULL text.  Release with
// free_parsed_array.
int parse_string(char ***list, const char *str, char delim);
int free_parsed_array(char **list, int num);
