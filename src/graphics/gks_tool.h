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
// "goverlay_image", and "gmessage" for a message posted to the workstation), its points in world units of the current
// transformation, its text (or NULL) and the colour index it is drawn in.
using GKS_trace_fn = void (*)(const char *prim, int num, const Gpt *pts, const char *text, int color);
// Installs `fn` (nullptr removes it); returns the previous one.
GKS_trace_fn gset_trace(GKS_trace_fn fn);
// Called by the primitives: passes the primitive to the installed function.
void gks_trace(const char *prim, int num, const Gpt *pts, const char *text, int color);

struct Gattribs;

// ---- Plotting layer (GPH_) ----
// The layer through which plotting modules use the kernel: it opens the
// kernel and the one workstation in a fixed order, gives every plot a page
// whose longer side is 1 unit, fits plot panels to an aspect inside
// margins, applies attribute bundles and draws shapes and text.

// An aspect ratio as width and height.
struct Gaspect {
    Gfloat x;
    Gfloat y;
};
// Placement of a fitted extent in each direction: 2 centred, 3 against the
// high side (right, top); other codes put it at 0.
struct Gcenter {
    Gint x;
    Gint y;
};

// Room for a connection text split off by gdevice_setup.
constexpr size_t GPH_CONN_LEN = 160;

// Opens graphics for the first page: the device from the "device"
// resource (else the X window in batch mode, else the user is asked), the
// window title, the colour table, the draw switches, then GPH_begin and
// GPH_reset.  `offset` holds the panel margins and receives the panel
// viewport.  0; ends the process with status 4 when graphics cannot open.
int GPH_setup(Gint *ws_id, Gws_type *ws_type, float asp_ratio, Glim *offset);
// Opens the kernel and the workstation (asking the device when *ws_type is
// 0); a later call only activates the open workstation.  0; ends the
// process with status 4 on failure.
int GPH_begin(Gint *ws_id, const Gchar *conn_id, Gws_type *ws_type);
// A new page: clears, sizes the page, sets the panel, sends the colour
// table and selects the default font.  0.
int GPH_reset(Gint *ws_id, Gws_type *ws_type, float asp_ratio, Glim *offset);
// Fits the panel of aspect `asp_ratio` (0: the plot area's) into the plot
// area less the margins in *offset (fractions of the plot area), makes it
// transformations 2 and 3, sets the default attributes and writes the
// panel into *offset.  0.
int GPH_panel(Gint *ws_id, Gws_type *ws_type, float asp_ratio, Glim *offset);
// Shows the drawing; on the program's own X window runs the hold loop.  0.
int GPH_hold(Gint ws_id);
// Closes the workstation and the kernel; the device flag gets back the
// type GPH_begin was given.  0.
int GPH_end(Gint ws_id);
// Kernel program name and window title from the resources "name" and
// "title" (else the program name).  0.
int GPH_set_win_title();
// When *ws_type is 0, asks "Display (D) or Postscript (P): ": 4 for an
// answer beginning with p, else 1.  0.
int GPH_device_prompt(int *ws_type);
// Splits "device,connection" at the first ',' (device word cut to 9
// characters, connection text to conn_len - 1); the device type of the
// word.
int gdevice_setup(const char *str, char *conn_id, size_t conn_len = GPH_CONN_LEN);
// Page size of a device: the longer side of its display space 1, the other
// its ratio.  0, or the kernel's error code (both 1 then).
int ginq_maxview(Gws_type ws_type, Gfloat *xvp, Gfloat *yvp);
// Fits a rectangle of aspect `asp` into `vin`, placed by `center`.  0.
int gset_aspect(const Glim *vin, Glim *vout, Gaspect asp, Gcenter center);

// Plot area as fractions of the page (size and offset); its page units;
// the page height.
int GPH_set_view_size(float sx, float sy, float ox, float oy);
int GPH_get_view_size(Glim *limit);
float GPH_get_vert_win_size();
// Transformations: select; set viewport or window (the kernel's result);
// read them back (0).
void GPH_trans(int trans);
int GPH_view(int tran, Glim *view);
int GPH_win(int tran, Glim *win);
int GPH_get_view(int tran, Glim *view);
int GPH_get_win(int tran, Glim *win);
int GPH_print_view(const Glim *view);

// Attribute bundles: missing fields (and colours below 0) leave the
// attribute alone; NULL sets the defaults.  0, except GPH_text_attr with
// NULL: -1.
int GPH_line_attr(Gattribs *attrib);
int GPH_fill_attr(Gattribs *attrib);
int GPH_mark_attr(Gattribs *attrib, float scale);
int GPH_text_attr(Gattribs *attrib, float scale);
// Colour representation `ind` of workstation 1; 0.
int GPH_set_color(int ind, float red, float grn, float blu);
// Font by abbreviation or number at stroke precision (NULL: the default
// font name); the default font name (19 characters kept).  0.
int GPH_text_font(const char *str);
int GPH_set_def_font(const char *str);
int GPH_text_align(int x, int y);
int GPH_get_text_align(int *x, int *y);
// Up vector (sin rot, cos rot): positive degrees turn the text clockwise.
int GPH_text_rotate(float rot);

// Shapes and text in world units of the current transformation; 0.
int GPH_line(float x1, float y1, float x2, float y2);
int GPH_mark(float x1, float y1);
int GPH_border(const Glim *limit);
int GPH_rect(float x1, float y1, float x2, float y2);
int GPH_frect(float x1, float y1, float x2, float y2);
int GPH_circle(float x, float y, float rad);
int GPH_fcircle(float x, float y, float rad);
int GPH_pprint(Gpt *pt, const char *str);
// Formatted text, cut to 59 (GPH_pprintf) or 99 (GPH_printf) characters.
int GPH_pprintf(Gpt *pt, const char *format, ...) __attribute__((format(printf, 2, 3)));
int GPH_printf(Gfloat x1, Gfloat y1, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Test seam: the plotting layer's start state (closed, page 1 x 1, whole
// plot area, no default font name).
void GPH_clear_state();
