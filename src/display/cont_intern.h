// display/cont_intern: the one contour state, shared by the band table
// (cont.cpp) and the contour settings (cont_set.cpp).
#pragma once

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "zevgks.h"

constexpr int CONT_MAX_BANDS = 256;
constexpr int CONT_LABEL_LEN = 9;     // characters of a level label
constexpr int CONT_FORMAT_LEN = 99;   // characters of the plot format text
constexpr int CONT_NUM_FORM_LEN = 9;  // characters of the grid-value format
constexpr int CONT_VAR_SLOTS = 60;    // variable slots remembered

struct CONT_free_floats {
    void operator()(float *p) const { std::free(p); }
};
using CONT_floats = std::unique_ptr<float[], CONT_free_floats>;

// Everything of the contour state that a copy can take: all of it but the
// projected grid positions it owns.
struct CONT_settings {
    // ---- the band table ----
    // 256 bands and the end mark (colour -2) after the last one.
    std::array<Gattribs, CONT_MAX_BANDS + 1> fill_attrib{};
    // Explicit levels, the entry after the last one -9999; [0] -9999: none.
    std::array<float, CONT_MAX_BANDS + 1> cont_value{};
    std::array<std::array<char, CONT_LABEL_LEN + 1>, CONT_MAX_BANDS> cont_label{};
    int color_num = MISSING;  // bands, the modulus of cyclic numbering
    int num_cont = MISSING;   // levels
    int color_fill_set = 0;   // 1 once a table was built
    int items = 0;            // bands decoded during a build
    int fill_pat = MISSING;   // default fill pattern of contour fills
    // The message naming a level file whose entries gave no band, said only
    // where the plot does not use the file (empty: none to say).
    std::string list_note;

    // ---- the contour settings ----
    int cont_type = MISSING;
    float intrvl = MISSING_F;
    float base = MISSING_F;
    float cbase = MISSING_F;  // origin of cyclic band numbering
    float grid_min = MISSING_F, grid_max = MISSING_F;
    float min_cut = MISSING_F, max_cut = MISSING_F;
    float bar_min = MISSING_F, bar_max = MISSING_F;
    float conlo = MISSING_F, conhi = MISSING_F;
    float scale = 1;
    int dash = 0;
    int label_skip = 2;
    int ext_radius = 2;
    int x_label_space = MISSING, y_label_space = MISSING;
    int over = 0;
    int x_skip = 1, y_skip = 1;
    std::array<char, CONT_FORMAT_LEN + 1> format{};
    std::array<char, CONT_NUM_FORM_LEN + 1> num_form{};
    int max_line_fact = -2;
    int rot_label = 0;
    int mapcon = 0;
    int plt_bar = 0;
    int draw_grid = 0;
    float x_off = 0, y_off = 0;
    std::array<int, CONT_VAR_SLOTS> cont_types{};
    std::array<float, CONT_VAR_SLOTS> intrvls{};
    std::array<int, CONT_VAR_SLOTS> dashs{};
    std::array<float, CONT_VAR_SLOTS> bases{};
    float vert_size = 0;

    // ---- the colour bar ----
    Glim bar_lim{0, 0, 0, 0};  // the last bar drawn, page units
    float bar_inc = 0;         // width of one box; 0 while no bar is shown

    // ---- drawing ----
    int con_off = 0;              // band being drawn
    float offset = 0;             // last seam shift
    float x_min = MISSING_F, x_max = MISSING_F;  // x range of the polygon test
    Gattribs ln_cont_attr{};      // contour line attributes of the drawing

    // ---- the loaded cell and its per-level state ----
    // Corners c0 (i, j), c1 (i+1, j), c2 (i, j+1), c3 (i+1, j+1).
    std::array<float, 4> x{}, y{}, z{};
    // Fraction of sides 0..3, or -1 (on the excluded corner), -2 (none),
    // -3 (flat side).
    std::array<float, 4> dz{};
    // [0..3] crossed sides of the level, -1 after the last; [4..7] the
    // previous level's, -2 while priming.
    std::array<int, 8> cross{};
    int numsides = 0;
    float total = 0, ptotal = 0;
    std::array<Gpt, 14> pt{};
    float cur_level = 0;          // level of the last crossing computation
    float prev_level = 0;         // the one before (lower edge of the band)
    bool trace = false;           // the cell named by "gridloc"

    CONT_settings()
    {
        fill_attrib.fill({0, MISSING_F, MISSING_F, MISSING_F, MISSING, MISSING, MISSING});
        cont_value.fill(MISSING_F);
    }
    bool has_levels() const { return cont_value[0] != MISSING_F; }
};

struct CONT_state : CONT_settings {
    CONT_floats grdx, grdy;  // projected grid positions, owned here
};

// The contour settings lent to a plot drawn over another one (the point
// data of a map list): taken whole when made, put back whole when it goes,
// so that the plot below keeps its bands, levels, type, range and bar, and
// nothing of the plot on top is left behind.
class CONT_lent {
public:
    CONT_lent();
    ~CONT_lent();
    CONT_lent(const CONT_lent &) = delete;
    CONT_lent &operator=(const CONT_lent &) = delete;

private:
    std::unique_ptr<CONT_settings> saved_;
};

// The process's contour state.
CONT_state &CONT_st();

// Lowest and highest level and level count for the value range lo..hi at
// the current interval (positive) and base; used for the data range of a
// grid and for the value range of the colour bar.
void CONT_level_extent(float hi, float lo);

// Largest magnitude of a level, base, cut-off or interval read from user
// text; larger values (and infinite ones) would leave no band to draw.
constexpr double CONT_BIG_VALUE = 1e30;
// The resource `name` read as setting_number reads an item; false when
// it is unset or empty (*out unchanged).
bool CONT_res_number(const char *who, const char *name, double lo, double hi, float def, float *out);
// A "con_base" item without its '>' or '<' as a data value; -9999 after
// the message for a bad one.
float CONT_base_item(const char *who, const char *item);

// Drops a colour list the plot does not use: its explicit levels, every
// level text and its bands, which give way to the ones a plot without a
// list takes (the colour table's fill colours, else the 15 default
// colours), so that lines, fills, labels and bar are the plot's own, and an
// automatic interval counts the same bands.  The interval and the data
// range are left unset for the caller to give.
void CONT_drop_list_levels();

// Says the message of the band table's level file whose entries gave no
// band (the plot does not use the file), once; nothing when there is none.
void CONT_say_list_note();

struct GRD_report;
// Whether the grid can be drawn on the plot domain: on its own domain
// always; on another only when its own domain has a projection that
// places its centre (a grid read without one has no earth positions).
bool CONT_grid_placeable(const GRD_report *grid, const Domain *domain);
