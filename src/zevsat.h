// Satellite imagery interfaces.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"
#include "zevimg.h"

#include "satellite/sat_tool.h"
#include "satellite/sat_tran.h"
#include "satellite/sat_read.h"
#include "satellite/lrit.h"
#include "satellite/gini.h"
#include "satellite/geotiff.h"
#include "satellite/unisys.h"
#include "satellite/dither.h"
