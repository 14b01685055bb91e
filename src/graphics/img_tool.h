// graphics/img_tool: the raster image record and the package image files.
#pragma once

#include "zevimg.h"

// Resets every field of `image` (colour type and masks included) without
// releasing its buffers; `data` and `colors` become NULL.  0.
int IMG_init(IMG_report *image);
// Releases `data` and `colors` (heap, malloc) and sets num_colors to 0.  0.
int IMG_free(IMG_report *image);
// Prints the record at message level `lev`.  0.
int IMG_print(M_type lev, IMG_report *image);
// Makes `image1` a copy of `image2` with pixel buffer and colour table of its
// own (bytes_line x height bytes).  0; -1 when memory runs out (image1 then
// holds no buffers).
int IMG_copy(IMG_report *image1, IMG_report *image2);

// Reads any image file the package knows (GIF, PNG, package image, X Window
// Dump), chosen by its first bytes.  1 read; 0 not (the record is released).
// `type` 1 asks only for the header where the format allows.
int IMG_read(const char *filename, IMG_report *image, int type);
// Reads a package image file.  1 read; -1 the file cannot be opened, is no
// package image file or its pixel file cannot be opened; 0 out of memory.
int IMG_read_zev(const char *filename, IMG_report *image, int type);
// Drops an image domain that holds a number that is not finite (damaged
// navigation numbers, or ones no projection can place): the domain becomes
// missing but for its nx and ny, after the message "<who>: Invalid image
// navigation\n" (level 192).  Every image reader applies it.  1 when it
// was dropped, else 0.
int IMG_check_domain(IMG_report *image, const char *who);
// Writes `image` as a package image file, zlib-compressed when `type` is 1.
// 1 written; 0 when the file cannot be opened or written.
int IMG_write(const char *filename, IMG_report *image, int type);
// Writes the picture of the drawing target as an uncompressed package image
// file, with the map domain (when the plot's view offset is at most 0.7,
// rescaled to the picture's size) and the plot labels: info "upper left
// [lower right]", date label the upper right one.  1 written, 0 on failure.
int IMG_dump(const char *filename);

// Builds the palette of the GIF and PNG writers: every pixel position of every
// stored row in order, up to 256 distinct values (later new values take entry
// 0).  With `index` (width x height bytes) also stores each pixel's entry.
// 0; -1 for an image whose storage form is not known.
int IMG_make_palette(const IMG_report *image, IMG_palette *pal, unsigned char *index);

// Test seam: how often and how long the compressed-pixel reader waits for a
// file that is still being written (10 tries, 1 second at start).
void IMG_set_inflate_wait(int retries, float seconds);

// Largest pixel buffer any image reader allocates, in bytes.
constexpr long long IMG_MAX_BYTES = 1LL << 30;
