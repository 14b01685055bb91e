// Stand-in for the line module: no line state to set up yet.
#include "graphics/gks_line.h"

int greset_line() { return 0; }
int ginit_line(Gint) { return 0; }

// Rubber bands: the drawing function is remembered and set on the line
// context when one exists; lines and rectangles go to the window with it.
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdlib>
#include "graphics/gks_ws.h"

int gget_line_gc_func() { return gks_ws().line.line_gc_function; }

int gset_line_gc_func(int func)
{
    GKS_ws &ws = gks_ws();
    ws.line.line_gc_function = func;
    if (ws.display && ws.line.line_gc) XSetFunction(ws.display, ws.line.line_gc, func);
    return 0;
}

int gxline(Window window, XPoint *pt1, XPoint *pt2)
{
    GKS_ws &ws = gks_ws();
    if (ws.display && ws.line.line_gc && window && pt1 && pt2)
        XDrawLine(ws.display, window, ws.line.line_gc, pt1->x, pt1->y, pt2->x, pt2->y);
    return 0;
}

int gxrect(Window window, XPoint *pt1, XPoint *pt2)
{
    GKS_ws &ws = gks_ws();
    if (ws.display && ws.line.line_gc && window && pt1 && pt2)
        XDrawRectangle(ws.display, window, ws.line.line_gc, std::min(pt1->x, pt2->x), std::min(pt1->y, pt2->y),
                       static_cast<unsigned>(std::abs(pt1->x - pt2->x)),
                       static_cast<unsigned>(std::abs(pt1->y - pt2->y)));
    return 0;
}
