// Stand-in for the plot driver's border, full-page label switch, messages
// and dump request until the driver lands.
#include "maps/plt_tool.h"

#include <cstdarg>
#include <cstdio>

#include "maps/standin5_notes.h"

namespace {
int border = 1;
int full_lab = 0;
}  // namespace

int PLT_mess(const char *format, ...)
{
    char text[80];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    standin5_note("PLT_mess(%s)", text);
    return 0;
}

int PLT_border(int val)
{
    border = val;
    return 0;
}

int PLT_get_border() { return border; }

int PLT_set_full_lab(int val)
{
    full_lab = val;
    return 0;
}

int PLT_get_full_lab() { return full_lab; }

int PLT_set_dump(int type, const char *filename)
{
    standin5_note("PLT_set_dump(%d,%s)", type, filename ? filename : "(null)");
    return 0;
}
