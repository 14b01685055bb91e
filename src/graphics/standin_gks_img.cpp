// Stand-in for image-file overlays until the image module lands: records
// the requests instead of reading and drawing the files.
#include "graphics/gks_img.h"

#include "graphics/gks_tran.h"
#include "graphics/standin_gks_img.h"

namespace {
std::vector<GstandinOverlay> overlays;
}  // namespace

std::vector<GstandinOverlay> &gstandin_overlays() { return overlays; }

int goverlay_image_file(const char *filename, const char *background, int x, int y)
{
    Gint err = 0, tran = 0;
    ginq_cur_norm_tran_num(&err, &tran);
    overlays.push_back({filename ? filename : "", background ? background : "(null)", x, y, tran});
    return 0;
}
