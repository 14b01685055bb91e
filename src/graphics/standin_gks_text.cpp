// Stand-in for text drawing until the kernel lands: records each text with
// its position, alignment and attributes instead of drawing it.
#include "graphics/gks_text.h"

#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"

namespace {
struct State {
    Gint color = 1;
    Gfloat height = 0.01f;
    std::vector<GstandinText> texts;
};
State st;
}  // namespace

std::vector<GstandinText> &gstandin_texts() { return st.texts; }

Gint gtext(Gpt *text_pos, const Gchar *char_string)
{
    if (!text_pos || !char_string || !*char_string) return 0;
    int hor = 0, vert = 0;
    GPH_get_text_align(&hor, &vert);
    Gint err = 0, tran = 0;
    ginq_cur_norm_tran_num(&err, &tran);
    st.texts.push_back({*text_pos, char_string, hor, vert, st.height, st.color, tran});
    return 0;
}

Gint gset_text_colr_ind(Gint text_colr_ind)
{
    st.color = text_colr_ind;
    return 0;
}

Gint gset_char_ht(Gfloat char_ht)
{
    st.height = char_ht;
    return 0;
}

Gint gset_text_width(Gfloat) { return 0; }
Gint gset_expan(Gfloat) { return 0; }
Gint gset_space(Gfloat) { return 0; }
