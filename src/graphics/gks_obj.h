// graphics/gks_obj: module interface (filled in as the module lands).
#pragma once

