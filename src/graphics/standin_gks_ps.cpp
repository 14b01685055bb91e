#include "graphics/standin_graphics.h"
// Stand-in for the PostScript device: it cannot be opened yet, so no
// output is ever open.
#include "graphics/gks_ps.h"
#include "graphics/gks_tool.h"

int gopen_ps(int, char **)
{
    gerr_printf("gopen_ws", "postscript device not available\n");
    return -1;
}
int gps_printf(const char *, ...) { return 0; }
int gps_close_file() { return -1; }
int gps_move(float, float) { return 0; }
int gps_line(float, float) { return 0; }
int gps_set_fill_color(int) { return 0; }

namespace {
int color_ps = 0;
}  // namespace

void STANDIN_set_colorPS(int val) { color_ps = val; }

int gps_get_colorPS() { return color_ps; }

int gps_image(IMG_report *, int, int) { return 0; }
