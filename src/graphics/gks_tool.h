// graphics/gks_tool: the one workstation of the process: opening, page
// re-initialisation and closing, device-type tests, X error handling,
// kernel error printing, program name and window titles, messages and
// segments.
#pragma once

#include "gks.h"

// Opens the kernel: errors are printed while it is open.  `err_f` NULL
// means standard error, else a file opened for writing.  `mem` is ignored.
// 0, or 1 when the file cannot be opened.
int gopen_gks(const Gchar *err_f, Gint mem);
// Closes the error file when gopen_gks opened one; 0.
int gclose_gks();
int gemergency_close_gks();

// Opens the workstation of type `ws_type` (Gws_type) on the connection text
// `conn_id` (may be NULL).  0, or -1 with a message.  The workstation id is
// always 1.
int gopen_ws(Gint ws_id, const Gchar *conn_id, Gws_type ws_type);
// Closes the workstation; -1 when none is open, else 0.  The display
// connection stays open.
int gclose_ws(Gint ws_id);
int gactivate_ws(Gint ws_id);
int gdeactivate_ws(Gint ws_id);

// Re-initialises the per-page state: mode 0 a freshly opened X window or
// drawable, 1 after a resize, 2 PostScript, 3 HP-GL, 4 metafile; -1 does
// nothing and returns -1.
int ginit_plot(Gint type);

// X window: fills the whole picture with the background colour and drops
// the display list.  Other devices: nothing.  0.
int gclear_ws(Gint ws_id, Gclear_flag clear_flag);

// Records a message in the display list (and writes it to the metafile or
// PostScript output); 0.
int gmessage(Gint ws_id, const Gchar *message);

// Segments: on the metafile device one record is written and -1 returned;
// elsewhere segment marks go into the display list (0).
int gcreate_seg(Gint seg_name);
int gclose_seg(Gint seg_name);
int gdel_seg(Gint seg_name);

int gget_ws_id();
int gset_win_type(Gint val);
int gget_win_type();

// Device tests: 1 when the open device is the X window (1), another
// program's drawable (6), either, PostScript (4), HP-GL (5), metafile (3).
int gtype_is_WIN();
int gtype_is_PIX();
int gtype_is_WIN_PIX();
int gtype_is_PS();
int gtype_is_HPGL();
int gtype_is_META();

// 1 while a workstation is open.
int gchk_graphics();

// Kernel error print: "<func>: " and the formatted message (cut at 79
// characters) followed by "\n", at level 192, only while the kernel is open.
int gerr_printf(const char *func, const char *mess, ...) __attribute__((format(printf, 2, 3)));

// Program name (X resource defaults and class hint), at most 19 characters
// kept; 0.
int gset_prog_name(const Gchar *str);
const Gchar *gget_prog_name();

// Window title, at most 59 characters kept.  Without a window -1 (the title
// is used when the window is created), else 0.
int gset_win_title(const Gchar *str);
const Gchar *gget_win_title();

// Shows `str` after the title (the whole name at most 79 characters); -1
// without a window.
int gset_win_title_extra(const Gchar *str);
// Copies what the window name shows after the title into `str` (at most 79
// characters; `str` holds 80); -1 without a window or a readable name.
int gget_win_title_extra(Gchar *str);

// Test seam: a function told of every primitive the kernel draws, after the
// primitive's checks passed and before the device output: the primitive's
// name ("gpolyline", "gfill_area", "gpolymarker", "gtext", "gload_image",
// "goverlay_image"), its points in world units of the current
// transformation, its text (or NULL) and the colour index it is drawn in.
using GKS_trace_fn = void (*)(const char *prim, int num, const Gpt *pts, const char *text, int color);
// Installs `fn` (nullptr removes it); returns the previous one.
GKS_trace_fn gset_trace(GKS_trace_fn fn);
// Called by the primitives: passes the primitive to the installed function.
void gks_trace(const char *prim, int num, const Gpt *pts, const char *text, int color);

struct Gattribs;
// stand-in declarations (owner module not built yet)
void GPH_trans(int trans);
int GPH_get_view_size(Glim *limit);
int GPH_line_attr(Gattribs *attrib);
int GPH_line(float x1, float y1, float x2, float y2);
int GPH_border(Glim *limit);
// end stand-in declarations
