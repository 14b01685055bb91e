// core/var_tool internals shared by the files of the variable module
// (var_tool.cpp, var_code.cpp, var_spec.cpp and the lookup files).  Not for
// other modules; tests use var_state() to set up a known state.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "zev.h"

// Depth of the inheritance stack.
constexpr int VAR_MAX_BASE = 10;
// Deepest nesting of macro expansions; a deeper macro item is decoded as a
// plain variable name, which also stops a macro that names itself.
constexpr int VAR_MAX_MACRO = 10;
// Debug trace level of the variable module.
constexpr M_type VAR_TRACE = 0x40000000;

// One line of the variable list "variable.lup".
struct VAR_desc {
    int ind[5];     // variable numbers; ind[0] the main one; -9999 unused
    char name[50];  // description
    char abbr[10];  // abbreviation
};

// One record of the inheritance stack.
struct VAR_base {
    int type, time, tstat, ltype, level, lstat;
};

struct VAR_state {
    VAR_data var[VAR_MAX_VARS];
    int varnum = 0;      // entries in use (next free index)
    int plevel = 0;      // function nesting while parsing
    int vlevel = 0;      // group and vector nesting while parsing
    VAR_base base[VAR_MAX_BASE];
    int base_ind = -1;   // top record; -1 outside a parse
    int base_over = 0;   // pushes refused because the stack was full
    int macro_depth = 0; // macro expansions in progress
    int def_type = 2;
    char model_str[20] = "";
    char level_str[20] = "";
    char time_str[20] = "";
    FILE *ifile = nullptr;           // open variable definition file
    std::vector<VAR_desc> var_list;  // loaded variable list
    bool list_loaded = false;
};

// The module state (one per process).
VAR_state &var_state();
// Back to the start state (closes the definition file).  For tests.
void var_state_reset();
// The top record of the inheritance stack; NULL outside a parse.
const VAR_base *var_base_top();
// Drops the top record of the inheritance stack.
void var_base_pop();

// One logical line of a variable definition file: abbreviation,
// description, condition and definition (continuation lines joined, blanks
// removed).
struct VAR_def_line {
    std::string abbr, desc, cond, def;
};
// Reads the next logical line of a definition file; false at its end.
bool var_read_def_line(FILE *file, VAR_def_line &line);
