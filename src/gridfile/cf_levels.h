// The levels of the vertical axes of foreign (CF) netCDF files: how the
// values of a level coordinate become the package's level types and
// levels, with the file's value kept for the label where the level's
// number stands in for it.
#pragma once

#include <string>
#include <vector>

namespace grd_cdf {

// Level type and level of each index of a level dimension, and the file's
// value where the label shows it beside the level ("" where the level
// itself names it).
struct CfLevels {
    std::vector<int> ltypes, levels;
    std::vector<std::string> notes;
};

// The levels of the `n` indices of level dimension `dim`, whose coordinate
// variable is `coord` (-1 when it has none); `legacy` for a level
// dimension of the older model files ("level", "plevl").
CfLevels cf_levels(int fd, int coord, int dim, long n, bool legacy);

}  // namespace grd_cdf
