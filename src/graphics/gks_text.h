// graphics/gks_text: text in stroke fonts read from font files or in X
// server fonts, the text attributes, the font table named by a font list
// and the drop shadow shared with markers.
//
// Stroke font files are found along the "file_path" resource: "modern.fnt"
// when no font table exists, else the fonts named by the font list (the
// text set by gset_font_list, else the "font_list" resource, else the X
// resource default "font_list", else the file "zev.fnl").
#pragma once

#include "gks.h"

// Draws `char_string` at the world point `text_pos` with the current
// attributes.  0, or -1 without an open workstation.
Gint gtext(const Gpt *text_pos, const Gchar *char_string);
// Draws `string` in the loaded stroke font at the world point (ox, oy); 0.
int text(float ox, float oy, const unsigned char *string);

// Attribute setters: 0, or -1 (with a message) on an error.  A value equal
// to the current one changes nothing.
Gint gset_text_colr_ind(Gint text_colr_ind);
Gint gset_text_width(Gfloat textwidth);
Gint gset_char_ht(Gfloat char_ht);
Gint gset_expan(Gfloat expansion);
// Extra space after each character, in hundreds of font units.
Gint gset_space(Gfloat space);
// 0 proportional spacing; > 0 fixed pitch of space * (100 + 100 * gset_space) units.
Gint gset_char_space(Gfloat space);
// Stored normalised; a vector of length 0 is refused (-1).
Gint gset_char_up_vec(const Gpt *char_up_vec);
Gint gset_text_align(const Gtext_align *text_align);
// Selects font id `fontprec->font`; with a font table an id outside 1 to the
// number of fonts is refused (-1, the id kept), else the font is loaded.
Gint gset_fontprec(const Gfontprec *fontprec);
// Does nothing; 0.
Gint gset_text_path(Gtext_path text_path);
Gint ginq_text_align(Gint *err, Gtext_align *text_align);

// Reads the font list and loads the current font (or "modern.fnt"); the
// result of read_font.  Called at every workstation opening.
int gsetup_fonts();
// Loads a stroke font file (along "file_path") or, for a name beginning
// with '#', an X server font.  0, or -1 (reported) when it cannot be loaded;
// a failed load leaves no font.
int read_font(const char *name);
// A text beginning with a digit gives its number; else the position (from
// 1) of the table entry with that abbreviation (any case); else 1.
Gfont_id gget_font_index(const char *str);
// Font list text for the next gsetup_fonts (at most 79 characters kept); 1.
int gset_font_list(const char *list);
// Drop-shadow count of text and markers; 0.
int gset_font_drop(int ind);
int gget_font_drop();
int gset_font_drop_color(int ind);
Gcolr_ind gget_text_colr();
// The current character height, in world units.
Gfloat gget_char_ht();
// Width of `str` drawn in the loaded stroke font with the current height
// and expansion, in world units (0 without a stroke font or text).
Gfloat gget_text_width(const Gchar *str);
// Height above the text point of the middle of the characters (half way
// from the base line to the cap line) for the current vertical alignment,
// in world units: about -0.5 times the height for cap alignment.
Gfloat gget_text_middle();
// The world extent of `str` drawn at `pos` with the current attributes
// (height, expansion, alignment, up vector): from the start of its first
// character to the end of its last and from the base line to the cap line,
// as an upright rectangle of world units around the turned text.  Without
// a loaded font each character is taken as a square of the height.  0, or
// -1 for a missing argument.
Gint gget_text_box(const Gpt *pos, const Gchar *str, Glim *box);
GC gget_text_gc();

// Graphics context for a ginit_plot mode (0 X device opened, 1 resize); 0.
int ginit_text(Gint type);
// Attributes back to their start values (the font stays loaded); 0.
int greset_text();
