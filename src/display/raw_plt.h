// display/raw_plt: point plots: the point-plot attributes and the point
// format vocabulary, drawing one point (value, text, marker, cloud cover,
// barb, arrow, track, weather symbol or line) in its band colour, and
// plotting every record of a point-data file on the current map.
//
// Sizes and offsets are fractions of the height H of the map window, so a
// plot looks the same at every map scale.  Points are drawn in map-plane
// units of transformation 2.
#pragma once

#include <cstddef>

#include "zev.h"

struct Gattribs;
struct RAW_data;
struct RAW_attribs;

// Room for the text of a value (RAW_data_to_string).
constexpr size_t RAW_TEXT_LEN = 80;

// ---- points and attributes ----
// Clears a point: position and both values -9999, empty data and format,
// every attribute missing; `type` is kept.  0.
int RAW_data_init(RAW_data *data);
// Resets only the two values and the text.  0.
int RAW_data_init_val(RAW_data *data);
// Fills a point: RAW_data_init, then position, type, format, data (NULL:
// empty) and both values of `value` (NULL: missing).  Returns `data`.
RAW_data *RAW_set(RAW_data *data, float x, float y, int type, const char *format, const char *str,
                  const float *value);
// Every attribute at its default.  0.
int RAW_init_attrib(RAW_attribs *attrib);
// Applies the ':'-separated point format items of `format` to `attrib`
// (number formats, plot-type keywords, the 15 position keys, "xy=", "rs=",
// "co=", "fm=", "hi=", "sc=", "wi=", "fo=", "te=", "tx=", "ta=", "mk=",
// "sf=", "wf=", "mn=", "mx=", "sk=").  The type set by the last '%',
// "fm=" or keyword item, or 0.
int RAW_parse_format(RAW_attribs *attrib, const char *format);
// Applies the point-plot items of resource "plot_param" (skip=, text=,
// mark=, line, ybar, xy=, position keys) to the base attributes.  0.
int RAW_plot_param();
// Hands `attrib` to the kernel: text (height 0.018 H x scale), line,
// marker and fill attributes, text alignment, the weather-symbol file.  A
// missing colour is taken from "color_data" (default "green") first.  0.
int RAW_set_attribs(RAW_attribs *attrib);

// Base attributes (set up once per plot).
int RAW_set_intrvl(float value);
float RAW_get_intrvl();
int RAW_set_range(float max, float min);
// The value limits (-9999 none) into *mx and *mn.  0.
int RAW_get_range(float *mx, float *mn);
// Marker instead of values: a kernel marker type, 1001 the empty station
// circle, 0 none.
int RAW_set_marker(int marker);
// Current attributes (rebuilt from the base ones for every point).
int RAW_set_attr(const Gattribs *attr);
int RAW_set_scale(float value);
float RAW_get_scale();
int RAW_set_off(float x, float y);
int RAW_set_format(const char *format);
const char *RAW_get_format();

// ---- drawing ----
// Sets up one plot: base attributes `attrib` and `scale`, "plot_param",
// colour bands from "color_fill", "plot_format", "con_base" and
// "con_interval".  -1 when nothing is to be drawn (draw switch 12 off or
// plot type 99), else 0.
int RAW_plot_init(const Gattribs *attrib, float scale);
// Draws one point.  -1 when point drawing is off (draw switch 7 off or
// plot type 99) or the value lies outside the limits, else 0.  The point's
// type may be changed by its own format items.
int RAW_plot_data(RAW_data *data);
// Plots the points of the point-data file `file` ("file[-field][:format]")
// on the current map.  `label` 1 also posts the file's description and
// date as plot labels and applies the "identifier" list; 0 (map-list
// overlays) does neither.  0, also when the file cannot be opened, but
// with `label` 1: then -1, and the run's status is failed
// (ZEV_set_run_status), the plot's data not being drawn.
int RAW_plot_file(const char *file, int label);
// Analyses the point-data file `file` ("file[-field][:format]") onto grid
// entry 0 (filter 1, radius 3 grid lengths, the points within the map
// window widened by three grid intervals) and saves the grid as "out_file"
// asks; an existing output grid on the same domain is read instead.
// `label` 1 also posts the plot labels.  0, also when the file cannot be
// opened (entry 0 then left as it was).
int RAW_grid_file(char *file, int label);
// Contours grid entry 0 as the last RAW_grid_file analysed it, with the
// contour settings of variable 0, the plot parameters and the resources
// (CONT_plot_setup with `call` as the window callback).  The contour type
// drawn, or -1 when that gridding analysed nothing.
int RAW_draw_grid(Domain *domain, void (*call)(int type, char *str, float x, float y));
// The grid output "out_file" asks of point-data gridding: 0 none, 2
// "VEDOZAV" text, 3 "VEDOZAV" binary, 11 netCDF; sets the naming
// convention ("raw_grd_zev", "raw_grd_cdf" or the one named) and flag 17.
int RAW_grd_out_file();
// The point-contour plot of the files of resource "filename" (else the
// current file) on `domain`; its own zoom and resize function.  0.
int RAW_plot(Domain *domain);
// Window events of the point-contour plot: read-out, zoom, resize, the bar
// flash, and "s-Alt" saves grid entry 0 as the grid output again.
void RAW_callback(int type, char *str, float x, float y);
// The text of the point's value with the current number format into
// `str` (`size` bytes; left as it was for a type without text).  0.
int RAW_data_to_string(char *str, const RAW_data *data, size_t size = RAW_TEXT_LEN);
// Prints the point's position, type, format, text and value at `level`.  0.
int RAW_print(M_type level, const RAW_data *data);

// Test seam: the base attributes of the plot.
const RAW_attribs &RAW_plot_base();
// Test seam: base and current attributes, positions, the join request and
// the station-table state back to their start.
void RAW_plot_reset();
