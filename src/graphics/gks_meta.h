// graphics/gks_meta: module interface (filled in as the module lands).
#pragma once

