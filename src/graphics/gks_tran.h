// graphics/gks_tran: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int gsel_norm_tran(Gint tran_num);
int gset_win(Gint tran_num, const Glim *win_lim);
int gset_vp(Gint tran_num, const Glim *vp_lim);
int ginq_norm_tran(Gint norm_tran, Gint *err_ind, Gtran *tran);
int ginq_cur_norm_tran_num(Gint *err_ind, Gint *norm_tran);
float xW_trans(float x, Gint t1, Gint t2);
float yW_trans(float y, Gint t1, Gint t2);
