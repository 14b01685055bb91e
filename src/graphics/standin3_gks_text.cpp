// Stand-in for the text primitive and its attributes until the module
// lands: the primitive is only traced, the attributes only stored.
#include "graphics/gks_text.h"
#include "graphics/gks_ws.h"

Gint gtext(Gpt *text_pos, Gchar *char_string)
{
    gks_trace("gtext", 1, text_pos, char_string, static_cast<int>(gks_ws().text.text_color));
    return 0;
}
Gint gset_text_colr_ind(Gint ind) { gks_ws().text.text_color = static_cast<unsigned>(ind); return 0; }
Gint gset_text_width(Gfloat v) { gks_ws().text.text_width = v; return 0; }
Gint gset_char_ht(Gfloat v) { gks_ws().text.text_height = v; return 0; }
Gint gset_expan(Gfloat v) { gks_ws().text.text_expan = v; return 0; }
Gint gset_space(Gfloat v) { gks_ws().text.text_space = v; return 0; }
Gint gset_char_space(Gfloat v) { gks_ws().text.text_char_space = v; return 0; }
Gint gset_char_up_vec(Gpt *up)
{
    gks_ws().text.upx = up->x;
    gks_ws().text.upy = up->y;
    return 0;
}
Gint gset_text_align(Gtext_align *align)
{
    gks_ws().text.horiz_align = align->hor;
    gks_ws().text.vert_align = align->vert;
    return 0;
}
Gint gset_fontprec(Gfontprec *fontprec) { gks_ws().text.font_ind = fontprec->font; return 0; }
