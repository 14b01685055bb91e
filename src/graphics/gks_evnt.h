// graphics/gks_evnt: module interface (filled in as the module lands).
#pragma once

