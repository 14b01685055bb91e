// graphics/gks_text: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

// stand-in declarations (owner module not built yet)
int greset_text();
int ginit_text(Gint type);
int gsetup_fonts();
// end stand-in declarations
