// Peer tools the tests make reference values with (cdo, ecCodes tools,
// ncdump/ncgen, GDAL, PROJ, ghostscript, ...) and the Python modules their
// scripts import (contourpy, PIL).  A test whose tool is not on the PATH
// skips; where the environment sets ZEV_REQUIRE_PEERS (the Makefile's test
// target does, as CI installs every tool) a missing tool fails the test
// instead, naming the tool, so that a green run there means every
// comparison ran.  Every test checks its tools here and nowhere else:
// tests/scripts/peer_tool_missing_test.sh finds probes made outside.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char **environ;

namespace peer {

// True when ZEV_REQUIRE_PEERS is set to anything but "" or "0".
inline bool required()
{
    const char *v = std::getenv("ZEV_REQUIRE_PEERS");
    return v && *v && std::string(v) != "0";
}

// The Python the reference scripts run with: the system's, where the
// Debian packages of the modules (python3-contourpy, python3-pil) install.
inline constexpr const char *kPython = "/usr/bin/python3";

// True when `name` is an executable file in a folder of the PATH (or, for
// a name with a '/', is itself an executable file: the tests that run a
// tool by its full path check that path).
inline bool on_path(const std::string &name)
{
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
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

// Records that a required tool is missing as a fatal failure: a fixture
// whose SetUp then skips leaves the test body unrun, where after a
// non-fatal failure the skip would not count and the body would run on
// without its tool.  The helpers return rather than leave the caller.
inline void report_missing(const std::string &text)
{
    GTEST_MESSAGE_(text.c_str(), ::testing::TestPartResult::kFatalFailure);
}

// True when the tool can be run; false (the caller skips) when it is not on
// the PATH, and then a failure naming it when the tools are required.
inline bool tool(const std::string &name)
{
    if (on_path(name)) return true;
    if (required())
        report_missing("peer tool not found on the PATH: " + name +
                       " (ZEV_REQUIRE_PEERS is set: the comparison with it must run)");
    return false;
}

// True when kPython imports `module`; false (the caller skips) when it
// cannot, and then a failure naming the module when the tools are
// required.  The module's name goes to Python as an argument, not as code.
inline bool python_module(const std::string &module)
{
    bool ok = false;
    if (!module.empty() && on_path(kPython)) {
        posix_spawn_file_actions_t quiet;
        if (posix_spawn_file_actions_init(&quiet) == 0) {
            if (posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0) == 0) {
                std::string python = kPython, opt = "-c",
                            code = "import importlib, sys; importlib.import_module(sys.argv[1])", arg = module;
                char *argv[] = {python.data(), opt.data(), code.data(), arg.data(), nullptr};
                pid_t pid = 0;
                int status = 0;
                if (posix_spawn(&pid, kPython, &quiet, nullptr, argv, environ) == 0 &&
                    waitpid(pid, &status, 0) == pid)
                    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            posix_spawn_file_actions_destroy(&quiet);
        }
    }
    if (ok) return true;
    if (required())
        report_missing("peer Python module not found: " + module + " (" + kPython +
                       " cannot import it; ZEV_REQUIRE_PEERS is set: the comparison with it must run)");
    return false;
}

}  // namespace peer
