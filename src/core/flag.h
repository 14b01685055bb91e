// core/flag: the 30 global flags and the 13 draw switches, a process-wide
// store through which modules hand settings to each other.
#pragma once

// Indices of the global flags in use (the others are free).
enum FLAG_id {
    FLAG_DEVICE = 2,        // output device type (Gws_type)
    FLAG_GRID_MODEL = 4,    // grid model code
    FLAG_DOMAIN_KIND = 5,   // last domain text: 1 coordinates, 2 region, -1 invalid
    FLAG_FCST_TIME = 6,     // default forecast time
    FLAG_LEVEL_TYPE = 7,    // level type
    FLAG_LEVEL = 8,         // level
    FLAG_PLOT_TYPE = 11,    // plot type (99 none)
    FLAG_INPUT_TYPE = 14,   // input file type
    FLAG_FILE_PARAM = 15,   // existing output file code (FILE_param_code)
    FLAG_GRID_FORMAT = 17,  // grid file format
    FLAG_BATCH = 19,        // batch mode (1 on)
    FLAG_HELP = 20,         // help requested (1 on)
    FLAG_NUM = 30           // number of flags
};

// Draw switches: nonzero means "draw".
enum FLAG_draw_switch {
    DRAW_TEXT = 0,     // any text label: sum of 1 to 6
    DRAW_UL = 1,       // upper-left text
    DRAW_UC = 2,       // upper-centre text
    DRAW_UR = 3,       // upper-right text
    DRAW_LL = 4,       // lower-left text
    DRAW_LC = 5,       // lower-centre text
    DRAW_LR = 6,       // lower-right text
    DRAW_DATA = 7,
    DRAW_MAP = 8,
    DRAW_GRID = 9,
    DRAW_SUMMARY = 10,
    DRAW_BORDER = 11,
    DRAW_ANY = 12,     // anything: sum of 0 to 11
    DRAW_NUM = 13      // number of switches
};

// The flag's value; 0 for an index outside 0 to 29.
int FLAG_get(int flag);
long FLAG_getl(int flag);
// Stores the value; 0, or -1 for an index outside 0 to 29 (nothing stored).
int FLAG_set(int flag, int value);
int FLAG_setl(int flag, long value);
// Sets all 30 flags.  Returns 0.
int FLAG_reset(int value);
int FLAG_resetl(long value);
// 1 when flag 19 is greater than 0, else 0.
int FLAG_batch();
// Flag 19 becomes `val`.  Returns 0.
int FLAG_set_batch(int val);
// 1 when flag 20 is greater than 0, else 0.
int FLAG_help();
// Sets draw switch `type` to `val` (12 also sets 0 to 11, 0 also sets 1 to
// 6), then recomputes switch 0 as the sum of 1 to 6 and switch 12 as the sum
// of 0 to 11.  0, or -1 for an index outside 0 to 12 (nothing changed).
int FLAG_setplot(int type, int val);
// The value of draw switch `type`; -1 for an index outside 0 to 12.
int FLAG_getplot(int type);
// Sets all 13 switches to `val` without recomputing the sums.  Returns 0.
int FLAG_resetplot(int val);
