// Stand-in for the X window module until it lands: no window is open.
#include "zevgks.h"
#include "graphics/gks_x11.h"

int gget_window_depth(void) { return 0; }

char *gget_win_title(void)
{
    static char title[60] = "V11_Arida";
    return title;
}
