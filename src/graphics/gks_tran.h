// graphics/gks_tran: module interface (filled in as the module lands).
#pragma once

#include "gks.h"
struct Grectangle;

// stand-in declarations (owner module not built yet)
// Selects normalisation transformation 0..5; -1 otherwise.
int gsel_norm_tran(Gint tran_num);
// The current viewport in device units (left unchanged without a device).
int gget_gviewport(Grectangle *clip_rect);
// end stand-in declarations
