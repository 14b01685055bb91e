// Stand-in for the polyline primitive until the kernel lands: records each
// polyline with the current line attributes instead of drawing it.
#include "graphics/gks_line.h"

#include "core/mess.h"
#include "graphics/gks_tran.h"

namespace {
struct State {
    Gint color = 1;
    Gint type = 1;
    Gfloat width = 1.0f;
    std::vector<GstandinLine> lines;
};
State st;
}  // namespace

std::vector<GstandinLine> &gstandin_lines() { return st.lines; }

Gint gpolyline(Gint num_pt, Gpt *array_pt)
{
    if (num_pt < 2 || !array_pt) {
        MESS_print(192, "gpolyline: invalid number of points: %d\n", num_pt);
        return -1;
    }
    Gint err = 0, tran = 0;
    ginq_cur_norm_tran_num(&err, &tran);
    st.lines.push_back({std::vector<Gpt>(array_pt, array_pt + num_pt), st.color, st.type, st.width, tran});
    return 0;
}

Gint gset_line_colr_ind(Gint line_colr_ind)
{
    st.color = line_colr_ind;
    return 0;
}

Gint gset_linewidth(Gfloat linewidth)
{
    st.width = linewidth;
    return 0;
}

Gint gset_linetype(Gint linetype)
{
    st.type = linetype;
    return 0;
}
