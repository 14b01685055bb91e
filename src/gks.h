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

// Connection text given to gopen_ws: ','-separated items; item 0 names the X
// display or the output file, later items are options.
typedef Gchar *Gconn_id;

// A point in world units of the current normalisation transformation.
struct Gpt {
    Gfloat x;
    Gfloat y;
};

// An integer point (raster sizes).
struct Gint_pt {
    Gint x_coord;
    Gint y_coord;
};

// A rectangle: a world window, an NDC viewport, a plot area or margins.
struct Glim {
    Gfloat x_min;
    Gfloat x_max;
    Gfloat y_min;
    Gfloat y_max;
};

// Argument of gclear_ws; both values act alike.
enum Gclear_flag { GCOND = 0, GALWAYS = 1 };

// Device type of the one workstation.
typedef Gint Gws_type;
constexpr Gws_type GWS_NONE = 0;  // not chosen yet (the plotting layer asks)
constexpr Gws_type GWS_X11 = 1;   // top-level X window of our own
constexpr Gws_type GWS_META = 3;  // text metafile or CGM
constexpr Gws_type GWS_PS = 4;    // PostScript
constexpr Gws_type GWS_HPGL = 5;  // HP-GL
constexpr Gws_type GWS_PIX = 6;   // another program's X drawable

// Interior style of fill areas.
enum Gfill_int_style { GHOLLOW = 0, GSOLID = 1, GPAT = 2, GHATCH = 3 };

// Normalisation transformation number, 0 to 5.
typedef Gint Gtran_num;
constexpr Gint GNUM_TRAN = 6;

// One normalisation transformation: world window and NDC viewport.
struct Gtran {
    Glim win;
    Glim vp;
};

// Display space size (ginq_disp_space_size).
enum Gcoord_unit { GMETER_UNIT = 0, GOTHER_UNIT = 1 };
struct Gdsp_size {
    Gcoord_unit coord_units;
    Gpt coord_size;
    Gint_pt ras_size;
};

// Window cursors, each a glyph of the standard X cursor font.
enum Gcursor_type {
    GCURSOR_X = 0,     // X_cursor
    GCURSOR_PTR = 1,   // left_ptr, while a callback runs
    GCURSOR_MOVE = 2,  // fleur
    GCURSOR_LOOP = 3,  // exchange, while looping
    GCURSOR_STOP = 4,  // dot, stopped with several frames
    GCURSOR_DRAW = 5,  // pencil
    GCURSOR_RECT = 6,  // tcross, waiting with one picture
    GCURSOR_TEXT = 7,  // xterm
    GCURSOR_WAIT = 8,  // watch, busy
};
constexpr int GNUM_CURSOR = 9;

// What the foreign-drawable device does with the owner's drawable.
enum Gpix_mode { GPIX_NONE = 0, GPIX_CLEAR = 1, GPIX_NEW_FRAME = 2, GPIX_END = 9 };

// Xlib's own handle types, declared without pulling Xlib's macros into every
// module that includes gks.h.
struct _XDisplay;
struct _XGC;
typedef struct _XDisplay Display;
typedef struct _XGC *GC;
#ifndef _XTYPEDEF_XID
#define _XTYPEDEF_XID
typedef unsigned long XID;
#endif
typedef XID Window;
typedef XID Drawable;
typedef XID Pixmap;
typedef XID Cursor;
typedef XID Colormap;

// ==== end kernel types (gks_tool) ====

// ==== text and marker types (gks_text, gks_mark) ====
// Colour index (0 to 256, 500 to 508 the print colours, -1 the background).
typedef Gint Gcolr_ind;
// Marker figure: 1 point, 2 plus, 3 star, 4 circle, 5 x, 6 square,
// 7 triangle, 8 dot, 9 inverted triangle; other types draw nothing.
typedef Gint Gmarker_type;
// Font id: the 1-based position of an entry in the font table.
typedef Gint Gfont_id;

// Text alignment codes.
enum Gtext_hor { GNORMAL_HOR = 0, GLEFT_HOR = 1, GCENTER_HOR = 2, GRIGHT_HOR = 3 };
enum Gtext_ver {
    GNORMAL_VERT = 0,
    GTOP_VERT = 1,
    GCAP_VERT = 2,
    GHALF_VERT = 3,
    GBASE_VERT = 4,
    GBOTTOM_VERT = 5
};
struct Gtext_align {
    Gtext_hor hor;
    Gtext_ver vert;
};

// Text path (accepted and ignored) and precision (ignored).
enum Gtext_path { GRIGHT_PATH = 0, GLEFT_PATH = 1, GUP_PATH = 2, GDOWN_PATH = 3 };
enum Gtext_prec { GSTRING_PREC = 0, GCHAR_PREC = 1, GSTROKE_PREC = 2 };
struct Gfontprec {
    Gint font;
    Gtext_prec prec;
};
// ==== end text and marker types (gks_text, gks_mark) ====

// ==== Gcolr_rep (gks_colr) ====
// A colour representation: red, green and blue from 0 to 1.
struct Gcolr_rep {
    Gfloat red;
    Gfloat green;
    Gfloat blue;
};

// ==== end Gcolr_rep (gks_colr) ====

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
