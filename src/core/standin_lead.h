// Stand-in declarations (owner modules not merged yet).
#pragma once
#include <cstdio>
#include "zev.h"
int FILE_set_key(char key, const char *str);
