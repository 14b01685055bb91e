// maps/map_plot: the map plotting program's loop: a map or diagram with
// the entries of the data list (point-data files, metafiles, labels, texts,
// markers, range rings and map passes), stations, colour bar and labels.
#pragma once

#include "zev.h"

// Draws the whole plot for `domain`.  The first call opens the plot (view
// offsets and aspect of the diagrams), registers MAP_callback and itself as
// the zoom and resize function, and closes the plot at the end, which holds
// the window; a call while the plot is open (zoom, resize) starts a new page
// and leaves the plot open.  The data list is the resource "filename":
// "ul:" ... "lr:" label templates, "xy:X:Y:TEXT", "text:LAT:LON:TEXT",
// "mark:LAT:LON:MARKER", "range:LAT:LON:NM" (nautical miles), "map" (the
// unmarked map-list items), anything else a data file along "raw_path".
// An entry whose numbers cannot be read draws nothing.  0.
int MAP_plot(Domain *domain);

// The window's event function of the map plot: the event goes to the
// read-out, the zoom and the resize handlers in that order; `type` is not
// used.
void MAP_callback(int type, char *str, float x, float y);
