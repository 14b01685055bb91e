// Station database files.  The database reader is not built yet: no
// station is ever found.
#include "maps/cty_read.h"

int CTY_get_loc(const char *, const char *, float *, float *) { return 0; }
