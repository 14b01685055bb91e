// Station records.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== CTY_data, CTY_locate (cty_read) ====
// One station of a station file.
struct CTY_data {
    char name[21];   // station name, one token without blanks
    char state[3];   // state or province code
    char region[3];  // country or region code; "B_" gives a 'b' before the WMO text
    char id[10];     // call sign; a second character '-' marks no usable call sign
    int prior;       // plot priority: smaller is more important
    char mos;        // '*' with statistical forecast guidance, else ' '
    char ua;         // '*' for an upper-air station, else ' '
    float lat;       // degrees, north positive
    float lon;       // degrees, east positive
    float el;        // elevation in metres; -9999 missing
    int wmo;         // WMO block and station number; 99999 none
    int num;         // a further station number; 0 none
};

// The open station file: the type given to CTY_open.
struct CTY_info {
    int dtype;
};

// A stored station location: the identifier chosen by the id type, the
// plane position under the domain of the store, elevation and priority.
struct CTY_locate {
    char id[11];
    int wmo;
    float x, y;  // map-plane units
    float el;    // metres
    int pr;      // priority
};

// ==== end CTY_data, CTY_locate (cty_read) ====

#include "maps/cty_read.h"
#include "maps/cty_tool.h"
#include "maps/cty_plt.h"
