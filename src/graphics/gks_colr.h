// graphics/gks_colr: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// The X pixel of colour index `ind` (-1: the background, index 256).
int gget_color_ind(int ind);
// end stand-in declarations
