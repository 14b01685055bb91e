// graphics/colors: module interface (filled in as the module lands).
#pragma once

#include "gks.h"
#include "zevgks.h"

// stand-in declarations (owner module not built yet)
Gint CLR_get_ind(const char *name);
int ATTRIB_init(Gattribs *attrib);
int ATTRIB_parse(const char *str, Gattribs *attrib);
int ATTRIB_get(const char *resrc, const char *def, Gattribs *attrib);
