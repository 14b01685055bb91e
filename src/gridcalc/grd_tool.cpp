// Grid calculator: function-name lookups.
#include "gridcalc/grd_tool.h"

#include <cstring>
#include <string_view>

namespace {
// The text of `str` before its first '-'.
std::string_view head_of(const char *str)
{
    if (!str) return {};
    const char *dash = std::strchr(str, '-');
    return dash ? std::string_view(str, static_cast<size_t>(dash - str)) : std::string_view(str);
}

constexpr const char *grid_funcs[] = {
    "copy",  "max",    "min",    "add",    "sum",    "avg",     "interp", "sub",   "thick", "mul",    "mod",
    "sqrt",  "pow",    "exp",    "log",    "log10",  "abs",     "div",    "sin",   "cos",   "tan",    "asin",
    "acos",  "atan",   "atan2",  "dx",     "dy",     "dewp",    "rhum",   "wetblb", "show", "wchill", "wchill2",
    "heat",  "theta",  "thetae", "vtemp",  "thetav", "vapor",   "shum",   "mixrat", "wspd", "spd",    "mag",
    "wdir",  "dir",    "dot",    "cross",  "ugeos",  "vgeos",   "uq",     "vq",    "lapl",  "conv",   "diverg",
    "def1",  "def2",   "vconv",  "rvort",  "avort",  "adv"};
}  // namespace

int GRD_is_vect_func(const char *str)
{
    std::string_view h = head_of(str);
    return (h == "grad" || h == "vdiff") ? 1 : 0;
}

int GRD_is_math_func(const char *str)
{
    std::string_view h = head_of(str);
    if (h.empty()) return 0;
    if (h == "wind") return 20;
    if (h == "vect") return 21;
    if (h == "stream" || h == "strm") return 23;
    for (const char *f : grid_funcs)
        if (h == f) return 10;
    return 0;
}
