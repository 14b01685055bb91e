// Stand-in for the HP-GL device: it cannot be opened yet, so no output is
// ever open.
#include "graphics/gks_hpgl.h"
#include "graphics/gks_tool.h"

int gopen_hpgl(int, char **)
{
    gerr_printf("gopen_ws", "HPGL device not available\n");
    return -1;
}
int ghpgl_printf(const char *, ...) { return 0; }
int ghpgl_close_file() { return -1; }
int ghpgl_set_color(int) { return 0; }
int ghpgl_set_width(int, float) { return 0; }
int ghpgl_set_type(int) { return 0; }
int ghpgl_set_fill_color(int) { return 0; }
int ghpgl_move(float, float) { return 0; }
int ghpgl_line(float, float) { return 0; }
