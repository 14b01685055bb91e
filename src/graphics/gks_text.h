// graphics/gks_text: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_text();
int ginit_text(Gint type);
int gsetup_fonts();
// end stand-in declarations

// stand-in declarations (owner module not built yet)
enum Gtext_hor { GNORMAL_HOR = 0, GLEFT_HOR = 1, GCENTER_HOR = 2, GRIGHT_HOR = 3 };
enum Gtext_ver {
    GNORMAL_VERT = 0,
    GTOP_VERT = 1,
    GCAP_VERT = 2,
    GHALF_VERT = 3,
    GBASE_VERT = 4,
    GBOTTOM_VERT = 5
};
struct Gtext_align {
    Gtext_hor hor;
    Gtext_ver vert;
};
enum Gtext_prec { GSTRING_PREC = 0, GCHAR_PREC = 1, GSTROKE_PREC = 2 };
struct Gfontprec {
    Gint font;
    Gtext_prec prec;
};
Gint gtext(Gpt *text_pos, Gchar *char_string);
Gint gset_text_colr_ind(Gint text_colr_ind);
Gint gset_text_width(Gfloat textwidth);
Gint gset_char_ht(Gfloat char_ht);
Gint gset_expan(Gfloat expansion);
Gint gset_space(Gfloat space);
Gint gset_char_space(Gfloat space);
Gint gset_char_up_vec(Gpt *char_up_vec);
Gint gset_text_align(Gtext_align *text_align);
Gint gset_fontprec(Gfontprec *fontprec);
// end stand-in declarations
