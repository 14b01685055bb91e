// graphics/colors: the named colour table (colour table files, "zev.clr"),
// colour names to indices, and attribute texts into Gattribs bundles.
#pragma once

#include "gks.h"

struct Gattribs;

// Reads the colour table from a ','-separated list of files found along
// "file_path" (NULL or empty: the resource "color_table", else "zev.clr");
// later files continue the table after the earlier ones.  Files that cannot
// be opened are skipped.  0.
int CLR_read_table(const char *filename);
// Empties the table (the entries stay for the next read); 0.
int CLR_clear_table();
// Appends an entry (name cut to 19 characters), defines it on the
// workstation and returns its index; -1 with a warning when the table
// holds 256 entries.
int CLR_add(const char *name, float red, float grn, float blu);
// Colour index of a name: "end" -2; "none", "off", "back", "" and unknown
// names -1; the print colours 500 to 508; a table name; "#RRGGBB" or
// "#RRRGGGBBB" (added to the table once); a leading number.
int CLR_get_ind(const char *name);
// The colour a user named: CLR_get_ind, but a name that is neither a
// colour nor a "none" word is said (warning level) and gives `def`.
int CLR_get_ind_or(const char *name, int def);
// True when `name` names no colour of the table where CLR_get_ind would
// hand back one all the same: a number ("60", "12abc": it begins with a
// digit and is no table name) that is no whole word, or names an index
// the table does not hold or leaves empty (one its file skipped); or a
// '#' word that is neither "#RRGGBB" nor "#RRRGGGBBB" ("#12345").
bool CLR_word_outside_table(const char *name);
// Name and components of an entry; an index outside the table is clamped
// to it; an empty table gives "" and black.
const char *CLR_get_name(int ind);
int CLR_get_rgb(int ind, float *red, float *grn, float *blu);
int CLR_get_num();
int CLR_get_num_fill();

// Attribute bundles: every field missing; the fields an attribute text
// names ("red:wi=2:st=dsh"); a default text then the resource over it (1
// when the resource was set); the fields of attr2 that are not missing
// into attr1; a print of the fields at level 15.
int ATTRIB_init(Gattribs *attrib);
int ATTRIB_parse(const char *str, Gattribs *attrib);
int ATTRIB_get(const char *resrc, const char *def, Gattribs *attrib);
int ATTRIB_update(Gattribs *attr1, const Gattribs *attr2);
int ATTRIB_print(const Gattribs *attrib);
// Fill pattern words ("sol", "vln", "5%" ...) and marker words ("plus",
// "o", "dot" ...); anything else is the number at its start.
int ATTR_parse_fill_pat(const char *str);
int ATTR_parse_marker(const char *str);

// Test seam: the empty table and no fill colours.
void CLR_reset();
