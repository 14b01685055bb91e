// maps/plt_labl: the plot label store (six positions around the viewport,
// each with overlays 0 to 5), the label type, label templates with date and
// forecast-time escapes, and the label layout drawn by PLT_labels.
#pragma once

#include <cstddef>

#include "zev.h"

// Label positions (PLT_label_pos).
enum PLT_label_pos {
    PLT_UP_LEFT = 0,
    PLT_UP_CENTER = 1,
    PLT_UP_RIGHT = 2,
    PLT_LOW_LEFT = 3,
    PLT_LOW_CENTER = 4,
    PLT_LOW_RIGHT = 5
};

// Label types (PLT_label_type): a negative type appends the texts of later
// overlays to the first row, a non-negative one gives each overlay its row.
enum PLT_label_type { PLT_LAB_MINIMAL = -2, PLT_LAB_SIMPLE = -1, PLT_LAB_NORMAL = 0, PLT_LAB_COMPLETE = 1 };

// Size of one label slot: at most 69 characters and the terminator.
constexpr size_t PLT_LABEL_LEN = 70;
// Size of the buffer PLT_label_format fills unless told otherwise.
constexpr size_t PLT_LABEL_FORMAT_LEN = 80;

// The plot label type: -2 minimal, -1 simple, 0 normal (at start),
// 1 complete.
int PLT_get_label_type();
// Stores `val` as the plot label type (not checked).  Returns 0.
int PLT_set_label_type(int val);

// Empties all texts, every append position and the number of overlays; the
// current overlay, the overlay base, the label type, the date and the
// forecast time stay.  Returns 0.
int PLT_init_labels();
// Makes overlay `ind` (capped at 5) current and raises the number of
// overlays to it; a negative overlay makes every post a no-op.  Returns 0.
int PLT_set_overlay(int ind);
// The row at which drawing starts (0 to 5); also raises the number of
// overlays to it.  Returns 0.
int PLT_set_overlay_base(int ind);
int PLT_get_overlay_base();
// Raises the number of overlays to `ind`; a negative `ind` sets it to -ind.
// Returns 0.
int PLT_set_num_overlay(int ind);
int PLT_get_num_over();
// Moves to the next overlay: -1 (nothing changes) when overlay 5 is current;
// else moves a non-zero label type one step further from 0, starts the
// appends of every position after its overlay-0 text, raises the number of
// overlays and returns the new overlay.
int PLT_next_overlay();

// The text of position `lab`, overlay `over` (a pointer into the store); an
// empty text for a position or overlay out of range.
char *PLT_get_label(int lab, int over);
// Stores `str` at position `lab` of the current overlay.  A text of more
// than 68 characters is refused and the slot keeps its text.  Returns 0, or
// -1 for a position out of range.
int PLT_label_strcpy(int lab, const char *str);
// Writes a blank and `str` into the overlay-0 text of `lab` from the append
// position of the current overlay, when that position plus the length of
// `str` is at most 59; otherwise nothing.  Returns 0, or -1 for a position
// out of range.
int PLT_label_strcat(int lab, const char *str);
// Post a text at one position: appended to the first row for a negative
// label type above overlay 0, else stored in the current overlay; nothing
// with a negative overlay.  Return 0.
int PLT_label_up_left(const char *str);
int PLT_label_up_center(const char *str);
int PLT_label_up_right(const char *str);
int PLT_label_low_left(const char *str);
int PLT_label_low_center(const char *str);
int PLT_label_low_right(const char *str);

// The date and the forecast time (VAR_time_code) the template escapes
// print.  Return 0.
int PLT_label_date(Date *datim);
int PLT_label_for_time(long val);

// Expands the label template `form` into `str`, which holds `size` bytes;
// the expansion is cut to fit and always terminated.  '_' gives a blank;
// "%D" the date label, "%V" the valid-time label, "%W" the valid-time label
// without hour (the stored hour stays missing until the next
// PLT_label_date), "%y" "%m" "%h" "%d" "%n" two-digit year, month, hour,
// day, minute, "%b" the month abbreviation, "%f" and "%F" the forecast-time
// label, "%%" '%'; '%' with any other character gives nothing.  Returns 0,
// or -1 when `form` or `str` is NULL or `size` is 0.
int PLT_label_format(const char *form, char *str, size_t size = PLT_LABEL_FORMAT_LEN);

// Tells the layout that a colour bar is drawn below the plot by a program
// that does not go through the contour display's bar (the satellite
// display): the lower-left and lower-centre labels then make room for it as
// they do for a contour bar.  Returns 0.
int PLT_set_label_bar(int val);
int PLT_get_label_bar();

// Draws the labels of the finished plot: applies the items of the resource
// "label" ("ul:", "uc:", "ur:", "ll:", "lc:", "lr:" fixed texts of overlay
// 0; "ul1:" ... "lr5:" texts of an overlay), draws the viewport's border
// and the rows of the six positions above and below the viewport (inside it
// with "fullab"), in the attributes of "color_text".  Returns 0, or -1
// (border drawn, no labels) when the band below the viewport is under 0.005
// page units.
int PLT_labels();

// Test seam: the label store back to its program-start state.
void PLT_labels_reset();
