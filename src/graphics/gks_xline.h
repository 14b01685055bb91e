// graphics/gks_xline: exclusive-or lines and rectangles for rubber-banding,
// drawn in pixels with the line context.  Kept apart from gks_line.h: these
// take Xlib's point type, and only the modules that draw on the X window
// include Xlib.
#pragma once

#include <X11/Xlib.h>

#include "gks.h"

// One line, and the outline of the rectangle spanned by two corners in any
// order, in pixels on `window` with the line context; 0.
int gxline(Window window, XPoint *pt1, XPoint *pt2);
int gxrect(Window window, XPoint *pt1, XPoint *pt2);
