// core/files: module interface (filled in as the module lands).
#pragma once

#include "zev.h"

// stand-in declarations (owner module not built yet)
// Copies the user's time specification into `datim`.
int FILE_get_time(Date *datim);
