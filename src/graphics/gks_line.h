// graphics/gks_line: module interface (filled in as the module lands).
#pragma once

