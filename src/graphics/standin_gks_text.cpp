// Stand-in for the text module: no fonts yet; the attribute setters store
// their values and gtext only reports the text to the trace.
#include "graphics/gks_text.h"

#include <cmath>
#include <cstdlib>

#include "graphics/gks_colr.h"
#include "graphics/gks_ws.h"

int greset_text() { return 0; }
int ginit_text(Gint) { return 0; }
int gsetup_fonts() { return 0; }

Gint gtext(Gpt *text_pos, const Gchar *char_string)
{
    if (!gchk_graphics()) return -1;
    gks_trace("gtext", 1, text_pos, char_string, static_cast<int>(gks_ws().text.text_color));
    return 0;
}

Gint gset_text_colr_ind(Gint text_colr_ind)
{
    const int ind = gcolr_setter_index("gset_text_colr_ind", text_colr_ind);
    if (ind == -2) return -1;
    gks_ws().text.text_color = static_cast<unsigned int>(ind);
    return 0;
}

Gint gset_text_width(Gfloat textwidth)
{
    gks_ws().text.text_width = textwidth;
    return 0;
}

Gint gset_char_ht(Gfloat char_ht)
{
    gks_ws().text.text_height = char_ht;
    return 0;
}

Gint gset_expan(Gfloat expansion)
{
    gks_ws().text.text_expan = expansion;
    return 0;
}

Gint gset_space(Gfloat space)
{
    gks_ws().text.text_space = space;
    return 0;
}

Gint gset_char_up_vec(Gpt *char_up_vec)
{
    if (!char_up_vec) return -1;
    const float len = std::hypot(char_up_vec->x, char_up_vec->y);
    if (len <= 0.0f) return -1;
    gks_ws().text.upx = char_up_vec->x / len;
    gks_ws().text.upy = char_up_vec->y / len;
    return 0;
}

Gint gset_text_align(Gtext_align *text_align)
{
    if (!text_align) return -1;
    gks_ws().text.horiz_align = text_align->hor;
    gks_ws().text.vert_align = text_align->vert;
    return 0;
}

Gint ginq_text_align(Gint *err, Gtext_align *text_align)
{
    if (err) *err = 0;
    if (text_align) {
        text_align->hor = static_cast<Gtext_hor>(gks_ws().text.horiz_align);
        text_align->vert = static_cast<Gtext_ver>(gks_ws().text.vert_align);
    }
    return 0;
}

Gint gset_fontprec(Gfontprec *fontprec)
{
    if (!fontprec) return -1;
    gks_ws().text.font_ind = fontprec->font;
    return 0;
}

// Without a font table every name is font 1; a number is its own id.
int gget_font_index(const char *str)
{
    if (str && *str >= '0' && *str <= '9') return std::atoi(str);
    return 1;
}
