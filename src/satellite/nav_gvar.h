// satellite/nav_gvar: the GVAR navigation of the three-axis-stabilised
// GOES imager and sounder, the part of sat_tran that holds its orbit and
// attitude model.  Callers outside the navigation go through AREA_init,
// AREA_tran, GVAR_read and the functions of sat_tran.h.
#pragma once

#include "mcidas.h"

// Installs the "GVAR" block `blk` (the image grid is the caller's): the
// orbit and attitude set, the instrument and its nadir bounds, and the
// model at the image time.  Returns 0, or -1 when the block names neither
// the imager nor the sounder; then nothing is changed.
int gvar_install(const MC_nav_gvar &blk);

// Installs a decoded orbit and attitude set for its instrument `imgsnd`
// (0 or 1) with the series applied (imc 1) or not (imc 0) and evaluates the
// model.  The instrument table is the caller's (set_gvar_con).
void gvar_install_record(const gvar_navigate &nav, int imc);

// Drops the installed set: a zero set for the imager with the default
// instrument table, evaluated, as at program start.
void gvar_reset();

// AREA_tran with the GVAR navigation (types 1, 2 and 3); always 0.
int gvar_tran(int type, float *lat, float *lon, float *lin, float *ele);

// Makes GVAR the navigation AREA_tran uses (defined by sat_tran).
void area_select_gvar();
