// satellite/sat_read: reading one satellite file into an IMG_report, and the
// McIDAS AREA reader (area.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include "zev.h"
#include "zevimg.h"
#include "mcidas.h"

// Reads `filename` with the reader of the input type in global flag 14
// (51 AREA, 50 package image, 53/54 GINI, 55 Unisys, 59 GeoTIFF, 60 LRIT),
// completes the report, posts the description and the date as the upper-left
// and upper-right labels and derives the image domain.  Returns 1 when an
// image is ready to draw, 0 otherwise (unreadable file, a type without a
// reader, or the AREA listing mode of the resource "output", which has
// printed its line and released the pixels).
int SAT_read_file(const char *filename, IMG_report *image);

// The one place where a satellite reader gives its report pixels: sets
// `width`, `height` and `bytes_line` of `*image` and points `data` at
// bytes_line x height zeroed bytes (released by IMG_free), so that the
// sizes every consumer reads and the buffer always agree.  Returns 0; -1
// after a message, with `data` NULL and the three sizes 0, when width or
// height is below 1, bytes_line is below width, the buffer would pass
// 2^31 - 1 bytes, or it cannot be allocated.  Called on a report whose
// pixels are not held (after IMG_init).
int SAT_image_alloc(IMG_report *image, int width, int height, int bytes_line);

// The same gate for pixels a reader has decoded into a buffer of its own
// (bytes_line x height bytes from malloc or calloc): the report takes the
// buffer over instead of a copy.  Returns 0; -1 after the message of
// SAT_image_alloc, with `data` released, when the sizes are refused or
// `data` is NULL (an allocation that failed).
int SAT_image_adopt(IMG_report *image, unsigned char *data, int width, int height, int bytes_line);

// Size in bytes of an open regular file; INT64_MAX for anything else (a
// pipe), whose size is not known before it is read.
int64_t SAT_file_size(FILE *file);

// Whether a file of `held` bytes can give a raster of `raster` bytes at no
// more than `ratio` raster bytes a byte of the file: 2 for raw pixels, so
// that a file cut short by up to half still reads with zeros while a few
// bytes cannot ask for gigabytes; for compressed pixels the most the
// coding can expand to.  Checked before the raster is allocated; false
// after "<who>: File too short for its image (<held> bytes for <raster>
// pixels)\n".
bool SAT_raster_fits(const char *who, int64_t raster, int64_t held, int ratio);

// Navigation switch of the satellite display: 1 locates AREA pixels with the
// satellite navigation, 0 with the package projections (1 at start).
int SAT_get_tran_sat();
int SAT_set_tran_sat(int val);

// IMG_source code of the last image whose infrared calibration is known
// (51 AREA, 53 GINI, 55 Unisys; 51 at start).
int SAT_get_imager_source();

// 1 when the last SAT_read_file gave no image because it printed the
// listing line the resource "output" asked for, else 0.
int SAT_read_listed();

// ---- McIDAS AREA reader (area.cpp) ----

// Reads the whole open AREA file (native, byte-swapped or compressed stream)
// into `*area`, which the caller provides zeroed.  The file is rewound first
// and stays open.  Returns 0, or -1 after a message on a bad or short file;
// whatever was allocated stays with `*area` also after a failure.
int SAT_read_AREA(FILE *file, MC_area *area);

// Sets the bit shift applied to every decoded AREA pixel (negative values
// shift right); holds for every later file.  Returns 0.
int SAT_set_bit_shift(int val);

// Releases the directory, navigation block and pixels of `*area` and sets
// the pointers to NULL.  Returns 0.
int SAT_free_AREA(MC_area *area);

// ---- package image files in the older text-headed layout (sat_read_img.cpp) ----

// Reads the open file (rewound first; the caller closes it) whose first
// line begins "ZEVIMG" into `*report` (after IMG_init): source 1, date label,
// description, domain, size and nx x ny pixels.  A compressed body is
// passed over and leaves the pixels 0, as do the bytes a short file lacks.
// 0; -1 without a file, on another first line or a size that is not
// positive (after a message), or when the buffer cannot be made.
int SAT_read(FILE *file, IMG_report *report);

