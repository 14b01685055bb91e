// graphics/gks_img: raster images on the display: image colours turned into
// X pixels, the X image description for the window's depth, opaque and
// transparent drawing into the current drawing target, and the grab of the
// drawing target back into an image record.
#pragma once

#include "zevimg.h"

struct _XImage;

// IMG_read of the file with the whole image (type 0) or only its header
// (type 1).  1 read, 0 not.
int gread_image_file(const char *filename, IMG_report *image);
int gquery_image_file(const char *filename, IMG_report *image);

// On 1-, 4- and 8-bit windows rewrites the pixel values of an indexed image
// as X pixel values: each distinct value is allocated once (galloc_colr);
// colours within 0.01 of the X pixel `trans` take `trans` itself (-1: none).
// Images without a colour table, true-colour images and deeper windows are
// left alone.  0.
int gsetup_image_colors(IMG_report *image, int trans);

// Fills `ximg` to draw `img` on the window's visual.  The description
// borrows img->data when the image is stored as the server wants it;
// otherwise ximg->data is a converted buffer (malloc) that the caller
// releases with free() after drawing.  1, or 0 when the buffer cannot be
// allocated or the image cannot be shown at this depth (message).
int gset_ximage_params(IMG_report *img, struct _XImage *ximg);

// Draws `image` opaquely at (x, y) pixels from the viewport's top-left
// corner (negative: from its right or bottom edge).  The image's pixels may
// be rewritten on the way (colour set-up): draw an image once, then free it.
// 0.
int gload_image(IMG_report *image, int x, int y);
// Reads the file and draws it; 1 drawn, 0 without an X drawing target or
// when the file cannot be read.
int gload_image_file(const char *filename, int x, int y);
// Draws `image` leaving the pixels of the colour `background` untouched
// (NULL or "": the window background; a colour table name; an X colour
// name).  X drawing targets only.  0.
int goverlay_image(IMG_report *image, const char *background, int x, int y);
// Reads the file and overlays it; 0.
int goverlay_image_file(const char *filename, const char *background, int x, int y);

// File type written by gsave_image_file: 56 GIF (start), 58 PNG, any other
// value X Window Dump.  gset_save_image_type returns 0.
int gset_save_image_type(int val);
int gget_save_image_type();
// Grabs the drawing target and writes it in the save type.  The writer's
// result; 0 when the grab fails.
int gsave_image_file(const char *filename);

// Fills `image` (after IMG_init) with the picture of the current drawing
// target at the size of the top window, with the colormap's colours on
// indexed visuals.  1, or 0 without a drawing target or when the grab fails.
// The caller releases it with IMG_free.
int gget_image(IMG_report *image);
