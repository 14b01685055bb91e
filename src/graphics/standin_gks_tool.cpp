// Stand-in for the plotting layer until the kernel lands: applies attribute
// bundles through the kernel setters, keeps the text alignment and records
// workstation messages.
#include "graphics/gks_tool.h"

#include "graphics/gks_fill.h"
#include "graphics/gks_line.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tran.h"

namespace {
// The value ATTRIB_init stores for an attribute not given; the two must change together.
constexpr int kMiss = -9999;

struct State {
    int hor = 0;
    int vert = 0;
    std::vector<std::string> messages;
};
State st;

bool set(int v) { return v != kMiss; }
// Exact comparison works because -9999 has an exact float form.
bool set(float v) { return v != static_cast<float>(kMiss); }
}  // namespace

std::vector<std::string> &gstandin_messages() { return st.messages; }

void GPH_trans(int trans) { gsel_norm_tran(trans); }

// An unknown transformation leaves *win as the caller set it, and the result is still 0.
int GPH_get_win(int tran, Glim *win)
{
    Gint err = 0;
    Gtran t{};
    if (ginq_norm_tran(tran, &err, &t) == 0) *win = t.win;
    return 0;
}

int GPH_get_view(int tran, Glim *view)
{
    Gint err = 0;
    Gtran t{};
    if (ginq_norm_tran(tran, &err, &t) == 0) *view = t.vp;
    return 0;
}

int GPH_line_attr(Gattribs *attrib)
{
    if (!attrib) {
        gset_linetype(1);
        gset_linewidth(0.0f);
        return 0;
    }
    // Negative colours are the "end" and unknown results of CLR_get_ind; they leave the current
    // line colour in force.
    if (set(attrib->color) && attrib->color >= 0) gset_line_colr_ind(attrib->color);
    if (set(attrib->style)) gset_linetype(attrib->style);
    if (set(attrib->width)) gset_linewidth(attrib->width);
    return 0;
}

int GPH_fill_attr(Gattribs *attrib)
{
    if (!attrib) return 0;
    if (set(attrib->color) && attrib->color >= 0) gset_fill_colr_ind(attrib->color);
    // Pattern 0 counts as not given, so the style set earlier stays.
    if (set(attrib->fill_pat) && attrib->fill_pat != 0) gset_fill_style_ind(attrib->fill_pat);
    return 0;
}

// A null bundle resets only the width and expansion and returns -1; colour and height keep their
// last values.
int GPH_text_attr(Gattribs *attrib, float scale)
{
    if (!attrib) {
        gset_text_width(0.0f);
        gset_expan(1.0f);
        return -1;
    }
    if (set(attrib->color) && attrib->color >= 0) gset_text_colr_ind(attrib->color);
    // The height is set on every call with a bundle: 0.02 with scale 1.5 gives 0.03, and without a
    // height the scale itself is used.
    gset_char_ht(set(attrib->height) ? attrib->height * scale : scale);
    if (set(attrib->width)) gset_text_width(attrib->width);
    if (set(attrib->expan)) gset_expan(attrib->expan);
    gset_space(0.25f);
    return 0;
}

int GPH_text_font(const char *) { return 0; }

// Only stored here; gtext asks for it through GPH_get_text_align at each text, so it must be set
// before the text it is meant for.
void GPH_text_align(int x, int y)
{
    st.hor = x;
    st.vert = y;
}

int GPH_get_text_align(int *x, int *y)
{
    *x = st.hor;
    *y = st.vert;
    return 0;
}

int gmessage(Gint, const Gchar *message)
{
    // A null message is kept as an empty entry, so the number of entries still matches the number
    // of calls.
    st.messages.emplace_back(message ? message : "");
    return 0;
}
