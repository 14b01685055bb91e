// McIDAS AREA directory and navigation records.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== AREA directory (sat_read) ====

// ==== end AREA directory (sat_read) ====

// ==== navigation blocks (sat_tran) ====

// ==== end navigation blocks (sat_tran) ====

