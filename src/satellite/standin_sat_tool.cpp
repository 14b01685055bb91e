// Stand-in for the image domain derivation until its module lands: the
// domain is left missing but for the image size.
#include "satellite/sat_tool.h"

#include "core/region.h"
#include "zevimg.h"

int AREA_calc_domain(IMG_report *image, MC_area *area)
{
    (void)area;
    DOM_init(&image->domain);
    image->domain.nx = image->width;
    image->domain.ny = image->height;
    return 0;
}

int GVAR_calc_domain(IMG_report *image)
{
    (void)image;
    return 0;
}
