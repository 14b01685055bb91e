// Loop-window message records.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== messages (mqueue) ====

// ==== end messages (mqueue) ====

