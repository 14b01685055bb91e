// graphics/gks_meta: the metafile device (workstation type 3): the
// package's text metafile ("ZEVMETA" and one record a line) or a binary
// CGM, and the replay of a text metafile through the kernel calls.
#pragma once

#include "gks.h"

// Device half of gopen_ws for the metafile; the connection items as split
// (item 0 the output name; "cgm" selects CGM, "zev" the text form).  0, or
// -1 with "gopen_ws: unable to open metafile".
int gopen_meta(int num_items, char **items);

// Form of the output: 0 text metafile, 1 CGM.  gmeta_set_type returns 0.
int gmeta_set_type(int type);
int gmeta_get_type();
// Opens the output ('|' command, '+' append, else a new file).  The stream,
// NULL on failure.
FILE *gmeta_open_file(const char *filename);
// Writes the header of the current form (also when appending).  0.
int gmeta_init_file();
// Formatted text into the output, only in text form while it is open.  0.
int gmeta_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Ends the picture (CGM, not appending) and closes the output.  0, or -1
// when nothing is open.
int gmeta_close_file();

// Writes a point-list record of the text form: "PL", "FA" or "PM", the count
// and the points "x,y ", four to a line.  0; -1 for another keyword, a
// count below 1 or no points.
int gmeta_points(const char *keyword, int num, const Gpt *pts);

// CGM command word of class `maj`, id `min` and parameter length `len` (31
// the long form); then `param` as a 16-bit word when it is above 0 or `len`
// is 31 (the first parameter or the long-form length).  -1 when no output
// is open, else 0.
int gcgm_control(int maj, int min, int len, int param);
// A point in device units ((int)x, (int)y as 16-bit words).  0.
int gcgm_ps_point(float x, float y);
// A point in world units of the current transformation.  0.
int gcgm_point(float x, float y);
// A POLYLINE of world points; a line of more points than one element can
// hold (8191) goes out as several elements that join end to start.  0, or
// -1 when no output is open or `num` is below 1.
int gcgm_polyline(int num, const Gpt *pts);
// Attributes CGM does not carry: nothing is written.  0.
int gcgm_set_color(int color);
int gcgm_set_fill_color(int color);
int gcgm_set_width(int color, float width);
// -1 when `type` is the type last given, else 0 (nothing is written).
int gcgm_set_type(int type);

// Replays a text metafile through the kernel calls on the current device.
// 0 (also when the file cannot be opened, which is reported); -1 when a
// record is damaged (reported; the replay stops there).
int gread_metafile(const char *filename);
