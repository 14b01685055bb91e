// graphics/gks_text: module interface (filled in as the module lands).
#pragma once

#include <string>
#include <vector>
#include "gks.h"

// stand-in declarations (owner module not built yet)
Gint gtext(Gpt *text_pos, const Gchar *char_string);
Gint gset_text_colr_ind(Gint text_colr_ind);
Gint gset_char_ht(Gfloat char_ht);
Gint gset_text_width(Gfloat textwidth);
Gint gset_expan(Gfloat expansion);
Gint gset_space(Gfloat space);
// Test hook of the stand-in: every text drawn, with its alignment (from
// GPH_get_text_align), height, colour and transformation.
struct GstandinText {
    Gpt pos;
    std::string text;
    int hor;
    int vert;
    Gfloat height;
    Gint color;
    Gint tran;
};
std::vector<GstandinText> &gstandin_texts();
