// maps/plt_dump: the window, or every animation frame, written as an image
// file (X Window Dump, GIF, package image file or PNG) under a name built
// from the dump template of the plot driver (PLT_set_dump).
#pragma once

// Frame code of PLT_dump: every animation frame to its own file.
constexpr int PLT_DUMP_ALL_FRAMES = -4;

// Writes the dump of the current plot.  `frame` is the animation frame just
// drawn (0 without frames) or PLT_DUMP_ALL_FRAMES.  The template is used as
// a file-name convention with key 'i' the frame number ("%2.2d", "win"
// without frames) and key 'p' the window title, placed along "image_path".
// -1 when no dump was requested, else 0 (also when a file could not be
// written, which is reported).
int PLT_dump(int frame);
