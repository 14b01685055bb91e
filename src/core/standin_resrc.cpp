// Stand-in for the resource list: names and values in order of arrival.
// A replaced value is kept, so pointers handed out earlier stay valid.
#include "zev.h"

#include <deque>
#include <string>
#include <utility>

namespace {
std::deque<std::pair<std::string, std::deque<std::string>>> nodes;
}

int RES_put(const char *name, const char *value)
{
    if (!name) return 0;
    for (auto &n : nodes)
        if (n.first == name) {
            n.second.emplace_back(value ? value : "");
            return 0;
        }
    nodes.emplace_back(name, std::deque<std::string>{value ? value : ""});
    return 0;
}

int RES_list()
{
    for (const auto &n : nodes)
        if (n.second.back().empty())
            MESS_print(8, "%s:\n", n.first.c_str());
        else
            MESS_print(8, "%s: %s\n", n.first.c_str(), n.second.back().c_str());
    return 0;
}
