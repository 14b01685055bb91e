// Grid records and the grid-file and grid-calculator interfaces.
#pragma once

#include "zev.h"

#include "gridcalc/grd_tool.h"
