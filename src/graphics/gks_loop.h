// graphics/gks_loop: module interface (filled in as the module lands).
#pragma once

