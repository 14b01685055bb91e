// graphics/gks_x11: module interface (filled in as the module lands).
#pragma once

