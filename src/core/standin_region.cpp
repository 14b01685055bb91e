// Stand-in for the domain functions of core/region until that module lands.
#include "core/region.h"

namespace {
// Pole values agree when equal, or when one is missing and the other equals
// the other domain's centre value.
bool pole_agrees(float p1, float c1, float p2, float c2)
{
    return p1 == p2 || (p1 == MISSING_F && c1 == p2) || (p2 == MISSING_F && c2 == p1);
}
}  // namespace

int DOM_comp(Domain *d1, Domain *d2)
{
    if (!d1 || !d2) return 0;
    if (d1->proj != d2->proj || d1->clat != d2->clat || d1->clon != d2->clon || d1->dx != d2->dx ||
        d1->dy != d2->dy || d1->nx != d2->nx || d1->ny != d2->ny || d1->ellipse != d2->ellipse)
        return 0;
    for (int i = 0; i < 5; ++i)
        if (d1->param[i] != d2->param[i]) return 0;
    return pole_agrees(d1->plat, d1->clat, d2->plat, d2->clat) &&
           pole_agrees(d1->plon, d1->clon, d2->plon, d2->clon);
}

int DOM_print(M_type, Domain *) { return 0; }

int DOM_proj_str(const char *) { return -1; }
