// Graphics kernel types and the interfaces of the kernel modules.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== kernel types (gks_tool) ====
// Basic scalar types of the kernel interface.
typedef int Gint;
typedef float Gfloat;
typedef char Gchar;

// A point in world units of the current normalisation transformation.
struct Gpt {
    Gfloat x;
    Gfloat y;
};

// A rectangle: a world window, an NDC viewport, a plot area or margins.
struct Glim {
    Gfloat x_min;
    Gfloat x_max;
    Gfloat y_min;
    Gfloat y_max;
};

// One normalisation transformation: world window and NDC viewport.
struct Gtran {
    Glim win;
    Glim vp;
};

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
