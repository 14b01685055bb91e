// core/unittool: unit texts, conversion of values between units through the
// table "units.lup", scaled unit labels and the units part of label texts.
//
// A unit text is an optional factor, blanks, and the bare unit name; the
// factor is F^E (F to the power E), a decimal number F, or a leading '-'
// standing for -1.  In texts given to UNIT_cvt '_' stands for a blank; bare
// names are compared without case.
//
// "units.lup", found along the resource "file_path", holds one row per line:
// input unit, output unit and a conversion text "*S+O" or "*S-O" (each part
// optional, S 1 and O 0 when left out) turning v into v * S + O.  A line
// whose first field begins with '#' is a comment; a line with fewer than
// three fields is skipped.
#pragma once

#include "zev.h"

// Room of a unit text with its NUL: longer texts are cut to 14 characters.
constexpr int UNIT_TEXT_LEN = 15;
// Room of the name part of a label text with its NUL (UNIT_parse).
constexpr int UNIT_NAME_LEN = 50;
// Room of a label text with its NUL (UNIT_scale, UNIT_change).
constexpr int UNIT_LABEL_LEN = 80;

// `value` converted from unit text `iunit` to `ounit`: unchanged for -9999,
// for equal texts and when either text is empty; by the factors alone
// between equal bare units; else through the table row of the two bare
// units.  The last pair looked up in the table is remembered, so a grid of
// values reads the table once.  -9999 when the table has no row for the
// pair ("Unable to convert units: %s to %s\n" at level 0xC0, once for the
// remembered pair), when the table cannot be opened (reported once per path
// at level 0xC0) or when the result is not finite, such as for an output
// factor of 0.
float UNIT_cvt(float value, const char *iunit, const char *ounit);
// True when UNIT_cvt converts `iunit` into `ounit` (equal or empty texts,
// equal bare units, or a row of the table); asks without a message and
// without changing the remembered conversion.
bool UNIT_converts(const char *iunit, const char *ounit);
// Writes into `out` (UNIT_LABEL_LEN) the label of `in` scaled by `scale`:
// "%.0e %s%s" of its factor times `scale`, the text after the factor and
// its blanks, and the suffix `mstr` (NULL for none).  Returns 0.
int UNIT_scale(const char *in, float scale, const char *mstr, char *out);
// Splits a label "name (units)" into `var` (UNIT_NAME_LEN: the text before
// the first '(', trailing blanks removed) and `units` (UNIT_TEXT_LEN: the
// text up to the next ')'); each is empty when absent and cut to its room.
// Returns 0.
int UNIT_parse(const char *str, char *var, char *units);
// Rewrites the label `str` (UNIT_LABEL_LEN) as "%s (%s)" of its name part
// and `units`.  Returns 0.
int UNIT_change(char *str, const char *units);

// Test seam: forgets the remembered conversion and the reported table.
void UNIT_reset();
