// Resource identifiers (res_type) that programs list at start.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== res_type (resrc) ====

// ==== end res_type (resrc) ====

