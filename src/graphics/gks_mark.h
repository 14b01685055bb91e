// graphics/gks_mark: module interface (filled in as the module lands).
#pragma once

