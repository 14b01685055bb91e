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

// ==== end M_type (mess) ====

// ==== Date (date) ====

// ==== end Date (date) ====

// ==== Domain (region) ====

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
