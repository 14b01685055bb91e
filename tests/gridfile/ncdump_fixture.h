// The netCDF library's own dump tool as the peer of the tests that write
// netCDF files: its presence, its output and the numbers of one variable.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include "../support/peer_tool.h"

namespace ncdump {

inline bool available() { return peer::tool("ncdump"); }

// Output of a shell command, "" when it fails.
inline std::string run(const std::string &cmd)
{
    FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return pclose(p) == 0 ? out : std::string();
}

// The numbers of "name = ... ;" in the data part of ncdump output, "_" (an
// unwritten value) as -9999.  Floats are exact only when dumped with
// "-p 9,17".
inline std::vector<double> values(const std::string &dump, const std::string &name)
{
    std::vector<double> v;
    const size_t data = dump.find("data:");
    size_t at = dump.find(" " + name + " =", data);
    if (data == std::string::npos || at == std::string::npos) return v;
    at = dump.find('=', at) + 1;
    std::string body = dump.substr(at, dump.find(';', at) - at);
    for (char &c : body)
        if (c == ',') c = ' ';
    std::istringstream in(body);
    std::string w;
    while (in >> w) v.push_back(w == "_" ? -9999.0 : std::strtod(w.c_str(), nullptr));
    return v;
}

// "v, v, ..." of `v` with all the digits of a float, for the data part of
// a CDL text that ncgen makes a file of.
inline std::string cdl_list(const std::vector<double> &v)
{
    std::string s;
    char buf[40];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%.9g", i ? ", " : "", v[i]);
        s += buf;
    }
    return s;
}

}  // namespace ncdump
