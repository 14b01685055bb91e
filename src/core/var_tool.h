// core/var_tool: the variable table, the level, time and variable codes,
// the variable specification language, the labels built from the codes with
// their lookup files, and the variable definition file with its menu.
//
// One process-wide table of VAR_MAX_VARS entries (VAR_data, zev.h) describes
// what a program was asked to compute and plot.  VAR_setup fills it from a
// specification text; the grid calculator and the plotters read it by index.
// An index outside the table is answered with a neutral value (0 for the
// predicates, -9999 for numbers, an empty text, NULL for a record).
#pragma once

#include <climits>

#include "zev.h"

// Size of the variable table.
constexpr int VAR_MAX_VARS = 60;
// Longest macro definition VAR_lookup hands back (the buffer needs one more).
constexpr int VAR_DEF_MAX = 999;

// Entry kinds (flag modulo 10).  A plain item's kind is its group and
// vector depth, so kinds 0 and 1 are plain items.
enum VAR_kind {
    VAR_KIND_REG = 0,          // plain item at the outer group level
    VAR_KIND_SUBREG = 1,       // plain item inside one group or vector
    VAR_KIND_FUNC = 2,         // function head
    VAR_KIND_SUBFUNC = 3,      // sub-function
    VAR_KIND_STRUCT = 4,       // "map", "plot", "frame", "panel"
    VAR_KIND_COMP = 5,         // group head
    VAR_KIND_VECT = 6,         // vector head
    VAR_KIND_FUNC_VECT = 8,    // second output of a vector function
    VAR_KIND_SUBFUNC_VECT = 9  // second output of a sub-function
};

// ---- Table and entries ----

// Resets all 60 entries (the entry count is kept).  Returns 0.
int VAR_init();
// Empties name, units and format; type, time, ltype, level and var[] become
// -9999; tstat, lstat and flag 0.  tunits and lunits are left alone.  Returns 0.
int VAR_data_init(VAR_data *data);
// Copies dat1 into dat2, then clears dat2's type (0), format and units.  Returns 0.
int VAR_copy(VAR_data *dat2, const VAR_data *dat1);
// Entry count back to 0.  Returns 0.
int VAR_reset();
int VAR_get_num();
// Sets the entry count (clamped to 0..60).  Returns 0.
int VAR_set_num(int num);
// The table itself (entry 0).
VAR_data *VAR_get_vars();
// Entry `ind`; NULL outside the table.
VAR_data *VAR_get_var(int ind);
// Plot type given to entries that get no other type (2 at start).  Returns 0.
int VAR_set_def_type(int val);
// The entry's own texts (not copies).
char *VAR_get_name(int ind);
char *VAR_get_units(int ind);
char *VAR_get_format(int ind);
int VAR_get_type(int ind);
// Sets the plot type.  Returns 1 (0 outside the table).
int VAR_set_type(int ind, int val);
int VAR_get_time(int ind);
int VAR_get_flag(int ind);
// Sets the flag.  Returns 1 (0 outside the table).
int VAR_set_flag(int ind, int val);
// The entry's level or time printed with "%d" into a static buffer owned by
// each function; the next call overwrites it.
char *VAR_get_level_key(int ind);
char *VAR_get_time_key(int ind);
// The model, level and time texts of the menu conditions (at most 19
// characters are kept).  The setters return 0.
int VAR_set_model_str(const char *str);
int VAR_set_level_str(const char *str);
int VAR_set_time_str(const char *str);
char *VAR_get_model_str();
char *VAR_get_level_str();
char *VAR_get_time_str();

// ---- Plot types ----

// Printed keyword of a plot type, "----" for a code without one.
const char *VAR_print_type(int type);
// Plot type of a keyword (without case); -1 when the text is none.
int VAR_dec_type(const char *str);
// Sets data->type from a keyword (result 2, else 0); then, unless the type
// is 30, 20, 21 or 23 or flag 11 is -9999, 0 or 99, the type becomes 11
// and the result is 1.
int VAR_dec_format(const char *str, VAR_data *data);
// Copies a non-empty `str` into data->units.  Returns 0.
int VAR_dec_units(const char *str, VAR_data *data);

// ---- Printing ----

// One record on one line at message level `lev`.  Returns 0.
int VAR_print(M_type lev, const VAR_data *data);
// VAR_print of every entry in use.  Returns 0.
int VAR_print_all(M_type lev);
// The label text of the record and a newline at level `lev`.  Returns 0.
int VAR_print_info(M_type lev, const VAR_data *data);

// ---- Predicates (1 or 0); kind is flag % 10 ----

int VAR_is_REG(int ind);
int VAR_is_SUBREG(int ind);
int VAR_is_FUNC(int ind);
int VAR_is_SUBFUNC(int ind);
int VAR_is_COMP(int ind);
int VAR_is_VECT(int ind);
// Kind 8, or kind 2 followed by an entry of kind 8.
int VAR_is_FUNC_VECT(int ind);
int VAR_is_SUBFUNC_VECT(int ind);
int VAR_is_LABEL(int ind);
int VAR_is_CALC(int ind);
int VAR_is_SUBCALC(int ind);
int VAR_is_PLOT(int ind);
int VAR_is_SUBPLOT(int ind);
int VAR_is_DATA(int ind);
int VAR_is_type_MAP(int ind);
int VAR_is_FRAME(int ind);
int VAR_is_PANEL(int ind);
int VAR_is_type_PLOT(int ind);
int VAR_is_type_GRID(int ind);
int VAR_is_type_CONT(int ind);
int VAR_is_plot_CONT(int ind);
int VAR_is_type_VECT(int ind);
int VAR_is_plot_PLOT(int ind);
int VAR_is_plot_VECT(int ind);
int VAR_is_plot_FUNC(int ind);
int VAR_is_plot_FUNC_VECT(int ind);
int VAR_is_plot_GRID(int ind);
int VAR_is_subplot_GRID(int ind);
int VAR_is_calc_GRID(int ind);
int VAR_is_fit_GRID(int ind);
int VAR_is_get_GRID(int ind);

// ---- Inheritance stack (used while a specification is parsed) ----

// Pushes type, time and level of entry VAR_get_num() (the entry just made)
// onto the inheritance stack.  Returns 0.
int VAR_base_push();

// ---- Level, time and variable codes ----

// Decodes a forecast time item into *time (untouched when the result is 0).
// 0 not a time, 1 default (inherited), 2 explicit.
int VAR_dec_time(const char *str, int *time);
// Decodes a level item into the pair (*ltype, *level); status as above.
int VAR_dec_level(const char *str, int *ltype, int *level);
// A reader of pressure units beyond those the level words know: true with
// the mb in one `unit`.
using VAR_unit_reader = bool (*)(const char *unit, double *mb);
// VAR_dec_level that also reads a pressure in any unit `pressure_units`
// takes (nullptr: none), where the words' own units have no such word (the
// calculator's requests pass the netCDF reader's unit database, so that a
// word names a level in every unit a file's level is read in).
int VAR_dec_level_units(const char *str, int *ltype, int *level, VAR_unit_reader pressure_units);
// Sets name, type and var[] of `data` from a variable name; returns var[0]
// (0 when nothing was found), 1 for a constant ('#'), 0 for an empty name.
int VAR_dec_var(const char *str, VAR_data *data);
// Unpacks a level pair into two levels, l1 >= l2 for layers, else l2 -9999.
// Returns 0.
int VAR_get_level(int ltype, int level, float *l1, float *l2);
// Packs two levels of type `coord` into a pair (a layer when l2 is given).
// Returns 0.
int VAR_enc_level(int coord, float l1, float l2, int *ltype, int *level);
// The level of an isobaric pair (type 100) for a pressure of `mb`
// millibars: a whole number of mb is that number; a pressure of whole
// pascals that is no whole millibar (0.4 mb, 787.5 mb) is minus its value
// in Pa (-40, -78750), so that it keeps a level of its own.  1 with the
// level in *level; 0 (level untouched) for a pressure below 0, one finer
// than 1 Pa or one no int holds.  99.99 mb, whose code by that rule would be
// the missing value, takes VAR_LEVEL_9999PA.
int VAR_pressure_level(double mb, int *level);
// The level of 99.99 mb (9999 Pa): minus its value in Pa is the missing
// level, so it takes minus its value in hundredths of a Pa, a negative
// multiple of 100 that no other pressure's level is.
constexpr int VAR_LEVEL_9999PA = -999900;
// The level that no record holds: a level word that names no level (no
// number or keyword, a word that is no unit of a level, a value the level
// codes cannot hold: a pressure below 0 or finer than 1 Pa, 2.5 m) decodes
// to it, so that it finds nothing rather than another level's field.
constexpr int VAR_NO_LEVEL = INT_MIN;
// A request's level (never a record's): the records of its level type
// that carry no level.  The key "p" that an isobaric record without a
// pressure prints finds such a record with it, and no record of a level.
constexpr int VAR_LEVEL_NONE = INT_MIN + 1;
// The pressure in mb of the level of an isobaric pair (the inverse of
// VAR_pressure_level); -9999 for the missing level, VAR_NO_LEVEL and
// VAR_LEVEL_NONE.
double VAR_level_mb(int level);
// The level that the readers and the level words give a pressure of `mb`
// millibars: a whole number of mb, or of Pa (VAR_pressure_level), to the
// precision of a value stored in single precision (1e-6 of it: 7.25 psi,
// 49986.99 Pa, is 499.87 mb).  1 with the level in *level; 0 (untouched)
// for a pressure below 0, beyond 2e9 mb or of no whole Pa (0.5 Pa, 0.85 atm).
int VAR_pressure_code(double mb, int *level);
// The level of a model (hybrid) level pair (type 109) for model level
// number `number`: a whole number is itself; a number with a fraction
// (a half level, 1.5) takes VAR_LEV_FRACTION minus its value in
// thousandths, a level no whole number of a file has.  1 with the level in
// *level; 0 (untouched) for a number beyond those ranges, a negative one
// with a fraction or one of no whole thousandths.
int VAR_model_level(double number, int *level);
// Fractional model levels lie below it, down to twice it.
constexpr int VAR_LEV_FRACTION = -1000000000;
// The model level number of a type 109 level (the inverse of
// VAR_model_level).
double VAR_level_lev(int level);
// A pressure unit of a level word ("hPa", "kPa", "atm", ...): true with the
// mb in one such unit.  These are spellings the CF reader also takes for a
// pressure, with its factors; a unit word that is none of them names no
// level.
bool VAR_pressure_unit(const char *word, double *mb);
// The pressure of a level pair: the one reading of a record's level as a
// pressure, for every computation that needs one.  1 with *mb for an
// isobaric level (type 100) that holds a pressure; -1 for one that holds
// none (the missing level or VAR_NO_LEVEL), *mb then -9999; 0 for any other
// level type (*mb untouched).
int VAR_level_pressure(int ltype, int level, double *mb);

// Variable numbers of ensemble members.  Kinds: 1 control (labelled
// "Ens[N]", word ens[N] or ens[cN]), 2 negatively perturbed ("Ens[-N]",
// ens[-N]), 3 positively perturbed ("Ens[+N]", ens[+N]), 4 cluster
// ("Ens[cN]"), 5 whole ensemble ("Ens[wN]"), and 0 and 6 to 255 the
// members of a type NCEP's GRIB 1 ensemble extension does not list
// ("Ens[tT:N]").
//   - kinds 0 to 5, members 0 to 19: var + 19300000 + (kind - 1) * 20000 +
//     N * 1000 (19280000 to 19399999; stored files hold these codes);
//   - kinds 0 to 5, members 20 to 9999: var + 1600000000 + kind * 10000000
//     + N * 1000 (1600020000 to 1659999999);
//   - kinds 6 to 35, members 0 to 19: the first formula, which stored
//     files hold for them too (19400000 to 19999999);
//   - kinds 6 to 255, members 0 to 999 (kinds 6 to 35 from member 20):
//     var + 1660000000 + (kind - 6) * 1000000 + N * 1000 (1660000000 to
//     1909999999).
// The wide ranges lie between the numbers of unnamed edition 2 parameters
// (up to VAR_GRIB2_UNKNOWN + 255255255) and the probabilities (1910000000
// on), so that no member's code is another member's, another kind's, or
// any other field's; like every code it fits an int32, as the package's
// binary and netCDF grid files store it.  A parameter that no table names
// (a number from 1000 on) has no room for its members: they keep its code.
constexpr int VAR_ENS_MEMBER_MAX = 9999;
// The last kind with codes, and the last member of the kinds from 6 on.
constexpr int VAR_ENS_KIND_MAX = 255;
constexpr int VAR_ENS_TYPE_MEMBER_MAX = 999;
// The code of member `member` of kind `kind` of variable `var` (0 to 999);
// `var` unchanged for a variable, kind or member no code holds.  Codes are
// distinct over every variable, kind and member they are given for.
int VAR_ens_member_code(int var, int kind, int member);

// ---- Variable specification language ----

// Parses a specification into the table: 1 when it made at least one entry,
// else 0.  `filename` names the definition file to open (NULL: none now,
// empty: the program's default file); a specification beginning with
// "fi:" names the file itself up to the next ':'.
int VAR_setup(const char *filename, const char *var_str);
// Parses one level of a specification into entries from VAR_get_num() on.
// Returns 0.
int VAR_process(const char *str);
// Decodes one item into entry VAR_get_num(); flag 1 allows macro expansion.
// Returns 0.
int VAR_process_var(const char *str, int flag);
// 1 with the definition (at most VAR_DEF_MAX characters, `str` needs room
// for VAR_DEF_MAX + 1) when the open definition file defines `name`, else 0.
int VAR_lookup(const char *name, char *str);
// Sets the plot label type from the "plot_param" items labmin, labsimp,
// labnorm and labcomp (first four letters, without case).  Returns 0.
int VAR_param_decode();

// ---- Lookup files ----
//
// "variable.lup" (variable numbers, abbreviations, descriptions),
// "source.lup" (originating centres) and "mod_name.lup" (models), all found
// along "file_path".  The variable list is loaded once, on first use; while
// the file cannot be opened every use reports it and tries again.

// Loads "variable.lup": 1 loaded, 0 not found, -1 out of memory.
int VAR_read_varfile();
// The first number of the first entry whose abbreviation equals `str`
// without case; 0 when none.
int VAR_search_var_num(const char *str);
// The text of variable `variable` modulo 1000 into `str`: its abbreviation
// for a negative label type, else its description, "v%d" for a number the
// list lacks; then " (units)" when `units` is not empty.  The number of a
// GRIB parameter that no table names (below) gets the neutral text of
// VAR_unknown_param instead.  Returns `str`.
char *VAR_str(char *str, int variable, const char *units);

// Variable numbers of GRIB parameters that no lookup table names: an
// edition 2 parameter is discipline * 1000000 + category * 1000 + number
// (outside the ensemble numbers 19000000 to 19999999), an edition 1
// parameter of a table the package does not hold VAR_GRIB1_UNKNOWN +
// centre * 1000000 + table version * 1000 + number.  Such a number names
// no parameter of "variable.lup", whatever its last three digits.  An
// edition 2 number that would fall below 1000 (discipline 0, category 0)
// or among the ensemble numbers (discipline 19) would be taken for an
// edition 1 parameter or a product of one (191 and 192 for probabilities):
// it is VAR_GRIB2_UNKNOWN + discipline * 1000000 + category * 1000 +
// number instead.
constexpr int VAR_GRIB1_UNKNOWN = 1000000000;
constexpr int VAR_GRIB2_UNKNOWN = 1300000000;
// The neutral text of such a parameter into `str` (at least 48
// characters): edition 2 "Unknown param D-C-N" (abbreviation
// "unknown_D_C_N" for a negative label type), edition 1 "Unknown GRIB1
// param C-T-N" ("unknown1_C_T_N") with centre, table version and number.
// Returns `str`.
char *VAR_unknown_param(char *str, int edition, int a, int b, int c);
// Splits a variable number of an unnamed GRIB parameter into its edition
// and three numbers: 1 when `variable` is one, else 0.  Numbers below 1000
// are the edition 1 numbering and never count as one.
int VAR_unknown_code(int variable, int *edition, int *a, int *b, int *c);
// The abbreviation of `variable` (compared in full) into `str` (10
// characters), empty when unknown.  Returns `str`.
char *VAR_abbr(char *str, int variable);
// Whether "variable.lup" names `variable` (compared in full): 1 it has a
// row, 0 the list lacks it, -1 the list cannot be loaded.
int VAR_has_row(int variable);
// The name of centre `source` into `str` (41 characters), empty when the
// file lacks it; NULL when "source.lup" cannot be opened.
char *VAR_source(char *str, int source);
// The name of model `rmod` (source * 1000 + model above 1000, a model
// without source otherwise) into `str` (40 characters), empty when not
// found; NULL when "mod_name.lup" cannot be opened.
char *VAR_model(char *str, int rmod);

// ---- Labels ----
//
// The long label texts follow the plot label type (PLT_get_label_type):
// -2 no level and time text and the abbreviation, -1 level and time text
// and the abbreviation, 0 level and time text and the description, 1 as 0
// with the plot format.  All builders write into the caller's `str` and
// return 0.

// The long level and time text, such as "6 hour acc Surface" or "500 mb".
int VAR_make_datalevel(int time, int ltype, int level, char *str);
// Level and time text and a blank (label types -1 to 1), then the VAR_str
// text of `variable` and `units` (at most 49 characters).
int VAR_make_datatype(int time, int ltype, int level, int variable, const char *units, char *str);
// VAR_make_datatype of table entry `ind` (variable text up to 79
// characters); empty outside the table.
int VAR_make_var_datatype(int ind, char *str);
// VAR_make_var_datatype, then " - format" for label types above 0.
int VAR_make_var_form_datatype(int ind, char *str);
// The same for a record (variable text up to 49 characters).
int VAR_make_vardata_form_datatype(const VAR_data *var, char *str);
// Level and time text and a blank (label types -1 to 1), then
// "variable (units)", also with empty units.
int VAR_make_devtype(int time, int ltype, int level, const char *variable, const char *units, char *str);
// The short keys the level and time decoders read back, such as
// "12hr-6avg " or "sfc-500mb".  Both return `str`.
char *VAR_time(char *str, int time);
char *VAR_level(char *str, int ltype, int level);

// ---- Variable definition file and menu ----

// Opens the definition file `file`, or "<program>.var" when NULL or empty,
// along "file_path" (closing one opened before): 1 when open, else 0.
int VAR_open_file(const char *file);
// Rebuilds the variable menu from the open file: the variables whose
// condition holds for the current model, level and time texts.  1, or 0
// when no file is open (the menu keeps its rows).
int VAR_read_menu();
// Resets the table and asks for a variable of the menu; the chosen
// abbreviation is left in `string`.  A batch run answers row 1 ("def" for
// an empty menu) and 1; "list" prints the file and asks again.  Otherwise
// the result of MENU_process.
int VAR_menu(const char *title, const char *prompt, char *string, int flag);
// 1 when `ustr` matches the pattern `fstr`: '|' alternatives, a leading '~'
// negates, '?' or '.' one character, '*' up to the next pattern character
// (no backtracking), [..] classes with x-y ranges; 0 when either is NULL or
// empty.
int VAR_menu_display(const char *fstr, const char *ustr);
// 1 when the menu condition `cond` holds: one beginning with '1' always,
// one beginning with '0' never, else when every test of one of its
// ','-separated alternatives of '&'-joined tests holds.  A test "mo=pattern"
// or "ft=pattern" (prefix in any case) holds when the pattern matches the
// model or forecast-time text (VAR_menu_display); with `level_terms` 1,
// "le=pattern" matches the level text; any other test never holds.
int VAR_menu_condition(const char *cond, int level_terms);
// Prints the definition file as a list of abbreviations and descriptions.
// Returns -1.
int VAR_print_file();
// 1 when a line's abbreviation equals `str` without case, with its
// description (at most 30 characters, `name` needs 31) in `name`; else 0.
int VAR_search_name_file(const char *str, char *name);
