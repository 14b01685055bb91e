// Raster image record and the image-file interfaces.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== IMG_report, IMG_color (img_tool) ====

// ==== end IMG_report, IMG_color (img_tool) ====

#include "graphics/img_tool.h"
#include "graphics/png.h"
#include "graphics/gif.h"
#include "graphics/xdump.h"
