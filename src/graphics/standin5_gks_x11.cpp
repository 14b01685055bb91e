// Stand-in for the drawable mode until the foreign-drawable device lands:
// the mode is recorded for the tests.
#include "graphics/standin5_gks_x11.h"

#include "graphics/gks_x11.h"

std::vector<int> &GKS_standin_pix_modes()
{
    static std::vector<int> modes;
    return modes;
}

int gset_pix_mode(int mode)
{
    GKS_standin_pix_modes().push_back(mode);
    return 0;
}
