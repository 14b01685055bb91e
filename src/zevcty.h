// Station records.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== CTY_data, CTY_locate (cty_read) ====

// ==== end CTY_data, CTY_locate (cty_read) ====

#include "maps/cty_read.h"
#include "maps/cty_tool.h"
#include "maps/cty_plt.h"
