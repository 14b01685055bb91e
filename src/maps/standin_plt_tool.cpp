// Stand-in for the plot driver's message and viewport accessors until the
// plot driver lands: the message goes to the workstation, the viewport is
// that of the plot panel (transformation 2).
#include "maps/plt_tool.h"

#include <cstdarg>
#include <cstdio>
#include "graphics/gks_tool.h"

int PLT_mess(const char *format, ...)
{
    char text[80];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    gmessage(1, text);
    return 0;
}

int PLT_get_view(Glim *view)
{
    GPH_get_view(2, view);
    return 0;
}
