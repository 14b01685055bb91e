// Stand-in for the plotting layer until it lands; its drawing calls are
// recorded for the tests (graphics/standin_graphics.h), which also hold the
// recorder the other graphics stand-ins share.
#include "graphics/gks_tool.h"
#include "graphics/standin_graphics.h"

#include "zevgks.h"

namespace {
struct State {
    std::vector<STANDIN_call> calls;
    Glim view = {0, 1, 0, 0.8f};
};
State st;
}  // namespace

void STANDIN_record(const char *name, std::vector<float> args) { st.calls.push_back({name, std::move(args)}); }

const std::vector<STANDIN_call> &STANDIN_graphics_calls() { return st.calls; }

void STANDIN_graphics_reset()
{
    st = State();
    STANDIN_set_num_fill(0);
    STANDIN_set_colorPS(0);
    STANDIN_clear_added_colors();
}

void STANDIN_set_view_size(Glim view) { st.view = view; }

void GPH_trans(int trans) { STANDIN_record("GPH_trans", {static_cast<float>(trans)}); }

int GPH_get_view_size(Glim *limit)
{
    if (limit) *limit = st.view;
    return 0;
}

int GPH_line_attr(Gattribs *attrib)
{
    STANDIN_record("GPH_line_attr", {attrib ? static_cast<float>(attrib->color) : -1.0f});
    return 0;
}

int GPH_line(float x1, float y1, float x2, float y2)
{
    STANDIN_record("GPH_line", {x1, y1, x2, y2});
    return 0;
}

int GPH_border(Glim *limit)
{
    if (limit) STANDIN_record("GPH_border", {limit->x_min, limit->x_max, limit->y_min, limit->y_max});
    return 0;
}

