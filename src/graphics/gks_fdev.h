// graphics/gks_fdev: what the three file devices (PostScript, HP-GL,
// metafile) share: opening and closing their output stream, the paper
// names, the option words and the geometry of the drawing area.  Internal to
// src/graphics.
#pragma once

#include "graphics/gks_ws.h"

// How the opening of an output is reported.
enum class Gfdev_msgs {
    print,  // "Spooling to: ", "Appending to: " or "Creating: " and the name
    meta,   // "Creating metafile: " and the name as given
};

// Opens `filename` into `out`: a name beginning with '|' is a command to
// write to, one beginning with '+' a file to append to (append 1), any other
// is created.  An output still open in `out` is closed first.  The stream,
// or NULL when it cannot be opened.
FILE *gfdev_open(GKS_file_out &out, const char *filename, Gfdev_msgs msgs);
// Closes the output of `out` (a pipe waits for its command; standard output
// stays open).  -1 when nothing is open, else 0.
int gfdev_close(GKS_file_out &out);

// Paper size in inches (the longer side first) of a paper name, compared
// without regard to case.  1 when `word` names a paper, else 0.
int gfdev_paper(const char *word, float *width, float *height);

// 1 when `item` begins with `word` (case ignored); `*value` then points
// after the word and one separator character (at the end of `item` when
// nothing follows).
int gfdev_prefix(const char *item, const char *word, const char **value);

// The geometry forms of the file devices.
enum class Gfdev_geom {
    ps,    // "WxH-X-Y" style read as "%dx%d%d%d", or "%d%d"
    hpgl,  // "%dx%d+%d+%d", or "+%d+%d"
    meta,  // as PostScript
};
// Applies a geometry text to the drawing area (win_width, win_height, win_x,
// win_y of the workstation): the panel form "P<nx>x<ny>+<ox>+<oy>" or the
// size-and-offset forms, in the units of `kind`.  Texts that match no form
// are ignored.  NULL does nothing.
void gfdev_geometry(const char *geom, Gfdev_geom kind);

// The set-up every file device shares: event handling and display-list
// recording off, depth 10.
void gfdev_common_setup();
