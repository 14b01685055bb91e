// graphics/gks_colr: module interface (filled in as the module lands).
#pragma once

