// Stand-in for the fill-area primitive until the kernel lands: records each
// polygon with the current fill colour instead of filling it.
#include "graphics/gks_fill.h"

namespace {
struct State {
    Gint color = 1;
    Gint style = 0;
    std::vector<GstandinFill> fills;
};
State st;
}  // namespace

std::vector<GstandinFill> &gstandin_fills() { return st.fills; }

Gint gfill_area(Gint num_pt, Gpt *array_pt)
{
    if (num_pt < 1 || !array_pt) return 0;
    st.fills.push_back({std::vector<Gpt>(array_pt, array_pt + num_pt), st.color});
    return 0;
}

Gint gset_fill_colr_ind(Gint fill_colr_ind)
{
    st.color = fill_colr_ind;
    return 0;
}

Gint gset_fill_style_ind(Gint fill_style_ind)
{
    st.style = fill_style_ind;
    return 0;
}
