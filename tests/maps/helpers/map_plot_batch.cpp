// Draws a map plot in a batch run to the PostScript file argv[1], with the
// lookup files and the station file of the folder argv[3] and the data
// list argv[4] ... (entries with blanks as '_'); the stations of the list
// "DEN" are plotted when the list holds only labels.  The part of the run
// that returns from the plot (in the background) writes to argv[2] whether
// the graphics are still open and how many texts it drew in the map plane.
#include <cstdio>
#include <string>

#include "core/flag.h"
#include "core/region.h"
#include "core/resrc.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "maps/map_plot.h"
#include "zev.h"

#include "../map_fixture.h"

namespace {
int plane_texts = 0;

void count(const char *prim, int, const Gpt *, const char *, int)
{
    if (std::string(prim) == "gtext" && gks_ws().tran.cur_trans == 2) plane_texts++;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    RES_put("file_path", argv[3]);
    RES_put("device", (std::string("ps,") + argv[1]).c_str());
    RES_put("stat_prior", "4");
    std::string list;
    for (int i = 4; i < argc; i++) list += std::string(argv[i]) + "\n";
    RES_new(MISSING, "filename", list.c_str(), CV_strings);
    FLAG_set_batch(1);
    DOM_set_prior(4);
    gset_trace(count);

    Domain dom = maptest::domain(2, 40, -100, 181, 91, 1, 1, 0, 0);
    MAP_plot(&dom);

    const std::string tmp = std::string(argv[2]) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f) return 4;
    std::fprintf(f, "plotted %d stations %d\n", gchk_graphics(), plane_texts);
    std::fclose(f);
    std::rename(tmp.c_str(), argv[2]);
    return 0;
}
