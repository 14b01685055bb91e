// graphics/gks_hpgl: module interface (filled in as the module lands).
#pragma once

