// core/region: module interface (filled in as the module lands).
#pragma once

#include "zev.h"

// stand-in declarations (owner module not built yet)
int DOM_init(Domain *domain);
int DOM_decode(const char *str, Domain *domain);
