// Stand-in for the drawable mode until the foreign-drawable device lands.
#include "graphics/gks_x11.h"

#include "maps/standin5_notes.h"

int gset_pix_mode(int mode)
{
    standin5_note("gset_pix_mode(%d)", mode);
    return 0;
}
