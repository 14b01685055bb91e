// graphics/gks_img: module interface (filled in as the module lands).
#pragma once

struct IMG_report;

// stand-in declarations (owner module not built yet)
// Draws the image at (x, y) device pixels from the viewport's top-left
// corner; goverlay_image leaves pixels of the colour `background`
// transparent.  0.
int gload_image(IMG_report *image, int x, int y);
int goverlay_image(IMG_report *image, const char *background, int x, int y);
// end stand-in declarations
