// Stand-in declarations (owner modules not merged yet).
#pragma once
#include <cstdio>
int FILE_set_key(char key, const char *str);
char *RES_get(const char *name);
