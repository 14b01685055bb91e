// Stand-in for the transformations module until it lands: no device, so the
// viewport is left as the caller set it.
#include "graphics/gks_tran.h"

int gsel_norm_tran(Gint tran_num) { return tran_num >= 0 && tran_num <= 5 ? 0 : -1; }

int gget_gviewport(Grectangle *clip_rect)
{
    (void)clip_rect;
    return 0;
}
