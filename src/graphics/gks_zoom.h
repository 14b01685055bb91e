// graphics/gks_zoom: module interface (filled in as the module lands).
#pragma once

