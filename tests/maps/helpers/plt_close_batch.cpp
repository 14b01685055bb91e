// Opens a plot on the metafile argv[1] (fonts in argv[3]) in a batch run
// and closes it; the part of the run that returns from the close writes to
// argv[2] whether the graphics are still open and whether it leads its own
// process group.
#include <unistd.h>

#include <cstdio>

#include "core/flag.h"
#include "core/resrc.h"
#include "graphics/gks_tool.h"
#include "maps/plt_tool.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    RES_put("file_path", argv[3]);
    char device[400];
    std::snprintf(device, sizeof device, "meta,%s", argv[1]);
    RES_put("device", device);
    FLAG_set_batch(1);
    if (PLT_open(1.5f) != 0) return 3;
    PLT_close();
    const char *tmp_suffix = ".tmp";
    char tmp[400];
    std::snprintf(tmp, sizeof tmp, "%s%s", argv[2], tmp_suffix);
    FILE *f = std::fopen(tmp, "w");
    if (!f) return 4;
    std::fprintf(f, "closed %d %s\n", gchk_graphics(), getpgrp() == getpid() ? "pgid" : "same");
    std::fclose(f);
    std::rename(tmp, argv[2]);
    return 0;
}
