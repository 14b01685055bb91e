// Stand-in for the domain module until it lands.
#include "zev.h"

int DOM_init(Domain *domain)
{
    if (!domain) return 0;
    // Each field gets the missing value of its own type, integer or float; only ellipse starts at
    // a real value, 0.
    domain->proj = MISSING;
    domain->plat = domain->plon = MISSING_F;
    for (float &p : domain->param) p = MISSING_F;
    domain->clat = domain->clon = domain->dx = domain->dy = MISSING_F;
    domain->nx = domain->ny = MISSING;
    domain->ellipse = 0;
    return 0;
}

// The text is never looked at: the domain is reset and -9999 returned for any input.
int DOM_decode(const char *, Domain *domain)
{
    DOM_init(domain);
    return -9999;
}

int DOM_print(M_type, Domain *) { return 0; }
