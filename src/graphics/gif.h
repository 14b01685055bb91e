// graphics/gif: GIF files with the module's own LZW coder and decoder.
#pragma once

#include "zevimg.h"

// Module options of the writer: interlaced rows, transparent background.  0.
int GIF_interlace(int val);
int GIF_transparent(int val);
// Reads the first image of a GIF file (optionally after one first line
// beginning "** "); `type` 1 fills only the header fields.  1 read; 0 failed
// (the record is left for the caller to release).
int GIF_read(const char *filename, IMG_report *image, int type);
// Writes `image` as a "GIF89a" file.  1 written; 0 failed.
int GIF_write(const char *filename, IMG_report *image);
// Grabs the picture of the drawing target (gget_image) and writes it with
// GIF_write.  1 written, 0 when the grab or the write fails.
int GIF_dump(const char *filename);
