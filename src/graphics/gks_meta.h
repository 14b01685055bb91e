// graphics/gks_meta: module interface (filled in as the module lands).
#pragma once

#include <string>
#include <vector>

// stand-in declarations (owner module not built yet)
int gread_metafile(const char *filename);
// Test hook of the stand-in: the metafiles asked to be replayed.
std::vector<std::string> &gstandin_metafiles();
