// display/vect_intern: the one wind-plot state, shared by the arrows and
// barbs (vect_plt.cpp) and the streamline tracing (vect_stream.cpp).
#pragma once

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/vect_plt.h"
#include "zevgks.h"

struct VECT_free_floats {
    void operator()(float *p) const { std::free(p); }
};
using VECT_floats = std::unique_ptr<float[], VECT_free_floats>;

constexpr int VECT_VAR_SLOTS = 60;
constexpr int VECT_FORMAT_LEN = 99;

struct VECT_state {
    int plot_type = MISSING;
    int vect_type = MISSING;
    int type_set = 0;
    float intrvl = MISSING_F;
    float scale = 1;
    float arrow_scale = 1;
    float base = MISSING_F;
    float grid_max = MISSING_F;
    // Barbs count knots: speed_factor turns the grids' speeds into the unit
    // the chart shows (1 for arrows and streamlines), speed_unit names it
    // ("kt", else the grids' own unit, "" when they name none).  grid_max,
    // the colour bands and the cut-offs of the chart are in that unit.
    float speed_factor = 1;
    std::array<char, 32> speed_unit{};
    float min_cut = MISSING_F, max_cut = MISSING_F;
    int xskip = 1, yskip = 1;
    int uvgrid = 1;
    std::array<int, VECT_VAR_SLOTS> vect_types{};
    std::array<float, VECT_VAR_SLOTS> intrvls{};
    std::array<float, VECT_VAR_SLOTS> bases{};
    float vect_size = 0;
    float vert_size = 0;
    VECT_floats grdx, grdy;
    std::array<char, VECT_FORMAT_LEN + 1> format{};
    Glim dis_wind{0, 0, 0, 0};
    int plt_vect = 0;
    std::vector<int> num;
    int numsize = 0;
    int line_color = 0;  // colour of the wind attributes while tracing
    PLT_event_fn callback = nullptr;
    GRD_report *ugrd_ptr = nullptr, *vgrd_ptr = nullptr;
    // The value arrays last turned from grid to earth frame: a pair is
    // turned once, however often it is drawn again (zoom, resize).
    const float *turned_u = nullptr, *turned_v = nullptr;
    // 1 while VECT_plot draws: its set-up then keeps the turned mark of the
    // pair it was handed.
    bool in_plot = false;
};

VECT_state &VECT_st();

// Whether the speed passes the cut-offs of the arrows and barbs: above
// min_cut and below max_cut.
bool VECT_speed_shown(const VECT_state &st, float spd);
// Whether colour bands apply: explicit levels or an interval.
bool VECT_has_bands(const VECT_state &st);
// Applies the band of the speed as line and fill attributes; its colour
// (-1: the speed belongs to no band).
int VECT_band_attrib(float spd);
// The streamline pass of VECT_draw (plot type 23), after the attributes,
// the window and the length are set up.  0, or -1 when the density counts
// cannot be had.
int VECT_draw_stream(GRD_report *ugrid, GRD_report *vgrid, float length, int line_color);
