// upperair/thm_intern: the analysis state shared by the files of thm_tool
// (driver and indices, tables, point-data tables).  Not for other modules.
#pragma once

#include <vector>

#include "zevupa.h"

namespace thm_intern {

constexpr float KELVIN = 273.15f;
// Knots to m/s and back.
constexpr float MS_PER_KT = 0.5144f;
constexpr float KT_PER_MS = 1.944f;

inline bool present(float v) { return v != MISSING_F; }
inline float kelvin(float t) { return present(t) ? t + KELVIN : MISSING_F; }
// a * f, missing when a is.
inline float scaled(float a, float f) { return present(a) ? a * f : MISSING_F; }

struct State {
    // The state's own buffers, THERM_MAX_LEVELS each once allocated.
    std::vector<UPA_level> sm_buf, wm_buf;
    UPA_level *sm = nullptr;  // merged temperature sounding (own buffer or the caller's)
    int sm_num = 0;
    UPA_level *wm = nullptr;  // merged wind sounding
    int wm_num = 0;
    UPA_level sfc, trop, mwnd, par;
    // The parcel a par item asks for: its pressure, and the temperature and
    // dewpoint only where the item gives them.  par becomes the starting
    // level of each analysis; this stays the request for the next one.
    UPA_level par_given;
    int par_type = 2;         // 1 surface, 2 mixed layer, 3 maximum temperature, 5 given level
    float par_thick = 100;    // mb
    char id[20] = "";
    Date file_date;
    WIND mean6;               // 0-6000 m mean wind (knots)
    WIND storm;               // storm motion (knots)
    THERM_values values;

    State();
};

State &state();

// Makes sm and wm point at buffers of THERM_MAX_LEVELS levels: the state's
// own where none is installed, and the own wind buffer where the wind
// sounding would share the temperature sounding's array (a table read
// without winds installs one array as both), so that one is never merged
// or read over the other.
void own_buffers();

// Height (m) of the temperature sounding at pressure p, missing when it
// cannot be interpolated.
float height_at(float p);

}  // namespace thm_intern
