// Stand-in declarations (owner modules not merged yet).
#pragma once
#include <cstdio>
int FLAG_set(int flag, int value);
int FLAG_batch();
int FILE_set_key(char key, const char *str);
char *RES_get(const char *name);
char *FILE_add_path(const char *path, const char *file, char *filename);
FILE *FILE_open(const char *file, const char *access);
char *ZEV_promptl(const char *prompt, char *str);
float ZEV_promptf(const char *prompt);
[[noreturn]] void ZEV_exit(int status);
int string_is_num(const char *string);
int MESS_check(M_type level);
int fill_string(char *string, char tar, char fill);
