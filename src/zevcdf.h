// The netCDF access layer of the sounding files.
#pragma once

#include "zev.h"

#include "gridfile/cdf.h"
