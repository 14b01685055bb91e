// maps/map: map lists and map passes, map outline database files, and
// latitude/longitude lines.
//
// A map list is a ','-separated list of items (map outline files, lat/lon
// lines, overlay images, metafiles, point-data files, "fi:" list files),
// each optionally marked for a pass, guarded by the map size and grouped in
// region blocks.  Drawing is in plane units through transformation 2.
#pragma once

#include <cstdio>
#include "gks.h"
#include "zev.h"

// Pass bits of MAP_draw: which marked items a pass draws.
enum MAP_draw_pass {
    MAP_PASS_MINUS = 1,  // items marked '-' (before the data)
    MAP_PASS_PLUS = 2,   // items marked '+' (after the data)
    MAP_PASS_PLAIN = 4,  // unmarked items
};

// Installs *domain as the current projection, makes its plane window the
// window of transformation 2 and selects that transformation.  0, or -1
// for a NULL domain.
int MAP_setup(Domain *domain);

// The window of transformation 2 into *wind; 0.
int MAP_get_window(Glim *wind);
// Height and width of that window (plane units: 100 km on maps).
float MAP_get_vert();
float MAP_get_hor();

// Draws the items of the map list that belong to pass `flag` (MAP_draw_pass
// bits), then the plot parameter's lat/lon lines when set.  Nothing when the
// "map" draw switch is off.  0.
int MAP_draw(int flag);

// Keeps the places of the lat/lon labels that MAP_draw will draw after the
// data (the unmarked and '+' "lalo" items of the map list and the plot
// parameter's lines), so that the data's line labels leave them free
// (PLT_reserve_label); draws nothing, and leaves the kernel's
// transformation and attributes as they were.  Nothing when the "map" draw
// switch is off.  0.
int MAP_reserve_labels();

// Draws one map-list item when it belongs to the current pass and passes its
// guards.  0 when drawn (or read with colour -1), -1 when skipped, a region
// block, or its map file was not found.
int MAP_process(const char *str);

// Filled contours are drawn: map outlines then default to "color_cmap"; 0.
int MAP_fill_cont(int value);

// Lat/lon line spacings and the cross and extra-label spacings of the plot
// parameter "lalo"; negative cross or label spacings count as off.  0.
int MAP_latlon(float lat, float lon, int dt, int ex);
int MAP_get_latlon(float *lat, float *lon);
// The cross and extra-label spacings of "lalo" (0 when off); 0.
int MAP_get_latlon_marks(int *dt, int *ex);

// Replaces the map list (at most 249 characters kept); 0.
int MAP_file(const char *file);
// Sets the default attribute text of map-file items (at most 39); 0.
int MAP_set_format(const char *str);

// Draws the map outline file open in map_file (text or big-endian binary
// records) under the current projection with the current line attributes,
// as filled polygons when the current map item asked for a fill.  1 without
// reading when the projection is not a map (ids 1 to 9); 0 after a record
// of count 0; -1 when the file ends without one (all before it is drawn).
int MAP_map(FILE *map_file);

// Draws lat/lon lines every dlat and dlon degrees (diagrams: lines of the
// two data values) with their labels.  0 after a map graticule, -1 after a
// diagram grid or when a spacing is missing, zero or (on maps) negative.
int MAP_lines(float dlat, float dlon);

// Draws a circle of rad km around plane point (x, y); 0.
int MAP_draw_circle(float x, float y, float rad);

// Test seam: puts the map-list state back as at program load.
void MAP_reset_lists();
