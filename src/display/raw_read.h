// display/raw_read: point-data text files: five file slots, opening by
// name, reading headers and records, the field list.
//
// A point-data file is a three-line header ("ZEVRAW", a date label, a
// description; a description beginning with '!' is followed by a field
// list ending with a '$' token) and one record per line: a station id, an
// optional location and value tokens.  Headerless text files of points are
// read the same way.  The handle of an open file is its slot number, 0 to
// 4; -1 stands for no file.
#pragma once

#include <string>

#include "zevraw.h"

// Number of files open at once.
constexpr int RAW_MAX_FILES = 5;

// 1 when the first character of `file` is the 'Z' of "ZEVRAW", 99 for any
// other (or none), -1 when the file cannot be opened.
int RAW_chktype(const char *file);

// Opens `file` in the first free slot with `access` 0 read, 1 write,
// 2 append.  "", "-" and "std" are the standard streams with header, "stdn"
// standard input without.  *type 0 detects the type on reading; the type
// used is handed back.  The slot, or -1 (no slot taken).
int RAW_open(const char *file, int access, int *type);

// Opens a name "file[-field][:format]" along resource "raw_path" (mode 0
// read, 1 write, 2 append).  The field part gives a code 10 + n for a
// number n of 0 to 65, else a field name; without one the selection is
// RAW_FIELD_EACH.  The format part is handed back in `format` (empty when
// none).  `name` is left unchanged; `sel` and `format` may be NULL.
// The slot, or -1 after "RAW_file_open: Unable to open file:%s\n".
int RAW_file_open(const char *name, RAW_selection *sel, std::string *format, int mode);

// Reads the header of a file open for reading into `info`.  0; -1 for a
// headerless file; 0 and nothing read for no file or one not for reading.
int RAW_getinfo(int raw_fd, RAW_info *info);

// Reads record `num` (from 0) or one value of it into `report`, by field
// name, by code or by a selection.  Value by value (RAW_FIELD_EACH): 1 for
// each value of the line, then 0; other selections 0 per record, the value
// missing when the line lacks it.  -1 at the end of the data or for a
// wrong file type; 0 for no file.
int RAW_read(int raw_fd, RAW_report *report, const char *field, int num);
int RAW_read(int raw_fd, RAW_report *report, RAW_field_code code, int num);
int RAW_read(int raw_fd, RAW_report *report, const RAW_selection &sel, int num);

// Decodes value token `str` for field index `ind` into the value, text and
// format of `report`.  `str` is left unchanged.  0.
int RAW_dec_line(int raw_fd, int ind, RAW_report *report, const char *str);

// Positions a file with header before its first record and restarts the
// record count.  -1 for a headerless file, else 0.
int RAW_rewind(int raw_fd);

// Closes the file (a file written gets a final newline) and frees the slot.
// 0, also for no file.
int RAW_close(int raw_fd);

// ---- the field list ----
// Number of fields; 0 for no file.
int RAW_get_num_field(int raw_fd);
// List index a selection addresses: a code c gives c - 7 unchecked; -1 for
// RAW_FIELD_NONE or a name not in the list.
int RAW_get_field_ind(int raw_fd, const char *field);
int RAW_get_field_ind(int raw_fd, RAW_field_code code);
int RAW_get_field_ind(int raw_fd, const RAW_selection &sel);
// The addressed entry's name, description or format; NULL for no file, no
// entry, an entry beyond the list, or an empty text.
const char *RAW_get_field_name(int raw_fd, const RAW_selection &sel);
const char *RAW_get_field_info(int raw_fd, const RAW_selection &sel);
const char *RAW_get_field_fmt(int raw_fd, const RAW_selection &sel);
// Store a text in the addressed entry, widening the list to it.  The info
// and format setters return 1 when stored, 0 when nothing was addressed.
void RAW_set_field_name(int raw_fd, const RAW_selection &sel, const char *name);
int RAW_set_field_info(int raw_fd, const RAW_selection &sel, const char *info);
int RAW_set_field_fmt(int raw_fd, const RAW_selection &sel, const char *fmt);

// Selection helpers: a name, or a code.
inline RAW_selection RAW_select(const char *name) { return {RAW_FIELD_NONE, name ? name : ""}; }
inline RAW_selection RAW_select(RAW_field_code code) { return {code, ""}; }
