// Graphics kernel types and the interfaces of the kernel modules.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== kernel types (gks_tool) ====
// The kernel's integer, real and character types.
typedef int Gint;
typedef float Gfloat;
typedef char Gchar;

// Connection text given when a workstation is opened.
typedef Gchar *Gconn_id;

// A point in world units of the current transformation.
struct Gpt {
    Gfloat x, y;
};

// A rectangle: a world window, a viewport, a plot area or margins.
struct Glim {
    Gfloat x_min, x_max, y_min, y_max;
};

// Device type: 0 ask, 1 X window, 3 metafile, 4 PostScript, 5 HP-GL,
// 6 another program's X drawable.
typedef Gint Gws_type;

// Fill interior style.
enum Gfill_int_style { GHOLLOW = 0, GSOLID = 1, GPAT = 2, GHATCH = 3 };

// Argument of gclear_ws.
enum Gclear_flag { GCOND = 0, GALWAYS = 1 };

// ==== end kernel types (gks_tool) ====

#include "graphics/gks_tran.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_line.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_mark.h"
#include "graphics/gks_text.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_obj.h"
#include "graphics/gks_loop.h"
#include "graphics/gks_zoom.h"
#include "graphics/gks_evnt.h"
#include "graphics/gks_x11.h"
#include "graphics/gks_img.h"
#include "graphics/gks_ps.h"
#include "graphics/gks_hpgl.h"
#include "graphics/gks_meta.h"
#include "graphics/colors.h"
