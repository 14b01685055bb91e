// graphics/xdump: X Window Dump files, file version 7.
#pragma once

#include "zevimg.h"

// Reads a dump into `image`.  On entry image->depth holds the deepest pixmap
// depth accepted.  1 read; 0 failed (the record is left for the caller to
// release).  `type` is not used.
int XWD_read(const char *filename, IMG_report *image, int type);
// Writes `image` as a dump with its stored rows as they are.  1 written; 0
// failed.
int XWD_write(const char *filename, IMG_report *image);
// Grabs the picture of the drawing target (gget_image) and writes it with
// XWD_write.  1 written, 0 when the grab or the write fails.
int XWD_dump(const char *filename);
