// Stand-in for the plot driver's viewport and work type until it lands.
#include "maps/plt_tool.h"
#include "maps/standin_plt_tool.h"

namespace {
Glim plot_view = {0.05f, 0.95f, 0.1f, 0.7f};
int work_type = 1;
float view_offset = 0.0f;
}  // namespace

void STANDIN_set_plot_view(Glim view) { plot_view = view; }

void STANDIN_set_work_type(int type) { work_type = type; }

void STANDIN_set_view_offset(float val) { view_offset = val; }

int PLT_get_view(Glim *view)
{
    if (view) *view = plot_view;
    return 0;
}

int PLT_get_work_type() { return work_type; }

float PLT_get_view_offset() { return view_offset; }
