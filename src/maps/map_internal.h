// State of the map-list module that its outline reader and its lat/lon
// lines share.
#pragma once

// Nonzero while the current map item draws filled polygons.
int map_get_fill();
// Spacings (degrees) of the intersection crosses and of the extra labels;
// 0 when off.
int map_get_dot();
int map_get_extra();
// True while MAP_reserve_labels runs: the lat/lon lines keep the places
// of their labels and draw nothing.
bool map_reserving();
