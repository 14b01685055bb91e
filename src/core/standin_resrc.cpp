// Stand-in until the resource table lands: no resource is set.
#include "core/resrc.h"

char *RES_get(const char *) { return nullptr; }
