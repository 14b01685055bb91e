// satellite/geotiff: the single-band GeoTIFF image reader.
#pragma once

#include <cstddef>

struct IMG_report;

// Reads the first image of the TIFF file `filename` into `image` (after
// IMG_init): size, depth, maker, date, the pixels from the first strip on
// (uncompressed or PackBits, one byte a pixel) and, for latitude/longitude
// and Mercator images, the image domain; the current projection is the same
// afterwards.  Returns 0, or -1 after a message on a file that is not a
// TIFF file, whose samples are not one byte each, one a pixel, uncompressed
// or PackBits, that lacks its size or its strip offsets, or is too short
// for its image (a strip that runs past the end of the file or does not
// decode to its rows); -1
// also when it cannot be opened (the report then holds no pixels).
int SAT_read_TIFF(const char *filename, IMG_report *image);

// PackBits decoding of src[0, n) into dst[0, size): returns the bytes
// stored; runs are cut at `size` and decoding stops at the end of `src`.
size_t TIFF_unpack_bits(const unsigned char *src, size_t n, unsigned char *dst, size_t size);
