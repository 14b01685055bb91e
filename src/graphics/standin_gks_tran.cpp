// Stand-in for the normalisation transformations until the kernel lands:
// six windows and viewports (unit squares at start) and the current number.
#include "graphics/gks_tran.h"

#include "core/mess.h"

namespace {
struct State {
    Gtran tran[6];
    Gint cur = 0;
    State()
    {
        // With equal unit squares everywhere, xW_trans and yW_trans return their input until a
        // window or viewport is changed.
        for (Gtran &t : tran) t = {{0, 1, 0, 1}, {0, 1, 0, 1}};
    }
};
State st;

bool valid(Gint n) { return n >= 0 && n < 6; }
}  // namespace

int gsel_norm_tran(Gint tran_num)
{
    // A bad number is reported and the previous selection stays current.
    if (!valid(tran_num)) {
        MESS_print(192, "gsel_norm_tran: invalid transformation number: %d\n", tran_num);
        return -1;
    }
    st.cur = tran_num;
    return 0;
}

int gset_win(Gint tran_num, const Glim *win_lim)
{
    if (valid(tran_num) && win_lim) st.tran[tran_num].win = *win_lim;
    return 0;
}

int gset_vp(Gint tran_num, const Glim *vp_lim)
{
    if (valid(tran_num) && vp_lim) st.tran[tran_num].vp = *vp_lim;
    return 0;
}

// *tran is written only for numbers 0 to 5; the result repeats *err_ind.
int ginq_norm_tran(Gint norm_tran, Gint *err_ind, Gtran *tran)
{
    *err_ind = valid(norm_tran) ? 0 : 1;
    if (*err_ind == 0) *tran = st.tran[norm_tran];
    return *err_ind;
}

int ginq_cur_norm_tran_num(Gint *err_ind, Gint *norm_tran)
{
    *err_ind = 0;
    *norm_tran = st.cur;
    return 0;
}

// Goes from the window of t1 through its viewport to a shared device position, then back through
// the viewport of t2 into its window. Both numbers must be 0 to 5, and the window of t1 and
// viewport of t2 must have a width other than zero.
float xW_trans(float x, Gint t1, Gint t2)
{
    const Gtran &a = st.tran[t1], &b = st.tran[t2];
    // For window 0 to 10 on viewport 0 to 0.5, x = 4 gives 0.2; a target window 0 to 100 on
    // viewport 0 to 1 then gives 20.
    const float ndc = a.vp.x_min + (a.vp.x_max - a.vp.x_min) * (x - a.win.x_min) / (a.win.x_max - a.win.x_min);
    return b.win.x_min + (ndc - b.vp.x_min) / (b.vp.x_max - b.vp.x_min) * (b.win.x_max - b.win.x_min);
}

float yW_trans(float y, Gint t1, Gint t2)
{
    const Gtran &a = st.tran[t1], &b = st.tran[t2];
    const float ndc = a.vp.y_min + (a.vp.y_max - a.vp.y_min) * (y - a.win.y_min) / (a.win.y_max - a.win.y_min);
    // A reversed axis needs no special case: position 0.25 in a window from 1000 to 100 on
    // viewport 0 to 1 gives 775.
    return b.win.y_min + (ndc - b.vp.y_min) / (b.vp.y_max - b.vp.y_min) * (b.win.y_max - b.win.y_min);
}
