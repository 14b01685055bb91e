// Test hook of the drawable-mode stand-in (owner module not built yet).
#pragma once

#include <vector>

// The modes given to gset_pix_mode, in order.
std::vector<int> &GKS_standin_pix_modes();
