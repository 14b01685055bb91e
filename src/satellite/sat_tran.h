// satellite/sat_tran: module interface (filled in as the module lands).
#pragma once


struct MC_area;

// stand-in declarations (owner module not built yet)
int AREA_init(MC_area *area);
