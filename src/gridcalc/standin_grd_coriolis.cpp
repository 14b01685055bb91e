// Stand-in for the Coriolis operator until the grid-geometry functions
// land: correct for latitude-longitude grids, whose row latitude is known
// without the map module; other projections are refused with a message
// and left unchanged.
#include "gridcalc/grd_tool.h"

#include <cmath>

#include "core/mess.h"
#include "core/string.h"
#include "gridcalc/grd_intern.h"

int GRD_coriolis(GRD_report *grid, char *oper)
{
    if (!grid || !oper || !grd_points(grid)) return 0;
    const Domain &d = grid->domain;
    if (d.proj != 2) {
        MESS_print(GRD_WARN, "GRD_coriolis: Only latitude-longitude grids: projection %d\n", d.proj);
        return 0;
    }
    const int nx = d.nx, ny = d.ny;
    const double latmin = d.clat - d.dy * (ny - 1) / 2.0;
    for (int j = 0; j < ny; ++j) {
        const double lat = latmin + (ny - 1 - j) * static_cast<double>(d.dy);
        const double f = 14.584 * std::sin(lat * M_PI / 180.0);
        float *row = grid->grid + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i) {
            const double v = row[i];
            if (row[i] == MISSING_F) continue;
            double r = v;
            if (!stricmp(oper, "add")) r = v + f;
            else if (!stricmp(oper, "sub")) r = v - f;
            else if (!stricmp(oper, "sub-")) r = f - v;
            else if (!stricmp(oper, "mul")) r = v * f;
            else if (!stricmp(oper, "div")) r = v / f;
            else if (!stricmp(oper, "div-")) r = f / v;
            row[i] = static_cast<float>(r);
        }
    }
    return 0;
}
