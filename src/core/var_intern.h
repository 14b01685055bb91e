// core/var_tool internals shared by the files of the variable module
// (var_tool.cpp, var_code.cpp, var_spec.cpp, var_label.cpp, var_menu.cpp).
// Not for other modules; tests use var_state() to set up a known state.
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

// Longest fields of the lookup files kept in fixed records: a variable's
// description and abbreviation, a centre's name and a model's name.
constexpr int VAR_DESC_NAME_MAX = 49;
constexpr int VAR_DESC_ABBR_MAX = 9;
constexpr int VAR_SOURCE_NAME_MAX = 40;
constexpr int VAR_MODEL_NAME_MAX = 39;
// Most entries the variable list holds.
constexpr int VAR_LIST_MAX = 749;

// Rows of the variable menu: row 0 the back row, rows 1 to 48 variables,
// and at least one row left to end the table.
constexpr int VAR_MENU_ROWS = 50;
constexpr int VAR_MENU_ABBR_MAX = 8;
constexpr int VAR_MENU_DESC_MAX = 30;
constexpr int VAR_COND_MAX = 199;

// Texts of one variable menu row (the MENU_item points at them).
struct VAR_menu_text {
    char abbr[VAR_MENU_ABBR_MAX + 1] = "";
    char desc[VAR_MENU_DESC_MAX + 1] = "";
};

// The last successful model-name look-up.
struct VAR_model_cache {
    int model = -1;
    int source = -1;
    char name[VAR_MODEL_NAME_MAX + 1] = "";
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
    FILE *ifile = nullptr;           // open variable definition file (FILE_open)
    std::vector<VAR_desc> var_list;  // loaded variable list
    bool list_loaded = false;
    FILE *mfile = nullptr;           // "mod_name.lup", open once found
    VAR_model_cache model_cache;
    MENU_item var_menu[VAR_MENU_ROWS]{};
    VAR_menu_text menu_text[VAR_MENU_ROWS];
    bool menu_started = false;       // rows 1 on emptied once
};

// The module state (one per process).
VAR_state &var_state();
// Back to the start state (closes the definition file and the model list).
// For tests.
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
