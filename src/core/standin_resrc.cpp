// Stand-in for the resource list until the resource module lands.
#include "core/resrc.h"

#include <map>
#include <string>

namespace {
std::map<std::string, std::string> res;
}

const char *RES_get(const char *name)
{
    auto it = name ? res.find(name) : res.end();
    return it == res.end() ? nullptr : it->second.c_str();
}

int RES_put(const char *name, const char *value)
{
    if (name) res[name] = value ? value : "";
    return 0;
}
