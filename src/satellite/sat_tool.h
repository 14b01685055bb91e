// satellite/sat_tool: the satellite display's settings taken from resources.
#pragma once


struct IMG_report;
struct MC_area;

// stand-in declarations (owner module not built yet)
int AREA_calc_domain(IMG_report *image, MC_area *area);
int GVAR_calc_domain(IMG_report *image);
#include "zev.h"

// Chooses the input type (global flag 14: 50 package image, 51 McIDAS AREA,
// 53/54 GINI, 55 Unisys, 59 GeoTIFF, 60 LRIT) and the file-name convention
// from the resources "input" and "in_file".  Returns 0.
int SAT_in_file();

// The base date of the file sequence becomes *datim, or the date of the
// current file name when datim is NULL.  Returns 0.
int SAT_set_date(Date *datim);

// stand-in declarations (owner module not built yet)
int SAT_plot(Domain *domain);
