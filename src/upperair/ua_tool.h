// upperair/ua_tool: the sounding record initialisers and the sounding
// tools: one open sounding file with its date and label, the station counter
// and search, the station and level prompts and the vertical level menu.
#pragma once

#include "zev.h"

struct WIND;      // upperair/ua_calc.h
struct RAW_data;  // zevraw.h

// Empties `id` and `area`, sets wmo, lat, lon, elev and time missing, the
// three counts to 0 and every field of all mandatory, significant and wind
// entries to -9999.0.  `type` is left as it was.  0, or -1 for NULL.
int UPA_initialize(UPA_report *report);
// Sets all six fields of `lev` to -9999.0.  0, or -1 for NULL.
int UPA_level_init(UPA_level *lev);

// ==== sounding tools ====

// Rows of the vertical level menu (the last one only ends the list).
constexpr int UPA_LEV_MENU_ROWS = 40;
// The vertical level menu: at start the built-in rows "back", "sl", "sfc",
// 1000 to 10 mb, "trop", "wind" and "snd", shown in column 0; replaced by the
// rows of the level menu file each time it is read.
extern MENU_item lev_menu[UPA_LEV_MENU_ROWS];
// The menu column (MENU_item disp index) the level prompt shows (0).
extern int lev_menu_type;

// Selects the input naming convention "upa_cvt" and sets flag 14 to 20
// (upper air); then each word of the resource "in_file": "upa" (any case)
// the same again, any other word the convention of that name.  0.
int UPA_in_file();
// The date of the current file: *datim, or for NULL the date of the last
// file name built (FILE_get_date).  0.
int UPA_set_date(Date *datim);
// Copies the date of the current file into *datim (when not NULL).  0.
int UPA_get_date(Date *datim);
// The date label of the open file becomes `str` (at most 39 characters).  0.
int UPA_set_datim(const char *str);
// The date label of the open file.
char *UPA_get_datim();
// Opens the sounding file `filename` for reading, detecting its form (a
// file still open is closed first), reads its date label and date, posts the
// label as the upper right plot label and prints it.  1 opened; 0 not
// (reported).
int UPA_open_file(const char *filename);
// Back to the first station; the station counter becomes 0.  0.
int UPA_rewind_file();
// Closes the open sounding file.  0.
int UPA_close_file();
// Prints the identifiers of all stations of the file, 15 to a line.  0.
int UPA_list_stations();
// Reads the whole station at the station counter into *report and advances
// the counter, found or not.  0 a station, -1 at the end of the file.
int UPA_read_station(UPA_report *report);
// Finds the station whose identifier equals `id` (any case) or, for an `id`
// beginning with a digit, whose WMO number is atoi(id), and reads it whole
// into *report.  1 found; 0 not (reported).
int UPA_get_station(const char *id, UPA_report *report);
// Whether UPA_prompt_station still chooses the station (1 at start).  0.
int UPA_set_prompt(int val);
// Chooses the station once: the resource "identifier" ("list" lists the
// stations and ends the program with status 0), else up to four answers at
// the terminal ("exit" ends with status 0).  0 when no longer prompting, 1
// with the station in *report; when none is found the program ends with
// status 31.
int UPA_prompt_station(UPA_report *report);
// Whether UPA_prompt_level still chooses the level (1 at start).  0.
int UPA_set_prompt_level(int val);
// Reads the level menu file "<program>.lev" along "file_path" into
// lev_menu, keeping the rows whose condition holds.  1 read; 0 no file (the
// menu is left as it was).
int UPA_read_level_menu();
// Chooses the vertical level (resource "level", "500" in batch mode, else
// the level menu) and stores it in flags 7 and 8 and as the level text of
// the menu conditions.  1 a level was set; 0 none (not prompting, or the
// back row).  Exit at the menu ends the program with status 0.
int UPA_prompt_level();

// Test seam: back to the start state (no file, empty label and date,
// counter 0, both prompts on, the built-in level menu in column 0).
void UPA_tool_reset();

// ==== end sounding tools ====

// ==== level decoding and layer operations ====
// Levels of a variable request resolved against the analysis state
// (surface, tropopause, maximum wind, merged soundings of thm_tool).
// Coordinates: 100 pressure (mb), 103 to 106 height (m), 113/114 potential
// temperature (K), 115/116 pressure above ground (mb).  Layer bottom codes
// of type 101: 1900 the surface, 1910 the maximum-temperature layer, 1950
// the tropopause, 2000 + N the lowest N mb; of type 104: 99500 the
// tropopause.

// The coordinate and level(s) of var's level: *lev1 (and *lev2 for a
// layer, the top), *thick a surface-based depth in mb; every output -9999
// (coord 100) when not formed.  0 level missing, 1 a single level, 2 a
// layer.
int UPA_level_decode(VAR_data *var, int *coord, float *lev1, float *lev2, float *thick);
// 1 when var asks for the maximum-temperature layer (type 101, first value
// 1910), else 0.
int UPA_is_maxt(VAR_data *var);
// A thin layer around var's level: pressure (100) +-delta mb (25 for 0),
// height (103) +-delta m (200), potential temperature (113) +-delta K (5);
// *lev1 is the upper end.  Other types leave both alone; coord is not
// written.  A negative delta counts as 0.  0.
int UPA_make_layer(VAR_data *var, int *coord, float *lev1, float *lev2, float delta);
// The mandatory slot (1 to 16) of exactly p mb from 1000 to 10 mb, else 0.
int UPA_mandatory(float p);
// data->value[0] = the mean of variable var over var's level in the merged
// temperature sounding, the layer taken from its lower to its upper end
// whichever order the request packs them in.  0.
int UPA_calc_layer(VAR_data *var, RAW_data *data);
// *wind = the mean wind of the merged wind sounding over var's level (from
// its lower to its upper end), both fields -9999 when it cannot be formed.
// 0.
int UPA_calc_wind_layer(VAR_data *var, WIND *wind);

// ==== end level decoding and layer operations ====
