// Stand-in for the point-data plot until the field display lands: records
// the requests instead of reading and plotting the files.
#include "display/raw_plt.h"

#include "display/standin_raw_plt.h"

namespace {
std::vector<RAWstandinCall> calls;
}  // namespace

std::vector<RAWstandinCall> &RAW_standin_calls() { return calls; }

int RAW_plot_file(const char *file, int label)
{
    calls.push_back({file ? file : "", label});
    return 0;
}
