// graphics/png: PNG files through libpng.
#pragma once

#include "zevimg.h"

// Reads a PNG file into `image`; `type` 1 fills only the header fields.
// 1 read; 0 failed (the record is left for the caller to release).
int PNG_read(const char *filename, IMG_report *image, int type);
// Writes `image` as an 8-bit palette PNG with the text chunks "Title",
// "Software" and "Creation Time".  1 written; 0 failed.
int PNG_write(const char *filename, IMG_report *image);
// Grabs the picture of the drawing target (gget_image) and writes it with
// PNG_write.  1 written, 0 when the grab or the write fails.
int PNG_dump(const char *filename);
