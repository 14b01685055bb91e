// satellite/nav_goes: spin-scan navigation of the GOES "GOES" block, the
// part of sat_tran that holds the orbit and scan model.  Used only inside
// the satellite navigation; callers go through AREA_init and AREA_tran.
#pragma once

#include "mcidas.h"

// Installs the spin-scan navigation of `blk` and computes its derived
// constants.  Returns 0, or -1 when the block cannot be navigated (fewer
// than two lines or elements, no spin period, no orbit); then nothing is
// installed.
int goes_install(const MC_nav_goes &blk);

// Drops the installed spin-scan navigation.
void goes_reset();

// AREA_tran with the spin-scan navigation (types 1, 2 and 3).
int goes_tran(int type, float *lat, float *lon, float *lin, float *ele);
