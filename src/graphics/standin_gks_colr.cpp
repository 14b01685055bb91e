#include "zevgks.h"
// Stand-in for the colour module: the colormaps and switches are only
// stored; the background index draws with the window's background pixel.
#include "graphics/gks_colr.h"
#include "graphics/gks_ws.h"

#include <cmath>

int gset_def_cmap(Colormap map) { gks_ws().colr.def_colormap = map; return 0; }
Colormap gget_user_cmap() { return gks_ws().colr.user_colormap; }
int ginit_xcolr() { return 0; }
int ginit_background() { return 1; }
int gset_rw_colors(Gint ind) { gks_ws().colr.rw_colors = ind; return 0; }
int gget_color_ind(Gint) { return static_cast<int>(gks_ws().back_colr); }
int gset_inverse(Gint val) { gks_ws().colr.inverse = val; return 0; }
int gget_inverse() { return gks_ws().colr.inverse; }


Colormap gget_colormap()
{
    const GKS_colr_state &c = gks_ws().colr;
    return c.user_colormap ? c.user_colormap : c.def_colormap;
}

// Shared colours straight from the server, without the index table.
int galloc_colr(int, float ired, float igrn, float iblu)
{
    GKS_ws &ws = gks_ws();
    if (!ws.display || !(ws.win_type == GWS_X11 || ws.win_type == GWS_PIX)) return 1;
    XColor c;
    c.red = static_cast<unsigned short>(65535.0f * ired);
    c.green = static_cast<unsigned short>(65535.0f * igrn);
    c.blue = static_cast<unsigned short>(65535.0f * iblu);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(ws.display, gget_colormap(), &c)) return static_cast<int>(ws.fore_colr);
    return static_cast<int>(c.pixel);
}

// Only the pixel form is served: the pixel's colour is asked of the server.
int gis_color_near(int ind, float ired, float igrn, float iblu, int flag)
{
    GKS_ws &ws = gks_ws();
    if (ind == -1 || !flag || !ws.display) return 0;
    XColor c;
    c.pixel = static_cast<unsigned long>(ind);
    XQueryColor(ws.display, gget_colormap(), &c);
    float d = std::fabs(c.red / 65535.0f - ired) + std::fabs(c.green / 65535.0f - igrn) +
              std::fabs(c.blue / 65535.0f - iblu);
    return d < 0.01f ? 1 : 0;
}
