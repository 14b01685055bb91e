// display/cont: colour bands by value and the contour settings they read.
//
// One process-wide band table maps a data value to the drawing attributes of
// the band that holds it.  It is built at most once per plot (until
// CONT_reset_fill_set) from a band list: items separated by ',' such as
// "1-15" (a run of colours), "0:blue" (a band with its level), "red" (a band
// without level), or the name of a level file along "file_path".  Without
// explicit levels bands follow base + k * interval and repeat cyclically.
#pragma once

#include "zevgks.h"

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

// Contour settings read by the band lookup.  Each returns 0.
int CONT_set_base(float value);
int CONT_set_intrvl(float value);
// Stores each cut-off that is not -9999.
int CONT_set_cutoff(float max, float min);

// Test seam: the start state of the bands and settings above.
void CONT_reset();

// stand-in declarations (owner module not built yet)
// The colour bar request: above 0 when a colour bar is drawn.
int CONT_get_bar();
// end stand-in declarations

// Colour-bar mode: 0 none, positive drawn, negative suppressed.
int CONT_set_bar(int value);
// Value range of the colour bar (-9999: the data range).
int CONT_set_bar_range(float max, float min);
// Column and row steps of grid-value plots.
int CONT_set_skip(int x, int y);
// Offset of grid-value texts from their points, in map heights.
int CONT_set_plot_offset(float x, float y);
