// Stand-in declarations (owner modules not merged yet).
#pragma once
#include <cstdio>
#include "zev.h"
int FILE_set_key(char key, const char *str);
char *FILE_add_path(const char *path, const char *file, char *filename);
char *ZEV_promptl(const char *prompt, char *str);
float ZEV_promptf(const char *prompt);
