#include "zevgks.h"
// Stand-in for the foreign-drawable device: it cannot be opened yet.
#include "graphics/gks_x11.h"
#include "graphics/gks_tool.h"

int gopen_pix(int, char **)
{
    gerr_printf("gopen_ws", "drawable device not available\n");
    return -1;
}
int gsend_pix_message(int) { return 0; }

