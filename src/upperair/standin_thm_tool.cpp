// Stand-in for the surface level of the sounding analysis state, until the
// analysis module is built: one level, all six fields missing until a
// caller writes through the pointer.
#include "zevupa.h"

UPA_level *THERM_get_sfc()
{
    static UPA_level sfc = {MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    return &sfc;
}
