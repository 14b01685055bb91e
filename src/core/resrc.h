// core/resrc: the process-wide resource list, the definition rows of the
// resource identifiers, value conversions, start-up decoding and help texts.
#pragma once

#include <cstddef>
#include "zev.h"

enum res_type : int;  // zevresrc.h

// Room for a file name converted with CV_strcpy (terminator included).
constexpr size_t RES_STRCPY_LEN = 160;
// Room for the program name of RES_get_progname by default.
constexpr size_t RES_PROGNAME_LEN = 40;

// One definition row of a program's resource table.
struct RES_defobj {
    const char *def;   // resource name; "" matches nothing; NULL ends the table
    const char *env;   // the resource's own environment variable
    const char *cmd;   // option abbreviation, or a positional code "1".."9",
                       // "10" (every positional argument not otherwise taken)
    DEF_convert cvt;   // conversion at start-up, stored with the value
    void *out;         // where the start-up conversion stores its result
    int *num;          // item count for a CV_strings row with `out`
};

// Stores a copy of `data` (NULL: present without a value) under `name`,
// creating the node at the end of the list when absent; sets index and cvt.
// A replaced value stays valid for the rest of the run.  0, or -1.
int RES_new(int index, const char *name, const char *data, DEF_convert cvt);
// As RES_new for an absent name; an existing value gets "\n" + data
// appended (a NULL data changes nothing).  0, or -1.
int RES_append(int index, const char *name, const char *data, DEF_convert cvt);
// A free resource: RES_new(-9999, name, value, CV_string).
int RES_put(const char *name, const char *value);
// The value text: "" when present without a value, NULL when absent.  The
// text belongs to the list and stays valid for the rest of the run.
const char *RES_get(const char *name);
// Converts the value of `name` with `cvt` into *data: the result of
// RES_conv_data, or 0 when absent or `data` is NULL.
int RES_getval(const char *name, void *data, DEF_convert cvt);
// Splits the value of `name` into a heap list (free_parsed_array): at
// newlines for a CV_strings resource, else at ','.  The count, 0 when absent.
int RES_getvals(const char *name, int *paramc, char ***paramv);
int free_parsed_array(int argc, char **argv);  // core/string

// Calls fn(value) for each value of resource `name`, as RES_getvals splits
// it; nothing for an absent resource.
template <typename Fn>
void RES_each_value(const char *name, Fn fn)
{
    int n = 0;
    char **items = nullptr;
    RES_getvals(name, &n, &items);
    for (int i = 0; i < n; ++i) fn(items[i]);
    free_parsed_array(n, items);
}
// Fills the six fields of a row; 1.
int RES_fill_obj(RES_defobj *obj, const char *def, const char *env, const char *cmd,
                 DEF_convert cvt, void *out, int *num);
// Fills `obj` with the definition row of `key` (out and num NULL); an
// identifier without a row gets the name "" and its number is printed.  1.
int RES_enter(RES_defobj *obj, res_type key);
// Prints every resource at level 8; 0.
int RES_list();
// Keeps the command line for RES_get_prog; 1.
int RES_setCL(int argc, char **argv);
// argv[0] of the kept command line, or NULL.
const char *RES_get_prog();
// The program name (argv[0] after its last '/') copied into `prog` within
// `len` bytes, or into a new malloc'd text when `prog` is NULL.  Returns the
// text, or "ZEV" when no text can be had.
char *RES_get_progname(char *prog, size_t len = RES_PROGNAME_LEN);
// Device type named by the first letter: p 4, h/q 5, m 3, w 6, else 1.
int RES_set_device(const char *str);
// Converts `data` by `cvt` into *out or a global setting: 1 when a
// conversion was attempted, 0 when nothing could be done.
int RES_conv_data(const char *data, void *out, DEF_convert cvt);

// Resets the flags, builds the program's table from the two 0-terminated
// lists and resolves every resource (RES_decode); "zevtz" sets the label
// time zone.  1.
int RES_init(int argc, char **argv, res_type *res_key, res_type *res_pos);
// Fills the list from "zevdefault", "-df"/"-na", the defaults files and loop
// windows of the search path, the environment and the command line, then
// applies the start-up conversions.  `cls` is not used.  0.
int RES_decode(const char *progname, const char *cls, int argc, char **argv, RES_defobj *def_table);

// Prints the usage of program `name` from its two lists at level 15; 1.
int RES_help_print(const char *name, res_type *res_key, res_type *res_pos);
// Prints the help entry of `res`; the number alone for one without.  1.
int RES_help_item(res_type res);

namespace resrc_detail {
// The start-up conversions of every resource that belongs to one of the
// `rows` rows of `table` (shared by the resource module's files).
void startup_conversions(RES_defobj *table, int rows);
}  // namespace resrc_detail

// Empties the list and forgets the command line.  For tests only: texts
// handed out before become invalid.
void RES_reset();
