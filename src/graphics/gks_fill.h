// graphics/gks_fill: module interface (filled in as the module lands).
#pragma once

