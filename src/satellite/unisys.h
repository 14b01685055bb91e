// satellite/unisys: the Unisys satellite image reader.
#pragma once

struct IMG_report;

// Reads the Unisys image `filename` into `image` (after IMG_init): the
// keyword words of its text header (size, description, time, projection,
// scan range), the domain of the resource "grid_domain" when that is set,
// and the raster, whose first bytes (those the header occupies) become 0.
// When the header gives a line resolution and the whole scan range, the
// satellite image grid is set with AREA_set_res.  Pixels a short file does
// not supply are 0.  Returns 0, or -1 on a file that cannot be read or
// whose size cannot be determined (the report then holds no pixels).
int SAT_read_Unisys(const char *filename, IMG_report *image);
