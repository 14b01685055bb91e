// Peer tools the tests make reference values with (cdo, ecCodes tools,
// ncdump/ncgen, GDAL, PROJ, ghostscript, ...).  A test whose tool is not on
// the PATH skips; where the environment sets ZEV_REQUIRE_PEERS (the
// Makefile's test target does, as CI installs every tool) a missing tool
// fails the test instead, naming the tool, so that a green run there means
// every comparison ran.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace peer {

// True when ZEV_REQUIRE_PEERS is set to anything but "" or "0".
inline bool required()
{
    const char *v = std::getenv("ZEV_REQUIRE_PEERS");
    return v && *v && std::string(v) != "0";
}

// True when `name` is an executable file in a folder of the PATH.
inline bool on_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    if (!path || name.empty()) return false;
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// True when the tool can be run; false (the caller skips) when it is not on
// the PATH, and then a failure naming it when the tools are required.
inline bool tool(const std::string &name)
{
    if (on_path(name)) return true;
    if (required())
        ADD_FAILURE() << "peer tool not found on the PATH: " << name
                      << " (ZEV_REQUIRE_PEERS is set: the comparison with it must run)";
    return false;
}

}  // namespace peer
