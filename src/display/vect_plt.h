// display/vect_plt: wind fields drawn as arrows (plot type 21), wind barbs
// (22) or streamlines (23) over a map, each arrow, barb or streamline step
// coloured by its speed through the colour bands of the contour state, with
// speed cut-offs, thinning by a column and row step and a reference arrow
// ("MAX VECTOR: ... m/s") under the plot.  Barbs count knots: on a chart of
// barbs whose grids name a speed unit, every speed is in knots (the largest
// speed "MAX: ... kt", the reference arrow's "MAX VECTOR: ... kt", the
// colour bands, the cut-offs and reference speed given, and the colour
// bar, with "kt" after its last number).
//
// The wind comes as two grids u and v of equal size on one domain, row 0
// the top row, -9999 missing.  Where u and v name different units, v's
// values are converted in place into u's unit (the unit table, else
// udunits2) and v names u's unit after it, so that every arrow, streamline
// and speed is of one unit; a pair whose units do not convert into each
// other is refused.  With `uvgrid` 1 (the start value) the
// components are relative to the grid's axes: the first drawing of a pair
// handed in turns them to eastward and northward in place, once; "uvew"
// says they are eastward and northward already.  The caller keeps the
// grids.  Results are 0 unless said otherwise.
#pragma once

#include "maps/plt_tool.h"
#include "zev.h"
#include "zevgks.h"

struct GRD_report;

// vect_type back to -9999 (unless VECT_set_type chose one since the last
// type prompt); interval, base and both cut-offs -9999.
int VECT_init();
// Installs (or with NULL drops) map-plane positions of every grid point,
// arrays of nx*ny floats made with malloc; the module owns and frees them.
int VECT_grid(float *grx, float *gry);
int VECT_set_scale(float val);
int VECT_set_intrvl(float val);
float VECT_get_intrvl();
// The largest speed the arrows are scaled to.
int VECT_set_max(float val);
// Arrows and barbs: the reference speed; streamlines: lines per cell.
int VECT_set_base(float val);
// The wind plot type (21, 22, 23, 99 nothing); kept by the next VECT_init.
int VECT_set_type(int val);
int VECT_get_type();
// 1 draws the reference arrow under the plot (never cleared by a plot).
int VECT_set_vect(int val);
int VECT_get_vect();
// Size handed to the arrow and barb primitives by the last drawing.
float VECT_get_vector_size();
// The variable's ':'-separated format items (99 characters kept; NULL
// empties them) and its plot type.
int VECT_set_format(int type, const char *form);

// The type and settings of the format items ("vect", "stream", "strm",
// "barb", "vbar", "nolr", "sk=", "sc=", "ss=", "in=", "cb=", "mn=", "mx=").
int VECT_format_decode_type();
// "co=", "wi=" and "st=" of the format items into *attr.
int VECT_format_decode_attrib(Gattribs *attr);
// The wind items of "plot_param": "vect", "vbar", "uvgrid", "uvew",
// "strm_sc=", "wv_skip=", "bar", "nobar".
int VECT_param_decode();
// The wind plot type from flag 11, batch mode or the prompt "Vectors (V) or
// Streamlines (S): "; stored with VECT_set_type (type_set cleared).
// Returns the type.
int VECT_prompt_type();

// Settings, type and labels of one wind plot; `plot` > 0 restores the type,
// interval and base saved for variable index `ind`, 0 saves them.
int VECT_plot_setup(int plot, int ind, GRD_report *ugrid, GRD_report *vgrid, Domain *domain, PLT_event_fn callback);
// Draws the field on the current map.  -1 after "VECT_draw: Invalid
// grids", "VECT_draw: Invalid grid arrays", "VECT_draw: Unable to
// allocate grid arrays", a pair in units that do not convert into one, or
// barbs of winds whose speeds barbs cannot count (warnings), and, for
// streamlines, when the density counts cannot be had.
int VECT_draw(GRD_report *ugrid, GRD_report *vgrid);
// The reference arrow and its text under the plot (page transformation).
int VECT_draw_vect();
// Traces one streamline from grid point column i, row j counted from the
// bottom, for at most `length` steps (inside VECT_draw's streamline pass).
int VECT_stream(GRD_report *ugrid, GRD_report *vgrid, int i, int j, float length);
// Remembers the callback and the grids (a new pair: turned again when
// drawn) and draws the whole plot with VECT_plot; nothing for plot type 99.
// VECT_plot's result.
int VECT_plot_grid(GRD_report *ugrid, GRD_report *vgrid, Domain *domain, PLT_event_fn callback);
// The whole plot of the remembered grids on `domain`; also the zoom and
// resize function of the plot.  0 when drawn (or for plot type 99); -1
// when the chart is refused (no grids, grids without values or of unequal
// size, units that do not convert into one, barbs that cannot count the
// speeds, grids without a projection on another map: said, and nothing
// drawn) or its winds could not be drawn, and the run's status is then
// failed (ZEV_set_run_status).
int VECT_plot(Domain *domain);

// Test seam: the module back to its start state.
void VECT_reset();
