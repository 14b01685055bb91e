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

// ==== end MENU_item (menu) ====

// ==== DEF_convert (resrc) ====

// ==== end DEF_convert (resrc) ====

// ==== TAB_table and TAB_entry (table) ====

// ==== end TAB_table and TAB_entry (table) ====

// ==== VAR_data (var_tool) ====

// ==== end VAR_data (var_tool) ====

// ==== parse_param (scanp) ====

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

// ==== end VECT (vecttool) ====

// ==== UPA_level ====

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
