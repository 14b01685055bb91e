// Sounding records (in zev.h) and the sounding-file and sounding-tool
// interfaces.
#pragma once

#include "zev.h"

#include "upperair/ua_read.h"
#include "upperair/ua_tool.h"
#include "upperair/ua_print.h"
