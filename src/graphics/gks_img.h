// graphics/gks_img: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
int goverlay_image_file(const char *filename, const char *background, int x, int y);
