// satellite/sat_tool: module interface (filled in as the module lands).
#pragma once


struct IMG_report;
struct MC_area;

// stand-in declarations (owner module not built yet)
int AREA_calc_domain(IMG_report *image, MC_area *area);
int GVAR_calc_domain(IMG_report *image);
