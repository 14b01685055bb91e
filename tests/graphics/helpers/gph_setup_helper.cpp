// Helper process for the plotting layer's opening: a batch GPH_setup
// without a "device" resource on the display of $DISPLAY.  Prints "open"
// and exits 0 when graphics opened; the layer itself ends the process with
// status 4 when they cannot.
#include <cstdio>

#include "core/flag.h"
#include "zev.h"
#include "zevgks.h"

int main()
{
    FLAG_reset(MISSING);
    FLAG_set_batch(1);
    Gint ws = 0;
    Gws_type type = 0;
    Glim margins = {0, 0, 0, 0};
    GPH_setup(&ws, &type, 0, &margins);
    std::printf("open %d\n", type);
    GPH_end(ws);
    return 0;
}
