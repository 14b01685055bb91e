// Stand-in for the domain functions until the region module lands.
#include "core/region.h"

#include "core/mess.h"

int DOM_init(Domain *domain)
{
    *domain = Domain{MISSING, MISSING_F, MISSING_F, {MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F},
                     MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING, MISSING, 0};
    return 0;
}

int DOM_print(M_type mess, Domain *domain)
{
    MESS_print(mess, "%d,%3.3f,%3.3f,%d,%d,%4.4f,%4.4f\n", domain->proj, domain->clat, domain->clon, domain->nx,
               domain->ny, domain->dx, domain->dy);
    return 0;
}
