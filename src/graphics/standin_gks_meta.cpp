// Stand-in for the metafile device: it cannot be opened yet, so no output
// is ever open.
#include "graphics/gks_meta.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"

int gopen_meta(int, char **)
{
    gerr_printf("gopen_ws", "metafile device not available\n");
    return -1;
}
int gmeta_get_type() { return gks_ws().meta.meta_type; }
int gmeta_printf(const char *, ...) { return 0; }
int gmeta_close_file() { return -1; }
int gcgm_control(int, int, int, int) { return -1; }
int gcgm_ps_point(float, float) { return 0; }
