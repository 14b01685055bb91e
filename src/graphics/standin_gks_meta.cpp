// Stand-in for the metafile replay until the kernel lands: records the
// names instead of replaying the files.
#include "graphics/gks_meta.h"

namespace {
std::vector<std::string> metafiles;
}  // namespace

std::vector<std::string> &gstandin_metafiles() { return metafiles; }

int gread_metafile(const char *filename)
{
    metafiles.emplace_back(filename ? filename : "");
    return 0;
}
