// graphics/colors: module interface (filled in as the module lands).
#pragma once

#include "gks.h"

struct Gattribs;

// stand-in declarations (owner module not built yet)
int CLR_get_ind(const char *name);
int CLR_get_rgb(int ind, float *red, float *grn, float *blu);
int CLR_get_num();
int CLR_get_num_fill();
int ATTRIB_init(Gattribs *attrib);
int ATTRIB_parse(const char *str, Gattribs *attrib);
int ATTRIB_get(const char *resrc, const char *def, Gattribs *attrib);
