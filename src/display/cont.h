// display/cont: the contour state: colour bands by value and the contour
// settings (type, interval, base, data range, cut-offs, label and bar
// settings, level extent).
//
// One process-wide band table maps a data value to the drawing attributes of
// the band that holds it.  It is built at most once per plot (until
// CONT_reset_fill_set) from a band list: items separated by ',' such as
// "1-15" (a run of colours), "0:blue" (a band with its level), "red" (a band
// without level), or the name of a level file along "file_path".  Without
// explicit levels bands follow base + k * interval and repeat cyclically.
#pragma once

#include "zev.h"
#include "zevgks.h"

struct GRD_report;

// Builds the band table from `string` when `flag` is 1, else from the
// resource "color_fill" when it is set (not empty, not "miss", not "def..."),
// else from `string`, else from the colour table's fill colours or 15
// default colours.  Returns 0; -1 when a table was already built (nothing
// changes) and after building from the fill colours; 0 after an unreadable
// level file (reported; the table stays as it was).
int CONT_set_fill_colors(const char *string, int flag);
// Lets the next CONT_set_fill_colors build again.  Returns 0.
int CONT_reset_fill_set();
// Sets width, height, expan to -9999.0 and style, fill_pat, font to -9999;
// the colour is left alone.  Returns 0.
int CONT_fill_attrib_init(Gattribs *attrib);
// Decodes one band item into the next table entries: "c1-c2" a run of
// colours, "value[:attributes][:la=label]" a band with a level, otherwise
// "attributes[:la=label]" a band without level.  Items past the 256th band
// are ignored.  Returns 0.
int CONT_decode_fill_color(const char *str);
// The attributes of the band of `value` into *attrib; all missing with
// colour -1 when the value belongs to no band (missing, outside the
// cut-offs, below the first explicit level, or no usable table or
// interval).  Returns 0.
int CONT_get_fill_attrib(float value, Gattribs *attrib);

// The attributes of band `ind` (the end mark after the last band included);
// all missing with colour -1 for an index outside the table.  Returns 0.
int CONT_get_fill_attrib_ind(int ind, Gattribs *attrib);
// Copies a caller's band list: entries up to the first colour below -1 or
// 256 entries; an empty list gives one band of colour 1.  The table is not
// marked built.  Returns 0.
int CONT_set_fill_attribs(const Gattribs *attrib);
// Default fill pattern of contour fills whose band has none (-9999 none).
int CONT_set_fill_pat(int type);
int CONT_get_fill_pat();
// Explicit levels from a caller: at most 256 values up to the first -9999
// (or `num`); the level count, the interval (first gap) and the data range
// follow them.  -1 while a band table is built, else 0.
int CONT_set_values(const float *values, int num);
// Drops explicit levels with the interval and data range they set.  0.
int CONT_reset_values();
// 0 without explicit levels; else their count, and the levels copied into
// `values` when given (room for 256).
int CONT_get_values(float *values);
// The number of levels.
int CONT_get_num_cont();

// ---- contour settings ----
// Every setter returns 0.

// Resets the settings of a new plot (type, interval, base, data range,
// cut-offs, text scale, dash mode, label and grid-value layout, fill
// pattern, formats), drops explicit levels, empties every level label and
// lets the next CONT_set_fill_colors build again.  The bar mode and range,
// offsets and the other plot-parameter settings are kept.
int CONT_init();
// Installs arrays of projected grid positions (malloc'ed); the contour
// state owns and frees them from then on.
int CONT_grid(float *grx, float *gry);
int CONT_draw_grid(int value);
// Colour-bar mode: 0 none, positive drawn, negative suppressed.
int CONT_set_bar(int value);
int CONT_get_bar();
// Text scale of contour labels, highs and lows and grid values.
int CONT_set_scale(float iscale);
// Column and row steps of grid-value plots.
int CONT_set_skip(int x, int y);
// Offset of grid-value texts from their points, in map heights.
int CONT_set_plot_offset(float x, float y);
// 1 all lines dashed, -1 lines below the base (or zero) dashed, 0 solid.
int CONT_set_dash(int ind);
// Contour and band interval (-9999 unset, 0 or less automatic).
int CONT_set_intrvl(float value);
float CONT_get_intrvl();
// Data range of the levels (-9999: from the grid).
int CONT_set_range(float max, float min);
// Value range of the colour bar (-9999: the data range).
int CONT_set_bar_range(float max, float min);
// Cut-offs: stores each of the two that is not -9999.
int CONT_set_cutoff(float max, float min);
// Display type (CONT_type); 52 is stored as 15.
int CONT_set_type(int ind);
int CONT_get_type();
// Every skip-th level labelled; neighbourhood radius of highs and lows.
int CONT_set_label_type(int skip, int rad);
// The variable's plot format (99 characters kept; NULL empties it); type
// 12, 15, 16, 17 becomes the display type, 13 line contours all dashed, 14
// line contours dashed below the base; other types leave the type alone.
int CONT_set_format(int type, const char *form);
// Phase and spacing of labelled grid columns and rows.
int CONT_set_over(int ind);
int CONT_set_label_space(int x, int y);
// Levels fall on base + k * interval (-9999: on multiples of it).
int CONT_set_base(float value);
float CONT_get_base();

// Automatic interval for about `num` levels between min and max: the gap
// rounded up to one significant digit (1 for no gap).
float CONT_calc_intrvl(float max, float min, int num);
// Fills the lowest and highest level, the level count and the band origin
// from explicit levels, else from the data range (taken from `grid` when
// none is set) and the interval ("con_interval" when none is set,
// automatic from the band count when 0 or less).  -1 when no data range is
// known (nothing changed), else 0.
int CONT_set_cont_ext(GRD_report *grid);


// ---- colour bar and value flash (cont_bar) ----

// Draws the colour bar below the plot (orient 1, the only form) in page
// units: one box per band in its fill, a line sample for line contours,
// level numbers or labels under every (levels/15 + 1)-th box and a frame;
// `label`, when not empty, is drawn as plain text right of the plot's
// lower edge.  Recomputes the levels from the bar range when one is set.
// 0 drawn; -1 (no bar) without a range or interval, with more than 200
// levels or no level, or without room below the plot.
int CONT_draw_bar(int orient, const char *label);
// The level of the bar box under page point (x, y): the box's explicit
// level, else the lowest level plus the box number times the interval.
// -9999 when no bar is shown or the point lies outside it.
float CONT_get_bar_value(float x, float y);
// On an event beginning "f-Al" over the bar ((x, y) in map-plane units):
// the colour of the box's band blinks black four times, half a second on,
// half a second off.  Returns 0.
int CONT_flash_value(const char *str, float x, float y);

// ---- contour plot (cont_plot) ----

// The window's event function of a contour plot: value read-out, zoom,
// resize, the bar flash, and "s-Alt" saves the grid table's first grid to
// "output.grd".
void CONT_callback(int type, char *str, float x, float y);
// Applies the items of the plot format `format` (split at ':'): type,
// dash mode, bar mode, label switches, interval, base, cut-offs, text
// scale, grid-value layout and format, colour bands, fill pattern and
// label settings.  0; -1 for NULL.
int CONT_format_decode_type(const char *format);
// Applies the contour items of the resource "plot_param".  0.
int CONT_param_decode();
// Sets the interval from "con_interval", else (interactive) from the
// answer to "Enter the contour interval: ", else 0 (automatic).
int CONT_prompt_intrvl();
// Keeps a type already set; else takes it from the plot type flag, batch
// mode (colour fill) or the answer to "Color fill (C) or Line (L)
// contours: ".  Returns the type.
int CONT_prompt_type();
// The event function a plot registers: type, event text, pointer position.
using CONT_event_fn = void (*)(int type, char *str, float x, float y);
// Prepares contouring of `grid` for variable slot `ind`: settings from the
// variable's format, the slot (plot > 0), the plot format, the plot
// parameters, the bands, the data range, prompts and resources; posts the
// four plot labels; plot 0 remembers the slot's settings.  `call` becomes
// the current event function.  Returns 0; nothing for plot type 99.
int CONT_plot_setup(int plot, int ind, GRD_report *grid, Domain *domain, CONT_event_fn call);
// A whole contour plot of `grid` on `domain` (the grid's own domain when
// the domain has no centre latitude).  Returns 0; -1 when the chart is
// refused (no grid, a grid without values, one without a projection on
// another map: said, nothing drawn, and the run's status failed).
int CONT_plot_grid(GRD_report *grid, Domain *domain, CONT_event_fn call);
// Draws the plot on `domain`: the grid given to the last CONT_plot_grid,
// else the grid table's first entry, with map, labels and colour bar.
// Also the zoom and resize function of the plot.  Returns 0.
int CONT_plot(Domain *domain);

// Test seam: the wait between the blinks of CONT_flash_value (NULL:
// ZEV_sleep).
using CONT_sleep_fn = int (*)(float secs);
void CONT_set_sleep(CONT_sleep_fn fn);

// Test seam: the whole contour state back to its start values.
void CONT_reset();

// ---- contour drawing ----

// The point at fraction d from (x1, y1) to (x2, y2) into *pt; on global
// maps an end across the map seam is first moved next to the other end.  0.
int int_xy(Gpt *pt, float x1, float y1, float x2, float y2, float d);
// Draws pts in the current map plane: type 15 one filled polygon (the first
// point repeated at the end), 12 the segment pts[0]-pts[1], 16 both.
// Shapes across the seam of a global map are drawn on both sides of it (on
// Lambert conformal they are dropped); the caller's points are not changed.
// -1 when the current band's colour is -1 (nothing drawn), else 0.
int CONT_draw_lines(int type, int num_pt, Gpt *pts);
// Crossings of `level` on the sides of the loaded cell.  0.
int compute_dz(float level);
// Segments of the last crossings, the band polygon(s) below them and the
// line pieces of the level.  0.
int compute_lines(float level);
// Draws a grid with the current settings: contours, fills or grid values,
// then labels and highs and lows.  -1 when data drawing is off or the grid
// is NULL or has no values (reported), else 0.
int CONT_draw(GRD_report *grid);
// Positions, attributes, band table and level extent of a drawing, then
// every cell.  -1 when the position arrays cannot be made, else 0.
int CONT_draw_contour(GRD_report *grid);
// The attribute items "co=", "wi=", "st=", "fp=" of the plot format into
// *attr.  0.
int CONT_format_decode_attrib(Gattribs *attr);
// Level labels on contour lines and "H"/"L" marks of highs and lows.  0.
int CONT_draw_labels(GRD_report *grid);
int CONT_draw_maxmin(GRD_report *grid);
