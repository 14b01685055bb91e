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

// ---- Colour enhancement and colour bar (sat_enhance.cpp) ----
//
// An enhancement is an ordered list of colour entries (at most 256), each
// starting at a break value (the first pixel value drawn with it) and
// optionally dithered between two colours.  It comes from the resource
// "color_fill" (entries, or the name of an enhancement file along
// "file_path"), else from the colour table's fill colours, else from 16
// shades of colours 0 to 15.

// Builds the enhancement and the 256-entry pixel tables for the next frame.
// An enhancement file that cannot be opened is reported and leaves the
// previous enhancement in force.  Returns 0.
int SAT_color_setup();
// Decodes one colour entry into entry *ind and advances *ind past the
// entries it made: "c1-c2" a run of shades, "value:colour" or
// "cTEMP:colour" (TEMP in degrees C) a break, "colour%Lcolour2" a dithered
// colour with level character L, or a plain colour.  The separators ':', '-'
// and '%' in `str` are overwritten with string ends.  Entries past the 256th
// are ignored.  Returns 0.
int SAT_decode_colors(char *str, int *ind);
// Replaces every pixel value of an 8-bit image by its colour index (through
// the tables of the last SAT_color_setup, dithers and the "fill" pattern)
// and gives the report a copy of the whole colour table (heap, malloc; the
// previous table is freed).  Other depths keep their pixels.  Returns 0, or
// -1 when memory runs out.
int SAT_color_image(IMG_report *image);
// Draws the enhancement as a bar below the plot, in page units; `flag` 1
// adds temperature ticks every 10 degrees C.  Returns 0, or -1 without
// drawing when there is less than 0.01 of room below the plot.
int SAT_color_bar(int flag);
// Pixel value (0 to 255) of the temperature `temp` (degrees C) for the
// calibration of the last image read (SAT_get_imager_source); 0 for images
// without a known calibration; -9999 for a missing temperature.
int SAT_ir_ind(float temp);
// Temperature in degrees C of the pixel value `val`; -9999.0 where the
// calibration has no temperature (missing value, Unisys values 252 and up).
float SAT_ind_ir(int val);
// Fill pattern (Gfill_style_ind) laid over every coloured image: pixels
// where the pattern is off become black; 0 none (the start value).
// Returns 0.
int SAT_set_fill(int pat);

// stand-in declarations (owner module not built yet)
int SAT_plot(Domain *domain);
