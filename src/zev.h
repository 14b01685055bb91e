// Core records of the library and the interfaces of the core modules.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>

// ==== missing value ====
// Missing value of every int field and of every float field and grid point.
constexpr int MISSING = -9999;
constexpr float MISSING_F = -9999.0f;

// ==== end missing value ====

// ==== M_type (mess) ====
// Message level mask of MESS_print: one nibble per class.
typedef uint32_t M_type;

// The message classes (MESS_level): a class word stands for its whole nibble.
enum MESS_level : M_type {
    M_PRINT = 0xF,
    M_ERROR = 0x30,
    M_WARN = 0xC0,
    M_MESS = 0xF00,
    M_OUT1 = 0xF000,
    M_OUT2 = 0xF0000,
    M_OUT3 = 0xF00000,
    M_OUT4 = 0xF000000,
    M_DEBUG = 0xF0000000
};

// ==== end M_type (mess) ====

// ==== Date (date) ====
// A date; every field -9999 when missing.
struct Date {
    int year;   // four-digit year
    int month;  // 1 to 12
    int day;    // day of the month
    int jday;   // day of the year, 1 for 1 January
    int wday;   // day of the week, 0 for Sunday
    int hour;
    int min;
    int sec;
};

// ==== end Date (date) ====

// ==== Domain (region) ====
// A map, plot or grid domain; float fields -9999.0 and int fields -9999
// when missing (ellipse is 0 or 1).
struct Domain {
    int proj;        // projection or diagram id (DOM_proj_id); -1 unknown
    float plat;      // latitude of the projection pole or tangent point
    float plon;      // longitude of the projection pole or tangent point
    float param[5];  // extra projection parameters
    float clat;      // centre latitude, degrees
    float clon;      // centre longitude, degrees
    float dx;        // spacing: map-plane units of 100 km, or degrees
    float dy;
    int nx;          // grid points in x
    int ny;          // grid points in y
    int ellipse;     // 1 for an ellipsoidal earth
};

// ==== end Domain (region) ====

// ==== MENU_item (menu) ====
// One row of a numbered text menu; a NULL name ends the table, a name
// beginning with '-' is a separator.  Row 0 is the back row.
struct MENU_item {
    const char *name;
    const char *abbr;
    int index;      // value returned when the row is chosen
    int disp[10];   // 1: shown in menu variant n
};

// ==== end MENU_item (menu) ====

// ==== DEF_convert (resrc) ====
// How a resource text is converted (RES_conv_data); stored with each value.
enum DEF_convert : int {
    CV_none = 0,
    CV_bool = 1,
    CV_int = 2,
    CV_short = 3,
    CV_long = 4,
    CV_float = 5,
    CV_string = 6,
    CV_strcpy = 7,
    CV_path = 8,
    CV_mess = 9,
    CV_draw = 10,
    CV_current = 11,
    CV_hour = 12,
    CV_region = 13,
    CV_name = 14,
    CV_ingestor = 15,
    CV_file_param = 16,
    CV_device = 17,
    CV_plot_type = 18,
    CV_color = 19,
    CV_domain = 20,
    CV_strings = 21,
    CV_batch = 22,
    CV_help = 23,
};

// ==== end DEF_convert (resrc) ====

// ==== TAB_table and TAB_entry (table) ====
// One key entry of a keyed table: a bucket head or a chained entry.
struct TAB_entry {
    char *key;        // heap copy of the key text; NULL marks a free bucket head
    char *data;       // the record copy, shared by the entries of all keys of a record
    TAB_entry *link;  // next entry of the same bucket
    TAB_entry *next;  // next record in entry order (set on the key-1 entries)
};

// A table of fixed-size records stored under one to four text keys at once,
// with the records also listed in entry order.
struct TAB_table {
    int tab_size;         // number of buckets per key
    int data_size;        // size of one record in bytes
    TAB_entry *data_ptr;  // cursor of the walk in entry order
    TAB_entry *head_ptr;  // first record entered (its key-1 entry)
    TAB_entry *last_ptr;  // last record entered
    int num_entry;        // number of records entered
    int numkey;           // number of keys per record, 1 to 4
    TAB_entry *table[4];  // per key, an array of tab_size bucket heads
};

// ==== end TAB_table and TAB_entry (table) ====

// ==== VAR_data (var_tool) ====
// One requested variable: an entry of the process-wide variable table.
struct VAR_data {
    int type;          // plot type (VAR_print_type gives its keyword); -9999 unset
    char name[20];     // name as requested, or a structure keyword
    char units[15];    // requested output units; empty for native units
    int var[5];        // variable numbers; var[0] the main one; -9999 unset
    int tstat;         // time decoding: 0 not decoded, 1 default, 2 explicit
    int time;          // forecast time code (op*1000000 + start*1000 + end)
    char tunits[5];    // time units (not used by the table)
    int lstat;         // level decoding, as tstat
    int ltype;         // level type; -9999 unset
    int level;         // level value, packed for layers; -9999 unset
    char lunits[5];    // level units (not used by the table)
    char format[101];  // plot format text
    int flag;          // function nesting level * 10 + entry kind
};

// ==== end VAR_data (var_tool) ====

// ==== parse_param (scanp) ====
// Cursor of the report pattern scanner: the text, where the next scan starts
// and what the last scan found.
struct parse_param {
    char *ptr;     // the text being scanned (not owned)
    int length;    // length of the text when it was attached
    int off;       // offset in the text where the next scan starts
    int len;       // characters consumed by the last scan
    int assigned;  // values stored by the last scan
    int matched;   // conversions matched by the last scan (its result)
    int done;      // 1 when the last scan used its whole pattern, else 0
};

// ==== end parse_param (scanp) ====

// ==== MAP_limits, Point, EarthPoint (maptran) ====
// A rectangle of the map plane: the plane window or a view rectangle.
struct MAP_limits {
    float x_min;
    float x_max;
    float y_min;
    float y_max;
};

// A point of the map plane.
struct Point {
    float x;
    float y;
};

// A point of the earth, degrees (longitude east positive).
struct EarthPoint {
    float lat;
    float lon;
};

// ==== end MAP_limits, Point, EarthPoint (maptran) ====

// ==== VECT (vecttool) ====
// A three-component vector, passed by value; an x of -9999 marks the whole
// vector missing.
struct VECT {
    float x;
    float y;
    float z;
};

// ==== end VECT (vecttool) ====

// ==== UPA_level ====
// Sounding records.  Units: pressure mb, height m, temperature and dew point
// degrees Celsius, wind direction degrees (from), wind speed knots, heights
// of wind levels feet (0 the surface wind).  A missing value is exactly
// MISSING / MISSING_F.

// Capacities of a report.
constexpr int UPA_MAN_MAX = 25;   // mandatory slots
constexpr int UPA_SIG_MAX = 200;  // significant temperature levels
constexpr int UPA_WND_MAX = 100;  // wind levels

// The fixed meaning of the mandatory slots of UPA_report::man: a slot keeps
// its meaning whether or not its level is present.
enum UPA_slot : int {
    UPA_SLOT_SFC = 0,  // surface: station pressure, surface height, surface wind
    UPA_SLOT_1000, UPA_SLOT_925, UPA_SLOT_850, UPA_SLOT_700, UPA_SLOT_500,
    UPA_SLOT_400, UPA_SLOT_300, UPA_SLOT_250, UPA_SLOT_200, UPA_SLOT_150,
    UPA_SLOT_100, UPA_SLOT_70, UPA_SLOT_50, UPA_SLOT_30, UPA_SLOT_20,
    UPA_SLOT_10, UPA_SLOT_7, UPA_SLOT_5, UPA_SLOT_3, UPA_SLOT_2, UPA_SLOT_1,
    UPA_SLOT_TROP,     // 22 tropopause; p is its pressure
    UPA_SLOT_MAXW,     // 23 maximum wind; p is its pressure, no temperature
    UPA_SLOT_SPARE     // 24 carried only by netCDF files
};

// One sounding level.
struct UPA_level {
    float p;    // pressure (mb)
    float h;    // height (m)
    float t;    // temperature (C)
    float td;   // dew point (C)
    float dir;  // wind direction (degrees)
    float spd;  // wind speed (knots)
};

// One significant temperature level.
struct UPA_sig_level {
    float p, t, td;
};

// One wind level; h in feet.
struct UPA_wind_level {
    float h, dir, spd;
};

// One station's report.  Temperature lists run by decreasing pressure, wind
// lists by increasing height.
struct UPA_report {
    char id[11];                       // station identifier
    char area[11];                     // region identifier
    int wmo;                           // WMO station number
    float lat;                         // degrees north
    float lon;                         // degrees east
    float elev;                        // station elevation (m)
    int time;                          // observation time; no reader fills it
    int type;                          // report type; left alone by the subsystem
    UPA_level man[UPA_MAN_MAX];        // mandatory levels in fixed slots (UPA_slot)
    int numman;                        // 0: no mandatory data
    UPA_sig_level sig[UPA_SIG_MAX];    // significant levels in file order
    int numsig;
    UPA_wind_level wnd[UPA_WND_MAX];   // wind levels in file order
    int numwnd;
};

// What a sounding file says about itself.
struct UPA_info {
    char datim[40];       // date label of the file
    char file[20];        // name-coded date ("yymmddhh"); written to netCDF only
    const char *cmdline;  // history text for netCDF files; not owned
    Date date;            // decoded from datim
};

// ==== end UPA_level ====

#include "core/resrc.h"
#include "core/def_read.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/files.h"
#include "core/system.h"
#include "core/string.h"
#include "core/tools.h"
#include "core/menu.h"
#include "core/mqueue.h"
#include "core/region.h"
#include "core/date.h"
#include "core/table.h"
#include "core/unittool.h"
#include "core/scanp.h"
#include "core/calc.h"
#include "core/vecttool.h"
#include "core/var_tool.h"
