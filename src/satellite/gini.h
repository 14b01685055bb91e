// satellite/gini: the AWIPS GINI satellite image reader.
#pragma once

#include <cstddef>
#include <png.h>

struct IMG_report;

// Reads the GINI file `filename` into `image` (after IMG_init): input type
// 53 (flag 14) is the 512-byte product header, with an optional WMO heading
// before it, followed by raw pixel rows or a PNG stream; input type 54 is a
// WMO heading followed by zlib streams, the first holding the product
// header and the others the pixel rows.  Fills the size, date, type,
// description and, for Mercator, Lambert conformal and polar stereographic
// grids, the image domain; the current projection is the same afterwards.
// Pixels a short body does not supply are 0.  Returns 0, or -1 on a file
// that cannot be read (the report then holds no pixels).
int SAT_read_AWIP(const char *filename, IMG_report *image);

// libpng read function over the PNG stream held by SAT_read_AWIP: hands out
// `length` further bytes, or raises a libpng error when the held stream has
// fewer left.
void PNG_read_data(png_struct *png, png_byte *data, size_t length);
