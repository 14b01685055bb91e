// Stand-in for the satellite navigation until the navigation module lands.
#include "satellite/sat_tran.h"

int AREA_init(MC_area *area)
{
    (void)area;
    return 0;
}
