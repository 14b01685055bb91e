// Stand-in for the frame titles switch until the frame module lands.
#include "graphics/gks_loop.h"

#include "maps/standin5_notes.h"

int gset_loop_title(int val)
{
    standin5_note("gset_loop_title(%d)", val);
    return 1;
}
