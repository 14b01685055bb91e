// Stand-ins for the resource table: a plain name -> value store that tests
// fill through RES_put.
#include "core/resrc.h"
#include "core/string.h"
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {
std::map<std::string, std::optional<std::string>> &table()
{
    static std::map<std::string, std::optional<std::string>> t;
    return t;
}
std::string empty_text;
}  // namespace

char *RES_get(const char *name)
{
    if (!name) return nullptr;
    auto it = table().find(name);
    if (it == table().end()) return nullptr;
    if (!it->second) {
        empty_text.clear();
        return empty_text.data();
    }
    return it->second->data();
}

int RES_getvals(const char *name, int *paramc, char ***paramv)
{
    *paramc = 0;
    *paramv = nullptr;
    const char *v = RES_get(name);
    if (!v || !*v) return 0;
    parse_string(v, std::strchr(v, '\n') ? '\n' : ',', paramc, paramv);
    return *paramc;
}

int RES_put(const char *name, const char *value)
{
    if (!name) return 0;
    if (value)
        table()[name] = std::string(value);
    else
        table()[name] = std::nullopt;
    return 0;
}
