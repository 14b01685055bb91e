// Stand-in for the resource module: no resources are set.
#include "core/resrc.h"

char *RES_get(const char *) { return nullptr; }
