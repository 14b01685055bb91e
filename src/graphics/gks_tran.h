// graphics/gks_tran: the six normalisation transformations, the mappings
// from world coordinates to NDC and device units, and device clipping.
#pragma once

#include "gks.h"

struct Grectangle;

// World to NDC of the current transformation.
float xW_NDC(float x);
float yW_NDC(float y);
// NDC to pixels (X devices; y flipped), clamped to -30000..30000.
float xNDC_p(float x);
float yNDC_p(float y);
// World to pixels, clamped to -30000..30000.
float xW_p(float x);
float yW_p(float y);
// A device x or y rounded to the nearest X pixel and held within
// -30000..30000 (NaN gives -30000): the one conversion to X's short points.
short gdev_pixel(float device);
// Pixels to world.
float xp_W(float px);
float yp_W(float py);
// NDC and world to printer units (y not flipped), clamped to
// -100000..100000.
float xNDC_ps(float x);
float yNDC_ps(float y);
float xW_ps(float x);
float yW_ps(float y);
// World x (y) of transformation t1 in world units of t2.  Transformation
// numbers outside 0..5 are reported and give -1.
float xW_trans(float x, Gint t1, Gint t2);
float yW_trans(float y, Gint t1, Gint t2);

// Rebuilds the transformations for a ginit_plot mode; mode 10 keeps every
// transformation and only refits the device area.  0.
int ginit_tran(Gint type);
// Workstation window (NDC) and viewport (device units).  0, or -1 for a
// rectangle of zero extent (nothing changes).
int gset_ws_win(Gint ws_id, const Glim *ws_win_lim);
int gset_ws_vp(Gint ws_id, const Glim *ws_vp_lim);
// Selects transformation 0..5; -1 with a message otherwise.
int gsel_norm_tran(Gint tran_num);
// Window (world) and viewport (NDC) of a transformation.  -1 with a message
// for a number outside 0..5 or a rectangle of zero extent.
int gset_win(Gint tran_num, const Glim *win_lim);
int gset_vp(Gint tran_num, const Glim *vp_lim);
int ginq_norm_tran(Gint norm_tran, Gint *err_ind, Gtran *tran);
int ginq_cur_norm_tran_num(Gint *err_ind, Gint *norm_tran);
int ginq_disp_space_size(Gws_type ws_type, Gint *err_ind, Gdsp_size *dsp_size);
// 0 when the points' bounding box lies wholly outside the current window.
int gpts_in_win(Gint num_pt, const Gpt *array_pt);
#ifdef _X11_XLIB_H_
// The current viewport in pixels (needs Xlib; also declared in gks_ws.h).
int gget_xviewport(XRectangle *clip_rect);
#endif
// The current viewport in device units (left unchanged on the metafile).
int gget_gviewport(Grectangle *clip_rect);
// Diagnostic print of the current and the first four windows.
int gprint_win();
int greset_clip();
