// graphics/gks_ps: module interface (filled in as the module lands).
#pragma once

