// maps/plt_tool: the plot driver, through which every plotting program
// opens, restarts, holds and ends its plot on the one workstation of the
// process (plt_tool.cpp), and the handlers that turn window events into a
// read-out, a zoom, a resize, a replot or a timed refresh of the plot
// (plt_zoom.cpp).
#pragma once

#include "gks.h"
#include "maps/plt_dump.h"
#include "zev.h"

// The program's event function: event type, event text ("B1-P", "v-Alt",
// "size", ...) and the pointer position in map-plane units.
using PLT_event_fn = void (*)(int type, char *str, float x, float y);
// A re-plot function of the program, given the domain to draw.
using PLT_plot_fn = int (*)(Domain *domain);

// Decodes "plot_param", then opens the workstation and its first page for a
// plot of width/height `aspect`.  -1 without opening anything when nothing
// is to be drawn (draw switch 12 off) or the plot type (flag 11) is 99.
int PLT_open(float aspect);
// A new page on the open workstation; the label type folds back to -1, 0
// or 1.  -1 as PLT_open when nothing is to be drawn.
int PLT_reset(float aspect);
// The next panel of a multi-panel page; `aspect` 0 keeps the aspect of the
// current viewport.  0.
int PLT_panel(float aspect);
// Ends the plot: a batch run moves into the background (status 1 when it
// cannot); then, unless a window dump was requested, the hold loop of the
// X window; then the workstation is cleared and ended and the labels
// emptied.  -1 for plot type 99 (nothing was opened), else 0.
int PLT_close();
// Ends the workstation and the program with status `val`.
[[noreturn]] void PLT_exit(int val);
// Shows the formatted text (at most 79 characters; longer texts are cut)
// as the workstation's message.  0.
int PLT_mess(const char *format, ...) __attribute__((format(printf, 1, 2)));
// 1 draws a border around the viewport (the start value).  0.
int PLT_border(int val);
int PLT_get_border();

// Registration of the program's event function (also given to the window
// when not NULL) and of its zoom, resize and refresh functions; the refresh
// function is called every `sec` seconds by the hold loop.  0.
int PLT_set_callback(PLT_event_fn func);
int PLT_set_zoom_func(PLT_plot_fn func);
int PLT_set_resize_func(PLT_plot_fn func);
int PLT_set_refresh_func(int sec, PLT_plot_fn func);

// Viewport margins inside the panel as fractions of it (left, right,
// bottom, top; start 0, 0, 0.04, 0.04).  PLT_set_view_offset sets 0, 0,
// `offset`, `offset` and remembers `offset` for PLT_get_view_offset.  0.
int PLT_set_view_offset(float offset);
int PLT_set_view_offsets(float xn, float xx, float yn, float yx);
float PLT_get_view_offset();
int PLT_get_view_offsets(Glim *view);
// The current plot viewport in page units.  0.
int PLT_get_view(Glim *view);
// The device type of the open workstation (4 PostScript).
int PLT_get_work_type();

// Labels inside the frame.  Contour labels, highs and lows and the
// graticule's labels share one record of the labels placed on the current
// plot, so that none is drawn over another; PLT_open, PLT_reset and
// PLT_panel start it empty, as does each animation frame of a sequence
// (PLT_clear_placed).  PLT_place_label: 1 when `str` drawn at (x, y) of the
// current transformation with the current text attributes lies whole inside
// that transformation's viewport and clear of every label placed so far;
// the label then counts as placed and the caller draws it.  0 when it would
// be cut by the frame or stand on another label: the caller leaves it out.
int PLT_place_label(float x, float y, const char *str);
// The same for a page box (NDC) that the caller measured, such as a mark
// of two texts.
int PLT_place_box(const Glim *box);
// 1 when a page box (NDC) lies whole inside the viewport of the current
// transformation, as PLT_place_box requires; nothing is placed.  0 otherwise.
int PLT_box_in_view(const Glim *box);
// Keeps the place of a label drawn later in the plot, so that labels of a
// lower rank placed before it cannot take it: 1 when `str` at (x, y) lies
// whole inside the viewport and clear of every label placed or kept so
// far.  No other label is placed on a kept place; the label whose box is
// the kept one, placed later, takes it.  0 otherwise (nothing kept).
int PLT_reserve_label(float x, float y, const char *str);
// Forgets the labels placed and the places kept.  0.
int PLT_clear_placed();

// Colour-bar marker: PLT_bar returns 1 once while a contour colour bar is
// requested and none has been drawn since PLT_set_bar(0).
int PLT_set_bar(int val);
int PLT_bar();
// Number of rubber-band zooms since the unzoomed domain was saved.
int PLT_set_zoom(int val);
int PLT_get_zoom();
// 1 when the labels are drawn inside a full-page viewport.
int PLT_set_full_lab(int val);
int PLT_get_full_lab();

// Window dump request (PLT_dump_type: 0 none, 1 X Window Dump, 2 GIF,
// 3 package image file, 4 PNG) and its name template; an empty or NULL
// name gives "zev.gif" for 2, "zev.png" for 4 and "zev.xwd" otherwise.  0.
int PLT_set_dump(int type, const char *filename);
// The requested dump type; its template is copied into `filename` (160
// characters) when not NULL.
int PLT_get_dump(char *filename);

// ---- window events (plt_zoom.cpp) ----
// Each handler takes the event text and the pointer position in map-plane
// units and acts only on its own texts; the program's event function passes
// every event to PLT_print_values, PLT_plot_zoom and PLT_plot_resize.

// "v-Alt": prints at message level 8 the latitude and longitude of the
// point, the point and its window pixel.  0.
int PLT_print_location(char *event, float x, float y);
// "v-Alt": the location line, then the nearest stored station
// (CTY_search_loc) and the values under the point: the grids of the plotted
// contour and vector variables and the stored data of the station.  "e-Alt"
// with one variable of one file: edits the value of grid 0 nearest the
// point (GRD_edit_value).  0.
int PLT_print_values(char *event, float x, float y);
// The rubber-band zoom.  "B1-P-Shft" opens a rectangle band at the point;
// the next "B1-R..." closes it and calls the zoom function with the domain
// of the box (a map projection keeps its projection and grid size, centred
// on the box with the larger spacing of its two sides; a diagram gets the
// data values of the box), counting the zoom and keeping the domain before
// the first zoom of a series.  "u-Alt" (kernel pixel zoom off, a zoom
// counted) calls the zoom function with that domain and clears the count;
// "r-Alt" with the current domain.  Every other event abandons an open band.
// -1 for a release on the press point's x or y, or a box no domain can be
// made of (a grid of one row or column, a centre off the earth): the band
// stays open.  Else 0.
int PLT_plot_zoom(char *event, float x, float y);
// The domain the program was asked to draw, as its plot function received
// it (the plot domain it installs may differ from it, rounded to the
// window's pixels): the first zoom of a series keeps this one for "u-Alt",
// so that the unzoom draws the first picture exactly again.  Without one
// (never given, or NULL) the installed domain is kept.  A request given
// before PLT_open or PLT_reset belongs to the plot they start; each of them
// forgets an earlier plot's request, so that a plot whose program gives
// none unzooms to its own installed domain.  0.
int PLT_set_request_domain(const Domain *domain);
// "size": the resize function redraws the current domain.  0.
int PLT_plot_resize(char *event, float x, float y);
// The hold loop's timer: the refresh function is given the current domain.
void PLT_plot_refresh();

// Test seam: the driver's start state (margins, no dump, no callbacks, no
// zoom band or zoom count).
void PLT_reset_state();
// Test seam: sets the plot view PLT_get_view reports (normally computed
// when the plot opens).
void PLT_set_view(const Glim *view);

