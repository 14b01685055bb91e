// Stand-in for the plot driver's viewport, work type and message until it
// lands: the message goes to the workstation and is kept for the tests.
#include "maps/plt_tool.h"

#include <cstdarg>
#include <cstdio>
#include "graphics/gks_tool.h"
#include "maps/standin_plt_tool.h"

namespace {
Glim plot_view = {0.05f, 0.95f, 0.1f, 0.7f};
int work_type = 1;
std::vector<std::string> plot_messages;
float view_offset = 0.0f;
}  // namespace

void STANDIN_set_plot_view(Glim view) { plot_view = view; }

void STANDIN_set_work_type(int type) { work_type = type; }

std::vector<std::string> &STANDIN_plot_messages() { return plot_messages; }
void STANDIN_set_view_offset(float val) { view_offset = val; }

int PLT_get_view(Glim *view)
{
    if (view) *view = plot_view;
    return 0;
}

int PLT_get_work_type() { return work_type; }

int PLT_mess(const char *format, ...)
{
    char text[80];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    plot_messages.emplace_back(text);
    gmessage(1, text);
    return 0;
}
float PLT_get_view_offset() { return view_offset; }
