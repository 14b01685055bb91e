// Stand-in declarations (owner modules not merged yet).
#pragma once
#include <cstdio>
char *FILE_add_path(const char *path, const char *file, char *filename);
char *ZEV_promptl(const char *prompt, char *str);
float ZEV_promptf(const char *prompt);
[[noreturn]] void ZEV_exit(int status);
