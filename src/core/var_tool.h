// core/var_tool: module interface (filled in as the module lands).
#pragma once

