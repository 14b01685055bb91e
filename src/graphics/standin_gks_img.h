// Test hook of the image-overlay stand-in (owner module not built yet).
#pragma once

#include <string>
#include <vector>
#include "gks.h"

// Every overlay asked for; `background` is "(null)" when none was given,
// `tran` the transformation selected at the call.
struct GstandinOverlay {
    std::string file;
    std::string background;
    int x;
    int y;
    Gint tran;
};
std::vector<GstandinOverlay> &gstandin_overlays();
