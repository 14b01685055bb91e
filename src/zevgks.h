// Attribute bundles and device rectangles of the graphics kernel.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "gks.h"

// ==== Gattribs, Grectangle (colors) ====

// ==== end Gattribs, Grectangle (colors) ====

