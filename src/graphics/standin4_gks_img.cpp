// Stand-in for raster images on the display until the image module lands:
// the image is reported to the primitive trace with its corners in device
// pixels, and logged; nothing is drawn.
#include <string>

#include "graphics/gks_img.h"
#include "graphics/gks_tool.h"
#include "graphics/standin4_log.h"
#include "zevimg.h"

namespace {
void trace(const char *prim, IMG_report *image, int x, int y)
{
    const Gpt pts[2] = {{static_cast<Gfloat>(x), static_cast<Gfloat>(y)},
                        {static_cast<Gfloat>(x + image->width), static_cast<Gfloat>(y + image->height)}};
    gks_trace(prim, 2, pts, nullptr, -1);
    STANDIN4_calls().push_back(std::string(prim) + " " + std::to_string(image->width) + "x" +
                               std::to_string(image->height));
}
}  // namespace

int gload_image(IMG_report *image, int x, int y)
{
    if (image) trace("gload_image", image, x, y);
    return 0;
}

int goverlay_image(IMG_report *image, const char *background, int x, int y)
{
    (void)background;
    if (image) trace("goverlay_image", image, x, y);
    return 0;
}
