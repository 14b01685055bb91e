// Maps and plot framework interfaces.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"
#include "gks.h"
#include "zevgks.h"

#include "maps/maptran.h"
#include "maps/map.h"
#include "maps/map_plot.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "maps/plt_tool.h"
#include "maps/windbarb.h"
#include "maps/wx_symb.h"
