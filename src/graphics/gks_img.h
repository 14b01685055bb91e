// graphics/gks_img: module interface (filled in as the module lands).
#pragma once

#include <string>
#include <vector>
#include "gks.h"

// stand-in declarations (owner module not built yet)
int goverlay_image_file(const char *filename, const char *background, int x, int y);
// Test hook of the stand-in: every overlay asked for; `background` is
// "(null)" when none was given.
struct GstandinOverlay {
    std::string file;
    std::string background;
    int x;
    int y;
    Gint tran;
};
std::vector<GstandinOverlay> &gstandin_overlays();
