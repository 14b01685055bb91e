// Stand-in for the analysis of a point-data file onto a grid until it is
// built: records each request (the entry and the label switch) instead of
// analysing and drawing the file.
#include <string>
#include <utility>
#include <vector>

#include "display/raw_plt.h"

std::vector<std::pair<std::string, int>> &RAW_grid_file_calls()
{
    static std::vector<std::pair<std::string, int>> calls;
    return calls;
}

int RAW_grid_file(char *file, int label)
{
    RAW_grid_file_calls().emplace_back(file ? file : "", label);
    return 0;
}
